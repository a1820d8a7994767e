// The level loader's three loads over build lists of different lengths: the level stored and the
// scene loaded, the fallback to the gameplay scene, and a level never stored below 1.
#include "support/TestEngine.h"

#include "eng/core/Log.h"
#include "eng/prefs/PrefStore.h"
#include "engine/prefs/Scratch.h"
#include "game/core/LevelLoader.h"
#include "game/core/SaveData.h"

#include <gtest/gtest.h>

namespace {

enum class Call { Load, Manually, Automatically };

struct Loads : test::EngineFixture, ::testing::Test {
    test::ScratchDir dir;
    eng::PrefStore& store = eng::PrefStore::get();
    game::LevelLoader* loader = nullptr;

    Loads() {
        store.openInMemory();
        test::writeFile(dir / "empty.json", R"({"objects": []})");
        eng::GameObject* o = engine.createObject("Loader");
        o->addComponent<game::SaveData>();
        loader = o->addComponent<game::LevelLoader>();
        loader->setEnabled(false); // no first frame: it would open the gameplay scene
    }
    ~Loads() override { store.openInMemory(); }
};

TEST_F(Loads, TheStoredLevelAndTheSceneLoadedByEachCall) {
    struct Case {
        int scenes;
        Call call;
        bool manual;
        int saved, arg;
        int level, scene;
        bool reported; // the scene asked for is not in the list: an error says so
    };
    const Case cases[] = {
        // Load: manual stores level 1 (scene index 1 - 1, kept at least 1) and opens scene 1.
        {2, Call::Load, true, 5, 0, 1, 1, false},
        {4, Call::Load, true, 3, 0, 1, 1, false},
        // Load, automatic: scene level + 1 when the build list has it, else the gameplay scene.
        {4, Call::Load, false, 1, 0, 1, 2, false},
        {4, Call::Load, false, 2, 0, 2, 3, false},
        {4, Call::Load, false, 3, 0, 3, 1, true},
        {2, Call::Load, false, 1, 0, 1, 1, true},
        {4, Call::Automatically, false, 2, 0, 2, 3, false},
        {2, Call::Automatically, false, 1, 0, 1, 1, true},
        // LoadLevelManually(i): level i - 1 (at least 1), scene i (or 1 when the list has no i).
        {4, Call::Manually, false, 1, 3, 2, 3, false},
        {4, Call::Manually, false, 1, 2, 1, 2, false},
        {2, Call::Manually, false, 1, 3, 2, 1, true},
        {4, Call::Manually, false, 3, 1, 1, 1, false},
        {4, Call::Manually, false, 3, 0, 1, 1, true},
        {4, Call::Manually, false, 3, -5, 1, 1, true},
    };
    for (const Case& c : cases) {
        engine.setBuildList(std::vector<std::string>(static_cast<size_t>(c.scenes), dir / "empty.json"));
        engine.loadSceneNow(0);
        store.set("Level", c.saved);
        loader->manualLoad = c.manual;
        eng::LogCapture log;
        switch (c.call) {
        case Call::Load: loader->Load(); break;
        case Call::Manually: loader->LoadLevelManually(c.arg); break;
        case Call::Automatically: loader->LoadLevelAutomatically(); break;
        }
        frames(1);
        const std::string what = std::to_string(c.scenes) + " scenes, call " +
                                 std::to_string(static_cast<int>(c.call)) + ", saved " + std::to_string(c.saved) +
                                 ", arg " + std::to_string(c.arg);
        EXPECT_EQ(store.get("Level"), c.level) << what;
        EXPECT_EQ(engine.activeSceneIndex(), c.scene) << what;
        EXPECT_EQ(log.contains(eng::LogLevel::Error, "is not in the build list"), c.reported) << what;
    }
}

} // namespace
