// soak: restarts the level over and over, headless, and checks that nothing piles up.
//
//   soak [--restarts N] [--frames F | --exact-frames F] [--idle] [--seed S] [--memory-from K]
//        [--content DIR] [--leak-swipe-handler R] [--leak-bytes B]
//
// Loads the game as the app does (loader scene, then gameplay), then N times: plays a seeded
// random number of frames from 1 to F (default 3000, longer than a whole level: restarts come in
// the store, the run, the finale, the win panel and the next level after a claim; --exact-frames
// F plays F each time) with the player bot buying, running and claiming (--idle leaves the scene
// alone), and restarts the level the way the developer command "Reset" does
// (LevelManager::Restart). Right after every load it checks, against the first load of the same
// stage (each stage builds its own objects), that
//   - the live objects (Engine::objectCount) and handle slots (detail::liveSlotCount) are back
//     at that count;
//   - every event channel holds the same subscribers and no entry of the unloaded scene
//     (Channel::entryCount equals Channel::size), and so do the swipe handlers;
// and at the end that resident memory grew by less than 2 MB from restart K (default 50, or N/2
// for shorter runs; or from the last first load of a stage, when that came later) to the last
// one, and by less than 5 KB a restart on the straight line
// through every restart from K on. --leak-swipe-handler R subscribes one swipe handler nobody
// removes at restart R, --leak-bytes B keeps B bytes more at every restart (the checks must see
// both). Saved progress is kept in memory. Exit code 0
// when all hold.
#include "eng/core/Content.h"
#include "eng/core/DevCommands.h"
#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/input/Input.h"
#include "eng/input/TouchGestures.h"
#include "eng/prefs/PrefStore.h"
#include "game/core/GameEvents.h"
#include "game/core/GameFlowService.h"
#include "game/core/LevelManager.h"
#include "game/crowd/CheckDistanceFromWood.h"
#include "game/core/SaveData.h"
#include "game/devtools/AutoPlayer.h"
#include "game/finale/WoodTrigger.h"
#include "game/gun/Gun.h"
#include "game/gun/GunBooster.h"
#include "game/gun/ProjectileTrigger.h"
#include "game/player/PlayerMoveState.h"
#include "game/track/PathController.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr long kGrowthLimit = 2L * 1024 * 1024;
constexpr double kSlopeLimit = 5 * 1024.0; // bytes a restart
constexpr size_t kSlopeRestarts = 100; // repeated loads the slope is judged on

// Bytes a restart: the slope of least-squares lines through (restart, resident bytes), one line
// per level with a common slope. A new level builds its stage once (a step up, not a leak); the
// slope shows what grows restart after restart of the same level.
double slope(const std::map<int32_t, std::vector<std::pair<double, double>>>& byLevel) {
    double num = 0, den = 0;
    for (auto& [level, points] : byLevel) {
        double mx = 0, my = 0;
        for (auto [x, y] : points) {
            mx += x;
            my += y;
        }
        mx /= static_cast<double>(points.size());
        my /= static_cast<double>(points.size());
        for (auto [x, y] : points) {
            num += (x - mx) * (y - my);
            den += (x - mx) * (x - mx);
        }
    }
    return den == 0 ? 0 : num / den;
}

long residentBytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    long size = 0, resident = 0;
    int n = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return n == 2 ? resident * sysconf(_SC_PAGESIZE) : -1;
}

struct ChannelCount {
    const char* name;
    size_t live = 0; // Channel::size
    size_t entries = 0; // Channel::entryCount
};

template <class C>
ChannelCount count(const char* name, const C& c) {
    return {name, c.size(), c.entryCount()};
}

// Everything that must look the same after each load.
struct Snapshot {
    size_t objects = 0;
    size_t slots = 0;
    size_t gestures = 0;
    std::vector<ChannelCount> channels;
};

