// validate-content: loads every scene of the build list and every template in a fresh engine,
// resolves every reference, and runs the content rules on what was built. The rules sit beside
// the components they check (RS_CONTENT_RULE, eng/core/ContentRules.h); this file builds the
// files, checks what belongs to no component (the sound bank, the mixer, the layer names) and
// prints the report.
//
//   validate-content [--content DIR]
//
// Exit code 0 when the content is clean; 1 with one line per problem, each naming the file and
// what is wrong; 2 for a bad command line.
#include "eng/core/Content.h"
#include "eng/core/ContentRules.h"
#include "eng/core/Engine.h"
#include "eng/core/Json.h"
#include "eng/core/Layers.h"
#include "eng/core/Log.h"
#include "eng/core/SceneLoader.h"
#include "game/core/ContentChecks.h"
#include "game/track/StageGenerator.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using eng::GameObject;

namespace {

// ---- the report --------------------------------------------------------------------------

struct Report {
    std::vector<std::string> lines;
    std::set<std::string> seen;
    void add(const std::string& file, const std::string& what) {
        // Locations from the file itself already start with its name.
        std::string line = what.rfind(file + ": ", 0) == 0 ? what : file + ": " + what;
        if (seen.insert(line).second) lines.push_back(line);
    }
};

std::string full(const std::string& relative) { return eng::Content::path(relative); }

// ---- the sound bank and the mixer -----------------------------------------------------------

std::set<std::string> soundNames(Report& r) {
    std::set<std::string> names;
    try {
        auto doc = eng::JsonDocument::load(full("audio/sounds.json"));
        eng::JsonView list = doc->root().get("sounds");
        for (size_t i = 0; i < list.size(); ++i) names.insert(list[i].get("name").asString());
    } catch (const std::exception& e) {
        r.add(full("audio/sounds.json"), e.what());
    }
    return names;
}

void checkMixer(Report& r) {
    const std::string file = full("audio/mixer.json");
    try {
        auto doc = eng::JsonDocument::load(file);
        eng::JsonView root = doc->root().get("root");
        if (!root.valid() || root.get("name").asString() != "Master")
            r.add(file, "the mixer's root group must be named \"Master\"");
        else if (!root.get("children").valid() || root.get("children").size() < 2)
            r.add(file, "\"Master\" needs at least 2 sub-groups (entry 1 effects, entry 2 ambient)");
        bool exposed = false;
        eng::JsonView ex = doc->root().get("exposed");
        for (size_t i = 0; ex.valid() && i < ex.size(); ++i) exposed |= ex[i].get("name").asString() == "Volume";
        if (!exposed) r.add(file, "the mixer must expose a parameter \"Volume\"");
    } catch (const std::exception& e) {
        r.add(file, e.what());
    }
}

// ---- building files ---------------------------------------------------------------------------

struct Built {
    std::unique_ptr<eng::Engine> engine;
    std::vector<GameObject*> roots;
    bool ok = false;
};

Built build(const std::string& relative, const std::string* text, Report& r) {
    Built b;
    eng::SceneLoader::clearCache();
    eng::EngineOptions o;
    o.headless = true;
    b.engine = std::make_unique<eng::Engine>(o);
    b.engine->beginBuild();
    try {
        b.roots = text ? eng::SceneLoader::buildSceneText(*text, full(relative))
                       : eng::SceneLoader::buildScene(full(relative));
        // Objects built on their first activation ("lazy" stages) are checked like the rest.
        for (GameObject* root : b.roots)
            eng::ContentCheck::walk(root, [](GameObject& o) { o.buildDeferredChildren(); });
        b.ok = true;
    } catch (const std::exception& e) {
        r.add(full(relative), std::string("does not load: ") + e.what());
    }
    b.engine->endBuild();
    return b;
}

std::vector<std::string> templates() {
    std::vector<std::string> out;
    std::error_code ec;
    fs::path dir = fs::path(eng::Content::root()) / "templates";
    if (!fs::exists(dir, ec)) return out;
    for (auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension() == ".json")
            out.push_back(fs::relative(e.path(), eng::Content::root()).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

// Runs the rules of the given scopes on what was built from one file.
void check(Report& report, const Built& b, const std::string& relative, uint32_t scope,
           const std::set<std::string>& sounds, std::map<std::string, int>& notes) {
    eng::ContentCheck c(b.roots, full(relative), relative, scope, sounds, notes,
                        [&report](const std::string& file, const std::string& what) { report.add(file, what); });
    eng::ContentRules::run(c);
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--content" && i + 1 < argc) {
            eng::Content::setRoot(argv[++i]);
        } else if (a == "--help") {
            std::puts("usage: validate-content [--content DIR]");
            return 0;
        } else {
            std::fprintf(stderr, "validate-content: unknown argument \"%s\"\nusage: validate-content [--content DIR]\n",
                         a.c_str());
            return 2;
        }
    }
    eng::Log::setConsoleEnabled(false);
    Report report;
    std::vector<std::string> scenes;
    try {
        scenes = eng::Content::loadBuildList();
    } catch (const std::exception& e) {
        report.add(full("build.json"), e.what());
    }
    const std::set<std::string> sounds = soundNames(report);
    checkMixer(report);
    if (eng::Layers::nameToLayer("Ground") < 0) report.add(full("build.json"), "the layer \"Ground\" is not named");

    std::map<std::string, int> notes; // what one file's rules leave for another's
    // Every template on its own.
    for (const std::string& t : templates()) {
        std::string text = R"({"objects": [{"template": ")" + t + R"("}]})";
        Built b = build(t, &text, report);
        if (b.ok) check(report, b, t, eng::kRulesTemplate, sounds, notes);
    }
    // Every stage a scene generates, on its own: a broken stage is named even when it keeps its
    // scene from loading.
    for (const std::string& scene : scenes) {
        std::vector<game::StageSource> sources;
        try {
            auto doc = eng::JsonDocument::load(full(scene));
            game::findStages(doc->root(), sources);
        } catch (const std::exception&) {
            continue; // reported with the scene
        }
        for (const game::StageSource& src : sources) {
            if (!eng::Content::exists(src.file)) {
                report.add(full(scene), src.where + ": the stage file \"" + src.file + "\" does not exist");
                continue;
            }
            std::string text;
            try {
                text = "{\"objects\": [" +
                       game::StageGenerator::expand(game::StageGenerator::load(src.file), src.id, "") + "]}";
            } catch (const std::exception& e) {
                report.add(full(src.file), e.what());
                continue;
            }
            Built b = build(src.file, &text, report);
            if (b.ok) check(report, b, src.file, eng::kRulesStage, sounds, notes);
        }
    }
    // Every scene of the build list; scene 0 loads the game (and gives the level count), scene 1
    // is the gameplay scene.
    for (size_t i = 0; i < scenes.size(); ++i) {
        Built b = build(scenes[i], nullptr, report);
        if (!b.ok) continue;
        uint32_t scope = eng::kRulesScene;
        if (i == 0) scope |= eng::kRulesLoader;
        if (i == 1) scope |= eng::kRulesGameplay;
        check(report, b, scenes[i], scope, sounds, notes);
    }
    if (scenes.size() < 2)
        report.add(full("build.json"), "the build list needs the loader scene and the gameplay scene");
    for (auto& l : report.lines) std::printf("%s\n", l.c_str());
    if (!report.lines.empty()) {
        std::printf("validate-content: %zu problem%s in %s\n", report.lines.size(), report.lines.size() == 1 ? "" : "s",
                    eng::Content::root().c_str());
        return 1;
    }
    std::printf("validate-content: %s is clean (%zu scenes, %zu templates)\n", eng::Content::root().c_str(),
                scenes.size(), templates().size());
    return 0;
}
