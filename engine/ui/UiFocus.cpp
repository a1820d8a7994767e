// The UI's gamepad focus: which buttons it can reach, moving it with the d-pad, clicking with A,
// and the ring drawn around the focused button.
#include "eng/input/Input.h"
#include "eng/ui/Button.h"
#include "eng/ui/RectTransform.h"
#include "eng/ui/UiSystem.h"
#include "engine/ui/ScrollArea.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace eng {

void UiSystem::collectFocusable() {
    focusable_.clear();
    // Only while a pad is connected: a tap test per button is not for every frame of every run.
    Input* in = Input::tryGet();
    if (!in || in->padCount() == 0) {
        focusShown_ = false;
        return;
    }
    for (const Hit& h : hits_) {
        RectTransform* rt = h.rect.get();
        if (!rt) continue;
        Button* b = rt->getComponent<Button>();
        if (!b || !b->isActiveAndEnabled() || !b->interactable) continue;
        UiRect whole = rt->drawTransform().bounds(h.local);
        UiRect bounds = whole.intersect(h.clip);
        if (bounds.empty()) continue;
        // Reachable only where a tap on its middle would reach it (not under another panel).
        for (GameObject* o = hitTest(bounds.center()); o;
             o = o->transform().parent() ? &o->transform().parent()->gameObject() : nullptr)
            if (o == &b->gameObject()) {
                focusable_.push_back({Ref<Component>(b), bounds, whole, h.clip});
                break;
            }
    }
    if (focusShown_ && !focused()) focus_ = Ref<Component>(defaultFocus());
    if (focusShown_) reveal();
}

void UiSystem::reveal() {
    // A focused button near the edge of its scroll area's window is scrolled into view, with a
    // margin, from the next pass on; that brings its neighbour into view in turn, so the d-pad
    // walks a whole row.
    const Focusable* f = focusEntry();
    if (!f) return;
    const UiRect& whole = f->whole;
    const UiRect& clip = f->clip;
    for (Transform* t = f->button->transform().parent(); t; t = t->parent()) {
        auto* area = t->gameObject().getComponent<ScrollArea>();
        RectTransform* content = area && area->isActiveAndEnabled() ? area->contentRect() : nullptr;
        if (!content || !(area->pixelsPerUnit_ > 0)) continue;
        // In view with a margin of a quarter of the button, so the next one shows past a gap.
        auto shiftFor = [](float lo, float hi, float viewLo, float viewHi) {
            float m = std::max(0.0f, std::min(0.25f * (hi - lo), 0.5f * ((viewHi - viewLo) - (hi - lo))));
            if (lo < viewLo + m) return viewLo + m - lo;
            if (hi > viewHi - m) return viewHi - m - hi;
            return 0.0f;
        };
        Vec2 shift(0);
        if (area->alongX) shift.x = shiftFor(whole.x, whole.right(), clip.x, clip.right());
        if (area->alongY) shift.y = shiftFor(whole.y, whole.bottom(), clip.y, clip.bottom());
        // Never past the content's ends (the content keeps covering the window).
        UiRect all = content->drawTransform().bounds(content->localRect());
        auto limit = [](float s, float lo, float hi, float viewLo, float viewHi) {
            if (hi - lo <= viewHi - viewLo) return 0.0f;
            return std::clamp(s, viewHi - hi, viewLo - lo);
        };
        shift.x = limit(shift.x, all.x, all.right(), clip.x, clip.right());
        shift.y = limit(shift.y, all.y, all.bottom(), clip.y, clip.bottom());
        if (shift != Vec2(0)) {
            area->stop();
            content->setAnchoredPosition(content->anchoredPosition() + shift / area->pixelsPerUnit_);
        }
        return;
    }
}

const UiSystem::Focusable* UiSystem::focusEntry() const {
    const Component* b = focus_.get();
    if (!b) return nullptr;
    for (const Focusable& f : focusable_)
        if (f.button.get() == b) return &f;
    return nullptr;
}

Button* UiSystem::focused() const { return focusEntry() ? static_cast<Button*>(focus_.get()) : nullptr; }

Button* UiSystem::defaultFocus() const {
    Button* best = nullptr;
    float bestArea = -1;
    for (const Focusable& f : focusable_) {
        auto* b = static_cast<Button*>(f.button.get());
        if (!b) continue;
        float area = f.bounds.w * f.bounds.h + (b->focusFirst ? 1e12f : 0.0f);
        if (area > bestArea) {
            bestArea = area;
            best = b;
        }
    }
    return best;
}

bool UiSystem::moveFocus(Vec2 dir) {
    focusShown_ = true;
    const Focusable* cur = focusEntry();
    if (!cur) {
        focus_ = Ref<Component>(defaultFocus());
        return focus_.get() != nullptr;
    }
    Vec2 from = cur->bounds.center();
    dir = glm::normalize(dir);
    Button* best = nullptr;
    float bestScore = std::numeric_limits<float>::max();
    for (const Focusable& f : focusable_) {
        auto* b = static_cast<Button*>(f.button.get());
        if (!b || &f == cur) continue;
        Vec2 d = f.bounds.center() - from;
        float along = glm::dot(d, dir);
        float across = std::fabs(d.x * dir.y - d.y * dir.x);
        if (along <= 1.0f || across > along) continue; // not within 45 degrees of that direction
        // Nearest along the direction, going sideways counted as far again.
        float score = along + across;
        if (score < bestScore) {
            bestScore = score;
            best = b;
        }
    }
    if (!best) return false;
    focus_ = Ref<Component>(best);
    return true;
}

bool UiSystem::pressFocused() {
    focusShown_ = true;
    if (!focused()) focus_ = Ref<Component>(defaultFocus());
    Button* b = focused();
    if (!b) return false;
    b->click();
    return true;
}

void UiSystem::dispatchPad() {
    Input* in = Input::tryGet();
    if (!in || in->padCount() == 0) return;
    const std::pair<PadButton, Vec2> moves[] = {{PadButton::DpadUp, {0, -1}},
                                                {PadButton::DpadDown, {0, 1}},
                                                {PadButton::DpadLeft, {-1, 0}},
                                                {PadButton::DpadRight, {1, 0}}};
    for (auto& [button, dir] : moves)
        if (in->padButtonWentDown(button)) moveFocus(dir);
    if (in->padButtonWentDown(PadButton::A)) pressFocused();
}

void UiSystem::drawFocus() {
    const Focusable* f = focusShown_ ? focusEntry() : nullptr;
    if (!f) return;
    const UiRect& r = f->bounds;
    float t = focusThickness, g = t; // a gap between the button and the ring
    UiRect outer(r.x - g - t, r.y - g - t, r.w + 2 * (g + t), r.h + 2 * (g + t));
    const UiRect sides[] = {{outer.x, outer.y, outer.w, t},
                            {outer.x, outer.bottom() - t, outer.w, t},
                            {outer.x, outer.y + t, t, outer.h - 2 * t},
                            {outer.right() - t, outer.y + t, t, outer.h - 2 * t}};
    for (const UiRect& s : sides) {
        UiDrawCommand& d = overlay_.push(UiDrawKind::Rect);
        d.rect = s;
        d.corner[0] = {s.x, s.y};
        d.corner[1] = {s.right(), s.y};
        d.corner[2] = {s.right(), s.bottom()};
        d.corner[3] = {s.x, s.bottom()};
        d.size = {s.w, s.h};
        d.color = focusColor;
    }
}

} // namespace eng
