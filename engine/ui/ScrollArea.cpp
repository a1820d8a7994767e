/*
 * Moves the content under a fixed window by drag, glide or scroll fraction, in each case by
 * changing the content's anchored position. Offsets and sizes are in the window's own units, so
 * pointer pixels are divided by the scale that the UI pass stores in pixelsPerUnit_. A drag builds
 * up the velocity that step() then spends, and clampContent() brings the content back in bounds.
 */
#include "engine/ui/ScrollArea.h"

#include "eng/core/Time.h"
#include "eng/ui/RectTransform.h"

#include <cmath>

namespace eng {

RectTransform* ScrollArea::contentRect() const {
    if (RectTransform* c = content.get()) return c;
    // Content that was set but no longer exists gives null; another child does not take its place.
    if (content.wasSet()) return nullptr;
    for (Transform* t : transform().children())
        if (t->gameObject().activeInHierarchy())
            if (RectTransform* r = t->gameObject().getComponent<RectTransform>()) return r;
    return nullptr;
}

namespace {

// The content's top-left corner in the window's units.
Vec2 contentCorner(const RectTransform& c, const UiRect& view, Vec2 anchored, Vec2 size, const Vec2& anchorMin,
                   const Vec2& anchorMax, const Vec2& pivot) {
    // In a window from 0 to 400 with anchors and pivot at 0.5, the reference is 200; content 100
    // wide at offset 20 then starts at 170.
    Vec2 ref = view.min() + view.size() * (anchorMin + (anchorMax - anchorMin) * pivot);
    return ref + anchored - pivot * size;
}

} // namespace

Vec2 ScrollArea::scrollFraction() const {
    RectTransform* view = getComponent<RectTransform>();
    RectTransform* c = contentRect();
    if (!view || !c) return Vec2(0);
    UiRect v = view->localRect();
    Vec2 size = c->size();
    Vec2 corner = contentCorner(*c, v, c->anchoredPosition(), size, c->anchorMin, c->anchorMax, c->pivot);
    Vec2 out(0);
    for (int a = 0; a < 2; ++a) {
        float range = size[a] - v.size()[a];
        // Content 1000 wide in a window of 400 has a range of 600, so a corner 150 before the
        // window's start gives 0.25.
        if (range > 0) out[a] = clampf((v.min()[a] - corner[a]) / range, 0, 1);
    }
    return out;
}

void ScrollArea::setScrollFraction(Vec2 p) {
    RectTransform* view = getComponent<RectTransform>();
    RectTransform* c = contentRect();
    if (!view || !c) return;
    UiRect v = view->localRect();
    Vec2 size = c->size();
    Vec2 anchored = c->anchoredPosition();
    Vec2 corner = contentCorner(*c, v, anchored, size, c->anchorMin, c->anchorMax, c->pivot);
    for (int a = 0; a < 2; ++a) {
        float range = size[a] - v.size()[a];
        float want = range > 0 ? v.min()[a] - clampf(p[a], 0, 1) * range : v.min()[a];
        // A change of offset moves the corner by the same amount, so adding the difference lands
        // it on the wanted place.
        anchored[a] += want - corner[a];
    }
    c->setAnchoredPosition(anchored);
    velocity_ = Vec2(0);
}

void ScrollArea::uiDragBegin(const UiPointer&) {
    dragging_ = true;
    velocity_ = Vec2(0);
}

void ScrollArea::uiDrag(const UiPointer& p) {
    RectTransform* c = contentRect();
    if (!c || !(pixelsPerUnit_ > 0)) return;
    Vec2 d = p.delta / pixelsPerUnit_;
    if (!alongX) d.x = 0;
    if (!alongY) d.y = 0;
    c->setAnchoredPosition(c->anchoredPosition() + d);
    float dt = Time::unscaledDelta();
    // Averaging with the previous value evens out jerky frames: from rest, 10 units in 0.02 s is
    // 500 per second and gives 250.
    if (dt > 0) velocity_ = velocity_ * 0.5f + (d / dt) * 0.5f;
}

void ScrollArea::uiDragEnd(const UiPointer&) {
    dragging_ = false;
    if (!glide) velocity_ = Vec2(0);
}

void ScrollArea::onDisable() {
    dragging_ = false;
    velocity_ = Vec2(0);
}

void ScrollArea::step(float dt) {
    if (dragging_ || (velocity_.x == 0 && velocity_.y == 0) || !(dt > 0)) return;
    RectTransform* c = contentRect();
    if (!c || !glide) {
        velocity_ = Vec2(0);
        return;
    }
    Vec2 d = velocity_ * dt;
    if (!alongX) d.x = 0;
    if (!alongY) d.y = 0;
    c->setAnchoredPosition(c->anchoredPosition() + d);
    // Raising to dt makes the slowdown independent of the frame rate: a keep of 0.1 over half a
    // second leaves about 0.32 of the speed.
    velocity_ *= std::pow(clampf(glideKeep, 0, 1), dt);
    // The decay alone approaches zero without reaching it, so a glide slower than one unit per
    // second is ended here.
    if (glm::length(velocity_) < 1.0f) velocity_ = Vec2(0);
}

void ScrollArea::clampContent(RectTransform& view, RectTransform& c, Vec2 viewSize, Vec2 size) {
    UiRect v(-view.pivot.x * viewSize.x, -view.pivot.y * viewSize.y, viewSize.x, viewSize.y);
    Vec2 anchored = c.anchoredPosition();
    Vec2 corner = contentCorner(c, v, anchored, size, c.anchorMin, c.anchorMax, c.pivot);
    bool moved = false;
    for (int a = 0; a < 2; ++a) {
        if (a == 0 ? !alongX : !alongY) continue;
        float lo = v.min()[a], want;
        // Content of 1000 in a window from 0 to 400 may have its corner between -600 and 0.
        if (size[a] <= v.size()[a]) want = lo;
        else want = clampf(corner[a], lo + v.size()[a] - size[a], lo);
        if (want != corner[a]) {
            anchored[a] += want - corner[a];
            velocity_[a] = 0;
            moved = true;
        }
    }
    // drive() leaves the Transform as it is; the UI pass calls place() right after this to write
    // the new position.
    if (moved) c.drive(anchored);
}

} // namespace eng
