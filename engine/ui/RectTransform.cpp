/*
 * Keeps an element's anchored position in step with its Transform and works out its rectangle from
 * its parent. The anchored position is an offset from a reference point in the parent; place()
 * writes reference plus offset to the Transform. The position last written is remembered, so one
 * set directly on the Transform is noticed and turned back into an offset.
 */
#include "eng/ui/RectTransform.h"

#include "eng/ui/Canvas.h"
#include "eng/ui/UiSystem.h"

namespace eng {

namespace {
Affine2 affineOf(const Mat4& m) { return {m[0][0], m[0][1], m[1][0], m[1][1], m[3][0], m[3][1]}; }
} // namespace

UiRect RectTransform::parentRect() const {
    Transform* p = transform().parent();
    if (!p) return {};
    GameObject& po = p->gameObject();
    if (Canvas* c = po.getComponent<Canvas>(); c && !c->nested()) {
        Vec2 s = c->size();
        return {0, 0, s.x, s.y};
    }
    if (RectTransform* r = po.getComponent<RectTransform>()) return r->localRect();
    return {};
}

Vec2 RectTransform::size() const { return sizeIn(parentRect().size()); }

UiRect RectTransform::localRect() const {
    Vec2 s = size();
    return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

Vec2 RectTransform::currentReference() const { return anchorReference(parentRect()); }

void RectTransform::place(Vec2 reference) {
    Transform& t = transform();
    Vec3 l = t.localPosition();
    // The Transform was moved since the last write, so its position wins: reference 100 and a
    // found x of 130 give an offset of 30.
    if (synced_ && (l.x != written_.x || l.y != written_.y)) anchored_ = Vec2(l.x, l.y) - reference;
    Vec3 n(reference.x + anchored_.x, reference.y + anchored_.y, l.z);
    if (n != l) t.setLocalPosition(n);
    written_ = n;
    synced_ = true;
}

void RectTransform::drive(Vec2 anchored) const {
    anchored_ = anchored;
    // Taking the present position as already written makes the next place() use this offset
    // instead of deriving one from the Transform.
    written_ = transform().localPosition();
    synced_ = true;
}

Vec2 RectTransform::anchoredPosition() const {
    if (synced_) {
        Vec3 l = transform().localPosition();
        if (l.x != written_.x || l.y != written_.y) {
            anchored_ = Vec2(l.x, l.y) - currentReference();
            written_ = l;
        }
    }
    return anchored_;
}

void RectTransform::setAnchoredPosition(Vec2 p) {
    drive(p);
    place(currentReference());
}

void RectTransform::stretchToParent() {
    anchorMin = Vec2(0);
    anchorMax = Vec2(1);
    sizeDelta = Vec2(0);
    setAnchoredPosition(Vec2(0));
}

// With a parent 400 wide and anchors from 0 to 1, a width of 300 is stored as -100.
void RectTransform::setSize(Vec2 s) { sizeDelta = s - parentRect().size() * (anchorMax - anchorMin); }

UiRect RectTransform::screenRect() const { return affineOf(transform().localToWorld()).bounds(localRect()); }

Canvas* RectTransform::canvas() const { return gameObject().getComponentInParent<Canvas>(); }

bool RectTransform::drawnLastPass() const {
    UiSystem* ui = UiSystem::tryGet();
    return ui && drawnPass_ == ui->pass() && drawnPass_ != 0;
}

} // namespace eng
