#include "fuzz/FuzzSupport.h"

#include "eng/core/ActionList.h"
#include "eng/core/Content.h"
#include "eng/core/Log.h"
#include "eng/core/Reflection.h"
#include "eng/core/SceneLoader.h"
#include "eng/platform/Paths.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

// The game's crash handler must not take over the signals the sanitizers report on; aborts are
// reported with a stack too.
extern "C" const char* __asan_default_options() {
    return "allow_user_segv_handler=0:handle_abort=1:detect_leaks=1:abort_on_error=1";
}
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

namespace fuzz {
namespace fs = std::filesystem;

namespace {
std::string g_scratch, g_content;
bool g_verbose = false;

void removeScratch() {
    std::error_code ec;
    if (!g_scratch.empty()) fs::remove_all(g_scratch, ec);
}
} // namespace

void setUp(ContentSource source) {
    if (!g_scratch.empty()) return;
    // A memory-backed folder where there is one: the store syncs every write, and on a disk that
    // alone would make the saved-progress target a hundred times slower.
    // scripts/fuzz names a folder it removes afterwards, also after a crash.
    const char* given = std::getenv("RS_FUZZ_SCRATCH_BASE");
    fs::path base = given && *given                 ? fs::path(given)
                    : access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                    : fs::temp_directory_path();
    std::string pattern = (base / "rs-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) finding("cannot make a scratch folder under " + pattern);
    g_scratch = pattern;
    std::atexit(removeScratch);
    g_content = g_scratch + "/content";
    fs::copy(source == ContentSource::Game ? RS_SOURCE_CONTENT_DIR : RS_FUZZ_CONTENT_DIR, g_content,
             fs::copy_options::recursive);
    eng::Content::setRoot(g_content);
    // Saved progress, analytics lines and crash reports of the game under test stay in here.
    fs::create_directories(g_scratch + "/data");
    eng::Paths::setOverride(g_scratch + "/data");
    setenv("XDG_DATA_HOME", (g_scratch + "/data").c_str(), 1);
    setenv("XDG_STATE_HOME", (g_scratch + "/data").c_str(), 1);
    const char* log = std::getenv("RS_FUZZ_LOG");
    g_verbose = log && std::string(log) == "1";
    if (!g_verbose) eng::Log::setConsoleEnabled(false);
}

const std::string& scratchDir() { return g_scratch; }
const std::string& contentDir() { return g_content; }

std::string bytes(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) finding("cannot write the scratch file " + path);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void finding(const std::string& what) {
    std::fprintf(stderr, "\n==FINDING== %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void checkLoadError(const eng::LoadError& e, const std::string& file) {
    std::string m = e.what();
    if (g_verbose) std::fprintf(stderr, "LoadError: %s\n", m.c_str());
    if (eng::printableText(m) != m) finding("a loader error is not one line of UTF-8 text: " + eng::printableText(m));
    bool namesFile = m.rfind(file + ":", 0) == 0 || m.rfind(file + " ", 0) == 0 || m.rfind(g_content + "/", 0) == 0;
    if (!namesFile) finding("a loader error does not start with the file it is about: " + m);
    auto at = m.find(": at /");
    auto line = m.find(": line ");
    if (at == std::string::npos && line == std::string::npos)
        finding("a loader error does not say where in the file: " + m);
    // After the place comes what is wrong: what was expected, or the rule the value breaks
    // ("\"count\" must be 1 to 20 (it is 30)", "outside the track (|x| at most 1.6)").
    size_t placeEnd = at != std::string::npos ? m.find(": ", at + 6) : m.find(": ", line + 7);
    std::string what = placeEnd == std::string::npos ? std::string() : m.substr(placeEnd + 2);
    if (what.size() < 12 && m.find("syntax error") == std::string::npos)
        finding("a loader error does not say what is wrong: " + m);
}

namespace {

// A component with a field of each kind that refers to other objects, for the fuzz content and
// seeds: it makes the loader resolve references, lists of them and bound actions in copies and
// overrides, and checks on its first frame that what was resolved is alive.
class FuzzProbe : public eng::Component {
public:
    eng::Ref<eng::GameObject> target;
    std::vector<eng::Ref<eng::GameObject>> others;
    eng::Ref<FuzzProbe> peer;
    eng::ActionList actions;
    std::vector<std::string> names;
    int32_t level = 0;
    float speed = 0;
    int32_t pokes = 0;

    void Poke() { ++pokes; }
    void Count(int32_t n) { pokes += n; }
    void onFirstFrame() override {
        if (target.wasSet() && !target.get()) finding("a resolved reference died before the first frame");
        for (auto& o : others)
            if (o.wasSet() && !o.get()) finding("a resolved reference in a list died before the first frame");
        actions.invoke();
    }
};
RS_COMPONENT(FuzzProbe) {
    t.field("target", &FuzzProbe::target);
    t.field("others", &FuzzProbe::others);
    t.field("peer", &FuzzProbe::peer);
    t.field("actions", &FuzzProbe::actions);
    t.field("names", &FuzzProbe::names);
    t.field("level", &FuzzProbe::level);
    t.field("speed", &FuzzProbe::speed);
    t.method("Poke", &FuzzProbe::Poke);
    t.method("Count", &FuzzProbe::Count);
}

} // namespace

static eng::EngineOptions runOptions() {
    eng::EngineOptions o;
    o.headless = true;
    o.fixedFrameTime = 1.0f / 60.0f;
    o.seed = 7;
    return o;
}

EngineRun::EngineRun() : engine_(runOptions()) {
    eng::SceneLoader::clearCache();
    engine_.setBuildList(eng::Content::loadBuildList());
}

bool EngineRun::loadScene(const std::string& text, const std::string& file) {
    size_t before = engine_.objectCount();
    std::vector<eng::GameObject*> roots;
    engine_.beginBuild();
    try {
        roots = eng::SceneLoader::buildSceneText(text, file);
    } catch (const eng::LoadError& e) {
        engine_.endBuild();
        checkLoadError(e, file);
        if (engine_.objectCount() != before)
            finding("a scene that failed to load left " + std::to_string(engine_.objectCount() - before) +
                    " objects behind: " + e.what());
        return false;
    } catch (...) {
        engine_.endBuild();
        throw;
    }
    engine_.endBuild();
    engine_.startObjects(roots);
    return true;
}

void EngineRun::frames(int n) {
    for (int i = 0; i < n && !engine_.quitRequested(); ++i) engine_.runFrame();
}

} // namespace fuzz
