/*
 * Works out which part of the screen a canvas covers and how many screen pixels one canvas unit
 * takes. size() divides the first by the second, so layout happens in canvas units. The canvas is
 * registered with the UI system while enabled.
 */
#include "eng/ui/Canvas.h"

#include "eng/input/Input.h"
#include "eng/ui/UiSystem.h"

#include <algorithm>
#include <cmath>

namespace eng {

UiRect Canvas::rectFor(Vec2 screen) const {
    UiRect whole(0, 0, std::max(0.0f, screen.x), std::max(0.0f, screen.y));
    if (!safeArea || scaling != CanvasScaleMode::FitReference || !(referenceSize.x > 0 && referenceSize.y > 0))
        return whole;
    // The widest rectangle of the reference's shape the screen's height allows, never wider
    // than the screen.
    float w = std::min(whole.w, whole.h * referenceSize.x / referenceSize.y);
    // A 1920x1080 reference on a 2400x1080 screen gives a width of 1920, starting at x 240.
    return UiRect(std::round((whole.w - w) * 0.5f), 0, w, whole.h);
}

float Canvas::scaleFor(Vec2 screen) const {
    if (!(screen.x > 0 && screen.y > 0)) return 0;
    if (scaling == CanvasScaleMode::FixedPixels) return fixedScale > 0 ? fixedScale : 0;
    if (!(referenceSize.x > 0 && referenceSize.y > 0)) return 1;
    if (safeArea) return rectFor(screen).w / referenceSize.x;
    float byWidth = std::log2(screen.x / referenceSize.x);
    float byHeight = std::log2(screen.y / referenceSize.y);
    // Blending logarithms treats doubling and halving as equal steps: ratios 2 and 0.5 with match
    // 0.5 give scale 1, not 1.25.
    return std::exp2(lerpf(byWidth, byHeight, clampf(match, 0, 1)));
}

float Canvas::scale() const { return scaleFor(Input::get().screenSize()); }

Vec2 Canvas::size() const {
    Vec2 screen = Input::get().screenSize();
    float s = scaleFor(screen);
    return s > 0 ? rectFor(screen).size() / s : Vec2(0);
}

bool Canvas::nested() const {
    for (Transform* p = transform().parent(); p; p = p->parent())
        if (p->gameObject().getComponent<Canvas>()) return true;
    return false;
}

void Canvas::onEnable() { UiSystem::get().addCanvas(this); }

void Canvas::onDisable() {
    // tryGet may return null, and then there is no list to leave.
    if (UiSystem* ui = UiSystem::tryGet()) ui->removeCanvas(this);
}

void Canvas::onDestroy() {
    if (UiSystem* ui = UiSystem::tryGet()) ui->removeCanvas(this);
}

} // namespace eng
