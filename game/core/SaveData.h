#pragma once
// The one way into saved progress. Every call goes to the preference store at once; nothing is
// cached here. One instance lives in the loader scene for the whole run; a second one destroys
// its own object.
#include "eng/core/Component.h"
#include "game/core/PrefKeys.h"

#include <cstdint>
#include <string_view>

namespace game {

class SaveData : public eng::Component {
public:
    static inline eng::Ref<SaveData> Instance;

    // Number of levels; after the last one the level counter starts again at 1.
    int32_t _levelsCount = 1;

    // Goes before the loader scene's other components, which read progress as they start.
    int executionPriority() const override { return -100; }
    void onCreate() override;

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
    // Whether the setting's state was ever stored (a fresh install has none).
    bool HasSettingState(PrefKeys::Setting setting);

    // A purchase: the new coin balance and the bought item ("Upgrade0" = n, "Skin3" = 1) are
    // committed together, so a crash can never keep one without the other.
    void SavePurchase(int32_t coin, std::string_view itemKey, int32_t itemValue);

private:
    int32_t _chosenLevel = 0;
};

} // namespace game
