#pragma once
// One button per level: per level scene, or (with listStages) per stage of the gameplay scene,
// where every level is played. A click loads that scene, or plays that stage once without
// touching the saved level. ToggleList shows and hides the list's panel.
#include "game/core/LoggedComponent.h"

namespace game {

class LevelSelectorUI : public LoggedComponent {
public:
    eng::AssetRef button;
    TransformRef c_levels;
    int32_t ignoreScenes = 2;
    bool listStages = false;
    ObjectRef _listPanel;
    void onFirstFrame() override;
    void ToggleList();

private:
    // A button labelled `label` under c_levels that runs `onClick`.
    void AddButton(const std::string& label, std::function<void()> onClick);
    void AddStageButtons();
};

} // namespace game
