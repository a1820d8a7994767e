// Stages built on their first activation ("lazy" in the gameplay scene) play exactly like stages
// built with the scene: the same objects in the same creation order, and the same game.
#include "eng/core/Component.h"
#include "eng/core/Content.h"
#include "eng/core/Engine.h"
#include "eng/core/SceneLoader.h"
#include "eng/platform/Paths.h"
#include "eng/prefs/PrefStore.h"
#include "engine/prefs/Scratch.h"
#include "game/devtools/AutoPlayer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Every component of the running scene in the engine's order, with its object's creation
// number, path, state and place.
std::string fingerprint(eng::Engine& e) {
    std::vector<eng::Component*> all;
    e.findAll(all, true);
    std::ostringstream out;
    out.precision(9);
    for (eng::Component* c : all) {
        eng::GameObject& o = c->gameObject();
        const eng::Vec3 p = o.transform().position();
        out << o.path() << '\t' << o.creationIndex() << ' ' << c->typeName() << ' ' << o.activeInHierarchy()
            << c->enabled() << ' ' << p.x << ' ' << p.y << ' ' << p.z << '\n';
    }
    return out.str();
}

// Plays `frames` frames of the saved level with the bot from the loader scene on, with the
// content at `root`, and returns the fingerprint at the end.
std::string play(const std::string& root, const std::string& data, int level, int frames) {
    eng::Content::setRoot(root);
    eng::Paths::setOverride(data);
    eng::PrefStore::get().openInMemory();
    eng::PrefStore::get().set("Level", level);
    FILE* quiet = std::fopen("/dev/null", "w");
    std::string print;
    {
        eng::EngineOptions o;
        o.headless = true;
        o.fixedFrameTime = 1.0f / 60.0f;
        o.seed = 1;
        eng::Engine engine(o);
        eng::GameObject* b = engine.createObject("Bot");
        b->addComponent<game::AutoPlayer>()->out = quiet;
        b->keepAcrossLoads();
        engine.setBuildList(eng::Content::loadBuildList());
        engine.loadSceneNow(0);
        for (int i = 0; i < frames; ++i) engine.runFrame();
        EXPECT_EQ(engine.activeSceneIndex(), 1);
        print = fingerprint(engine);
    }
    std::fclose(quiet);
    eng::SceneLoader::clearCache();
    return print;
}

TEST(LazyStages, AStageBuiltWhenSwitchedOnPlaysLikeOneBuiltWithTheScene) {
    const std::string shipped = eng::Content::root();
    test::ScratchDir eager, data;
    fs::copy(shipped, eager.path(), fs::copy_options::recursive);
    std::string scene = test::readFile(eager / "scenes/gameplay.json");
    const std::string mark = R"(, "lazy": true)";
    size_t marks = 0;
    for (size_t at; (at = scene.find(mark)) != std::string::npos; ++marks) scene.erase(at, mark.size());
    size_t stages = 0;
    for (const auto& f : fs::directory_iterator(shipped + "/stages"))
        stages += f.path().filename().string().rfind("level", 0) == 0;
    ASSERT_GT(stages, 0u);
    ASSERT_EQ(marks, stages) << "the shipped gameplay scene builds each of its stages when it is switched on";
    test::writeFile(eager / "scenes/gameplay.json", scene);
    // The last stage's name: it is in the eager build whatever level is played.
    char last[32];
    std::snprintf(last, sizeof last, "/stages/level%02zu.json", stages);
    const std::string lastStage = test::readFile(shipped + last);
    const size_t nameAt = lastStage.find("\"name\": \"") + 9;
    const std::string lastName = lastStage.substr(nameAt, lastStage.find('"', nameAt) - nameAt);

    for (int level : {1, 12}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const std::string built = play(eager.path(), data.path(), level, 900);
        const std::string lazy = play(shipped, data.path(), level, 900);
        EXPECT_NE(built.find(lastName), std::string::npos)
            << lastName; // every stage is there when built with the scene
        // Only the played stage is built; everything there is matches the eager build line by line,
        // in order, and what is missing lies inside the stages that are not played.
        auto lines = [](const std::string& text) {
            std::vector<std::string> out;
            std::istringstream in(text);
            for (std::string l; std::getline(in, l);) out.push_back(l);
            return out;
        };
        // "Stages/<stage>" of a line inside a stage, or "".
        auto stageOf = [](const std::string& line) {
            const std::string path = line.substr(0, line.find('\t'));
            if (path.rfind("Stages/", 0) != 0) return std::string();
            const size_t end = path.find('/', 7);
            return end == std::string::npos ? std::string() : path.substr(0, end);
        };
        const std::vector<std::string> e = lines(built), l = lines(lazy);
        std::set<std::string> played;
        for (const std::string& line : l) played.insert(stageOf(line));
        EXPECT_EQ(played.size(), 2u) << "the scene and one stage";
        size_t k = 0;
        for (const std::string& line : l) {
            for (; k < e.size() && e[k] != line; ++k) {
                const std::string stage = stageOf(e[k]);
                ASSERT_TRUE(!stage.empty() && !played.count(stage)) << "missing from the lazy build: " << e[k];
            }
            ASSERT_LT(k, e.size()) << "not in the eager build, or out of order: " << line;
            ++k;
        }
    }
    eng::Content::setRoot(shipped);
    eng::Paths::setOverride("");
}

} // namespace