Snapshot snapshot(eng::Engine& engine) {
    Snapshot s;
    s.objects = engine.objectCount();
    s.slots = eng::detail::liveSlotCount();
    s.gestures = eng::TouchGestures::handlerCount();
    s.channels = {
        count("PlayerMoveState::OnShoot", game::PlayerMoveState::OnShoot),
        count("PathController::OnFinish", game::PathController::OnFinish),
        count("PathController::OnBeforeFinish", game::PathController::OnBeforeFinish),
        count("GunBooster::OnRageMode", game::GunBooster::OnRageMode),
        count("WoodTrigger::OnWoodTriggered", game::WoodTrigger::OnWoodTriggered),
        count("Gun::OnFriendTriggered", game::Gun::OnFriendTriggered),
        count("ProjectileTrigger::OnGroundTriggered", game::ProjectileTrigger::OnGroundTriggered),
        count("CheckDistanceFromWood::OnCrowdParentReachedTarget",
              game::CheckDistanceFromWood::OnCrowdParentReachedTarget),
    };
    game::GameFlowService* flow = game::GameFlowService::Instance.get();
    if (game::GameEvents* ev = flow ? flow->gameEvents.get() : nullptr) {
        s.channels.push_back(count("GameEvents::OnGameStarted", ev->OnGameStarted));
        s.channels.push_back(count("GameEvents::OnPlayerWon", ev->OnPlayerWon));
        s.channels.push_back(count("GameEvents::OnPlayerLost", ev->OnPlayerLost));
    }
    return s;
}

// What differs from the baseline, one text per difference.
std::vector<std::string> compare(const Snapshot& base, const Snapshot& now) {
    std::vector<std::string> out;
    auto differ = [&](const std::string& what, size_t want, size_t got) {
        if (want != got) out.push_back(what + " " + std::to_string(got) + " (baseline " + std::to_string(want) + ")");
    };
    differ("live objects", base.objects, now.objects);
    differ("live handle slots", base.slots, now.slots);
    differ("swipe handlers", base.gestures, now.gestures);
    if (base.channels.size() != now.channels.size())
        out.push_back("the game events object is " +
                      std::string(now.channels.size() < base.channels.size() ? "missing" : "back"));
    for (size_t i = 0; i < std::min(base.channels.size(), now.channels.size()); ++i) {
        differ(std::string(now.channels[i].name) + " subscribers", base.channels[i].live, now.channels[i].live);
        if (now.channels[i].entries != now.channels[i].live)
            out.push_back(std::string(now.channels[i].name) + " still holds " +
                          std::to_string(now.channels[i].entries - now.channels[i].live) +
                          " entries of the unloaded scene");
    }
    return out;
}

bool numberArg(int& i, int argc, char** argv, long lo, long hi, long& out) {
    if (i + 1 >= argc) return false;
    char* end = nullptr;
    out = std::strtol(argv[++i], &end, 10);
    return end && !*end && out >= lo && out <= hi;
}

