/*
 * Finds the content directory once, keeps it in g_root, and turns relative names into full paths
 * for the existence check, the text reader and the build list. The list comes from build.json:
 * scene paths are returned to the caller, while layer names and ignored layer pairs go straight
 * into Layers. Input the loader can't accept ends in an error that says where it stands.
 */
#include "eng/core/Content.h"

#include "eng/core/Json.h"
#include "eng/core/Layers.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace eng {
namespace fs = std::filesystem;

static std::string g_root;

// readlink writes no terminator, so one byte of the buffer is held back for it. A failed call
// gives an empty string, and root() then leaves out that candidate.
static std::string exeDir() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return fs::path(buf).parent_path().string();
}

// The first candidate that holds a build.json wins, in the order environment, executable, source,
// install. The answer is cached, so a later change of the environment has no effect.
const std::string& Content::root() {
    if (!g_root.empty()) return g_root;
    std::vector<std::string> candidates;
    if (const char* env = std::getenv("RALLYSHOT_CONTENT"); env && *env) candidates.push_back(env);
    std::string exe = exeDir();
    if (!exe.empty()) candidates.push_back((fs::path(exe) / RS_CONTENT_FROM_EXE).string());
    candidates.push_back(RS_SOURCE_CONTENT_DIR);
    candidates.push_back(RS_INSTALL_CONTENT_DIR);
    for (auto& c : candidates) {
        std::error_code ec;
        if (fs::exists(fs::path(c) / "build.json", ec)) {
            g_root = fs::weakly_canonical(c, ec).string();
            if (g_root.empty()) g_root = c;
            return g_root;
        }
    }
    // With no build.json anywhere the source directory is still cached, so the failure shows up
    // later, when a file is opened.
    g_root = RS_SOURCE_CONTENT_DIR;
    return g_root;
}

// The directory is taken unchecked and replaces a cached one. An empty string makes the next
// root() search again.
void Content::setRoot(const std::string& dir) { g_root = dir; }

std::string Content::path(const std::string& relative) {
    if (!relative.empty() && relative[0] == '/') return relative;
    return (fs::path(root()) / relative).string();
}

bool Content::exists(const std::string& relative) {
    std::error_code ec;
    return fs::exists(path(relative), ec);
}

std::string Content::readText(const std::string& relative) {
    std::ifstream in(path(relative), std::ios::binary);
    if (!in) throw LoadError(path(relative) + ": cannot open the file");
    std::stringstream ss;
    // An empty file yields an empty string, not an error.
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> Content::loadBuildList() {
    auto doc = JsonDocument::load(path("build.json"));
    JsonView r = doc->root();
    if (!r.isObject()) r.fail("an object with \"scenes\"");
    JsonView scenes = r.get("scenes");
    if (!scenes.isArray() || scenes.size() == 0) scenes.fail("a non-empty array of scene paths");
    std::vector<std::string> out;
    for (size_t i = 0; i < scenes.size(); ++i) {
        std::string p = scenes[i].asString();
        // Scenes are checked here so that a missing one stops the start and not a later scene
        // load.
        if (!exists(p)) throw LoadError(scenes[i].where() + ": the scene file \"" + p + "\" does not exist");
        out.push_back(p);
    }
    JsonView layers = r.get("layers");
    if (layers.valid()) {
        if (!layers.isObject()) layers.fail("an object of layer index to name");
        for (const std::string& k : layers.keys()) {
            char* end = nullptr;
            long idx = std::strtol(k.c_str(), &end, 10);
            // The number must reach the end of the key: "3x" leaves end on the x and is refused.
            if (!end || *end || idx < 0 || idx >= Layers::kCount)
                layers.get(k).fail("a layer index from 0 to 31 as the key");
            Layers::setName(static_cast<int>(idx), layers.get(k).asString());
        }
    }
    // Pairs of layers whose colliders never meet: [["Friend", "Friend"], ...].
    JsonView ignore = r.get("ignoreCollisions");
    // Done even without an "ignoreCollisions" entry, so pairs from an earlier load don't linger.
    // The names above must be set first, because the pairs are looked up by them.
    Layers::resetCollisions();
    if (ignore.valid()) {
        if (!ignore.isArray()) ignore.fail("a list of pairs of layer names");
        for (size_t i = 0; i < ignore.size(); ++i) {
            JsonView pair = ignore[i];
            if (!pair.isArray() || pair.size() != 2) pair.fail("a pair of layer names");
            int idx[2];
            for (size_t k = 0; k < 2; ++k) {
                idx[k] = Layers::nameToLayer(pair[k].asString());
                if (idx[k] < 0) pair[k].fail("the name of a layer given in \"layers\"");
            }
            Layers::setCollision(idx[0], idx[1], false);
        }
    }
    return out;
}

} // namespace eng
