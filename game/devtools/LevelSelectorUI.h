#pragma once
// One button per level scene; a click loads that scene.
#include "game/core/LoggedComponent.h"

namespace game {

class LevelSelectorUI : public LoggedComponent {
public:
    eng::AssetRef button;
    TransformRef c_levels;
    int32_t ignoreScenes = 2;
    void onFirstFrame() override;

private:
    void AddButton(int32_t sceneIndex, const std::string& label);
};

} // namespace game
