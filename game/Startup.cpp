#include "game/Startup.h"

#include "eng/core/Content.h"
#include "eng/core/Engine.h"
#include "eng/core/Json.h"
#include "eng/core/Log.h"
#include "eng/audio/AudioService.h"
#include "eng/input/Input.h"
#include "eng/physics/Physics.h"
#include "eng/platform/FolderLock.h"
#include "eng/platform/FramePacer.h"
#include "eng/platform/Paths.h"
#include "eng/platform/WindowState.h"
#include "eng/prefs/PrefStore.h"
#include "eng/render/Graphics.h"
#include "game/core/PrefKeys.h"
#include "game/devtools/AutoPlayer.h"
#include "game/devtools/DebugTool.h"
#include "game/devtools/MonkeyPlayer.h"

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <optional>

namespace game {

eng::WindowPlacement windowPlacementFor(const game::CommandLine& cl, const eng::WindowPlacement& remembered) {
    eng::WindowPlacement p = cl.sizeGiven ? eng::WindowPlacement{} : remembered;
    if (cl.fullscreen) p.fullscreen = true;
    return p;
}

int run(const game::CommandLine& cl) {
    if (!cl.contentDir.empty()) eng::Content::setRoot(cl.contentDir);
    // Saved progress (and the analytics and crash files) live in the data and state folders,
    // or both in --data-dir.
    eng::Paths::setOverride(cl.dataDir);
    // One game per data folder: two copies writing one save would make and lose coins.
    eng::FolderLock folderLock;
    if (folderLock.acquire(eng::Paths::dataDir()) == eng::FolderLock::Outcome::InUse) {
        std::fprintf(stderr, "rallyshot: %s\n", folderLock.error().c_str());
        return 3;
    }
    eng::PrefStore::get().open(eng::Paths::prefsFile());
    // At exit, one more try at anything not saved yet, and a line for what could not be.
    struct SaveAtExit {
        ~SaveAtExit() { eng::PrefStore::get().close(); }
    } saveAtExit;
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
    // A window (or, under SDL_VIDEODRIVER=offscreen, an offscreen surface) and its renderer; a
    // headless engine gets a headless window whatever is asked.
    eng::GraphicsOptions gopt;
    gopt.window.width = cl.width;
    gopt.window.height = cl.height;
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (!cl.headless && driver && std::string(driver) == "offscreen") gopt.window.mode = eng::WindowMode::Offscreen;
    // A desktop window opens where the last one was (unless --size says otherwise).
    bool remember = !cl.headless && gopt.window.mode == eng::WindowMode::Windowed;
    std::string windowFile = remember ? eng::WindowState::defaultPath() : std::string();
    if (remember) {
        std::string err;
        if (!eng::WindowState::load(windowFile, gopt.window.placement, err))
            eng::Log::warning(err + "; the window opens at its default size");
    }
    gopt.window.placement = windowPlacementFor(cl, gopt.window.placement);
    gopt.developerOverlay = cl.dev;
    eng::Graphics& g = eng::Graphics::start(engine, gopt);
    if (!cl.headless && !g.ok()) {
        eng::Log::error("cannot open the game window: " + g.error());
        return 1;
    }
    // Sound: the device when there is one (the dummy driver otherwise); silent when headless.
    eng::AudioService::get();
    DebugTool::DevMode = cl.dev; // the developer tools of the gameplay scene switch on
    // Without vsync a window's frames are paced to the display with a sleep.
    std::optional<eng::FramePacer> pacer;
    const eng::Window& window = g.window();
    bool onDisplay = window.mode() == eng::WindowMode::Windowed && window.driver() != "offscreen";
    const double interval = eng::FramePacer::intervalFor(window.refreshRate());
    auto startPacing = [&](const char* why) {
        pacer.emplace(interval);
        eng::Log::info(std::string(why) + ": frames paced to " + std::to_string(static_cast<int>(1.0 / interval + 0.5)) +
                       " a second");
    };
    if (eng::FramePacer::needed(onDisplay, window.vsyncActive(), opt.fixedFrameTime > 0)) startPacing("no vsync");
    // With vsync on, the first frames show whether presenting really waits for the display.
    std::optional<eng::VsyncCheck> vsyncCheck;
    if (eng::FramePacer::needed(onDisplay, false, opt.fixedFrameTime > 0) && !pacer) vsyncCheck.emplace(interval);
    auto now = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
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
        bot->skill = *BotSkill::named(cl.bot); // the line was checked
        if (cl.startLevel > 0) eng::PrefStore::get().set(PrefKeys::LEVEL, cl.startLevel);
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
        if (pacer) pacer->wait();
        else if (vsyncCheck && !vsyncCheck->finished() && vsyncCheck->frameDone(now())) startPacing("vsync does not wait");
    }
    // A window that fell back to an offscreen surface (no display) has no place worth keeping.
    if (remember && g.window().driver() != "offscreen") {
        std::string err;
        if (!eng::WindowState::save(windowFile, g.window().placement(), err)) eng::Log::warning(err);
    }
    if (!shot) {
        eng::requestScreenshot(cl.screenshotPath);
        engine.runFrame();
    }
    if (monkey) return monkey->finish();
    return bot ? bot->finish() : 0;
}

} // namespace game
