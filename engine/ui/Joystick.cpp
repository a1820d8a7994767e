/*
 * Turns a held pointer's position into two axes from -1 to 1 and moves the knob to match;
 * release() centres both.
 */
#include "eng/ui/Joystick.h"

#include "eng/ui/RectTransform.h"

#include <cmath>

namespace eng {

void Joystick::uiPress(const UiPointer& p) {
    held_ = true;
    follow(p.position);
}

void Joystick::follow(Vec2 screenPoint) {
    RectTransform* rt = getComponent<RectTransform>();
    if (!rt || !held_) return;
    UiRect r = rt->localRect();
    float radius = 0.5f * std::min(r.w, r.h) * reach;
    if (!(radius > 0)) return;
    Vec2 local = rt->drawTransform().inverse().apply(screenPoint);
    Vec2 off = (local - r.center()) / radius;
    if (std::isnan(off.x) || std::isnan(off.y)) return;
    // Screen y grows downwards while the axis grows upwards, so y is flipped here and flipped back
    // for the knob.
    Vec2 a(useX ? off.x : 0.0f, useY ? -off.y : 0.0f);
    float len = glm::length(a);
    if (len > 1) a /= len;
    // Uses the length from before the cut to 1.
    if (len < deadZone) a = Vec2(0);
    axes_ = {clampf(a.x, -1, 1), clampf(a.y, -1, 1)};
    if (RectTransform* h = knob.get()) h->setAnchoredPosition(Vec2(axes_.x, -axes_.y) * radius);
}

void Joystick::release() {
    held_ = false;
    axes_ = Vec2(0);
    if (RectTransform* h = knob.get()) h->setAnchoredPosition(Vec2(0));
}

} // namespace eng
