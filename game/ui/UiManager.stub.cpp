// Placeholder definitions so the game links while this component is written; it is
// left out of the build as soon as the real .cpp exists, and deleted when all exist.
#include "game/ui/UiManager.h"

namespace game {

int32_t UiManager::OLDVALUE;
int32_t UiManager::NEWVALUE;
void UiManager::onFirstFrame() {}
void UiManager::onFrame() {}
void UiManager::ShowStorePanel() {}
void UiManager::SetLevelText() {}
void UiManager::SetIcnCollectible() {}
void UiManager::DisableHeart() {}
void UiManager::AddCollectible(int32_t x) {}
void UiManager::PlayTextParticle() {}
void UiManager::ShowLostPanel() {}
void UiManager::ShakeScale(eng::GameObject * t, const eng::Vec3 & startscale, float scale, float duration) {}
void UiManager::Initialize() {}
void UiManager::DeativeNoThanksBtn() {}
void UiManager::GetCoinStartPosition() {}
void UiManager::ShowWinPanel() {}
eng::Routine UiManager::IE_ShowWinPanel() { return {}; }
void UiManager::SetButtonText(int32_t multiplier) {}
void UiManager::SetCoin() {}
void UiManager::NoThanks() {}
void UiManager::Skip() {}
void UiManager::ResetCoins() {}
void UiManager::SpreasdCoins() {}
void UiManager::TransferToTarget() {}
eng::GameObject * UiManager::GetTarget() { return {}; }
void UiManager::DeactiveCoins() {}
eng::Routine UiManager::IE_ShowLostPanel(float duration) { return {}; }
eng::Routine UiManager::UpdateLoseCollectibles() { return {}; }
eng::Routine UiManager::UpdateWinHudCollectibles(int32_t CalculatedCoin, int32_t winHudCollectibles) { return {}; }
int32_t UiManager::PickWithoutRepeat(int32_t listSize, int32_t & previous) { return {}; }
eng::GameObject * UiManager::RandomFriend() const { return {}; }

} // namespace game
