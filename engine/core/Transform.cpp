/*
 * Keeps a tree of positions, rotations and scales, and works out world values from local ones only
 * when they are read. Local setters store their value and mark the subtree dirty; world setters
 * first convert through the parent. World readers go through updateWorld, which brings the
 * ancestors up to date before itself and caches the matrix, rotation and version. Euler angles are
 * remembered beside the rotation they produced, so a caller can read back the angles it set.
 */
#include "eng/core/Transform.h"

#include "eng/core/GameObject.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

namespace eng {

static uint32_t g_transformVersion = 1;

void Transform::markDirty() {
    // Invariant: a dirty transform has only dirty descendants, so the walk can stop early.
    if (dirty_) return;
    dirty_ = true;
    for (Transform* c : children_) c->markDirty();
}

// Updates first, because a new number is given only on recomputation and a pending change would
// otherwise go unseen.
uint32_t Transform::version() const {
    updateWorld();
    return version_;
}

void Transform::updateWorld() const {
    if (!dirty_) return;
    // translate * rotate * scale, written out: the rotation's columns scaled, the position last.
    const Mat3 r = glm::mat3_cast(localRot_);
    Mat4 local(1.0f);
    local[0] = Vec4(r[0] * localScale_.x, 0.0f);
    local[1] = Vec4(r[1] * localScale_.y, 0.0f);
    local[2] = Vec4(r[2] * localScale_.z, 0.0f);
    local[3] = Vec4(localPos_, 1.0f);
    inverseValid_ = false;
    // Reading the parent cleans it before this transform, which keeps the invariant in markDirty:
    // no clean transform is left under a dirty one.
    if (parent_) {
        world_ = parent_->localToWorld() * local;
        worldRot_ = glm::normalize(parent_->rotation() * localRot_);
    } else {
        world_ = local;
        worldRot_ = localRot_;
    }
    dirty_ = false;
    version_ = ++g_transformVersion;
}

const Mat4& Transform::localToWorld() const {
    updateWorld();
    return world_;
}

Mat4 Transform::worldToLocal() const { return inverseMatrix(); }

const Mat4& Transform::inverseMatrix() const {
    updateWorld();
    if (!inverseValid_) {
        inverse_ = glm::inverse(world_);
        inverseValid_ = true;
    }
    return inverse_;
}

Vec3 Transform::transformPoint(const Vec3& p) const { return Vec3(localToWorld() * Vec4(p, 1.0f)); }

Vec3 Transform::inverseTransformPoint(const Vec3& p) const { return Vec3(inverseMatrix() * Vec4(p, 1.0f)); }

void Transform::setLocalPosition(const Vec3& p) {
    localPos_ = p;
    markDirty();
}

void Transform::setLocalRotation(const Quat& q) {
    localRot_ = glm::normalize(q);
    markDirty();
}

Vec3 Transform::localEulerAngles() const {
    // Many triples describe one rotation, so the remembered one is returned only while the
    // rotation is exactly the one it produced: set (0, 370, 0) and 370 comes back, until a
    // different rotation is stored.
    if (localEulerHintValid_ && localEulerHintQ_ == localRot_) return localEulerHint_;
    return quatToEuler(localRot_);
}

void Transform::setLocalEulerAngles(const Vec3& e) {
    setLocalRotation(eulerToQuat(e));
    localEulerHint_ = e;
    localEulerHintQ_ = localRot_;
    localEulerHintValid_ = true;
}

void Transform::setLocalScale(const Vec3& s) {
    localScale_ = s;
    markDirty();
}

Vec3 Transform::position() const { return Vec3(localToWorld()[3]); }

void Transform::setPosition(const Vec3& p) {
    if (parent_) setLocalPosition(parent_->inverseTransformPoint(p));
    else setLocalPosition(p);
}

Quat Transform::rotation() const {
    updateWorld();
    return worldRot_;
}

void Transform::setRotation(const Quat& q) {
    if (parent_) setLocalRotation(glm::inverse(parent_->rotation()) * q);
    else setLocalRotation(q);
}

Vec3 Transform::eulerAngles() const {
    Quat q = rotation();
    if (worldEulerHintValid_ && worldEulerHintQ_ == q) return worldEulerHint_;
    if (!parent_) return localEulerAngles();
    return quatToEuler(q);
}

void Transform::setEulerAngles(const Vec3& e) {
    setRotation(eulerToQuat(e));
    if (!parent_) {
        localEulerHint_ = e;
        localEulerHintQ_ = localRot_;
        localEulerHintValid_ = true;
    }
    worldEulerHint_ = e;
    // Read back rather than taken from eulerToQuat(e), because the trip through the parent's space
    // can round differently and eulerAngles compares exactly. If the parent turns later, the
    // comparison fails and the hint is ignored.
    worldEulerHintQ_ = rotation();
    worldEulerHintValid_ = true;
}

// Multiplies axis by axis and ignores rotations between levels: 0.5 under 2 under 3 gives 3.
Vec3 Transform::lossyScale() const {
    Vec3 s = localScale_;
    for (Transform* p = parent_; p; p = p->parent_) s *= p->localScale_;
    return s;
}

void Transform::detachChild(Transform* c) {
    auto it = std::find(children_.begin(), children_.end(), c);
    if (it != children_.end()) children_.erase(it);
}

void Transform::setParent(Transform* parent, bool keepWorld) {
    if (parent == parent_) return;
    for (Transform* p = parent; p; p = p->parent_)
        if (p == this) return; // refuse cycles
    // These are read while the old parent is still linked; after the relinking below they would
    // describe the new place.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    Vec3 worldEuler = eulerAngles();
    bool wasActive = owner_.activeInHierarchy();
    if (parent_) parent_->detachChild(this);
    else owner_.onRootChanged(false);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    else owner_.onRootChanged(true);
    if (keepWorld) {
        if (parent_) {
            localPos_ = parent_->inverseTransformPoint(wp);
            localRot_ = glm::normalize(glm::inverse(parent_->rotation()) * wr);
            Vec3 ps = parent_->lossyScale();
            // Divides out the new parent's scale, so a world scale of 6 under 2 becomes 3. A zero
            // parent axis gives 0 instead of a division by zero.
            localScale_ = Vec3(ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0, ps.z != 0 ? ws.z / ps.z : 0);
        } else {
            localPos_ = wp;
            localRot_ = wr;
            localScale_ = ws;
            localEulerHint_ = worldEuler;
            localEulerHintQ_ = localRot_;
            localEulerHintValid_ = true;
        }
    }
    dirty_ = false; // force the walk below
    markDirty();
    owner_.onParentChanged(wasActive);
}

Transform* Transform::child(int index) const {
    if (index < 0 || index >= static_cast<int>(children_.size())) return nullptr;
    return children_[index];
}

int Transform::siblingIndex() const {
    if (!parent_) return owner_.rootIndex();
    auto& v = parent_->children_;
    return static_cast<int>(std::find(v.begin(), v.end(), this) - v.begin());
}

void Transform::setSiblingIndex(int index) {
    if (!parent_) {
        owner_.setRootIndex(index);
        return;
    }
    auto& v = parent_->children_;
    auto it = std::find(v.begin(), v.end(), this);
    if (it == v.end()) return;
    v.erase(it);
    // The index counts places after the removal: in [A, B, C], moving A to 2 leaves [B, C] and
    // inserts at the end, giving [B, C, A].
    index = std::clamp(index, 0, static_cast<int>(v.size()));
    v.insert(v.begin() + index, this);
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

// The walk starts at the transform itself, so it counts as its own child; a null argument gives
// false.
bool Transform::isChildOf(const Transform* other) const {
    for (const Transform* p = this; p; p = p->parent_)
        if (p == other) return true;
    return false;
}

// Searches depth first, so a match deep under the first child wins over a direct second child. A
// child whose owner is dead cannot match, but its children are still searched.
Transform* Transform::findChild(const std::string& name) const {
    for (Transform* c : children_) {
        if (c->owner_.alive() && c->owner_.name == name) return c;
        if (Transform* d = c->findChild(name)) return d;
    }
    return nullptr;
}

void Transform::lookAt(const Vec3& worldPoint, const Vec3& up) {
    Vec3 dir = worldPoint - position();
    if (glm::length(dir) < 1e-6f) return;
    setRotation(lookRotation(dir, up));
}

void Transform::translate(const Vec3& delta, bool worldSpace) {
    if (worldSpace) setPosition(position() + delta);
    else setPosition(position() + rotation() * delta);
}

// Multiplying on the right turns about the transform's own axes, not the parent's.
void Transform::rotate(const Vec3& eulerDelta) { setLocalRotation(localRot_ * eulerToQuat(eulerDelta)); }

} // namespace eng
