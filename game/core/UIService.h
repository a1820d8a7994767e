#pragma once
#include "game/core/EngineTypes.h"

namespace game {

class UiManager;

class UIService : public eng::Component {
public:
    static eng::Ref<UIService> Instance;
    eng::Ref<::game::UiManager> uiManager;

    int executionPriority() const override { return -100; }
    void onCreate() override;
};

} // namespace game
