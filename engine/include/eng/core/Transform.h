#pragma once
// Position, rotation and scale of a scene object, local to its parent.
#include "eng/core/Math.h"

#include <string>
#include <vector>

namespace eng {

class GameObject;

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return owner_; }

    // Local placement.
    const Vec3& localPosition() const { return localPos_; }
    void setLocalPosition(const Vec3& p);
    const Quat& localRotation() const { return localRot_; }
    void setLocalRotation(const Quat& q);
    // Reading back the triple last written returns it exactly; otherwise the rotation is decomposed.
    Vec3 localEulerAngles() const;
    void setLocalEulerAngles(const Vec3& e);
    const Vec3& localScale() const { return localScale_; }
    void setLocalScale(const Vec3& s);

    // World placement.
    Vec3 position() const;
    void setPosition(const Vec3& p);
    Quat rotation() const;
    void setRotation(const Quat& q);
    Vec3 eulerAngles() const;
    void setEulerAngles(const Vec3& e);
    // Product of the scales up the hierarchy (ignores shear from rotated non-uniform parents).
    Vec3 lossyScale() const;

    Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
    Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
    Vec3 up() const { return rotation() * Vec3(0, 1, 0); }

    const Mat4& localToWorld() const;
    Mat4 worldToLocal() const;
    Vec3 transformPoint(const Vec3& local) const;
    Vec3 inverseTransformPoint(const Vec3& world) const;

    // Hierarchy.
    Transform* parent() const { return parent_; }
    // keepWorld: the object keeps its world placement (local values are recomputed).
    void setParent(Transform* parent, bool keepWorld = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* child(int index) const;
    const std::vector<Transform*>& children() const { return children_; }
    int siblingIndex() const;
    void setSiblingIndex(int index);
    void setAsFirstSibling() { setSiblingIndex(0); }
    Transform* root();
    bool isChildOf(const Transform* other) const;
    // First descendant (depth-first, in child order) with the name, or nullptr.
    Transform* findChild(const std::string& name) const;

    // Turns the object so that its +Z points at the world point, with world +Y as up.
    void lookAt(const Vec3& worldPoint, const Vec3& up = Vec3(0, 1, 0));
    void translate(const Vec3& delta, bool worldSpace = false);
    // Rotates by Euler deltas about the local axes.
    void rotate(const Vec3& eulerDelta);

    // Bumped on every change of this transform or an ancestor (for caches elsewhere).
    uint32_t version() const;

private:
    friend class GameObject;
    friend class Engine;
    void markDirty();
    void detachChild(Transform* c);
    void updateWorld() const;
    const Mat4& inverseMatrix() const;

    GameObject& owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vec3 localPos_{0, 0, 0};
    Quat localRot_{1, 0, 0, 0};
    Vec3 localScale_{1, 1, 1};

    // Euler triples last written, valid while the rotation still equals the one they produced.
    Vec3 localEulerHint_{0, 0, 0};
    Quat localEulerHintQ_{1, 0, 0, 0};
    bool localEulerHintValid_ = true;
    mutable Vec3 worldEulerHint_{0, 0, 0};
    mutable Quat worldEulerHintQ_{1, 0, 0, 0};
    mutable bool worldEulerHintValid_ = false;

    mutable bool dirty_ = true;
    mutable bool inverseValid_ = false;
    mutable Mat4 world_{1.0f};
    mutable Mat4 inverse_{1.0f}; // worldToLocal, kept while the world matrix stays
    mutable Quat worldRot_{1, 0, 0, 0};
    mutable uint32_t version_ = 1;
};

} // namespace eng
