/*
 * Runs the UI as an engine service: one hook step handles pointer and gamepad input, another runs
 * the pass that lays out and draws. The pass walks each root canvas from parent to child, handing
 * down the parent's rectangle, transform, clip and scroll area, and fills two draw lists and the
 * hit list. Input is tested against the hits of the latest pass, so it meets the elements where
 * they were last laid out. Components are kept between frames as Refs, which are looked up again
 * before use because a callback may have destroyed them.
 */
#include "eng/ui/UiSystem.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/input/Input.h"
#include "eng/ui/Button.h"
#include "eng/ui/Canvas.h"
#include "eng/ui/Image.h"
#include "engine/ui/LayoutContainer.h"
#include "eng/ui/RectTransform.h"
#include "engine/ui/ScrollArea.h"
#include "eng/ui/Text.h"

#include <algorithm>
#include <cmath>

namespace eng {

UiSystem& UiSystem::get() {
    Engine& e = Engine::get();
    if (UiSystem* s = e.service<UiSystem>()) return *s;
    // Creates the input service before this one, since update() calls Input::get() for the screen
    // size.
    Input::get(); // the UI reads the pointer and the screen size
    UiSystem* s = e.setService(std::make_shared<UiSystem>());
    s->install(e);
    return *s;
}

// Unlike get(), this creates nothing; it returns null when there is no engine or the service has
// not been set up.
UiSystem* UiSystem::tryGet() {
    Engine* e = Engine::tryGet();
    return e ? e->service<UiSystem>() : nullptr;
}

UiSystem::UiSystem() = default;

UiSystem::~UiSystem() = default;

void UiSystem::install(Engine& e) {
    engine_ = &e;
    hooks_.push_back(e.addHook(FrameStep::UiPointer, [this] { dispatchPointer(); }));
    // After the pointer, in the same step: the gamepad's presses on the focused button.
    hooks_.push_back(e.addHook(FrameStep::UiPointer, [this] { dispatchPad(); }));
    hooks_.push_back(e.addHook(FrameStep::UiLayout, [this] { update(); }));
}

void UiSystem::addCanvas(Canvas* c) {
    Ref<Component> r(c);
    // Adding a canvas that is already listed changes nothing, so it is not drawn twice.
    if (std::find(canvases_.begin(), canvases_.end(), r) == canvases_.end()) canvases_.push_back(r);
}

void UiSystem::removeCanvas(Canvas* c) {
    // Entries whose canvas has died are dropped in the same sweep.
    std::erase_if(canvases_, [c](const Ref<Component>& r) { return !r.get() || r.get() == c; });
}

void UiSystem::addButton(Component* b) {
    Ref<Component> r(b);
    if (std::find(buttons_.begin(), buttons_.end(), r) == buttons_.end()) buttons_.push_back(r);
}

void UiSystem::warnOnce(const GameObject& o, const char* what) {
    // Slot and generation together identify one object, so a new object in a reused slot gets its
    // own warning. The text is not part of the key: an object is warned about once, whatever the
    // reason.
    if (!warned_.insert((static_cast<uint64_t>(o.slot()) << 32) | o.generation()).second) return;
    Log::warning("UI object \"" + o.path() + "\" " + what);
}

// --- the pass ------------------------------------------------------------------------------

void UiSystem::sortCanvases() {
    // Few canvases, nearly always in order already: insertion sort, no allocation.
    auto before = [](Component* a, Component* b) {
        // There is no null check here; update() has to erase the dead entries before it sorts.
        auto* ca = static_cast<Canvas*>(a);
        auto* cb = static_cast<Canvas*>(b);
        if (ca->sortOrder != cb->sortOrder) return ca->sortOrder < cb->sortOrder;
        // Canvases with equal sortOrder go by creation, which keeps their order the same from
        // frame to frame.
        return ca->gameObject().creationIndex() < cb->gameObject().creationIndex();
    };
    for (size_t i = 1; i < canvases_.size(); ++i)
        for (size_t j = i; j > 0 && before(canvases_[j].get(), canvases_[j - 1].get()); --j)
            std::swap(canvases_[j], canvases_[j - 1]);
}

namespace {

Affine2 localAffine(const Transform& t) {
    const Vec3& p = t.localPosition();
    const Vec3& s = t.localScale();
    const Quat& q = t.localRotation();
    // An unrotated element, the usual case, skips the matrix conversion.
    if (q.w == 1.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f) return {s.x, 0, 0, s.y, p.x, p.y};
    Mat3 r = glm::mat3_cast(q);
    // Each column is a rotated axis times its scale. A quarter turn with scale (2, 3) gives (0, 2)
    // for x and (-3, 0) for y.
    return {r[0][0] * s.x, r[0][1] * s.x, r[1][0] * s.y, r[1][1] * s.y, p.x, p.y};
}

void fillQuad(UiDrawCommand& d, const UiRect& local, const Affine2& m) {
    d.corner[0] = m.apply({local.x, local.y});
    d.corner[1] = m.apply({local.right(), local.y});
    d.corner[2] = m.apply({local.right(), local.bottom()});
    d.corner[3] = m.apply({local.x, local.bottom()});
    // The lengths of the mapped axes give the size, so rotation does not change it: 50 units at
    // scale 2 are 100 pixels at any angle.
    d.size = {local.w * std::hypot(m.a, m.b), local.h * std::hypot(m.c, m.d)};
    // Mirrored elements do not count as aligned, because the scales must be positive.
    d.axisAligned = m.b == 0 && m.c == 0 && m.a > 0 && m.d > 0;
    d.rect = m.bounds(local);
}

Color operator*(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

} // namespace

// Looks up an object's UI components in a table indexed by slot and rebuilds the entry when the
// object or its component list has changed. This spares the casts over all components on each
// pass.
UiSystem::Parts UiSystem::partsOf(const GameObject& o) {
    uint32_t slot = o.slot();
    if (slot >= parts_.size()) parts_.resize(slot + 1);
    Parts& p = parts_[slot];
    // The count alone would miss a swap: with one of three components removed and another appended
    // it is still 3, but the last one differs.
    const auto& cs = o.components();
    // Components are only ever appended, and removed when they die: the count and the last one
    // tell whether the list is still the one the entry was made from.
    bool same = p.generation == o.generation() && p.count == cs.size() &&
                (cs.empty() ? !p.last.wasSet() : p.last.get() == cs.back().get());
    if (same) return p;
    p = Parts{};
    p.generation = o.generation();
    p.count = cs.size();
    if (!cs.empty()) p.last = Ref<Component>(cs.back().get());
    for (auto& c : cs) {
        auto* u = dynamic_cast<UiComponent*>(c.get());
        // A component can die after it was stored here and before the list changes, which is why
        // callers test alive() or isActiveAndEnabled() again.
        if (!u || !u->alive()) continue;
        switch (u->uiKind()) {
        case UiKind::Rect:
            // The first live component of a kind wins; later ones of the same kind are ignored.
            if (!p.rect) p.rect = static_cast<RectTransform*>(u);
            break;
        case UiKind::Layout:
            if (!p.layout) p.layout = static_cast<LayoutContainer*>(u);
            break;
        case UiKind::ScrollArea:
            if (!p.scroll) p.scroll = static_cast<ScrollArea*>(u);
            break;
        case UiKind::Image:
            if (!p.image) p.image = static_cast<Image*>(u);
            break;
        case UiKind::Text:
            if (!p.text) p.text = static_cast<Text*>(u);
            break;
        case UiKind::Button:
            if (!p.button) p.button = static_cast<Button*>(u);
            break;
        default: break;
        }
        if (!p.target && u->pointerTarget()) p.target = u;
    }
    return p;
}

namespace {
template <class T>
T* usable(T* c) {
    return c && c->isActiveAndEnabled() ? c : nullptr;
}
} // namespace

void UiSystem::update() {
    // Advanced before anything else, since button transitions and drawn elements are marked with
    // this number.
    ++pass_;
    dt_ = engine_ ? engine_->unscaledDeltaTime() : 0.0f;
    overlay_.clear();
    background_.clear();
    hits_.clear();
    std::erase_if(canvases_, [](const Ref<Component>& r) { return !r.get(); });
    std::erase_if(buttons_, [](const Ref<Component>& r) { return !r.get(); });

    for (auto& r : buttons_)
        if (auto* b = static_cast<Button*>(r.get()); b->isActiveAndEnabled()) {
            Parts p = partsOf(b->gameObject());
            // Has to come before the canvases are visited: emit() uses an image's tint and swapped
            // picture only if they carry this pass's number.
            b->applyTransition(pass_, p.image, p.rect && p.rect->alive() ? p.rect : nullptr);
        }

    sortCanvases();
    Vec2 screen = Input::get().screenSize();
    for (size_t i = 0; i < canvases_.size(); ++i) {
        auto* canvas = static_cast<Canvas*>(canvases_[i].get());
        if (!canvas || !canvas->isActiveAndEnabled() || canvas->nested()) continue;
        float s = canvas->scaleFor(screen);
        // Also turns away NaN, and keeps the divisions by s below valid.
        if (!(s > 0)) continue;
        UiRect area = canvas->rectFor(screen);
        Vec3 origin(area.x, area.y, 0);
        Transform& t = canvas->transform();
        if (t.parent()) {
            // Under a parent, the world position has to be set to reach the screen origin. The
            // comparisons here avoid writing to the Transform when nothing has changed.
            if (t.position() != origin) t.setPosition(origin);
        } else if (t.localPosition() != origin) {
            t.setLocalPosition(origin);
        }
        if (t.localScale() != Vec3(s, s, 1)) t.setLocalScale(Vec3(s, s, 1));

        Visit v;
        v.parentMin = Vec2(0);
        // Children are laid out in canvas units: an area 1920 pixels wide at scale 1.5 is 1280
        // units. The transform below turns them back into pixels.
        v.parentSize = area.size() / s;
        v.parentTransform = Affine2{s, 0, 0, s, area.x, area.y};
        v.clip = UiRect(0, 0, screen.x, screen.y);
        v.list = canvas->mode == CanvasMode::Camera ? &background_ : &overlay_;
        v.scroll = nullptr;
        v.scrollView = v.scrollContent = nullptr;
        // Pictures and text on the canvas object itself fill the canvas.
        Parts own = partsOf(canvas->gameObject());
        // Emitted before the children, so it lies behind them. No hit is recorded for it, so a
        // root canvas's own picture does not catch the pointer.
        emit(usable(own.image), usable(own.text), UiRect(0, 0, v.parentSize.x, v.parentSize.y), v.parentTransform,
             *v.list);
        for (Transform* c : t.children()) visit(c->gameObject(), v);
    }
    // Needs the finished hit list. The focus ring comes last so that it lies over the rest of the
    // overlay.
    collectFocusable();
    drawFocus();
}

void UiSystem::visit(GameObject& o, const Visit& v) {
    if (!o.activeInHierarchy()) return;
    // A copy: visiting the children may grow the table.
    Parts p = partsOf(o);
    RectTransform* rt = p.rect && p.rect->alive() ? p.rect : nullptr;
    if (!rt) {
        warnOnce(o, "is under a canvas but has no RectTransform; it and its children are not drawn");
        return;
    }
    LayoutContainer* layout = usable(p.layout);
    ScrollArea* scroll = usable(p.scroll);
    Image* image = usable(p.image);
    Text* text = usable(p.text);
    bool catches = (image && image->blocksPointer) || (text && text->blocksPointer) || usable(p.target);

    if (layout) {
        // This buffer is shared by the whole walk and refilled by nested layouts, so fit() and
        // arrange() must both be done with it before the children are visited.
        layoutChildren_.clear();
        for (Transform* c : o.transform().children()) {
            if (!c->gameObject().activeInHierarchy()) continue;
            RectTransform* r = partsOf(c->gameObject()).rect;
            if (r && r->alive() && !r->skipLayout) layoutChildren_.push_back(r);
        }
        // Comes before the size is taken, so that a size set by the layout counts in this pass.
        layout->fit(*rt, v.parentSize, layoutChildren_);
    }
    Vec2 size = rt->sizeIn(v.parentSize);
    Vec2 ref = rt->anchorReference(UiRect(v.parentMin.x, v.parentMin.y, v.parentSize.x, v.parentSize.y));
    rt->place(ref);
    // The element is a scroll area's content. Clamping needs its offset brought up to date by the
    // first place() and only changes that offset, so a second place() writes the result.
    if (v.scroll && v.scrollContent == rt) {
        v.scroll->clampContent(*v.scrollView, *rt, v.parentSize, size);
        rt->place(ref);
    }

    Affine2 local = localAffine(o.transform());
    // Scales the drawing of this element and its children but not the layout size. It is reset
    // below, so whoever wants it must set it again for each pass.
    if (rt->visualScale_ != 1.0f) local = local * Affine2::scale(rt->visualScale_, rt->visualScale_);
    rt->visualScale_ = 1;
    Affine2 m = v.parentTransform * local;
    rt->drawTransform_ = m;
    rt->drawnPass_ = pass_;
    UiRect lr(-rt->pivot.x * size.x, -rt->pivot.y * size.y, size.x, size.y);

    // Runs once the final size is known and before the children are visited, since each child
    // takes up its own position there.
    if (layout) layout->arrange(*rt, size, layoutChildren_);

    UiRect bounds = m.bounds(lr);
    // An element outside the clip is not drawn, but its children are still visited because they
    // may reach beyond it.
    bool visible = !bounds.intersect(v.clip).empty();
    if (image && image->fillsScreen) {
        // Its picture covers the clip (in the element's units), under its text.
        UiRect all = m.inverse().bounds(v.clip);
        emit(image, nullptr, all, m, *v.list);
        if (visible) emit(nullptr, text, lr, m, *v.list);
        // Recorded even when the element's own rectangle is out of view, because the picture still
        // covers the clip. Without blocksPointer on the image, only the rectangle catches.
        if (catches) hits_.push_back({Ref<RectTransform>(rt), m.inverse(), image->blocksPointer ? all : lr, v.clip});
    } else {
        if (visible) emit(image, text, lr, m, *v.list);
        if (catches && visible) hits_.push_back({Ref<RectTransform>(rt), m.inverse(), lr, v.clip});
    }

    Visit cv = v;
    // Child positions are measured from this element's pivot: at 200 wide with pivot 0.5, the left
    // edge is at -100.
    cv.parentMin = lr.min();
    cv.parentSize = size;
    cv.parentTransform = m;
    cv.scroll = scroll;
    cv.scrollView = scroll ? rt : nullptr;
    cv.scrollContent = scroll ? scroll->contentRect() : nullptr;
    if (scroll) {
        // The length of the x axis in pixels, which dragging uses to turn pointer movement into
        // units.
        scroll->pixelsPerUnit_ = std::hypot(m.a, m.b);
        // Glides before the content is visited below, so that the move is placed, clamped and
        // drawn in this same pass.
        scroll->step(dt_);
        if (scroll->clip) {
            // The clip is an upright rectangle, so a rotated window clips to its bounding box.
            cv.clip = v.clip.intersect(bounds);
            v.list->push(UiDrawKind::PushClip).rect = cv.clip;
        }
    }
    for (Transform* c : o.transform().children()) visit(c->gameObject(), cv);
    // Carries the outer clip, the one in force again after the children.
    if (scroll && scroll->clip) v.list->push(UiDrawKind::PopClip).rect = v.clip;
}

void UiSystem::emit(Image* img, Text* txt, const UiRect& lr, const Affine2& m, UiDrawList& list) {
    float sx = std::hypot(m.a, m.b), sy = std::hypot(m.c, m.d);
    if (img) {
        // Tint and swapped picture count only when set for this pass; otherwise the image shows
        // its own colour and picture.
        bool transition = img->transitionPass_ == pass_;
        UiDrawCommand& d = list.push(UiDrawKind::Rect);
        fillQuad(d, lr, m);
        d.color = transition ? img->color * img->tint_ : img->color;
        d.picture = transition && img->swap_ ? *img->swap_ : img->picture_.name;
        d.fill = img->fillMode;
        d.fillAmount = img->fillAmount();
        d.keepAspect = img->keepAspect;
        float unit = std::min(sx, sy);
        // An explicit radius comes first. Otherwise "panel" gets 24 units, 36 pixels at scale 1.5,
        // and "rounded" gets half its shorter side, 30 for 200 by 60.
        if (img->cornerRadius > 0) d.cornerRadius = img->cornerRadius * unit;
        else if (d.picture == "panel") d.cornerRadius = 24 * unit;
        else if (d.picture == "rounded") d.cornerRadius = 0.5f * std::min(d.size.x, d.size.y);
    }
    if (txt && !txt->text.empty()) {
        UiDrawCommand& d = list.push(UiDrawKind::Text);
        fillQuad(d, lr, m);
        d.color = txt->color;
        d.text = txt->text;
        d.fontSize = txt->fontSize * sy;
        d.horizontalAlignment = txt->horizontalAlignment;
        d.verticalAlignment = txt->verticalAlignment;
        d.outlineColor = txt->outlineColor;
        d.outlineWidth = txt->outlineWidth * std::min(sx, sy);
        d.bold = txt->bold;
        d.wrap = txt->wrap;
    }
}

// --- the pointer ---------------------------------------------------------------------------

GameObject* UiSystem::hitTest(Vec2 p) const {
    // Goes backwards because a later hit was visited later and lies over earlier ones in the same
    // draw list.
    for (size_t i = hits_.size(); i-- > 0;) {
        const Hit& h = hits_[i];
        RectTransform* rt = h.rect.get();
        if (!rt || !rt->gameObject().activeInHierarchy()) continue;
        // The clip is in screen pixels, while the element's rectangle is in its own units, hence
        // the mapping of the point below.
        if (!h.clip.contains(p)) continue;
        if (h.local.contains(h.toLocal.apply(p))) return &rt->gameObject();
    }
    return nullptr;
}

bool UiSystem::pointerOverUi() const {
    Input* in = Input::tryGet();
    return in && (shielded(in->pointerPosition()) || hitTest(in->pointerPosition()) != nullptr);
}

int UiSystem::addShield(PointerShield shield) {
    // Ids count upwards, so an old id does not come to mean a newer shield.
    int id = nextShield_++;
    shields_.emplace_back(id, std::move(shield));
    return id;
}

void UiSystem::removeShield(int id) {
    std::erase_if(shields_, [id](const auto& s) { return s.first == id; });
}

bool UiSystem::shielded(Vec2 p) const {
    for (const auto& s : shields_)
        if (s.second && s.second(p)) return true;
    return false;
}

UiPointerTarget* UiSystem::targetFor(GameObject* hit, bool (UiPointerTarget::*wants)() const,
                                     Ref<Component>& owner) const {
    // Cleared first, so a null result leaves the owner empty.
    owner.reset();
    // Climbs from the hit object to the first enabled component that wants the event, so a press
    // on a label can reach the button around it. The canvas's own components are still asked
    // before the climb stops there.
    for (GameObject* o = hit; o; o = o->transform().parent() ? &o->transform().parent()->gameObject() : nullptr) {
        bool isCanvas = false;
        for (auto& c : o->components()) {
            auto* u = dynamic_cast<UiComponent*>(c.get());
            if (!u || !u->isActiveAndEnabled()) continue;
            if (u->uiKind() == UiKind::Canvas) isCanvas = true;
            UiPointerTarget* t = u->pointerTarget();
            if (t && (t->*wants)()) {
                owner = Ref<Component>(u);
                return t;
            }
        }
        if (isCanvas) break;
    }
    return nullptr;
}

namespace {
// Finds the target again from its Ref. It is called anew after callbacks, since one may have
// destroyed or disabled the component; null means there is nothing left to notify.
UiPointerTarget* live(const Ref<Component>& r) {
    Component* c = r.get();
    if (!c || !c->isActiveAndEnabled()) return nullptr;
    auto* u = dynamic_cast<UiComponent*>(c);
    return u ? u->pointerTarget() : nullptr;
}
} // namespace

// Works in two stages: first the queued presses and releases in order, then the movement of a
// pointer that is still held. Press and drag targets are looked up separately, so one gesture can
// press a button and drag the scroll area around it.
void UiSystem::dispatchPointer() {
    Input* in = Input::tryGet();
    if (!in) return;
    if (!in->pointerActions().empty()) focusShown_ = false; // the mouse or a finger took over
    Ref<Component> scratch;
    auto pressTargetAt = [&](Vec2 p) -> UiPointerTarget* {
        GameObject* hit = hitTest(p);
        return hit ? targetFor(hit, &UiPointerTarget::uiTakesPress, scratch) : nullptr;
    };

    for (const PointerAction& a : in->pointerActions()) {
        if (a.type == PointerAction::Down) {
            // A shielded press finds no target but is still tracked as held, so moving out of the
            // shield does not start a press on the UI.
            GameObject* hit = shielded(a.position) ? nullptr : hitTest(a.position);
            Ref<Component> pc, dc;
            UiPointerTarget* p = hit ? targetFor(hit, &UiPointerTarget::uiTakesPress, pc) : nullptr;
            if (p && !p->uiInteractable()) {
                p = nullptr; // it takes the press and does nothing with it
                pc.reset();
            }
            UiPointerTarget* d = hit ? targetFor(hit, &UiPointerTarget::uiTakesDrag, dc) : nullptr;
            held_ = true;
            dragging_ = false;
            pressPos_ = lastPos_ = a.position;
            press_ = pc;
            drag_ = dc;
            UiPointer ev{a.position, Vec2(0), a.position};
            if (p) p->uiPress(ev);
            // The press callback may have destroyed or disabled the drag target, so it is looked
            // up again before use.
            if (d && d->uiDragsAtOnce() && live(drag_) == d) {
                dragging_ = true;
                d->uiDragBegin(ev);
            }
            continue;
        }
        if (!held_) continue;
        // Any action other than Down ends the gesture. The movement since the last frame is
        // delivered as a final drag before the drag ends.
        UiPointer ev{a.position, a.position - lastPos_, pressPos_};
        if (dragging_)
            if (UiPointerTarget* d = live(drag_)) {
                if (ev.delta != Vec2(0)) d->uiDrag(ev);
                if (UiPointerTarget* again = live(drag_)) again->uiDragEnd(ev);
            }
        if (UiPointerTarget* p = live(press_)) {
            // An end that is not an Up counts as outside, so the target is released without a
            // click.
            bool inside = a.type == PointerAction::Up && pressTargetAt(a.position) == p;
            p->uiRelease(ev, inside);
            // The click needs the target to have survived its own release callback and to be
            // interactable still.
            if (inside && p->uiInteractable() && live(press_) == p) p->uiClick(ev);
        }
        held_ = dragging_ = false;
        press_.reset();
        drag_.reset();
    }

    if (!held_) return;
    Vec2 pos = in->pointerPosition();
    Vec2 delta = pos - lastPos_;
    // Small movements stay a press; the drag starts once the pointer is farther than dragThreshold
    // from where it went down.
    if (!dragging_)
        if (UiPointerTarget* d = live(drag_); d && glm::length(pos - pressPos_) > dragThreshold) {
            dragging_ = true;
            // The drag takes over from a press on another component, which is released as outside
            // and so gets no click. A component that is both targets keeps its press.
            if (UiPointerTarget* p = live(press_); p && !(press_ == drag_)) {
                p->uiRelease({pos, Vec2(0), pressPos_}, false);
                press_.reset();
            }
            d->uiDragBegin({pressPos_, Vec2(0), pressPos_});
            // Pressed at x 100 and now at 112, the first drag step is 12, so the content catches
            // up with the pointer.
            delta = pos - pressPos_; // the whole way since the press
        }
    if (dragging_ && delta != Vec2(0))
        if (UiPointerTarget* d = live(drag_)) d->uiDrag({pos, delta, pressPos_});
    // The pressed target is told each frame whether the pointer is still over it.
    if (UiPointerTarget* p = live(press_)) p->uiHover(pressTargetAt(pos) == p);
    lastPos_ = pos;
}

} // namespace eng
