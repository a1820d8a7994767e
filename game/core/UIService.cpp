#include "game/core/UIService.h"

#include "eng/core/Engine.h"
#include "game/ui/UiManager.h"

namespace game {

eng::Ref<UIService> UIService::Instance;

void UIService::onCreate() {
    if (Instance.get() && Instance.get() != this) {
        eng::Engine::get().destroy(&gameObject());
        return;
    }
    Instance = eng::Ref<UIService>(this);
}

RS_COMPONENT(UIService) { t.field("uiManager", &UIService::uiManager); }

} // namespace game
