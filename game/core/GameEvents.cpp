#include "game/core/GameEvents.h"

#include "game/analytics/ProgressionEventReporter.h"
#include "game/core/SaveData.h"

namespace game {

const std::string& GameEvents::LevelText() {
    if (_levelText.empty()) {
        SaveData* s = SaveData::Instance.get();
        _levelText = std::to_string(s ? s->GetLevel() : 1);
    }
    return _levelText;
}

// After every component's enabling step (the stage set-up repairs an out-of-range level there) and
// before any finish can advance the counter.
void GameEvents::onFirstFrame() { LevelText(); }

void GameEvents::Initialize() { StartRound(); }

void GameEvents::StartRound() {
    if (auto* r = ProgressionEventReporter::instance.get()) r->ReportLevelStart(LevelText());
    OnGameStarted.raise();
}

void GameEvents::EndRound(bool win) {
    if (_roundIsOver) return;
    _roundIsOver = true;
    if (auto* r = ProgressionEventReporter::instance.get()) r->ReportLevelComplete(LevelText(), win);
    if (win) OnPlayerWon.raise();
    else OnPlayerLost.raise();
}

RS_COMPONENT(GameEvents) {
    t.method("Initialize", &GameEvents::Initialize);
    t.method("StartRound", &GameEvents::StartRound);
}

} // namespace game
