/*
 * Keeps one UI service and runs its note line: ShowNote sets the text, shows it and starts a
 * countdown, and onFrame hides it when the time is up. A new note replaces the current one and
 * restarts the full time.
 */
#include "game/core/UIService.h"

#include "eng/core/Engine.h"
#include "eng/ui/Text.h"
#include "game/ui/UiManager.h"

namespace game {

eng::Ref<UIService> UIService::Instance;

void UIService::onCreate() {
    if (Instance.get() && Instance.get() != this) {
        eng::Engine::get().destroy(&gameObject());
        return;
    }
    Instance = eng::Ref<UIService>(this);
    if (eng::Text* t = saveNote.get()) t->gameObject().setActive(false);
}

void UIService::ShowNote(const std::string& text) {
    eng::Text* t = saveNote.get();
    if (!t) return;
    t->setText(text);
    t->gameObject().setActive(true);
    _noteText = text;
    _noteLeft = noteSeconds;
}

void UIService::onFrame() {
    // Nothing is showing, so the hiding below runs once per note.
    if (_noteLeft <= 0) return;
    _noteLeft -= eng::Engine::get().unscaledDeltaTime();
    if (_noteLeft > 0) return;
    if (eng::Text* t = saveNote.get()) t->gameObject().setActive(false);
    _noteText.clear();
}

RS_COMPONENT(UIService) {
    t.field("uiManager", &UIService::uiManager);
    t.field("saveNote", &UIService::saveNote);
    t.field("noteSeconds", &UIService::noteSeconds);
}

} // namespace game
