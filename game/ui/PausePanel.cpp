#include "game/ui/PausePanel.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/input/Input.h"
#include "game/core/GameEvents.h"
#include "game/core/GameFlowService.h"
#include "game/core/LevelManager.h"
#include "game/player/InputController.h"

namespace game {

namespace {
bool shown(const ObjectRef& o) { return o && o->activeSelf(); }
void show(ObjectRef& o, bool on) {
    if (eng::GameObject* g = o.get()) g->setActive(on);
}
} // namespace

bool PausePanel::BackPressed() { return eng::Input::get().backWentDown(); }
bool PausePanel::PausePressed() { return eng::Input::get().pauseWentDown(); }

bool PausePanel::IsPaused() const { return shown(_panel); }
bool PausePanel::IsAsking() const { return shown(_quitQuestion); }

bool PausePanel::RunActive() const {
    GameFlowService* flow = GameFlowService::Instance.get();
    if (!flow) return false;
    const InputController* input = flow->InputController.get();
    const GameEvents* events = flow->gameEvents.get();
    return input && input->gameObject().activeInHierarchy() && !(events && events->roundIsOver()) &&
           !(_store && _store->activeInHierarchy());
}

void PausePanel::onFrame() {
    // In video mode Back belongs to the developer's stage chooser.
    GameFlowService* flow = GameFlowService::Instance.get();
    const bool videoMode = flow && flow->LevelManager && flow->LevelManager->VideoMode;
    if (!videoMode && BackPressed()) {
        if (IsPaused()) Resume();
        else if (IsAsking()) Stay();
        else if (RunActive()) Pause();
        else if (_store && _store->activeInHierarchy()) AskToQuit();
    } else if (PausePressed()) {
        // A pad's Start (or the Pause key) switches the pause of the run.
        if (IsPaused()) Resume();
        else if (RunActive()) Pause();
    }
    // The round may end while the panel is closed; the button goes with the run.
    const bool button = RunActive() && !IsPaused();
    if (eng::GameObject* b = _pauseButton.get(); b && b->activeSelf() != button) b->setActive(button);
}

void PausePanel::onDisable() {
    // A panel that goes away (a scene load) takes its pause with it.
    if (eng::Engine* e = eng::Engine::tryGet()) e->setPaused(eng::PauseReason::Game, false);
}

void PausePanel::Pause() {
    if (!_panel) {
        eng::Log::error(gameObject().path() + ": PausePanel has no _panel; the run is not paused");
        return;
    }
    show(_panel, true);
    show(_pauseButton, false);
    eng::Engine::get().setPaused(eng::PauseReason::Game, true);
}

void PausePanel::Resume() {
    show(_panel, false);
    eng::Engine::get().setPaused(eng::PauseReason::Game, false);
}

void PausePanel::AskToQuit() { show(_quitQuestion, true); }
void PausePanel::Stay() { show(_quitQuestion, false); }

void PausePanel::Quit() {
    eng::Engine::get().setPaused(eng::PauseReason::Game, false);
    // Progress and settings were committed to disk as they changed (the store writes through);
    // nothing is pending, so the run ends here without losing anything.
    eng::Log::info("Quit from the " + std::string(IsPaused() ? "pause panel" : "store"));
    eng::Engine::get().requestQuit();
}

RS_COMPONENT(PausePanel) {
    t.field("_panel", &PausePanel::_panel);
    t.field("_pauseButton", &PausePanel::_pauseButton);
    t.field("_quitQuestion", &PausePanel::_quitQuestion);
    t.field("_store", &PausePanel::_store);
    t.method("Pause", &PausePanel::Pause);
    t.method("Resume", &PausePanel::Resume);
    t.method("AskToQuit", &PausePanel::AskToQuit);
    t.method("Stay", &PausePanel::Stay);
    t.method("Quit", &PausePanel::Quit);
}

} // namespace game
