#include "game/core/SaveData.h"

#include "eng/core/ContentRules.h"
#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/core/Reflection.h"
#include "eng/prefs/PrefStore.h"

namespace game {
namespace {
eng::PrefStore& store() { return eng::PrefStore::get(); }
} // namespace

void SaveData::onCreate() {
    if (Instance) {
        eng::Engine::get().destroy(&gameObject());
        return;
    }
    Instance = this;
    gameObject().keepAcrossLoads();
}

int32_t SaveData::GetLevel() {
    if (!store().has(PrefKeys::LEVEL)) store().set(PrefKeys::LEVEL, 1);
    return store().get(PrefKeys::LEVEL);
}

void SaveData::SaveLevelFinished() {
    int32_t level = store().get(PrefKeys::LEVEL); // absent reads 0; no default stored here
    store().set(PrefKeys::LEVEL, level < _levelsCount ? level + 1 : 1);
}

void SaveData::SetManualLevel(int32_t manualLoadIndex) {
    // int64 on the way: an index of INT32_MIN must not wrap.
    int64_t level = static_cast<int64_t>(manualLoadIndex) - 1;
    store().set(PrefKeys::LEVEL, static_cast<int32_t>(level < INT32_MIN ? INT32_MIN : level));
}

void SaveData::SaveCoin(int32_t amount) { store().set(PrefKeys::COIN, amount); }
int32_t SaveData::GetCoin() {
    int32_t coin = store().get(PrefKeys::COIN);
    if (coin >= 0) return coin;
    // A balance below zero cannot come from play (prices are checked before paying): the file was
    // edited or damaged. It is set to 0, once, so every reader agrees.
    eng::Log::warning("Saved progress: the coin balance \"Coin\" = " + std::to_string(coin) +
                      " is negative; it is repaired to 0");
    store().set(PrefKeys::COIN, 0);
    return 0;
}

void SaveData::SaveSkin(int32_t i) { store().set(PrefKeys::Indexed(PrefKeys::SKIN, i), 1); }
int32_t SaveData::GetSkin(int32_t i) { return store().get(PrefKeys::Indexed(PrefKeys::SKIN, i)); }

void SaveData::SaveValue(std::string_view pref, int32_t i) { store().set(pref, i); }
int32_t SaveData::GetValue(std::string_view pref) { return store().get(pref); }

void SaveData::SaveUpgradeNum(std::string_view upgradeName, int32_t upgradeNum) { store().set(upgradeName, upgradeNum); }
int32_t SaveData::GetUpgradeNum(std::string_view upgradeName) { return store().get(upgradeName); }

void SaveData::SaveSettingState(PrefKeys::Setting setting, int32_t state) {
    std::string_view key = PrefKeys::GetSettingPrefKey(setting);
    if (!key.empty()) store().set(key, state);
}

int32_t SaveData::GetSettingState(PrefKeys::Setting setting) {
    std::string_view key = PrefKeys::GetSettingPrefKey(setting);
    return key.empty() ? 0 : store().get(key);
}

bool SaveData::HasSettingState(PrefKeys::Setting setting) {
    std::string_view key = PrefKeys::GetSettingPrefKey(setting);
    return !key.empty() && store().has(key);
}

void SaveData::SavePurchase(int32_t coin, std::string_view itemKey, int32_t itemValue) {
    store().setMany({{PrefKeys::COIN, coin}, {itemKey, itemValue}});
}

RS_COMPONENT(SaveData) {
    t.field("_levelsCount", &SaveData::_levelsCount);
    t.method("SaveLevelFinished", &SaveData::SaveLevelFinished);
    t.method("SetManualLevel", &SaveData::SetManualLevel);
    t.method("SaveCoin", &SaveData::SaveCoin);
    t.method("SaveSkin", &SaveData::SaveSkin);
}

// The loader scene holds the save data, and with it the number of levels the game counts.
RS_CONTENT_RULE(saveData, eng::kRulesLoader) {
    auto saves = check.all<SaveData>();
    if (saves.empty()) check.problem("the loader scene has no SaveData");
    else check.setNote("levelsCount", saves[0]->_levelsCount);
}

} // namespace game
