/*
 * Reads and writes progress through the preference store and guards it against values that could
 * not be read. The getters go through read, which notes each failing key in _unread; writeDerived
 * refuses a whole batch if one of its keys is noted there, while write always stores and clears
 * the mark. Each frame retries the store, runs the repair if it is still due and hands notes to
 * the UI. The two content rules at the end compare the repair's limits with the store's, passing
 * them from the loader scene to the gameplay scene as notes.
 */
#include "game/core/SaveData.h"

#include "eng/core/ContentRules.h"
#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/core/Reflection.h"
#include "eng/prefs/PrefStore.h"
#include "game/core/LevelManager.h"
#include "game/core/UIService.h"
#include "game/store/Store.h"

#include <algorithm>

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
    // Returns without effect while the store has not loaded its file; onFrame then repeats the
    // call until _repaired is set.
    RepairSavedValues();
}

void SaveData::onFrame() {
    // Goes first so that the repair and the notes below see the store as it is after the retry.
    store().retryDue();
    if (!_repaired) RepairSavedValues();
    if (!store().persistent()) {
        // Nothing reaches the disk at all (a read-only file or folder); a store in memory by
        // choice (tests, tools) has no file to speak of.
        if (!store().path().empty() && !_toldWillNotSave) {
            _toldWillNotSave = true;
            note(kWillNotSaveNote);
        }
    } else {
        // A note goes out only when this state differs from the one last told. On a normal start
        // both are false, so the player sees nothing; a failed save gives one note, and catching
        // up gives the other.
        bool behind = store().unsaved() > 0 || !store().loaded();
        if (behind != _toldNotSaving) {
            _toldNotSaving = behind;
            note(behind ? kNotSavingNote : kSavedAgainNote);
        }
    }
    // A null text means "deliver what is waiting": the note was made before a UIService existed.
    if (!_pendingNote.empty()) note(nullptr);
}

// Holds one note at most. If saving stops and recovers before the UI is there, the later text
// replaces the earlier one and only "saved again" is shown.
void SaveData::note(const char* text) {
    if (text) _pendingNote = text;
    if (UIService* ui = UIService::Instance.get()) {
        ui->ShowNote(_pendingNote);
        _pendingNote.clear();
    }
}

// Returns the stored value, or the caller's default when the key is absent or cannot be read. Only
// the unreadable case marks the key, because an absent value is known to be absent and may be
// built upon.
int32_t SaveData::read(std::string_view key, int32_t shown) {
    eng::PrefRead r = store().read(key);
    if (r.known()) {
        if (auto it = _unread.find(key); it != _unread.end()) _unread.erase(it);
        return r.status == eng::PrefStatus::Present ? r.value : shown;
    }
    // emplace reports true only for a new entry, so a key read every frame warns once. A later
    // successful read removes the entry, and a new failure then warns again.
    if (_unread.emplace(key).second)
        eng::Log::warning("Saved progress: \"" + std::string(key) + "\" cannot be read yet; " + std::to_string(shown) +
                          " is shown, and nothing computed from it is saved");
    return shown;
}

// For values that do not depend on an earlier read, such as a bought mark or a setting; these are
// stored even if the key could not be read before.
void SaveData::write(std::string_view key, int32_t value) {
    store().set(key, value);
    if (auto it = _unread.find(key); it != _unread.end()) _unread.erase(it); // known now: we wrote it
}

// All or nothing: every key is checked before the first value is stored. The check looks at the
// keys being written, so it protects a value computed from a failed read of one of those same
// keys.
bool SaveData::writeDerived(std::initializer_list<std::pair<std::string_view, int32_t>> writes) {
    for (auto& [key, value] : writes)
        if (_unread.count(key)) {
            eng::Log::error("Saved progress: \"" + std::string(key) + "\" = " + std::to_string(value) +
                            " is not saved: it was computed from a value that could not be read");
            return false;
        }
    // One setMany call instead of several set calls keeps the values of a purchase together.
    std::vector<eng::PrefWrite> batch;
    for (auto& [key, value] : writes) batch.push_back({key, value});
    store().setMany(batch);
    return true;
}

int32_t SaveData::GetLevel() {
    eng::PrefRead r = store().read(PrefKeys::LEVEL);
    // Asks the store directly, so the first level is stored even while a chosen level is being
    // played. An unreadable key is not Absent, and so is not overwritten with 1.
    if (r.status == eng::PrefStatus::Absent) write(PrefKeys::LEVEL, 1);
    if (_chosenLevel > 0) return _chosenLevel;
    return read(PrefKeys::LEVEL, 1);
}

void SaveData::PlayChosenLevel(int32_t level) {
    // Zero and negative levels all become 0, the value that means no choice.
    _chosenLevel = level > 0 ? level : 0;
    if (_chosenLevel > 0)
        eng::Log::info("Level " + std::to_string(level) + " is chosen for one play; the saved level stays");
}

