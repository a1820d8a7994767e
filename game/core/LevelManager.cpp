/*
 * Sets the scene up for one level when the component is enabled, and reloads the scene to change
 * level. Set-up takes the level from the save or from the video-mode choice, brings it into the
 * range of playable stages, then switches on the matching background, fog, canvas camera, stage
 * and run speed. A level chosen here takes effect only through Restart, so it must first be stored
 * where the new instance can read it: in the static DEsiredStage or in SaveData.
 */
#include "game/core/LevelManager.h"

#include "eng/core/DevCommands.h"
#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/input/Input.h"
#include "eng/render/RenderScene.h"
#include "eng/render/RenderSettings.h"
#include "eng/ui/Canvas.h"
#include "game/core/FxService.h"
#include "eng/camera/CameraBrain.h"
#include "eng/motion/PathFollower.h"
#include "game/core/GameFlowService.h"
#include "game/core/SaveData.h"
#include "game/gun/Gun.h"
#include "game/player/PlayerStateMachine.h"

#include <string>

namespace game {

// Static so that it outlives the scene load: ChooseLevel writes it, and onEnable of the next
// instance reads it.
int32_t LevelManager::DEsiredStage = 0;

namespace {
constexpr int kGameplayScene = 1;
constexpr float kResettDelay = 0.5f;

// An object of a content list by index, or null with an error that names the list.
eng::GameObject* entry(const std::vector<ObjectRef>& list, int index, const char* what, const eng::Component& owner) {
    // A negative index has to be turned away here, before the cast to size_t below would make it a
    // huge one. Callers test only the pointer, so an index out of range and an empty slot both
    // skip the step and leave the rest of set-up running.
    if (index < 0 || index >= static_cast<int>(list.size())) {
        eng::Log::error(owner.gameObject().path() + ": LevelManager." + what + " has no entry " +
                        std::to_string(index) + " (it holds " + std::to_string(list.size()) + ")");
        return nullptr;
    }
    eng::GameObject* o = list[static_cast<size_t>(index)].get();
    if (!o)
        eng::Log::error(owner.gameObject().path() + ": LevelManager." + what + "[" + std::to_string(index) +
                        "] is empty");
    return o;
}
} // namespace

// With a count of 5, level 7 gives (7 - 1) % 5 + 1 = 2, and level 10 gives 5 rather than 0. A
// count of 0 or below returns the level unchanged, which also avoids a modulo by zero.
int32_t LevelManager::LevelInRange(int32_t level, int32_t count) {
    if (count <= 0) return level;
    if (level < 1) return 1;
    if (level > count) return (level - 1) % count + 1;
    return level;
}

void LevelManager::onCreate() {
    eng::DevCommands::add("Reset", this, [this] { Restart(); });
}

void LevelManager::onEnable() {
    // Video mode keeps the static as it is, since it may carry the choice made just before the
    // restart; otherwise the component's own field overwrites it.
    if (!VideoMode) DEsiredStage = desiredStage;

    SaveData* save = SaveData::Instance.get();
    int32_t level = save ? save->GetLevel() : 1;
    // In video mode the stage chosen on the chooser page is the one shown after the restart.
    if (VideoMode && DEsiredStage >= 1) level = DEsiredStage;

    // A level needs both a stage and a run speed, so the shorter list decides: 6 stages with 5
    // speeds give 5 playable levels.
    int32_t count = static_cast<int32_t>(std::min(_stage.size(), _followSpeed.size()));
    if (count == 0) {
        eng::Log::error(gameObject().path() + ": LevelManager has no stages (_stage holds " +
                        std::to_string(_stage.size()) + ", _followSpeed " + std::to_string(_followSpeed.size()) + ")");
    } else {
        int32_t fixed = LevelInRange(level, count);
        if (fixed != level) {
            // A saved level is stored back repaired, so the label, the reports and the next finish
            // all count from the stage that is played. A stage chosen in video mode is not saved.
            bool fromSave = save && !(VideoMode && DEsiredStage >= 1);
            eng::Log::warning(gameObject().path() + ": level " + std::to_string(level) + " is outside 1.." +
                              std::to_string(count) + "; stage set-up uses level " + std::to_string(fixed) +
                              (fromSave ? " and stores it" : ""));
            if (fromSave) save->SaveValue(PrefKeys::LEVEL, fixed);
        }
        level = fixed;
    }
    // Still the 1-based level at this point, because the parity below is taken from the level
    // number and not from the list index.
    stageNum = level;

    // Fog and background by the level's parity: index 1 for odd levels, 0 for even ones.
    int parity = stageNum & 1;
    if (eng::GameObject* bg = entry(_background, parity, "_background", *this)) bg->setActive(true);
    ApplyFog(parity);
    AttachBackgroundCanvas();

    stageNum = stageNum - 1; // now the 0-based stage index
    // Without stages the background and fog are already chosen, but the lists must not be indexed.
    // Past this line stageNum lies in 0..count-1, so it fits both _stage and _followSpeed.
    if (count == 0) return;
    if (eng::GameObject* stage = entry(_stage, stageNum, "_stage", *this)) stage->setActive(true);
    GameFlowService* flow = GameFlowService::Instance.get();
    PlayerStateMachine* player = flow ? flow->PlayerStateMachine.get() : nullptr;
    Gun* gun = player ? player->Gun.get() : nullptr;
    eng::PathFollower* follower = gun ? gun->_pathFollower.get() : nullptr;
    if (follower) follower->followSpeed = _followSpeed[static_cast<size_t>(stageNum)];
    else
        eng::Log::error(gameObject().path() +
                        ": LevelManager finds no path follower on the player's gun; the run speed is not set");
}

void LevelManager::onFrame() {
    if (VideoMode && EscapePressed())
        if (eng::GameObject* page = _chooseStagePAge.get()) page->setActive(true);
}

// Writes the colour both to the render environment, for immediate effect, and to the
// RenderSettings components found in the scene.
void LevelManager::ApplyFog(int parity) {
    if (parity < 0 || parity >= static_cast<int>(color.size())) {
        eng::Log::error(gameObject().path() + ": LevelManager.color has no entry " + std::to_string(parity) +
                        " (it holds " + std::to_string(color.size()) + "); the fog colour is left as it is");
        return;
    }
    const eng::Color& c = color[static_cast<size_t>(parity)];
    eng::RenderScene::get().environment().fogColor = c;
    // A light-and-fog component of the scene enabled after this one would write its own colour.
    std::vector<eng::RenderSettings*> settings;
    eng::Engine::get().findAll(settings, true);
    for (eng::RenderSettings* r : settings) r->fogColor = c;
}

// Back: Escape, the system back key or a gamepad's B.
bool LevelManager::EscapePressed() const { return eng::Input::get().backWentDown(); }

// A missing canvas is accepted silently, while a canvas without a camera is an error. The camera
// comes from FxService, or from the first CameraBrain if the service or its camera is missing.
void LevelManager::AttachBackgroundCanvas() {
    eng::Canvas* canvas = _bgCanvas.get();
    if (!canvas) return;
    FxService* fx = FxService::Instance.get();
    eng::GameObject* camera = fx ? fx->MainCameraObject() : nullptr;
    if (!camera)
        if (auto* brain = eng::Engine::get().findFirst<eng::CameraBrain>()) camera = &brain->gameObject();
    if (!camera) {
        eng::Log::error(gameObject().path() + ": LevelManager finds no main camera for the background canvas");
        return;
    }
    canvas->camera = ObjectRef(camera);
    canvas->mode = eng::CanvasMode::Camera;
}

void LevelManager::Restart() {
    // Once per scene: a second request (two count-ups ending together) does nothing.
    if (_restartStarted) return;
    // Not cleared again in this code: the requested scene load brings a new instance, whose flag
    // starts out false.
    _restartStarted = true;
    ClearGameChannels();
    eng::Engine::get().requestLoadScene(kGameplayScene);
}

// Returns at once; the restart follows after kResettDelay. Repeated calls start several routines,
// but the first one to reach Restart wins.
void LevelManager::Resett() { startRoutine(ResettRoutine()); }

eng::Routine LevelManager::ResettRoutine() {
    co_await eng::waitSeconds(kResettDelay);
    Restart();
}

// The level is checked before anything is stored, so a refused request changes neither the save
// nor the scene.
void LevelManager::PlayChosenStage(int32_t level) {
    if (level < 1 || level > StageCount()) {
        eng::Log::error(gameObject().path() + ": there is no level " + std::to_string(level) +
                        " to play (the scene has " + std::to_string(StageCount()) + " stages)");
        return;
    }
    SaveData* save = SaveData::Instance.get();
    if (!save) {
        eng::Log::error(gameObject().path() + ": no SaveData; level " + std::to_string(level) + " cannot be chosen");
        return;
    }
    save->PlayChosenLevel(level);
    Restart();
}

// Takes any number: in video mode the next onEnable wraps one that is too high and uses the saved
// level for one below 1. Outside video mode the desiredStage field replaces the choice.
void LevelManager::ChooseLevel(int32_t x) {
    DEsiredStage = x;
    Restart();
}

RS_COMPONENT(LevelManager) {
    t.field("desiredStage", &LevelManager::desiredStage);
    t.field("VideoMode", &LevelManager::VideoMode);
    t.field("_followSpeed", &LevelManager::_followSpeed);
    t.field("stageNum", &LevelManager::stageNum);
    t.field("_stage", &LevelManager::_stage);
    t.field("_chooseStagePAge", &LevelManager::_chooseStagePAge);
    t.field("color", &LevelManager::color);
    t.field("_background", &LevelManager::_background);
    t.field("_bgCanvas", &LevelManager::_bgCanvas);
    t.method("Restart", &LevelManager::Restart);
    t.method("Resett", &LevelManager::Resett);
    t.method("ChooseLevel", &LevelManager::ChooseLevel);
    t.method("PlayChosenStage", &LevelManager::PlayChosenStage);
}

} // namespace game
