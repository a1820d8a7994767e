/*
 * Holds one shared instance whose references lead to the main parts of the gameplay scene, such as
 * the input, the level manager and the store. The fields are registered by name for reflection,
 * and onCreate only settles which instance stays; it does not test the references. That is left to
 * the content rule at the end, which also checks the other services, the number of GameEvents and
 * the starting state of the input controller.
 */
#include "game/core/GameFlowService.h"

#include "eng/core/ContentRules.h"
#include "eng/core/Engine.h"
#include "game/core/FxService.h"
#include "game/core/GameEvents.h"
#include "game/core/LevelManager.h"
#include "game/core/PlayerService.h"
#include "game/core/UIService.h"
#include "game/crowd/FriendAi.h"
#include "game/finale/PostLevel.h"
#include "game/fx/VfxManager.h"
#include "game/player/InputController.h"
#include "game/player/PlayerInput.h"
#include "game/player/PlayerStateMachine.h"
#include "game/store/Store.h"
#include "game/track/CameraController.h"
#include "game/ui/UiManager.h"

namespace game {

eng::Ref<GameFlowService> GameFlowService::Instance;

void GameFlowService::onCreate() {
    // The first live instance stays; an instance of an unloaded scene counts as absent.
    if (Instance.get() && Instance.get() != this) {
        eng::Engine::get().destroy(&gameObject());
        // Without this return the duplicate, already marked for destruction, would become the
        // shared instance.
        return;
    }
    Instance = eng::Ref<GameFlowService>(this);
}

// The strings are the fields' public names; the rule below repeats them in its messages, so rename
// both together.
RS_COMPONENT(GameFlowService) {
    t.field("CameraController", &GameFlowService::CameraController);
    t.field("InputController", &GameFlowService::InputController);
    t.field("gameEvents", &GameFlowService::gameEvents);
    t.field("PlayerStateMachine", &GameFlowService::PlayerStateMachine);
    t.field("FriendAi", &GameFlowService::FriendAi);
    t.field("PostLevel", &GameFlowService::PostLevel);
    t.field("LevelManager", &GameFlowService::LevelManager);
    t.field("UiManager", &GameFlowService::UiManager);
    t.field("Store", &GameFlowService::Store);
}

// The services the game reaches from everywhere: one of each, each wired.
RS_CONTENT_RULE(services, eng::kRulesGameplay) {
    auto flows = check.all<GameFlowService>();
    if (flows.size() != 1)
        check.problem("there must be exactly one GameFlowService (there are " + std::to_string(flows.size()) + ")");
    // With no instance the count problem is the only report. With two, the count is reported and
    // just the first one's fields are checked.
    if (!flows.empty()) {
        auto* f = flows[0];
        // Reports each missing field separately, so one run of the check shows them all.
        auto need = [&](bool set, const char* field) {
            if (!set) check.problem(std::string("GameFlowService.") + field + " is not set");
        };
        need(bool(f->CameraController), "CameraController");
        need(bool(f->InputController), "InputController");
        need(bool(f->gameEvents), "gameEvents");
        need(bool(f->PlayerStateMachine), "PlayerStateMachine");
        need(bool(f->FriendAi), "FriendAi");
        need(bool(f->PostLevel), "PostLevel");
        need(bool(f->LevelManager), "LevelManager");
        need(bool(f->UiManager), "UiManager");
        need(bool(f->Store), "Store");
    }
    // In this and the similar tests below, the field is read only when the lookup returned a
    // component.
    if (auto* u = check.one<UIService>("UIService"); u && !u->uiManager)
        check.problem("UIService.uiManager is not set");
    if (auto* x = check.one<FxService>("FxService"); x && !x->vfxManager)
        check.problem("FxService.vfxManager is not set");
    if (auto* p = check.one<PlayerService>("PlayerService"); p && !p->playerInput)
        check.problem("PlayerService.playerInput is not set");
    auto events = check.all<GameEvents>();
    if (events.size() != 1)
        check.problem("there must be exactly one GameEvents (there are " + std::to_string(events.size()) + ")");
    // Looks at the whole hierarchy, so an inactive parent satisfies the rule as well as the
    // object's own flag.
    if (auto* in = check.one<InputController>("InputController"); in && in->gameObject().activeInHierarchy())
        check.problem("the InputController's object must be inactive until the store closes");
}

} // namespace game
