/*
 * Fills a container with one button per level on the component's first frame. With listStages set,
 * the labels count the stages a LevelManager reports and a click plays that stage; otherwise they
 * count the engine's scenes from ignoreScenes on and a click loads that scene. Both ways end in
 * AddButton, which clones the template and hooks up the click. ToggleList works apart from this
 * and only flips the panel.
 */
#include "game/devtools/LevelSelectorUI.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/core/SceneLoader.h"
#include "eng/ui/Button.h"
#include "eng/ui/Text.h"
#include "game/core/GameFlowService.h"
#include "game/core/LevelLoader.h"
#include "game/core/LevelManager.h"

namespace game {

void LevelSelectorUI::onFirstFrame() {
    if (listStages) {
        AddStageButtons();
        return;
    }
    int32_t n = eng::Engine::get().sceneCount();
    // At least one scene must remain after the skipped ones: with ignoreScenes 2, two scenes stop
    // here and three give one button.
    if (n < ignoreScenes + 1) {
        PrintLog("No Scene was found to add!", LogType::Exception);
        return;
    }
    eng::GameObject* container = c_levels.get();
    if (button.empty() || !container) {
        eng::Log::error(gameObject().path() + ": LevelSelectorUI needs its button template and its container c_levels");
        return;
    }
    // Only the label is shifted: with ignoreScenes 2, scene 2 is shown as "Level 1" while its
    // click still loads index 2.
    for (int32_t i = ignoreScenes; i < n; ++i)
        AddButton("Level " + std::to_string(i - ignoreScenes + 1), [i] {
            if (LevelLoader* loader = LevelLoader::Instance.get()) loader->LoadLevelManually(i);
            else eng::Log::error("no level loader to load scene " + std::to_string(i));
        });
}

void LevelSelectorUI::AddStageButtons() {
    GameFlowService* flow = GameFlowService::Instance.get();
    LevelManager* levels = flow ? flow->LevelManager.get() : nullptr;
    if (!levels) {
        eng::Log::error(gameObject().path() +
                        ": LevelSelectorUI lists stages but finds no LevelManager in GameFlowService");
        return;
    }
    if (button.empty() || !c_levels.get()) {
        eng::Log::error(gameObject().path() + ": LevelSelectorUI needs its button template and its container c_levels");
        return;
    }
    // The click asks this Ref again and does nothing when it yields null, so no raw pointer
    // outlives the method.
    eng::Ref<LevelManager> manager(levels);
    for (int32_t level = 1; level <= levels->StageCount(); ++level)
        AddButton("Level " + std::to_string(level), [manager, level] {
            if (LevelManager* m = manager.get()) m->PlayChosenStage(level);
        });
}

void LevelSelectorUI::ToggleList() {
    if (eng::GameObject* panel = _listPanel.get()) panel->setActive(!panel->activeSelf());
    else eng::Log::error(gameObject().path() + ": LevelSelectorUI has no _listPanel to show");
}

// Both callers test the template and c_levels first; the container is dereferenced here without a
// test of its own.
void LevelSelectorUI::AddButton(const std::string& label, std::function<void()> onClick) {
    eng::GameObject* container = c_levels.get();
    eng::GameObject* copy = eng::SceneLoader::instantiate(button, container);
    if (!copy) return;
    if (auto* text = copy->getComponentInChildren<eng::Text>(true)) text->setText(label);
    else eng::Log::error(button.path + ": the level button template has no text label; \"" + label + "\" is not shown");
    copy->name = label;
    copy->transform().setParent(&container->transform(), false);
    // Set after the parent, so position and scale count from the container and not from where the
    // template stood.
    copy->transform().setLocalPosition(eng::Vec3(0));
    copy->transform().setLocalScale(eng::Vec3(1));
    auto* b = copy->getComponentInChildren<eng::Button>(true);
    if (!b) {
        eng::Log::error(button.path + ": the level button template has no button; \"" + label + "\" loads nothing");
        return;
    }
    b->onClick.add(std::move(onClick));
}

RS_COMPONENT(LevelSelectorUI) {
    t.field("debugger", &LevelSelectorUI::debugger);
    t.field("button", &LevelSelectorUI::button);
    t.field("c_levels", &LevelSelectorUI::c_levels);
    t.field("ignoreScenes", &LevelSelectorUI::ignoreScenes);
    t.field("listStages", &LevelSelectorUI::listStages);
    t.field("_listPanel", &LevelSelectorUI::_listPanel);
    t.method("ToggleList", &LevelSelectorUI::ToggleList);
}

} // namespace game
