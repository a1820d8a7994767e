#pragma once
// The physics facade for game code: queries, layers and gravity of the running engine's world.
// Queries see bodies where the last physics step left them and every collider that is enabled on
// an active object (triggers included).
#include "eng/core/Layers.h"
#include "eng/core/Math.h"
#include "eng/physics/PhysicsWorld.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace eng {

class Collider;

class Physics {
public:
    // Every collider intersecting the oriented box, each once, in creation order.
    static std::vector<Collider*> overlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation,
                                             uint32_t layerMask = kAllLayers);
    static void overlapBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation, uint32_t layerMask,
                           std::vector<Collider*>& out);
    // Whether any collider of the layers touches the sphere.
    static bool checkSphere(const Vec3& center, float radius, uint32_t layerMask = kAllLayers);
    static bool checkSphere(const Vec3& center, float radius, LayerMask layers) {
        return checkSphere(center, radius, layers.bits);
    }

    // The closest collider the ray meets within maxDistance (see PhysicsWorld::raycast).
    struct RaycastHit {
        Collider* collider = nullptr;
        Vec3 point{0.0f};
        float distance = 0.0f;
    };
    static bool raycast(const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t layerMask,
                        bool includeTriggers, RaycastHit& hit);
    // Pointer events on colliders (see PointerEvent.h): the input's pointer raycaster becomes the
    // main camera's ray through the screen point into this world. The game calls it at start-up.
    static void registerPointerRaycaster(uint32_t layerMask = kAllLayers, bool includeTriggers = true);

    // Layer index of a name, -1 when no layer has it.
    static int32_t nameToLayer(const std::string& name);
    // Mask of the named layers; an unknown name is logged and adds nothing.
    static uint32_t getMask(std::initializer_list<const char*> names);

    static Vec3 gravity();
    static void setGravity(const Vec3& g);

    // The world itself, for engine code and tests.
    static PhysicsWorld& world();
};

} // namespace eng
