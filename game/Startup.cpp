#include "game/Startup.h"

#include "eng/core/Content.h"
#include "eng/core/Engine.h"
#include "eng/core/Json.h"
#include "eng/core/Log.h"
#include "eng/audio/AudioService.h"
#include "eng/input/Input.h"
#include "eng/physics/Physics.h"
#include "eng/platform/Paths.h"
#include "eng/prefs/PrefStore.h"
#include "eng/render/Graphics.h"
#include "game/devtools/AutoPlayer.h"
#include "game/devtools/DebugTool.h"
#include "game/devtools/MonkeyPlayer.h"

#include <cstdio>
#include <cstdlib>

namespace game {

int run(const game::CommandLine& cl) {
    if (!cl.contentDir.empty()) eng::Content::setRoot(cl.contentDir);
    // Saved progress (and the analytics and crash files) live in the data and state folders,
    // or both in --data-dir.
    eng::Paths::setOverride(cl.dataDir);
    eng::PrefStore::get().open(eng::Paths::prefsFile());
    eng::EngineOptions opt;
    opt.headless = cl.headless;
    opt.fixedFrameTime = (cl.headless || cl.fixedDt) ? cl.fixedDtValue : 0.0f;
    opt.seed = cl.seed;
    eng::Engine engine(opt);
    // Without a window the screen is the size asked for (a portrait phone by default).
    eng::Input& input = eng::Input::get();
    input.setScreenSize(cl.width, cl.height);
    // Pointer events on colliders (the relay components hear presses, clicks and hovers).
    eng::Physics::registerPointerRaycaster();
    // Sound: the device when there is one (the dummy driver otherwise); silent when headless.
    eng::AudioService::get();
    DebugTool::DevMode = cl.dev; // the developer tools of the gameplay scene switch on
    // A window (or, under SDL_VIDEODRIVER=offscreen, an offscreen surface) and its renderer; a
    // headless run gets a headless window and a null renderer.
    eng::GraphicsOptions gfx;
    gfx.window.width = cl.width;
    gfx.window.height = cl.height;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (cl.headless) gfx.window.mode = eng::WindowMode::Headless;
    else if (driver && std::string(driver) == "offscreen") gfx.window.mode = eng::WindowMode::Offscreen;
    else gfx.window.mode = eng::WindowMode::Windowed;
    gfx.developerOverlay = cl.dev;
    if (eng::Graphics& g = eng::Graphics::start(engine, gfx); !g.ok()) {
        eng::Log::error("cannot open the game window: " + g.error());
        return 1;
    }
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
        bot->tourDir = cl.tourDir;
        o->keepAcrossLoads();
    }
    MonkeyPlayer* monkey = nullptr;
    if (cl.monkey) {
        eng::GameObject* o = engine.createObject("MonkeyPlayer");
        monkey = o->addComponent<MonkeyPlayer>();
        monkey->levelsToPlay = cl.levels > 0 ? cl.levels : 0;
        monkey->seed = cl.seed;
    }
    try {
        engine.setBuildList(eng::Content::loadBuildList());
        engine.loadSceneNow(0);
    } catch (const eng::LoadError& e) {
        eng::Log::error(e.what());
        return 1;
    }
    // --screenshot: of frame --screenshot-at, else of the last frame of --frames.
    int64_t shotAt = cl.screenshotAt >= 0 ? cl.screenshotAt : (cl.frames > 0 ? cl.frames - 1 : -1);
    bool shot = cl.screenshotPath.empty();
    int64_t frame = 0;
    while (!engine.quitRequested() && (cl.frames < 0 || frame < cl.frames)) {
        if (!shot && frame == shotAt) {
            eng::requestScreenshot(cl.screenshotPath);
            shot = true;
        }
        engine.runFrame();
        ++frame;
    }
    if (!shot) {
        eng::requestScreenshot(cl.screenshotPath);
        engine.runFrame();
    }
    if (monkey) return monkey->finish();
    return bot ? bot->finish() : 0;
}

} // namespace game
