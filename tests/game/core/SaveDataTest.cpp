#include "eng/core/Log.h"
#include "eng/prefs/PrefStore.h"
#include "engine/prefs/Scratch.h"
#include "game/core/PrefKeys.h"
#include "game/core/SaveData.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <optional>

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
        {3, 1},  // the last level
        {7, 1},  // above the count (the count was lowered)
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
    for (std::string_view other : {PrefKeys::LEVEL, PrefKeys::COIN, PrefKeys::SKIN, PrefKeys::CHOSSEDSKIN, PrefKeys::UPGRADE}) {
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
    reopen();
    EXPECT_EQ(save.GetCoin(), 60);
    EXPECT_EQ(save.GetUpgradeNum("Upgrade0"), 0);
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

} // namespace
