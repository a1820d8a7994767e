/*
 * Swings an arrow to and fro between two angles, lights the zone under it and keeps a button's
 * text at that zone's multiplier. The first frame picks a random start and launches a routine that
 * takes one step per frame, then passes the multiplier to the UiManager. Position, highlight and
 * text all derive from tempEuler.z through the same zone lookup, which keeps them in agreement.
 */
#include "game/ui/UiWinMenuArrow.h"

#include "eng/core/Random.h"
#include "eng/core/Time.h"
#include "eng/ui/Image.h"
#include "game/core/GameFlowService.h"
#include "game/ui/UiManager.h"

#include <iterator>

namespace game {

namespace {
// The zones' bounds from left to right; zone i lies between entries i and i + 1 and multiplies
// by kZoneMultiplier[i].
constexpr float kZoneBounds[] = {-85.0f, -63.0f, -37.59f, -12.5f, 14.0f, 38.9f, 63.75f, 85.0f};
constexpr int32_t kZoneMultiplier[] = {2, 3, 4, 5, 4, 3, 2};
// Eight bounds enclose seven zones; changing one table without the other stops the build.
static_assert(std::size(kZoneMultiplier) + 1 == std::size(kZoneBounds));
} // namespace

void UiWinMenuArrow::onFirstFrame() {
    tempEuler = transform().localEulerAngles();
    tempEuler.z = eng::Random::range(-80.0f, 80.0f);
    transform().setLocalEulerAngles(tempEuler);
    // goingRight means z is falling, so the arrow first makes for the nearer limit: from -30 it
    // runs down to -80.
    goingRight = tempEuler.z < 0;
    ShowZone(ZoneIndex(tempEuler.z));
    startRoutine(RotateRoutine());
}

void UiWinMenuArrow::Step(float dt) {
    float& z = tempEuler.z;
    if (goingRight) z -= Speed * dt;
    else z += Speed * dt;
    // Overshoot is dropped, not reflected: -79 less a step of 2 becomes -80 and the arrow turns.
    // However long the frame, z stays within the limits.
    if (z <= MAXRight) {
        z = MAXRight;
        goingRight = false;
    } else if (z >= MAXLeft) {
        z = MAXLeft;
        goingRight = true;
    }
    transform().setLocalEulerAngles(tempEuler);
    ShowZone(ZoneIndex(z));
}

int32_t UiWinMenuArrow::ZoneIndex(float z) {
    for (int32_t i = 0; i + 1 < static_cast<int32_t>(std::size(kZoneBounds)); ++i)
        if (IsBetween(kZoneBounds[i], kZoneBounds[i + 1], z)) return i;
    return -1;
}

void UiWinMenuArrow::ShowZone(int32_t index) {
    // Steps within one zone stop here. The initial -2 matches no index, so the first call gets
    // through even with -1.
    if (index == _shownZone) return;
    _shownZone = index;
    // The alphas must be read before the first fade; multiplying an already faded value would
    // darken it again, 0.35 becoming 0.1225.
    if (_zoneAlpha.size() != _zones.size()) {
        _zoneAlpha.assign(_zones.size(), 1.0f);
        for (size_t i = 0; i < _zones.size(); ++i)
            if (eng::GameObject* z = _zones[i].get())
                if (auto* image = z->getComponent<eng::Image>()) _zoneAlpha[i] = image->color.a;
    }
    for (size_t i = 0; i < _zones.size(); ++i) {
        eng::GameObject* zone = _zones[i].get();
        if (!zone) continue;
        bool lit = static_cast<int32_t>(i) == index;
        if (auto* image = zone->getComponent<eng::Image>()) image->color.a = _zoneAlpha[i] * (lit ? 1.0f : _fadedAlpha);
        float s = lit ? _highlightScale : 1.0f;
        zone->transform().setLocalScale(eng::Vec3(s, s, 1));
    }
}

eng::Routine UiWinMenuArrow::RotateRoutine() {
    while (true) {
        // Disabling the component ends the routine for good, since only onFirstFrame starts it.
        if (!enabled()) co_return;
        // The swing ignores the global time scale.
        Step(eng::Time::unscaledDelta());
        if (auto* flow = GameFlowService::Instance.get())
            if (auto* ui = flow->UiManager.get()) ui->SetButtonText(GetMultValue(tempEuler.z));
        co_await eng::nextFrame();
    }
}

bool UiWinMenuArrow::IsBetween(float a, float b, float v) { return a < v && v < b; }

int32_t UiWinMenuArrow::GetMultValue(float z) {
    const int32_t zone = ZoneIndex(z);
    // An arrow at exactly 14 is in no zone and yields 1.
    return zone < 0 ? 1 : kZoneMultiplier[zone];
}

RS_COMPONENT(UiWinMenuArrow) {
    t.field("Speed", &UiWinMenuArrow::Speed);
    t.field("tempEuler", &UiWinMenuArrow::tempEuler);
    t.field("goingRight", &UiWinMenuArrow::goingRight);
    t.field("_zones", &UiWinMenuArrow::_zones);
    t.field("_highlightScale", &UiWinMenuArrow::_highlightScale);
    t.field("_fadedAlpha", &UiWinMenuArrow::_fadedAlpha);
}

} // namespace game