void SaveData::SaveLevelFinished() {
    if (_chosenLevel > 0) {
        // A chosen level's finish ends the choice; the player's own progress is left alone.
        _chosenLevel = 0;
        // Leaving here means the next GetLevel returns the saved level again.
        return;
    }
    int32_t level = read(PrefKeys::LEVEL, 0); // absent reads 0; no default stored here
    // With _levelsCount = 10, level 9 becomes 10, level 10 becomes 1, and an absent key (read as
    // 0) becomes 1. If the read failed, level is also 0, but the key is now in _unread, so the
    // computed 1 is refused and the real progress survives.
    writeDerived({{PrefKeys::LEVEL, level < _levelsCount ? level + 1 : 1}});
}

void SaveData::SetManualLevel(int32_t manualLoadIndex) {
    // A choice still in force would hide the level stored below from GetLevel.
    _chosenLevel = 0;
    // int64 on the way: an index of INT32_MIN must not wrap.
    int64_t level = static_cast<int64_t>(manualLoadIndex) - 1;
    // Index 5 stores level 4. INT32_MIN - 1 does not fit in 32 bits, so it is held at INT32_MIN.
    write(PrefKeys::LEVEL, static_cast<int32_t>(level < INT32_MIN ? INT32_MIN : level));
}

// Refused while the last read of "Coin" failed: the new balance would have been computed from the
// default 0 and would wipe out the real one.
void SaveData::SaveCoin(int32_t amount) { writeDerived({{PrefKeys::COIN, amount}}); }
int32_t SaveData::GetCoin() {
    // An unreadable balance comes back as 0 and leaves at the next line, so it never reaches the
    // repair write.
    int32_t coin = read(PrefKeys::COIN, 0);
    if (coin >= 0) return coin;
    // A balance below zero cannot come from play (prices are checked before paying): the file was
    // edited or damaged. It is set to 0, once, so every reader agrees.
    eng::Log::warning("Saved progress: the coin balance \"Coin\" = " + std::to_string(coin) +
                      " is negative; it is repaired to 0");
    write(PrefKeys::COIN, 0);
    return 0;
}

// Skin 3 is stored as "Skin3" = 1. The mark does not depend on what was there before, so a plain
// write is enough.
void SaveData::SaveSkin(int32_t i) { write(PrefKeys::Indexed(PrefKeys::SKIN, i), 1); }
int32_t SaveData::GetSkin(int32_t i) { return read(PrefKeys::Indexed(PrefKeys::SKIN, i), 0); }

void SaveData::SaveValue(std::string_view pref, int32_t i) { write(pref, i); }
int32_t SaveData::GetValue(std::string_view pref) { return read(pref, 0); }

void SaveData::SaveUpgradeNum(std::string_view upgradeName, int32_t upgradeNum) {
    // A count builds on the one read before, so it is refused if that read failed.
    writeDerived({{upgradeName, upgradeNum}});
}
int32_t SaveData::GetUpgradeNum(std::string_view upgradeName) { return read(upgradeName, 0); }

void SaveData::SaveSettingState(PrefKeys::Setting setting, int32_t state) {
    std::string_view key = PrefKeys::GetSettingPrefKey(setting);
    // An empty key must not reach the store; the write is dropped.
    if (!key.empty()) write(key, state);
}

int32_t SaveData::GetSettingState(PrefKeys::Setting setting) {
    std::string_view key = PrefKeys::GetSettingPrefKey(setting);
    return key.empty() ? 0 : read(key, 0);
}

bool SaveData::HasSettingState(PrefKeys::Setting setting) {
    std::string_view key = PrefKeys::GetSettingPrefKey(setting);
    // A state that cannot be read counts as stored: no default is written over the player's choice.
    return !key.empty() && store().read(key).status != eng::PrefStatus::Absent;
}

void SaveData::SavePurchase(int32_t coin, std::string_view itemKey, int32_t itemValue) {
    // If either key could not be read, both are refused, so coins are not taken without the item
    // being recorded.
    writeDerived({{PrefKeys::COIN, coin}, {itemKey, itemValue}});
}

