#pragma once
#include "game/core/EngineTypes.h"

#include <string>

namespace game {

class UiManager;

class UIService : public eng::Component {
public:
    static eng::Ref<UIService> Instance;
    eng::Ref<::game::UiManager> uiManager;
    // A line of text over the game for notes to the player (saving stopped, saving again);
    // shown for `noteSeconds` of real time, hidden otherwise.
    eng::Ref<eng::Text> saveNote;
    float noteSeconds = 4.0f;

    int executionPriority() const override { return -100; }
    void onCreate() override;
    void onFrame() override;

    // Shows `text` in the note line; a UI without a note line shows nothing (the log has the line).
    void ShowNote(const std::string& text);
    const std::string& NoteShown() const { return _noteText; } // empty when hidden

private:
    float _noteLeft = 0;
    std::string _noteText;
};

} // namespace game
