#pragma once
// The monkey (--monkey): plays without any sense, to find the states a player can get stuck in.
// It only swipes at random and taps at random, on whichever buttons the screen shows or anywhere,
// from its own seeded generator, so a run is repeatable and leaves the game's random numbers alone.
// A level lasts from a load of the gameplay scene to the next load (a retry after a loss, or the
// restart after the prize was paid out); one that lasts longer than the limit (game time, pauses
// included) counts as stuck and ends the run with an error.
#include "eng/core/CallbackList.h"
#include "game/core/EngineTypes.h"

#include <cstdio>
#include <random>

namespace game {

struct MonkeyLevel {
    int32_t level = 0;
    bool won = false;
    bool lost = false;
    double seconds = 0; // unscaled game time from the load to the next one
    int32_t swipes = 0;
    int32_t taps = 0;
};

class MonkeyPlayer : public eng::Component {
public:
    int32_t levelsToPlay = 20; // then quit (0: play on)
    float levelLimitSeconds = 300; // a level that takes longer is stuck
    uint64_t seed = 1;
    FILE* out = stdout;

    const std::vector<MonkeyLevel>& levels() const { return levels_; }
    bool stuck() const { return stuck_; }

    void onCreate() override;
    void onFirstFrame() override;
    void onFrame() override;
    void onDestroy() override;

    // Prints the summary line; the exit code: 0, or 1 when a level got stuck or none was played.
    int finish();

private:
    enum class Act { Idle, Swipe };
    void onSceneLoaded();
    void closeLevel();
    void startSomething();
    void lift();
    float uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng_); }
    int32_t pick(int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(rng_); }

    std::mt19937_64 rng_;
    std::vector<MonkeyLevel> levels_;
    MonkeyLevel current_;
    bool inLevel_ = false;
    bool stuck_ = false;
    double levelStart_ = 0;
    eng::Connection listener_;
    Act act_ = Act::Idle;
    int framesLeft_ = 0;
    bool fingerDown_ = false;
    eng::Vec2 finger_{0};
    eng::Vec2 velocity_{0};
};

} // namespace game
