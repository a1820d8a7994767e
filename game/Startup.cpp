#include "game/Startup.h"

#include "engine/core/Content.h"
#include "engine/core/Engine.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/Paths.h"
#include "engine/prefs/PrefStore.h"
#include "game/devtools/AutoPlayer.h"

#include <cstdio>

namespace game {

int run(const eng::CommandLine& cl) {
    if (!cl.contentDir.empty()) eng::Content::setRoot(cl.contentDir);
    // Saved progress (and the analytics and crash files) live in the data and state folders,
    // or both in --data-dir.
    eng::Paths::setOverride(cl.dataDir);
    eng::PrefStore::shared().open(eng::Paths::prefsFile());
    eng::EngineOptions opt;
    opt.headless = cl.headless;
    opt.fixedFrameTime = (cl.headless || cl.fixedDt) ? cl.fixedDtValue : 0.0f;
    opt.seed = cl.seed;
    eng::Engine engine(opt);
    // Without a window the screen is the size asked for (a portrait phone by default).
    eng::Input& input = eng::Input::get();
    input.setScreenSize(cl.width, cl.height);
    try {
        if (!cl.replayPath.empty()) input.startReplay(cl.replayPath);
        if (!cl.recordPath.empty()) input.startRecording(cl.recordPath);
    } catch (const std::exception& e) {
        eng::Log::error(e.what());
        return 1;
    }
    AutoPlayer* bot = nullptr;
    if (cl.autoplay) {
        eng::GameObject* o = engine.createObject("AutoPlayer");
        bot = o->addComponent<AutoPlayer>();
        bot->levelsToPlay = cl.levels > 0 ? cl.levels : 0;
        bot->csvPath = cl.csvPath;
        o->keepAcrossLoads();
    }
    try {
        engine.setBuildList(eng::Content::loadBuildList());
        engine.loadSceneNow(0);
    } catch (const eng::LoadError& e) {
        eng::Log::error(e.what());
        return 1;
    }
    int64_t frame = 0;
    while (!engine.quitRequested() && (cl.frames < 0 || frame < cl.frames)) {
        engine.runFrame();
        ++frame;
    }
    return bot ? bot->finish() : 0;
}

} // namespace game
