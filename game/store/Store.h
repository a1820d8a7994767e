#pragma once
// The store before each run: two gun upgrades and the skin page.
#include "game/core/EngineTypes.h"
#include "game/store/ShopItems.h"

namespace game {

class Store : public eng::Component {
public:
    float _upgrade_BaseScale = 0.1f;
    float _upgrade_BaseTime = 0.05f;
    std::vector<int32_t> _costUpgrade{100, 150};
    int32_t costCrosshair = 0;
    std::vector<eng::Ref<eng::Text>> _text;
    std::vector<ObjectRef> _lockPanel;
    std::vector<ObjectRef> _shinePanel;
    int32_t _coin = 0;
    int32_t ChoosedSkin = 0;
    std::vector<eng::Ref<eng::Button>> _button;
    std::vector<int32_t> cost{0, 0};
    int32_t _count = 0;
    eng::AssetRef _shopPf;
    TransformRef _parent;
    std::vector<game::ShopItems> ShopItems;
    bool _first = false;
    eng::Ref<eng::RectTransform> _previousPose;
    std::vector<ObjectRef> _LockBtn;
    std::vector<eng::Ref<eng::Button>> _upgradeBtns;
    std::vector<ObjectRef> _LockBTn;
    std::vector<int32_t> _maxUpgrade{5, 5};
    eng::Vec3 _firstCrosshairScale{1, 1, 1};
    float _firstShootTime = 0;
    std::vector<eng::Ref<eng::Text>> _textLvl;
    ObjectRef _skinPage;
    bool _activated = false;
    std::vector<ObjectRef> _fullUpgradeLock;
    std::string _blackButtonSprite = "panel";

    // The base shoot time never drops below this, whatever the upgrades.
    static constexpr float kMinShootTime = 0.05f;

    void onCreate() override;
    void onFirstFrame() override;
    void onDisable() override;

    void Buy(int32_t cost, int32_t x);
    void DeactiveStore();
    void ActivateTutorial();
    void DeleteAll();
    void SetCost(eng::Text* text, int32_t baseCost, const std::string& PrefName);
    void GetFirstCost();
    void CheckCostUpgrade();
    void ReadyButtons();
    void LoadValues();
    void UpgradeWeaponCrosshair(const std::string& Pref);
    void ControlBoughtItems(int32_t x);
    void UpgradeCrosshairScale();
    void UpgradeShootTime();
    void SetCointText();

    // Skins.
    void ActivateStore();
    void GenerateShopItems();
    void ControlLockPanel();
    void ControlEquippedSkin();
    void BuySkin(int32_t cost, int32_t i);
    void ActiveSelectedSkin();
    // A tap on a bought skin's item chooses it.
    void ChooseSkin(int32_t i);
    // Whether skin i is the player's: bought, or skin 0, the default body every player has
    // from the start (nothing is stored for it).
    bool OwnsSkin(int32_t i);

private:
    // The saved level count of upgrade i (0 or 1), kept within [0, _maxUpgrade[i]].
    int32_t SavedCount(int32_t i);
    // The saved level count under a key "Upgrade" + i, kept within its range.
    int32_t SavedCountFor(const std::string& pref);
    int32_t MaxUpgrade(int32_t i);
    void SetLevelLabel(int32_t i, const std::string& prefix, int32_t count);
    void Darken(eng::Button* button);
    // The chosen skin as saved, kept within [0, number of skins).
    int32_t SavedChosenSkin();
    int32_t SkinCount() const;
    void ShowSkinOnCharacter(int32_t i);
    std::string where() const;
    bool _opened = false;
    eng::Vec2 _lastItemPose{0, 0};
};

} // namespace game
