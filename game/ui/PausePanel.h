#pragma once
// The pause of a run and the quit question of the store.
//   During the run (the store closed, the round not over): Back (Escape, a phone's Back, a pad's
//   B), Pause (a pad's Start, the Pause key) or the HUD's pause button opens the pause panel and
//   stops game time; Back or Pause again, or Resume, closes it.
//   The panel holds the sound and vibration switches and Quit, which saves and exits.
//   In the store, Escape asks whether to quit; Escape again or Stay keeps playing.
// The pause button shows only during the run, while the panel is closed.
#include "game/core/EngineTypes.h"

namespace game {

class PausePanel : public eng::Component {
public:
    ObjectRef _panel;
    ObjectRef _pauseButton;
    ObjectRef _quitQuestion;
    ObjectRef _store;

    void onFrame() override;
    void onDisable() override;

    void Pause();
    void Resume();
    void AskToQuit();
    void Stay();
    // Lifts the pause and asks the application to end (every saved value is already on disk).
    void Quit();

    bool IsPaused() const;
    bool IsAsking() const;
    // The run is on: the store is closed and the round has not ended.
    bool RunActive() const;

private:
    static bool BackPressed();
    static bool PausePressed();
};

} // namespace game