int usage(const char* why) {
    std::fprintf(stderr,
                 "soak: %s\nusage: soak [--restarts N] [--frames F | --exact-frames F] [--idle] [--seed S] "
                 "[--memory-from K] [--content DIR] [--leak-swipe-handler R] [--leak-bytes B]\n",
                 why);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    long restarts = 1000, frames = 3000, seed = 1, memoryFrom = -1, leakAt = -1, leakBytes = 0;
    bool idle = false, exactFrames = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        bool good = true;
        if (a == "--restarts") good = numberArg(i, argc, argv, 2, 1000000, restarts);
        else if (a == "--frames") good = numberArg(i, argc, argv, 1, 1000000, frames);
        else if (a == "--exact-frames") {
            good = numberArg(i, argc, argv, 0, 1000000, frames);
            exactFrames = true;
        } else if (a == "--seed") good = numberArg(i, argc, argv, 0, INT32_MAX, seed);
        else if (a == "--memory-from") good = numberArg(i, argc, argv, 1, 1000000, memoryFrom);
        else if (a == "--leak-swipe-handler") good = numberArg(i, argc, argv, 1, 1000000, leakAt);
        else if (a == "--leak-bytes") good = numberArg(i, argc, argv, 1, 1 << 24, leakBytes);
        else if (a == "--idle") idle = true;
        else if (a == "--content" && i + 1 < argc) eng::Content::setRoot(argv[++i]);
        else return usage(("unknown option \"" + a + "\"").c_str());
        if (!good) return usage((a + " needs a number in range").c_str());
    }
    if (memoryFrom < 0) memoryFrom = std::min(50L, restarts / 2);
    if (memoryFrom >= restarts) return usage("--memory-from must be below --restarts");

    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Warnings and errors of the game show, as in the game; its info lines do not.
    eng::Log::setConsoleLevel(eng::LogLevel::Warning);
    eng::PrefStore::get().openInMemory();
    eng::EngineOptions opt;
    opt.headless = true;
    opt.fixedFrameTime = 1.0f / 60.0f;
    opt.seed = static_cast<uint64_t>(seed);
    eng::Engine engine(opt);
    eng::Input::get().setScreenSize(540, 960);
    if (!idle) {
        eng::GameObject* o = engine.createObject("AutoPlayer");
        auto* bot = o->addComponent<game::AutoPlayer>();
        bot->out = std::fopen("/dev/null", "w");
        bot->stallSeconds = 1e9f; // the soak restarts long before a level could stall
        o->keepAcrossLoads();
    }
    // Errors of the game still show; the per-level lines of the bot do not.
    try {
        engine.setBuildList(eng::Content::loadBuildList());
        engine.loadSceneNow(0);
    } catch (const eng::LoadError& e) {
        std::fprintf(stderr, "soak: %s\n", e.what());
        return 1;
    }
    auto runUntilLoaded = [&](uint64_t loadsBefore) {
        for (int f = 0; f < 600; ++f) {
            engine.runFrame();
            if (engine.loadCount() > loadsBefore && !engine.loadPending()) return engine.activeSceneIndex() == 1;
        }
        return false;
    };
    if (engine.activeSceneIndex() != 1 && !runUntilLoaded(engine.loadCount())) {
        std::fprintf(stderr, "soak: the gameplay scene never loaded\n");
        return 1;
    }

    std::map<int32_t, Snapshot> bases; // by level: each stage builds its own objects
    std::map<int32_t, std::vector<std::pair<double, double>>> memory; // by level, repeated loads only
    size_t measured = 0;
    long rssFrom = 0, rssEnd = 0, rssPeak = 0, growthFrom = memoryFrom;
    int failures = 0, viaCommand = 0, direct = 0;
    long long framesPlayed = 0;
    std::mt19937_64 moments(static_cast<uint64_t>(seed));
    for (long r = 1; r <= restarts; ++r) {
        long play = exactFrames ? frames : std::uniform_int_distribution<long>(1, frames)(moments);
        for (long f = 0; f < play; ++f) engine.runFrame();
        framesPlayed += play;
        uint64_t loads = engine.loadCount();
        bool ran = false;
        {
            // Before the level manager registers the command the registry's manager is used directly.
            std::vector<std::string> labels = eng::DevCommands::labels();
            if (std::find(labels.begin(), labels.end(), "Reset") != labels.end()) ran = eng::DevCommands::run("Reset");
            viaCommand += ran;
        }
        if (!ran) {
            game::GameFlowService* flow = game::GameFlowService::Instance.get();
            game::LevelManager* lm = flow ? flow->LevelManager.get() : nullptr;
            if (!lm) lm = engine.findFirst<game::LevelManager>(true);
            if (!lm) {
                std::fprintf(stderr, "soak: restart %ld: no LevelManager to restart the level with\n", r);
                return 1;
            }
            lm->Restart();
            ++direct;
        }
        if (!runUntilLoaded(loads)) {
            std::fprintf(stderr, "soak: restart %ld: the gameplay scene was not loaded again within 600 frames\n", r);
            return 1;
        }
        if (r == leakAt) eng::TouchGestures::subscribe([](const std::vector<eng::Finger>&) {});
        static std::vector<std::vector<char>> leaked;
        if (leakBytes > 0) leaked.emplace_back(static_cast<size_t>(leakBytes), 'x'); // touched, so resident
        Snapshot now = snapshot(engine);
        // The stage the level plays (level 13 plays stage 1 again with 12 stages).
        game::SaveData* save = game::SaveData::Instance.get();
        game::GameFlowService* flow = game::GameFlowService::Instance.get();
        game::LevelManager* manager = flow ? flow->LevelManager.get() : nullptr;
        const int32_t level =
            game::LevelManager::LevelInRange(save ? save->GetLevel() : 0, manager ? manager->StageCount() : 0);
        auto [it, first] = bases.try_emplace(level, now);
        for (auto& problem : first ? std::vector<std::string>{} : compare(it->second, now)) {
            if (++failures <= 20) std::fprintf(stderr, "soak: after restart %ld: %s\n", r, problem.c_str());
        }
        long rss = residentBytes();
        rssPeak = std::max(rssPeak, rss);
        // The growth is measured from restart K, or from the first load after the last stage met
        // for the first time (a new stage's first build is a step up, not a leak).
        if (r >= memoryFrom && (r == memoryFrom || first)) {
            rssFrom = rss;
            growthFrom = r;
        }
        if (r >= memoryFrom && !first) {
            memory[level].emplace_back(static_cast<double>(r), static_cast<double>(rss));
            ++measured;
        }
        if (r == restarts) rssEnd = rss;
        if (r % 100 == 0 || r == restarts)
            std::printf("restart %5ld: objects %zu, slots %zu, resident %.2f MB\n", r, now.objects, now.slots,
                        rss / 1048576.0);
        std::fflush(stdout);
    }
    long growth = rssEnd - rssFrom;
    const double perRestart = slope(memory);
    // The slope needs enough repeated loads to mean something (a short run reports it only).
    bool memoryOk = growth < kGrowthLimit && (measured < kSlopeRestarts || perRestart < kSlopeLimit);
    std::printf("soak: %ld restarts (%d through the \"Reset\" command, %d through LevelManager::Restart), %s%ld frames "
                "each (%lld in all), %s\n",
                restarts, viaCommand, direct, exactFrames ? "" : "1 to ", frames, framesPlayed,
                idle ? "idle" : "the bot playing");
    std::printf("soak: after every load, against the first load of its stage (%zu stages met):", bases.size());
    for (auto& [level, b] : bases) std::printf(" stage %d: objects %zu, slots %zu;", level, b.objects, b.slots);
    std::printf(" swipe handlers %zu, %zu channels; %d deviations\n",
                bases.empty() ? 0 : bases.begin()->second.gestures,
                bases.empty() ? 0 : bases.begin()->second.channels.size(), failures);
    std::printf("soak: resident memory %.2f MB at restart %ld, %.2f MB at restart %ld: growth %+.0f KB (limit %ld KB), "
                "%+.2f KB a restart over %zu restarts (limit %.0f KB), peak %.2f MB\n",
                rssFrom / 1048576.0, growthFrom, rssEnd / 1048576.0, restarts, growth / 1024.0, kGrowthLimit / 1024,
                perRestart / 1024.0, measured, kSlopeLimit / 1024, rssPeak / 1048576.0);
    bool ok = failures == 0 && memoryOk;
    std::printf("soak: %s\n", ok ? "ok" : "FAILED");
    // One line for scripts/reliability's table: each restart checks the counts and every channel.
    const size_t perLoad = 3 + (bases.empty() ? 0 : bases.begin()->second.channels.size());
    std::printf("table: soak trials=%ld kills=0 cuts=0 checked=%zu lost=%d inconsistent=0 failed=%d\n", restarts,
                static_cast<size_t>(restarts) * perLoad, failures, ok ? 0 : 1);
    return ok ? 0 : 1;
}
