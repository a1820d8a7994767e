#pragma once
// Lives for the whole run in the loader scene; opens the gameplay scene and loads scenes by index.
#include "game/core/LoggedComponent.h"

namespace game {

class LevelLoader : public LoggedComponent {
public:
    static eng::Ref<LevelLoader> Instance;
    bool manualLoad = false;

    int executionPriority() const override { return -90; }
    void onCreate() override;
    void onFirstFrame() override;

    void Load();
    void LoadLevelManually(int32_t index);
    void LoadLevelAutomatically();
};

} // namespace game
