#include "game/core/GameEvents.h"

#include "game/analytics/ProgressionEventReporter.h"
#include "game/core/SaveData.h"

#include <string>

namespace game {

static std::string levelText() {
    SaveData* s = SaveData::Instance.get();
    return std::to_string(s ? s->GetLevel() : 1);
}

void GameEvents::Initialize() { StartRound(); }

void GameEvents::StartRound() {
    std::string level = levelText();
    if (auto* r = ProgressionEventReporter::instance.get()) r->ReportLevelStart(level);
    OnGameStarted.raise();
}

void GameEvents::EndRound(bool win) {
    if (_roundIsOver) return;
    _roundIsOver = true;
    std::string level = levelText();
    if (auto* r = ProgressionEventReporter::instance.get()) r->ReportLevelComplete(level, win);
    if (win) OnPlayerWon.raise();
    else OnPlayerLost.raise();
}

RS_COMPONENT(GameEvents) {
    t.method("Initialize", &GameEvents::Initialize);
    t.method("StartRound", &GameEvents::StartRound);
}

} // namespace game
