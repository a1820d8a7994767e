// Ray queries of the physics facade, and the pointer raycaster that lets the input's pointer
// events reach colliders through the main camera.
#include "eng/core/Engine.h"
#include "eng/input/Input.h"
#include "eng/physics/Collider.h"
#include "eng/physics/Physics.h"
#include "eng/physics/PhysicsSystem.h"
#include "eng/render/Camera.h"

namespace eng {

namespace {
// Far enough for anything a camera shows in this game's scenes.
constexpr float kPointerReach = 1000.0f;
} // namespace

bool Physics::raycast(const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t layerMask,
                      bool includeTriggers, RaycastHit& hit) {
    PhysicsWorld& w = world();
    PhysicsWorld::RayHit h;
    if (!w.raycast(origin, direction, maxDistance, layerMask, includeTriggers, h)) return false;
    hit.collider = static_cast<Collider*>(w.colliderUser(h.collider));
    hit.point = h.point;
    hit.distance = h.distance;
    return hit.collider != nullptr;
}

void Physics::registerPointerRaycaster(uint32_t layerMask, bool includeTriggers) {
    Input::get().setPointerRaycaster([layerMask, includeTriggers](Vec2 screenPoint) {
        PointerHit out;
        // No physics world yet (nothing has a collider) or no camera: nothing is under the pointer.
        Engine* engine = Engine::tryGet();
        if (!engine || !engine->service<PhysicsSystem>()) return out;
        const Camera* camera = Camera::main();
        if (!camera) return out;
        const Ray ray = camera->screenPointToRay(screenPoint);
        RaycastHit hit;
        if (!raycast(ray.origin, ray.direction, kPointerReach, layerMask, includeTriggers, hit)) return out;
        out.object = &hit.collider->gameObject();
        out.point = hit.point;
        out.distance = hit.distance;
        return out;
    });
}

} // namespace eng
