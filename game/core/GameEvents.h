#pragma once
// The round's start, win and loss. A round ends once; it is reported to the progression analytics.
#include "game/core/EngineTypes.h"

#include <string>

namespace game {

class GameEvents : public eng::Component {
public:
    // Round lists of this scene's object (they die with the scene).
    eng::Channel<> OnGameStarted;
    eng::Channel<> OnPlayerWon;
    eng::Channel<> OnPlayerLost;

    void onFirstFrame() override;
    void Initialize();
    void StartRound();
    void EndRound(bool win);
    bool roundIsOver() const { return _roundIsOver; }

private:
    bool _roundIsOver = false;
    // The level this round plays, read once (before the finish advances the saved counter), so the
    // complete line names the same level as its start line.
    std::string _levelText;
    const std::string& LevelText();
};

} // namespace game
