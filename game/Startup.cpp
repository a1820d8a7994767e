#include "game/Startup.h"

#include "eng/audio/AudioService.h"
#include "eng/core/Content.h"
#include "eng/core/Engine.h"
#include "eng/core/Json.h"
#include "eng/core/Log.h"
#include "eng/core/LogFile.h"
#include "eng/input/Input.h"
#include "eng/input/InputRecording.h"
#include "eng/platform/OutputFiles.h"
#include "eng/physics/Physics.h"
#include "eng/platform/FolderLock.h"
#include "eng/platform/FramePacer.h"
#include "eng/platform/Paths.h"
#include "eng/platform/QuickExit.h"
#include "eng/platform/Window.h"
#include "eng/platform/WindowState.h"
#include "eng/prefs/PrefStore.h"
#include "eng/render/Graphics.h"
#include "eng/render/GlyphWarmup.h"
#include "eng/render/Renderer.h"
#include "game/core/GameFlowService.h"
#include "game/core/PrefKeys.h"
#include "game/devtools/AutoPlayer.h"
#include "game/devtools/DebugTool.h"
#include "game/devtools/MonkeyPlayer.h"
#include "game/ui/UiManager.h"

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace game {

namespace {
namespace fs = std::filesystem;

const char* playerName(const CommandLine& cl) { return cl.autoplay ? "autoplay" : cl.monkey ? "monkey" : ""; }
std::string playerFlag(const std::string& player) { return player.empty() ? "no bot flag" : "--" + player; }

// A replay plays into a copy of the saved progress: what it wins or buys never reaches the
// player's own save. The copy lives in a fresh folder that goes when the run ends.
struct ReplayScratch {
    std::string dir;
    ~ReplayScratch() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    // Makes the folder and copies the progress file and its journals into it.
    std::string make() {
        std::string pattern = (fs::temp_directory_path() / "rallyshot-replay-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return "cannot make a scratch folder for the replay in " + fs::temp_directory_path().string();
        dir = pattern;
        std::error_code ec;
        const fs::path real = eng::Paths::dataDir();
        for (const auto& entry : fs::directory_iterator(real, ec)) {
            const std::string name = entry.path().filename().string();
            if (!eng::OutputFiles::keptName(name) || name.find(".lock") != std::string::npos ||
                name.rfind("rallyshot.log", 0) == 0 || !entry.is_regular_file(ec))
                continue;
            std::error_code copyError;
            fs::copy_file(entry.path(), fs::path(dir) / name, copyError);
            if (copyError) return "cannot copy " + entry.path().string() + " for the replay: " + copyError.message();
        }
        return {};
    }
};

// A progress file of 0 or 1 byte holds no store (a write that never got going): the store starts
// afresh in it, and the player is told, not left to wonder where the progress went.
void noteEmptySave(const std::string& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec || size > 1) return;
    eng::Log::warning("Saved progress: " + file + " holds no saved progress (" + std::to_string(size) +
                      (size == 1 ? " byte" : " bytes") + "); it starts again from a fresh store");
}

// Whether the store panel is up: the frame run next draws it.
bool storeOnScreen() {
    GameFlowService* flow = GameFlowService::Instance.get();
    UiManager* ui = flow ? flow->UiManager.get() : nullptr;
    eng::GameObject* panel = ui ? ui->_storePanel.get() : nullptr;
    return panel && panel->activeInHierarchy();
}

// The texts the store's first frame draws, by font and size: the level, the titles, the buttons
// and the striker's word labels in bold at 48 px; the upgrade cards and the switches at 24 px.
// Worked out on workers while the window opens; a glyph missing here is baked where text first
// asks for it, and the atlas is laid out the same either way.
const std::vector<eng::GlyphWarmup::Texts>& storeFrameGlyphs() {
    static const std::vector<eng::GlyphWarmup::Texts> texts = {
        {true, 48, "Level 1 0x UPGRADES SKINS PLAY x1.0 x2 x3 x4 x5 x6 x7 x8 x9"},
        {true, 24, "Bigger aim Faster shots 100 150 ON"},
        {false, 24, "A wider recruit area Less time between shots Lvl1 Sound Vibrate"},
    };
    return texts;
}

// The build list holds the loader scene and the gameplay scene after it; a list with the loader
// alone would wait for ever for a scene to load.
std::string checkBuildList(const std::vector<std::string>& scenes) {
    if (scenes.size() >= 2) return {};
    return eng::Content::path("build.json") + ": the build list names only the loader scene (\"" +
           (scenes.empty() ? std::string() : scenes[0]) + "\"); the gameplay scene must follow it";
}
} // namespace

eng::WindowPlacement windowPlacementFor(const game::CommandLine& cl, const eng::WindowPlacement& remembered) {
    eng::WindowPlacement p = cl.sizeGiven ? eng::WindowPlacement{} : remembered;
    if (cl.fullscreen) p.fullscreen = true;
    return p;
}

int run(const game::CommandLine& cl) {
    // The graphics driver loads beside the start-up before the window opens.
    if (!cl.headless) eng::Window::preloadDriver();
    if (!cl.contentDir.empty()) eng::Content::setRoot(cl.contentDir);
    // Saved progress (and the analytics and crash files) live in the data and state folders,
    // or both in --data-dir.
    eng::Paths::setOverride(cl.dataDir);
    // Every line goes to the log file; the terminal shows warnings and errors (and, with
    // --verbose, the info lines).
    eng::Log::setConsoleLevel(cl.verbose ? eng::LogLevel::Info : eng::LogLevel::Warning);
    // (A replay's log goes to the state folder too, not into its scratch copy of the save.)
    const std::string stateDir = eng::Paths::stateDir();
    if (!cl.tourDir.empty() && !fs::is_directory(cl.tourDir)) {
        eng::Log::error("--tour '" + cl.tourDir + "': the folder does not exist");
        return 1;
    }
    // A recording is read before anything runs: a broken or cut file, or one made by another
    // player than this run's, is refused here.
    std::optional<eng::InputRecording> replay;
    ReplayScratch scratch;
    if (!cl.replayPath.empty()) {
        try {
            replay = eng::InputRecording::load(cl.replayPath);
        } catch (const std::exception& e) {
            eng::Log::error(e.what());
            return 1;
        }
        if (replay->player != playerName(cl)) {
            eng::Log::error(cl.replayPath + ": the recording was made with " + playerFlag(replay->player) +
                            "; replay it with the same (this run has " + playerFlag(playerName(cl)) + ")");
            return 2;
        }
        if (cl.dataDir.empty()) {
            if (std::string why = scratch.make(); !why.empty()) {
                eng::Log::error(why);
                return 1;
            }
            eng::Paths::setOverride(scratch.dir);
        }
    }
    noteEmptySave(eng::Paths::prefsFile());
    // One game per data folder: two copies writing one save would make and lose coins.
    eng::FolderLock folderLock;
    if (folderLock.acquire(eng::Paths::dataDir()) == eng::FolderLock::Outcome::InUse) {
        std::fprintf(stderr, "rallyshot: %s\n", folderLock.error().c_str());
        return 3;
    }
    // Opened once the folder is ours: a second copy that is turned away does not move the
    // running game's log along.
    if (std::string why = eng::LogFile::open(stateDir); !why.empty()) eng::Log::warning(why);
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
    // A run the bot plays goes on in a minimised or unfocused window.
    input.setPauseWithWindow(!(cl.autoplay || cl.monkey));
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
    // The cores the window's opening leaves idle work out the first frame's glyphs meanwhile.
    std::optional<eng::GlyphWarmup> glyphs;
    if (!cl.headless) glyphs.emplace(storeFrameGlyphs(), 3);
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
        eng::Log::info(std::string(why) + ": frames paced to " +
                       std::to_string(static_cast<int>(1.0 / interval + 0.5)) + " a second");
    };
    if (eng::FramePacer::needed(onDisplay, window.vsyncActive(), opt.fixedFrameTime > 0)) startPacing("no vsync");
    // With vsync on, the first frames show whether presenting really waits for the display.
    std::optional<eng::VsyncCheck> vsyncCheck;
    if (eng::FramePacer::needed(onDisplay, false, opt.fixedFrameTime > 0) && !pacer) vsyncCheck.emplace(interval);
    auto now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    try {
        if (replay) input.startReplay(std::move(*replay));
        if (!cl.recordPath.empty()) input.startRecording(cl.recordPath, playerName(cl));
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
        if (std::string why = checkBuildList(engine.buildList()); !why.empty()) throw eng::LoadError(why);
        engine.loadSceneNow(0);
    } catch (const eng::LoadError& e) {
        eng::Log::error(e.what());
        return 1;
    }
    // --screenshot: of frame --screenshot-at, else of the last frame of --frames.
    int64_t shotAt = cl.screenshotAt >= 0 ? cl.screenshotAt : (cl.frames > 0 ? cl.frames - 1 : -1);
    bool shot = cl.screenshotPath.empty();
    // A headless replay without --frames ends with the recording (there is no one to close it).
    const bool endWithReplay = cl.headless && !cl.replayPath.empty() && cl.frames < 0;
    int64_t frame = 0;
    bool storeDrawn = false;
    while (!engine.quitRequested() && (cl.frames < 0 || frame < cl.frames) && !(endWithReplay && !input.replaying())) {
        if (!shot && frame == shotAt) {
            eng::requestScreenshot(cl.screenshotPath);
            shot = true;
        }
        const bool drawsStore = cl.untilStore && storeOnScreen();
        engine.runFrame();
        ++frame;
        if (drawsStore) {
            // --until-store times start-up to a picture of the store, not to a blank loader frame:
            // the frame is waited for until it is drawn.
            g.renderer().finish();
            storeDrawn = true;
            break;
        }
        if (pacer) pacer->wait();
        else if (vsyncCheck && !vsyncCheck->finished() && vsyncCheck->frameDone(now()))
            startPacing("vsync does not wait");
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
    int code = monkey ? monkey->finish() : bot ? bot->finish() : 0;
    // The exit code tells the truth: content that failed to load, a recording that could not be
    // written to the end, or a screenshot that was asked for and not written fail the run.
    if (std::string why = input.stopRecording(); !why.empty()) {
        if (why != engine.failure()) eng::Log::error(why);
        code = code ? code : 1;
    }
    if (!engine.failure().empty()) code = code ? code : 1;
    if (cl.untilStore && !storeDrawn) {
        eng::Log::error("--until-store: the run ended after " + std::to_string(frame) +
                        " frames without showing the store");
        code = code ? code : 1;
    }
    if (int missed = g.renderer().captureFailures(); missed > 0) {
        eng::Log::error(std::to_string(missed) + (missed == 1 ? " screenshot was" : " screenshots were") +
                        " not written");
        code = code ? code : 1;
    }
    // Everything below is ours to close (the scene, the save, the folder lock, the log); the
    // window's context and the driver go with the process (main leaves through QuickExit).
    if (g.window().hasGraphics()) eng::QuickExit::arm();
    return code;
}

} // namespace game
