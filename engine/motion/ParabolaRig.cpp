/*
 * Treats the first three children of an object as the start, apex and end of a parabola. Children
 * are found by index, so their order matters and their names do not.
 */
#include "eng/motion/ParabolaRig.h"

#include "eng/core/Engine.h"

namespace eng {

ParabolaRig ParabolaRig::build(GameObject& root) {
    static const char* names[kPointCount] = {"Start", "Apex", "End"};
    // Adds only what is lacking: a root with one child gets "Apex" and "End".
    for (int i = root.transform().childCount(); i < kPointCount; ++i) Engine::get().createObject(names[i], &root);
    return ParabolaRig(root);
}

Vec3 ParabolaRig::point(int i) const {
    Transform* c = root_.transform().child(i);
    // A missing child reads as the root's own position.
    return c ? c->position() : root_.transform().position();
}

void ParabolaRig::setPoint(int i, const Vec3& world) {
    if (Transform* c = root_.transform().child(i)) c->setPosition(world);
}

void ParabolaRig::setPoints(const Vec3& start, const Vec3& apex, const Vec3& end) {
    setPoint(kStart, start);
    setPoint(kApex, apex);
    setPoint(kEnd, end);
}

// On failure out is left untouched; error may be null.
bool ParabolaRig::read(std::array<Vec3, 3>& out, std::string* error) const {
    if (!valid()) {
        if (error)
            *error = "parabola rig \"" + root_.path() + "\" needs 3 child points (start, apex, end), it has " +
                     std::to_string(root_.transform().childCount());
        return false;
    }
    for (int i = 0; i < kPointCount; ++i) out[static_cast<size_t>(i)] = point(i);
    return true;
}

} // namespace eng
