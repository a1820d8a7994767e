#pragma once
// The real game for the benchmarks: the content's build list (the loader scene, then the gameplay
// scene with its generated stages), saved progress in memory at a chosen level, the player bot
// tapping to start the run (and then switched off: the player runs straight on), and N friends (copies of the content's friend template) recruited into the crowd once
// the run has begun, so the crowd runs after the player with the size asked for (the stage's own
// standing friends are taken away). The shots
// fly at the rage rate: the player's shoot time is set to 0.3 s for the whole run. The player's
// own obstacle contact is switched off so that every round runs to the finish, and so is the
// recruits' (the stage's own friends still fall), so the crowd keeps its size past obstacles.
#include "eng/core/Engine.h"
#include "support/BenchStage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace benchstage {

class GameRun {
public:
    static constexpr int kLevel = 12; // the longest stage, with the most obstacles

    // headless false: the game's window (SDL_VIDEODRIVER=offscreen for an offscreen surface) at
    // 540 x 960 with the renderer drawing every frame.
    GameRun(int followers, Settings settings, bool headless = true);
    ~GameRun();
    GameRun(const GameRun&) = delete;
    GameRun& operator=(const GameRun&) = delete;

    eng::Engine& engine() { return *engine_; }
    // False with a reason when the game could not be brought to a running crowd.
    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Loads the gameplay scene again (the restart), waits for the run to begin and recruits the
    // extra friends; then runs `settle` frames so the crowd is on its way.
    void restart(int settle = 90);
    // The player is near the finish: time to restart.
    bool nearFinish() const;
    // The level is over: the win or the lose panel shows.
    bool levelOver() const;
    void attachPhaseTimers(PhaseTimes& times);
    uint64_t contacts() const { return *contacts_; }
    // Recruits still in the crowd (active).
    int crowdSize() const;
    float playerZ() const;

private:
    void begin(int settle);
    void recruit();

    int followers_;
    Settings settings_;
    bool headless_;
    std::unique_ptr<eng::Engine> engine_;
    std::shared_ptr<uint64_t> contacts_;
    std::string error_;
    std::vector<eng::Ref<eng::GameObject>> recruits_;
    float finishZ_ = 0;
    FILE* quiet_ = nullptr;
};

} // namespace benchstage
