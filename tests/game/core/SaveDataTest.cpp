#include "eng/core/Log.h"
#include "eng/prefs/PrefStore.h"
#include "engine/prefs/Scratch.h"
#include "game/core/PrefKeys.h"
#include "game/core/SaveData.h"
#include "game/core/UIService.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <thread>

using game::PrefKeys;
using game::SaveData;

namespace {

struct SaveDataTest : test::EngineFixture, ::testing::Test {
    test::ScratchDir dir;
    std::string file = dir / "progress.db";
    eng::PrefStore& store = eng::PrefStore::get();

    SaveDataTest() { store.open(file); }
    ~SaveDataTest() override { store.openInMemory(); }

    SaveData& loadSaveData(int levels = 3) {
        load(R"({"objects": [{"id": "save", "name": "Save", "components": [{"type": "SaveData", "_levelsCount": )" +
             std::to_string(levels) + "}]}]}");
        return *SaveData::Instance;
    }
    void reopen() {
        store.close();
        ASSERT_TRUE(store.open(file));
    }
};

TEST_F(SaveDataTest, FreshInstallReadsDefaultsAndStoresLevelOne) {
    SaveData& save = loadSaveData();
    EXPECT_FALSE(store.has("Level"));
    EXPECT_EQ(save.GetLevel(), 1);
    reopen();
    EXPECT_EQ(store.get("Level"), 1); // GetLevel created the key, on disk
    EXPECT_EQ(save.GetCoin(), 0);
    EXPECT_EQ(save.GetSkin(0), 0);
    EXPECT_EQ(save.GetValue(PrefKeys::CHOSSEDSKIN), 0);
    EXPECT_EQ(save.GetUpgradeNum("Upgrade0"), 0);
    EXPECT_EQ(save.GetUpgradeNum("Upgrade1"), 0);
    EXPECT_EQ(save.GetSettingState(PrefKeys::Setting::Sound), 0);
    EXPECT_EQ(save.GetSettingState(PrefKeys::Setting::Vibration), 0);
}

TEST_F(SaveDataTest, FinishingALevelAdvancesAndWrapsAfterTheLast) {
    SaveData& save = loadSaveData(3);
    struct Case {
        std::optional<int32_t> before;
        int32_t after;
    };
    const Case cases[] = {
        {std::nullopt, 1}, // absent reads 0 here, no default of 1 first
        {0, 1},
        {1, 2},
        {2, 3},
        {3, 1}, // the last level
        {7, 1}, // above the count (the count was lowered)
        {INT32_MAX, 1},
    };
    for (const Case& c : cases) {
        store.deleteAll();
        if (c.before) store.set("Level", *c.before);
        save.SaveLevelFinished();
        reopen();
        EXPECT_EQ(store.get("Level"), c.after) << (c.before ? std::to_string(*c.before) : "absent");
    }
}

TEST_F(SaveDataTest, ManualLevelStoresSceneIndexMinusOne) {
    SaveData& save = loadSaveData();
    save.SetManualLevel(4);
    EXPECT_EQ(save.GetLevel(), 3);
    save.SetManualLevel(1);
    EXPECT_EQ(store.get("Level"), 0);
    EXPECT_EQ(save.GetLevel(), 0); // the key exists, so no default of 1
    save.SetManualLevel(INT32_MIN);
    EXPECT_EQ(save.GetLevel(), INT32_MIN); // no wrap-around to a huge level
}

TEST_F(SaveDataTest, KeysAreSpelledExactly) {
    SaveData& save = loadSaveData();
    save.SaveSkin(10);
    save.SaveSkin(3);
    save.SaveCoin(100);
    save.SaveCoin(5);
    save.SaveValue(PrefKeys::CHOSSEDSKIN, 3);
    save.SaveUpgradeNum(PrefKeys::Indexed(PrefKeys::UPGRADE, 1), 2);
    reopen();
    EXPECT_EQ(store.get("Skin10"), 1);
    EXPECT_EQ(store.get("Skin3"), 1);
    EXPECT_FALSE(store.has("Skin010"));
    EXPECT_FALSE(store.has("Skin_10"));
    EXPECT_EQ(save.GetSkin(10), 1);
    EXPECT_EQ(save.GetSkin(1), 0);
    EXPECT_EQ(store.get("Coin"), 5); // the new balance, not a sum
    EXPECT_EQ(store.get("ChossedSkin"), 3);
    EXPECT_EQ(store.get("Upgrade1"), 2);
    EXPECT_EQ(save.GetUpgradeNum("Upgrade1"), 2);
    EXPECT_EQ(save.GetUpgradeNum("Upgrade0"), 0);
}

TEST_F(SaveDataTest, NegativeCoinBalanceIsRepairedToZeroOnce) {
    SaveData& save = loadSaveData();
    store.set("Coin", -50);
    eng::LogCapture log;
    EXPECT_EQ(save.GetCoin(), 0);
    EXPECT_EQ(save.GetCoin(), 0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find("\"Coin\" = -50"), std::string::npos) << log.lines()[0].text;
    reopen();
    EXPECT_EQ(store.get("Coin"), 0);
    store.set("Coin", INT32_MIN);
    EXPECT_EQ(save.GetCoin(), 0);
    store.set("Coin", INT32_MAX); // large but valid stays
    EXPECT_EQ(save.GetCoin(), INT32_MAX);
}

TEST_F(SaveDataTest, SettingsHaveKeysOfTheirOwn) {
    SaveData& save = loadSaveData();
    std::string_view sound = PrefKeys::GetSettingPrefKey(PrefKeys::Setting::Sound);
    std::string_view vibration = PrefKeys::GetSettingPrefKey(PrefKeys::Setting::Vibration);
    EXPECT_FALSE(sound.empty());
    EXPECT_NE(sound, vibration);
    for (std::string_view other :
         {PrefKeys::LEVEL, PrefKeys::COIN, PrefKeys::SKIN, PrefKeys::CHOSSEDSKIN, PrefKeys::UPGRADE}) {
        EXPECT_NE(sound.substr(0, other.size()), other);
        EXPECT_NE(vibration.substr(0, other.size()), other);
    }
    save.SaveSettingState(PrefKeys::Setting::Sound, 1);
    EXPECT_EQ(save.GetSettingState(PrefKeys::Setting::Sound), 1);
    EXPECT_EQ(save.GetSettingState(PrefKeys::Setting::Vibration), 0);
    EXPECT_EQ(store.get(sound), 1);

    // The joystick has no saved state: reads 0, writes nothing, and says so.
    eng::LogCapture log;
    save.SaveSettingState(PrefKeys::Setting::Joystick, 1);
    EXPECT_EQ(save.GetSettingState(PrefKeys::Setting::Joystick), 0);
    EXPECT_FALSE(store.has(""));
    EXPECT_EQ(log.count(eng::LogLevel::Error), 2);
}

TEST_F(SaveDataTest, PurchaseCommitsCoinsAndItemTogether) {
    SaveData& save = loadSaveData();
    save.SaveCoin(100);
    save.SavePurchase(60, PrefKeys::Indexed(PrefKeys::SKIN, 3), 1);
    reopen();
    EXPECT_EQ(save.GetCoin(), 60);
    EXPECT_EQ(save.GetSkin(3), 1);

    eng::LogCapture log;
    store.failNextBatchAfter(1); // the coins are written, then the write of the item fails
    save.SavePurchase(10, "Upgrade0", 1);
    EXPECT_EQ(test::onDisk(file, "Coin"), 60); // on disk: neither half
    EXPECT_EQ(test::onDisk(file, "Upgrade0"), std::nullopt);
    reopen(); // closing retries the held purchase: now both halves
    EXPECT_EQ(save.GetCoin(), 10);
    EXPECT_EQ(save.GetUpgradeNum("Upgrade0"), 1);
}

TEST_F(SaveDataTest, FirstInstanceStaysAndADeadOneCountsAsAbsent) {
    SaveData& first = loadSaveData();
    EXPECT_TRUE(first.gameObject().keptAcrossLoads());
    auto roots = load(R"({"objects": [{"id": "again", "name": "Again", "components": [{"type": "SaveData"}]}]})");
    EXPECT_FALSE(roots[0]->alive()); // the duplicate destroyed its own object at once
    EXPECT_EQ(SaveData::Instance.get(), &first);

    engine.destroy(&first.gameObject());
    EXPECT_FALSE(SaveData::Instance);
    roots = load(R"({"objects": [{"id": "late", "name": "Late", "components": [{"type": "SaveData"}]}]})");
    EXPECT_TRUE(roots[0]->alive());
    EXPECT_EQ(SaveData::Instance.get(), roots[0]->getComponent<SaveData>());
}

// The file is held by another program past the wait at open: what is shown is the default, and
// nothing computed from it reaches the file, so the saved level and balance survive.
TEST_F(SaveDataTest, NoWriteIsDerivedFromAValueThatCouldNotBeRead) {
    store.setMany({{"Level", 10}, {"Coin", 11646}, {"SoundState", 0}});
    store.close();
    test::LockHolder holder(file, true);
    ASSERT_TRUE(holder.ready());
    eng::LogCapture log;
    store.open(file);
    ASSERT_FALSE(store.loaded());
    SaveData& save = loadSaveData(12);
    EXPECT_EQ(save.GetLevel(), 1); // shown, not stored
    EXPECT_TRUE(save.HasSettingState(PrefKeys::Setting::Sound)) << "no default sound setting over the saved one";
    save.SaveLevelFinished();
    save.SaveCoin(save.GetCoin() + 551); // the finale's prize on an unknown balance
    save.SavePurchase(save.GetCoin() - 100, "Skin2", 1);
    EXPECT_EQ(log.count(eng::LogLevel::Error), 1 + 3) << "the store's line, then one per refused write";
    holder.release();
    for (int i = 0; i < 100 && !store.loaded(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        frames(1); // SaveData retries on its frames
    }
    ASSERT_TRUE(store.loaded());
    EXPECT_EQ(save.GetLevel(), 10);
    EXPECT_EQ(save.GetCoin(), 11646);
    save.SaveCoin(save.GetCoin() + 551); // read now: saved
    reopen();
    EXPECT_EQ(store.get("Level"), 10);
    EXPECT_EQ(store.get("Coin"), 12197);
    EXPECT_FALSE(store.has("Skin2"));
    EXPECT_EQ(store.get("SoundState"), 0);
}

TEST_F(SaveDataTest, OutOfRangeValuesAreRepairedAtLoadInOneWriteAndOneLine) {
    struct Case {
        const char* key;
        int32_t saved;
        int32_t repaired;
    };
    const Case cases[] = {
        {"Level", 0, 1},        {"Level", -1, 1},       {"Level", INT32_MIN, 1},
        {"Level", 13, 1},       {"Level", 15, 3},       {"Level", 12, 12},
        {"Coin", -50, 0},       {"Coin", INT32_MIN, 0}, {"Coin", INT32_MAX, INT32_MAX},
        {"Upgrade0", 99, 5},    {"Upgrade1", -1, 0},    {"Upgrade1", 5, 5},
        {"ChossedSkin", 3, 0}, // never bought
        {"ChossedSkin", 9, 0}, // no such skin
        {"ChossedSkin", -2, 0}, {"ChossedSkin", 4, 4}, // skin 4 is bought below
        {"ChossedSkin", 0, 0}, // the skin everyone starts with
    };
    const std::string scene = R"({"objects": [{"id": "save", "components": [{"type": "SaveData", "_levelsCount": 12,
        "_skinsCount": 7, "_maxUpgrade": [5, 5]}]}]})";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.saved));
        store.deleteAll();
        store.setMany({{c.key, c.saved}, {"Skin4", 1}});
        eng::LogCapture log;
        auto roots = load(scene);
        EXPECT_EQ(log.count(eng::LogLevel::Warning), c.saved == c.repaired ? 0 : 1);
        reopen();
        EXPECT_EQ(store.get(c.key), c.repaired);
        engine.destroy(roots[0]);
        frames(1);
    }
    // All at once: one write, one line naming each value.
    store.deleteAll();
    store.setMany({{"Level", -3}, {"Coin", -7}, {"Upgrade0", 99}, {"ChossedSkin", 2}});
    store.failNextBatchAfter(3); // were the repairs written one by one, three would reach the file
    eng::LogCapture log;
    auto roots = load(scene);
    ASSERT_EQ(log.count(eng::LogLevel::Warning), 1);
    EXPECT_EQ(test::onDisk(file, "Level"), -3) << "the repairs go to the file in one batch, or not at all";
    std::string line;
    for (auto& l : log.lines())
        if (l.level == eng::LogLevel::Warning) line = l.text;
    for (const char* part : {"Level -3 -> 1", "Coin -7 -> 0", "Upgrade0 99 -> 5", "ChossedSkin 2 -> 0"})
        EXPECT_NE(line.find(part), std::string::npos) << line;
    reopen(); // the held batch is written at close
    EXPECT_EQ(store.get("Level"), 1);
    EXPECT_EQ(store.get("Upgrade0"), 5);
}