void SaveData::RepairSavedValues() {
    if (!store().loaded()) return; // nothing is known yet: once the file can be read
    // Set before the checks, so a file with nothing to repair also ends the calls from onFrame.
    _repaired = true;
    std::vector<std::pair<std::string, int32_t>> fixes;
    std::string said;
    // Collects a correction and its explanation; nothing is stored until all checks are done.
    auto fix = [&](const std::string& key, int32_t from, int32_t to, const std::string& why) {
        fixes.emplace_back(key, to);
        said += (said.empty() ? "" : ", ") + key + " " + std::to_string(from) + " -> " + std::to_string(to) + " (" +
                why + ")";
    };
    // Bypasses read, so this pass neither marks keys nor substitutes defaults. The checks below
    // act on Present values, which leaves absent and unreadable ones alone.
    auto saved = [](std::string_view key) { return store().read(key); };

    if (eng::PrefRead level = saved(PrefKeys::LEVEL); level.status == eng::PrefStatus::Present && _levelsCount >= 1) {
        int32_t fixed = LevelManager::LevelInRange(level.value, _levelsCount);
        if (fixed != level.value)
            fix(std::string(PrefKeys::LEVEL), level.value, fixed, "outside 1.." + std::to_string(_levelsCount));
    }
    if (eng::PrefRead coin = saved(PrefKeys::COIN); coin.status == eng::PrefStatus::Present && coin.value < 0)
        fix(std::string(PrefKeys::COIN), coin.value, 0, "a negative balance");
    for (size_t i = 0; i < _maxUpgrade.size(); ++i) {
        std::string key = PrefKeys::Indexed(PrefKeys::UPGRADE, static_cast<int>(i));
        // A negative maximum counts as 0. With a maximum of 3, a stored 5 becomes 3 and a stored
        // -2 becomes 0.
        int32_t max = std::max(0, _maxUpgrade[i]);
        eng::PrefRead n = saved(key);
        if (n.status == eng::PrefStatus::Present && (n.value < 0 || n.value > max))
            fix(key, n.value, n.value < 0 ? 0 : max, "outside 0.." + std::to_string(max));
    }
    // Skin 0 is the one every player starts with; any other chosen skin must exist and be bought.
    if (eng::PrefRead chosen = saved(PrefKeys::CHOSSEDSKIN);
        chosen.status == eng::PrefStatus::Present && chosen.value != 0) {
        // With _skinsCount = 4, skin 3 exists and skin 4 does not. A count of 0 turns off the
        // upper bound, but negative numbers are still rejected. A skin that exists must also have
        // its bought mark, otherwise the choice falls back to skin 0.
        bool exists = chosen.value > 0 && (_skinsCount <= 0 || chosen.value < _skinsCount);
        if (!exists)
            fix(std::string(PrefKeys::CHOSSEDSKIN), chosen.value, 0,
                _skinsCount > 0
                    ? "no skin " + std::to_string(chosen.value) + " among 0.." + std::to_string(_skinsCount - 1)
                    : "no such skin");
        else if (saved(PrefKeys::Indexed(PrefKeys::SKIN, chosen.value)).value < 1)
            fix(std::string(PrefKeys::CHOSSEDSKIN), chosen.value, 0,
                "skin " + std::to_string(chosen.value) + " was never bought");
    }
    if (fixes.empty()) return;
    // Built only after fixes is complete, because the batch is filled from the strings stored in
    // it.
    std::vector<eng::PrefWrite> batch;
    for (auto& [key, value] : fixes) batch.push_back({key, value});
    store().setMany(batch);
    eng::Log::warning("Saved progress: repaired " + std::to_string(fixes.size()) +
                      (fixes.size() == 1 ? " value" : " values") + " no play can make, in one write: " + said);
}

RS_COMPONENT(SaveData) {
    t.field("_levelsCount", &SaveData::_levelsCount);
    t.field("_skinsCount", &SaveData::_skinsCount);
    t.field("_maxUpgrade", &SaveData::_maxUpgrade);
    t.method("SaveLevelFinished", &SaveData::SaveLevelFinished);
    t.method("SetManualLevel", &SaveData::SetManualLevel);
    t.method("SaveCoin", &SaveData::SaveCoin);
    t.method("SaveSkin", &SaveData::SaveSkin);
}

// The loader scene holds the save data, and with it the number of levels the game counts.
RS_CONTENT_RULE(saveData, eng::kRulesLoader) {
    auto saves = check.all<SaveData>();
    if (saves.empty()) check.problem("the loader scene has no SaveData");
    else {
        check.setNote("levelsCount", saves[0]->_levelsCount);
        // The limits of the repair at load, for the store's rule below.
        check.setNote("skinsCount", saves[0]->_skinsCount);
        // The length travels as its own note, so the gameplay rule knows how many "maxUpgrade"
        // entries to read back.
        check.setNote("maxUpgrades", static_cast<int>(saves[0]->_maxUpgrade.size()));
        for (size_t i = 0; i < saves[0]->_maxUpgrade.size(); ++i)
            check.setNote("maxUpgrade" + std::to_string(i), saves[0]->_maxUpgrade[i]);
    }
}

// The repair at load must know the store's skins and upgrade maxima, which live in the gameplay scene.
RS_CONTENT_RULE(saveDataLimits, eng::kRulesGameplay) {
    auto skins = check.note("skinsCount");
    // Without the loader scene's note there is nothing to compare with.
    if (!skins) return;
    for (const Store* st : check.all<Store>()) {
        // The smaller of the two counts, and not below 0: _count = 6 with 4 items gives 4, and
        // _count = -1 gives 0.
        int32_t count = std::max(0, std::min(st->_count, static_cast<int32_t>(st->ShopItems.size())));
        std::vector<int32_t> saved;
        for (int i = 0; i < check.note("maxUpgrades").value_or(0); ++i)
            saved.push_back(check.note("maxUpgrade" + std::to_string(i)).value_or(0));
        // The vectors must match in length and order, since the index picks the "Upgrade" key.
        if (*skins != count || saved != st->_maxUpgrade)
            check.problem("SaveData._skinsCount and _maxUpgrade in the loader scene must be the store's skin count (" +
                          std::to_string(count) + ") and _maxUpgrade");
    }
}

} // namespace game
