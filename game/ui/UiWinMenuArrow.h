#pragma once
// The win panel's arrow, swinging over the multiplier zones in unscaled time.
#include "game/core/EngineTypes.h"

namespace game {

class UiWinMenuArrow : public eng::Component {
public:
    float Speed = 20;
    static constexpr float MAXLeft = 80;
    static constexpr float MAXRight = -80;
    eng::Vec3 tempEuler{0, 0, 0};
    bool goingRight = false;
    // The gauge's zones from left to right (seven, as the multipliers' intervals): each has its
    // own colour (an Image), and the one under the arrow is shown highlighted: opaque and
    // enlarged by `_highlightScale`, the others faded to `_fadedAlpha`.
    std::vector<ObjectRef> _zones;
    float _highlightScale = 1.2f;
    float _fadedAlpha = 0.35f;

    void onFirstFrame() override;
    eng::Routine RotateRoutine();
    static int32_t GetMultValue(float currentEulerZ);
    static bool IsBetween(float a, float b, float v);
    // One swing step of dt unscaled seconds.
    void Step(float dt);
    // The zone under an arrow at z degrees, 0 (left) to 6 (right), in the intervals of
    // GetMultValue; -1 on a boundary or beyond the ends.
    static int32_t ZoneIndex(float currentEulerZ);
    // Highlights zone `index` (-1: none).
    void ShowZone(int32_t index);
    int32_t ShownZone() const { return _shownZone; }

private:
    int32_t _shownZone = -2;
    std::vector<float> _zoneAlpha; // each zone's own alpha, read at the first highlight
};

} // namespace game
