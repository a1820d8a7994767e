#include "game/devtools/LevelSelectorUI.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/core/SceneLoader.h"
#include "eng/ui/Button.h"
#include "eng/ui/Text.h"
#include "game/core/LevelLoader.h"

namespace game {

void LevelSelectorUI::onFirstFrame() {
    int32_t n = eng::Engine::get().sceneCount();
    if (n < ignoreScenes + 1) {
        PrintLog("No Scene was found to add!", LogType::Exception);
        return;
    }
    eng::GameObject* container = c_levels.get();
    if (button.empty() || !container) {
        eng::Log::error(gameObject().path() + ": LevelSelectorUI needs its button template and its container c_levels");
        return;
    }
    for (int32_t i = ignoreScenes; i < n; ++i) AddButton(i, "Level " + std::to_string(i - ignoreScenes + 1));
}

void LevelSelectorUI::AddButton(int32_t sceneIndex, const std::string& label) {
    eng::GameObject* container = c_levels.get();
    eng::GameObject* copy = eng::SceneLoader::instantiate(button, container);
    if (!copy) return;
    if (auto* text = copy->getComponentInChildren<eng::Text>(true)) text->setText(label);
    else eng::Log::error(button.path + ": the level button template has no text label; \"" + label + "\" is not shown");
    copy->name = label;
    copy->transform().setParent(&container->transform(), false);
    copy->transform().setLocalPosition(eng::Vec3(0));
    copy->transform().setLocalScale(eng::Vec3(1));
    auto* b = copy->getComponentInChildren<eng::Button>(true);
    if (!b) {
        eng::Log::error(button.path + ": the level button template has no button; \"" + label + "\" loads nothing");
        return;
    }
    b->onClick.add([sceneIndex] {
        if (LevelLoader* loader = LevelLoader::Instance.get()) loader->LoadLevelManually(sceneIndex);
        else eng::Log::error("no level loader to load scene " + std::to_string(sceneIndex));
    });
}

RS_COMPONENT(LevelSelectorUI) {
    t.field("debugger", &LevelSelectorUI::debugger);
    t.field("button", &LevelSelectorUI::button);
    t.field("c_levels", &LevelSelectorUI::c_levels);
    t.field("ignoreScenes", &LevelSelectorUI::ignoreScenes);
}

} // namespace game