// The player hears once that progress is not being saved, and once that it is again.
TEST_F(SaveDataTest, ThePlayerIsToldOnceWhenSavingStopsAndOnceWhenItIsBack) {
    load(R"({"objects": [{"id": "save", "components": [{"type": "SaveData", "_levelsCount": 3}]},
        {"id": "ui", "components": [{"type": "UIService", "saveNote": "@note:Text"}]},
        {"id": "note", "active": false, "components": [{"type": "RectTransform"}, {"type": "Text"}]}]})");
    SaveData& save = *SaveData::Instance;
    game::UIService& ui = *game::UIService::Instance;
    std::vector<std::string> shown;
    auto watch = [&](int n) {
        for (int i = 0; i < n; ++i) {
            frames(1);
            if (!ui.NoteShown().empty() && (shown.empty() || shown.back() != ui.NoteShown()))
                shown.push_back(ui.NoteShown());
        }
    };
    watch(2);
    EXPECT_TRUE(shown.empty());
    eng::LogCapture log;
    store.failNextBatchAfter(0);
    save.SaveCoin(40);
    watch(3);
    save.SaveCoin(50); // still failing? no: the hook is spent, this write saves both
    watch(3);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], SaveData::kNotSavingNote);
    EXPECT_EQ(shown[1], SaveData::kSavedAgainNote);
    EXPECT_EQ(log.count(eng::LogLevel::Error), 1);
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "saved again"));
    EXPECT_EQ(test::onDisk(file, "Coin"), 50);
}

} // namespace
