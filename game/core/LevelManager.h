#pragma once
// Switches on the saved level's stage, fog, background and run speed; restarts the level.
#include "game/core/EngineTypes.h"

#include <algorithm>

namespace game {

class LevelManager : public eng::Component {
public:
    static int32_t DEsiredStage;

    int32_t desiredStage = 0;
    bool VideoMode = false;
    std::vector<float> _followSpeed;
    int32_t stageNum = 0;
    std::vector<ObjectRef> _stage;
    ObjectRef _chooseStagePAge;
    std::vector<eng::Color> color;
    std::vector<ObjectRef> _background;
    eng::Ref<eng::Canvas> _bgCanvas;

    const std::vector<ObjectRef>& Background() const { return _background; }

    void onCreate() override;
    void onEnable() override;
    void onFrame() override;

    void Restart();
    void Resett();
    void ChooseLevel(int32_t x);
    // Plays level `level` (1-based, a stage of this scene) once, without touching the saved
    // level: the developer level selector's buttons.
    void PlayChosenStage(int32_t level);
    int32_t StageCount() const { return static_cast<int32_t>(std::min(_stage.size(), _followSpeed.size())); }

    // A level number brought into 1..count: 0 or below gives 1, above the count wraps round.
    static int32_t LevelInRange(int32_t level, int32_t count);

private:
    eng::Routine ResettRoutine();
    void ApplyFog(int parity);
    void AttachBackgroundCanvas();
    bool EscapePressed() const;
    bool _restartStarted = false;
};

// Empties the gameplay channels (the engine's scene channels) at once and releases the aim's finger
// handler: a load request goes through it so the old scene's last frame raises nothing into the
// next. The engine empties the channels again when the load takes effect.
void ClearGameChannels();

} // namespace game
