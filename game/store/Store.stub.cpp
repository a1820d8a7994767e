// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/store/Store.h"

namespace game {

void Store::onFirstFrame() {}
void Store::onDisable() {}
void Store::Buy(int32_t cost, int32_t x) {}
void Store::DeactiveStore() {}
void Store::ActivateTutorial() {}
void Store::DeleteAll() {}
void Store::SetCost(eng::Text * text, int32_t baseCost, const std::string & PrefName) {}
void Store::GetFirstCost() {}
void Store::CheckCostUpgrade() {}
void Store::ReadyButtons() {}
void Store::LoadValues() {}
void Store::UpgradeWeaponCrosshair(const std::string & Pref) {}
void Store::ControlBoughtItems(int32_t x) {}
void Store::UpgradeCrosshairScale() {}
void Store::UpgradeShootTime() {}
void Store::SetCointText() {}
void Store::ActivateStore() {}
void Store::GenerateShopItems() {}
void Store::ControlLockPanel() {}
void Store::ControlEquippedSkin() {}
void Store::BuySkin(int32_t cost, int32_t i) {}
void Store::ActiveSelectedSkin() {}
void Store::ChooseSkin(int32_t i) {}

} // namespace game
