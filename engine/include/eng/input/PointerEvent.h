#pragma once
// Pointer events on scene objects with colliders. They need a raycaster on Input
// (Input::setPointerRaycaster): the game registers the physics one at start-up
// (Physics::registerPointerRaycaster, the main camera's ray through the pointer, closest collider,
// triggers included); without one no pointer event is sent. Each frame Input casts through the
// pointer and tells the components of the object under it (Component::onPointerEnter, ...):
//   enter / exit   the pointer came onto an object or left it
//   over           every frame the pointer is on the object
//   down           the pointer was pressed on the object
//   drag           every frame the pointer is held after a press on the object (wherever it is)
//   up             the press that began on the object ended
//   click          the press ended on the same object it began on
#include "eng/core/Math.h"

#include <functional>

namespace eng {

class GameObject;

struct PointerHit {
    GameObject* object = nullptr;
    Vec3 point{0}; // world point of the hit
    float distance = 0; // from the camera
};

// Returns what lies under a screen point (pixels from the top-left, y down); object null for nothing.
using PointerRaycaster = std::function<PointerHit(Vec2 screenPoint)>;

struct PointerEvent {
    GameObject* object = nullptr; // the object the event is about
    Vec2 position{0}; // pixels from the top-left, y down
    Vec2 delta{0}; // pointer movement since the previous frame, pixels, y down
    bool hit = false; // the pointer is over `object` now
    Vec3 worldPoint{0}; // where the ray meets it, when `hit`
};

} // namespace eng
