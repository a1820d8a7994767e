#pragma once
// The round's start, win and loss. A round ends once; it is reported to the progression analytics.
#include "game/core/EngineTypes.h"

namespace game {

class GameEvents : public eng::Component {
public:
    // Round lists of this scene's object (they die with the scene).
    eng::Channel<> OnGameStarted;
    eng::Channel<> OnPlayerWon;
    eng::Channel<> OnPlayerLost;

    void Initialize();
    void StartRound();
    void EndRound(bool win);
    bool roundIsOver() const { return _roundIsOver; }

private:
    bool _roundIsOver = false;
};

} // namespace game
