#pragma once
// The one way into saved progress. Every call goes to the preference store at once; nothing is
// cached here. One instance lives in the loader scene for the whole run; a second one destroys
// its own object.
//
// When the store cannot read a value (its file is held by another program), the getters return
// the default for showing, and no write is derived from it: the writes that build on an earlier
// read (a prize added to the balance, the level advanced, a purchase) are refused for a key whose
// last read failed. Values no play can produce are repaired at load, in one write, with one line.
// While progress is not being saved the player is told once, and once again when it is.
#include "eng/core/Component.h"
#include "game/core/PrefKeys.h"

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace game {

class SaveData : public eng::Component {
public:
    static inline eng::Ref<SaveData> Instance;

    // Number of levels; after the last one the level counter starts again at 1.
    int32_t _levelsCount = 1;
    // The store's skin count and the maximum of each upgrade, for the repair at load (0 / empty:
    // not checked). They must agree with the store's own tuning (the content validator checks).
    int32_t _skinsCount = 0;
    std::vector<int32_t> _maxUpgrade;

    // Goes before the loader scene's other components, which read progress as they start.
    int executionPriority() const override { return -100; }
    void onCreate() override;
    // Retries unsaved progress and tells the player when saving stops and starts again.
    void onFrame() override;

    // "Level": stores 1 first when the key is absent. While a level is chosen (below), that one.
    int32_t GetLevel();
    // A level a developer chose to play (the level selector): it is played, labelled and
    // reported in place of the saved level until its finish, which neither advances nor
    // overwrites the saved level. Never stored; 0 or below clears the choice.
    void PlayChosenLevel(int32_t level);
    int32_t ChosenLevel() const { return _chosenLevel; }
    // Level N-1 -> N, level N (or anything above) -> 1, with N = _levelsCount.
    void SaveLevelFinished();
    // A scene index becomes a level number: stores manualLoadIndex - 1.
    void SetManualLevel(int32_t manualLoadIndex);

    void SaveCoin(int32_t amount); // the new balance, not an increment
    int32_t GetCoin(); // a negative saved balance is repaired to 0 (stored, logged once)

    void SaveSkin(int32_t i); // marks skin i as bought
    int32_t GetSkin(int32_t i);

    void SaveValue(std::string_view pref, int32_t i);
    int32_t GetValue(std::string_view pref);

    void SaveUpgradeNum(std::string_view upgradeName, int32_t upgradeNum);
    int32_t GetUpgradeNum(std::string_view upgradeName);

    void SaveSettingState(PrefKeys::Setting setting, int32_t state);
    int32_t GetSettingState(PrefKeys::Setting setting);
    // Whether the setting's state was ever stored (a fresh install has none); true while it
    // cannot be read, so no default is written over a saved choice.
    bool HasSettingState(PrefKeys::Setting setting);

    // A purchase: the new coin balance and the bought item ("Upgrade0" = n, "Skin3" = 1) are
    // committed together, so a crash can never keep one without the other.
    void SavePurchase(int32_t coin, std::string_view itemKey, int32_t itemValue);

    // Every saved value outside what play can make (level outside 1.._levelsCount, a negative
    // balance, an upgrade count above its maximum, a chosen skin not bought) set right in one
    // write and one log line. Runs at creation, or once the store can read its file.
    void RepairSavedValues();

    // The on-screen notes about saving, for the game's UI.
    static constexpr const char* kNotSavingNote = "Progress is not being saved right now";
    static constexpr const char* kSavedAgainNote = "Progress is saved again";
    static constexpr const char* kWillNotSaveNote = "Progress will not be saved on this device";

private:
    int32_t _chosenLevel = 0;
    int32_t read(std::string_view key, int32_t shown);
    void write(std::string_view key, int32_t value);
    // A write computed from earlier reads: refused when one of its keys could not be read.
    bool writeDerived(std::initializer_list<std::pair<std::string_view, int32_t>> writes);
    void note(const char* text);

    std::set<std::string, std::less<>> _unread; // keys whose last read failed
    bool _repaired = false;
    bool _toldNotSaving = false;
    bool _toldWillNotSave = false;
    std::string _pendingNote; // shown once the gameplay UI is there
};

} // namespace game
