#pragma once
// The built-in player bot (--autoplay). It plays from what the screen shows, the way a person
// would, and acts only through a player's input: a finger (the mouse) dragged to aim and steer,
// taps on buttons. In the store it buys what it can afford and closes it; during the run it keeps
// the crosshair on the nearest idle friends ahead and steers past obstacles (BotSteering); on the
// win panel it claims; after a loss it retries. It plays with a skill's human limits (BotSkill):
// it acts on what it saw a reaction time ago, misses where it aims, drags only so fast and
// notices obstacles only so far ahead. It also reports every level it played.
#include "eng/core/CallbackList.h"
#include "game/core/EngineTypes.h"
#include "game/devtools/BotWitness.h"
#include "game/devtools/BotSkill.h"
#include "game/devtools/BotSteering.h"

#include <cstdio>
#include <deque>
#include <functional>
#include <optional>

namespace eng {
class Button;
}

namespace game {

class FriendDistanceController;
class PlayerFollower;
class UiManager;

struct LevelResult {
    int32_t level = 0;
    bool won = false;
    bool finished = false; // the round ended (won or lost)
    int32_t friendsAtFinish = 0;
    int32_t friendsOnStage = 0; // every friend the stage starts with
    float lostAtZ = -1; // where along the track the runner was when the round was lost
    float multiplier = 0; // the finale's multiplier
    int32_t bonus = 0; // the win panel's claimed multiplier
    int32_t prize = 0;
    int32_t coinsAfter = 0;
    double seconds = 0; // game time from the load to the end of the round
    double wallSeconds = 0; // wall-clock time the same frames took
};

class AutoPlayer : public eng::Component {
public:
    // Levels to play before quitting (0: play on).
    int32_t levelsToPlay = 0;
    // Game time after which a level counts as stalled.
    float stallSeconds = 240;
    std::function<void(const LevelResult&)> onLevel; // called once per level played
    FILE* out = stdout;
    std::string csvPath;
    // A screenshot tour: the store, the run with a crowd, the finale's rise and the win panel of
    // the first level, then a level lost on purpose for the lose panel; PNGs go to this folder.
    std::string tourDir;
    // Runs into obstacles instead of around them (tests of the lost round).
    bool seekObstacles = false;
    // Keeps the crosshair on idle friends (off: the aim is left alone, tests of idle friends).
    bool aimAtFriends = true;
    // The human limits it plays with (--bot); set before the first level.
    BotSkill skill = BotSkill::expert();

    const std::vector<LevelResult>& results() const { return results_; }
    bool stalled() const { return stalled_; }

    void onCreate() override;
    void onFrame() override;
    void onDestroy() override;

    // Prints the summary line and returns the process exit code (0 when it ran without error).
    int finish();

private:
    void onSceneLoaded();
    void closeLevel();
    void tap(eng::Button* b);
    void tapAt(eng::Vec2 px);
    bool buttonReady(eng::Button* b) const;
    eng::Button* findButtonCalling(eng::GameObject* root, const std::string& call) const;
    void playStore();
    void playRun();
    void playWin();
    void playLose();
    void releaseFinger();
    void dragFinger(eng::Vec2 deltaGesture);
    void refreshLists();
    void aimAt(eng::Component* target);
    void tourShot(const std::string& name, double afterSeconds);
    bool tourDone(const std::string& name) const;

    std::vector<LevelResult> results_;
    LevelResult current_;
    bool inLevel_ = false;
    bool stalled_ = false;
    double levelStart_ = 0;
    double wallStart_ = 0; // steady clock, seconds
    eng::Connection listener_;
    int cooldown_ = 0; // frames before the next tap
    bool fingerDown_ = false;
    eng::Vec2 finger_{0};
    int storeTaps_ = 0;
    // The skin page in a store visit: 0 to open, 1 to buy, 2 to choose, 3 to close, 4 done.
    int skinStep_ = 0;
    int skinDrags_ = 0;
    int choice_ = -1; // the skin it means to choose in this visit
    enum class Reach { Shown, Dragging, Out };
    // Brings skin button b into the page's window, dragging the list as a player would.
    Reach reachSkin(eng::GameObject* page, eng::Button* b);
    // Whether the point px shows button b (or a child of it) on top.
    bool onScreen(eng::Button* b, eng::Vec2 px) const;
    // Whether it opens the skin page, buys and chooses skins: in the kill trials, whose
    // witness file records it.
    bool shopsSkins() const { return witness_.on(); }
    // One step of the skin page; true while it is busy there.
    bool playSkinPage(Store* store);
    double winShownAt_ = -1;
    uint64_t lastRefresh_ = 0;
    // The friends and obstacles of the stage as the last look found them (every 30 frames): each
    // friend with its panic, so the frames between looks search nothing.
    struct SeenFriend {
        eng::Ref<PlayerFollower> follower;
        eng::Ref<FriendDistanceController> panic;
    };
    std::vector<SeenFriend> friends_;
    std::vector<eng::Ref<eng::GameObject>> obstacles_;
    std::vector<PlayerFollower*> foundFriends_; // the looks' scratch lists, kept for their room
    std::vector<eng::Collider*> foundColliders_;
    // What it meant to do, by game time: the finger acts on the newest intent at least the
    // reaction time old.
    struct Intent {
        double at;
        float yaw, pitch;
    };
    std::deque<Intent> intents_;
    BotRandom rng_;
    bool rngSeeded_ = false;
    eng::Component* aimTarget_ = nullptr; // identity only, never dereferenced
    eng::Vec2 aimOffset_{0}; // x, z
    BotSteering steering_;
    FILE* csv_ = nullptr;
    bool csvFailed_ = false;
    std::vector<std::string> tourTaken_;
    std::string tourPending_;
    double tourSince_ = -1;
    BotWitness witness_; // what it saw, for the kill trials (RALLYSHOT_WITNESS)
    uint64_t pauseShotFrame_ = 0; // the frame the pause panel's picture was asked for
    // The tour's pause: opens the pause panel, takes its picture, closes it a few frames later.
    bool tourPause(UiManager* ui, int friends);
};

} // namespace game
