// Ray queries of the physics world, and pointer events on colliders through the main camera.
#include "eng/input/Input.h"
#include "eng/input/PointerEvent.h"
#include "eng/physics/Collider.h"
#include "eng/physics/Physics.h"
#include "eng/physics/PhysicsWorld.h"
#include "eng/platform/PlatformEvent.h"
#include "eng/render/Camera.h"
#include "eng/render/Graphics.h"
#include "support/TestEngine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace eng;

namespace {

ColliderId place(PhysicsWorld& w, ColliderShape type, Vec3 size, Vec3 p, bool trigger = false, int32_t layer = 0,
                 Quat rotation = Quat(1, 0, 0, 0)) {
    ColliderDesc d;
    d.shape.type = type;
    d.shape.size = size;
    d.shape.radius = size.x;
    d.shape.height = size.y;
    d.pose = {p, rotation};
    d.trigger = trigger;
    d.layer = layer;
    return w.createCollider(d);
}

} // namespace

TEST(Raycast, TheClosestColliderOfTheMaskIsHit) {
    PhysicsWorld w;
    // Along +Z from the origin: a trigger at 3, a box at 5 (layer 2), a sphere at 8, a turned
    // capsule lying across the ray at 12 (layer 3).
    const ColliderId trigger = place(w, ColliderShape::Box, {2, 2, 2}, {0, 0, 3}, true);
    const ColliderId box = place(w, ColliderShape::Box, {2, 2, 2}, {0, 0, 5}, false, 2);
    const ColliderId ball = place(w, ColliderShape::Sphere, {0.5f, 0, 0}, {0, 0, 8});
    const ColliderId pill =
        place(w, ColliderShape::Capsule, {0.5f, 3, 0}, {0, 0, 12}, false, 3, eulerToQuat({0, 0, 90}));
    struct Case {
        Vec3 origin, direction;
        float reach;
        uint32_t mask;
        bool triggers;
        ColliderId expected; // -1: no hit
        float distance;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}, 100, kAllLayers, true, trigger, 2.0f},
        {{0, 0, 0}, {0, 0, 1}, 100, kAllLayers, false, box, 4.0f}, // triggers left out
        {{0, 0, 0}, {0, 0, 5}, 100, kAllLayers, false, box, 4.0f}, // the direction's length does not matter
        {{0, 0, 0}, {0, 0, 1}, 100, ~layerBit(2), false, ball, 7.5f}, // the box's layer masked out
        {{0, 0, 0}, {0, 0, 1}, 100, layerBit(3), false, pill, 11.5f}, // the capsule's side
        {{0.8f, 0, 0}, {0, 0, 1}, 100, layerBit(3), false, pill, 11.5f}, // along the capsule, off its middle
        // Past the side, on either end's cap (radius 0.5 round the ends 1 either side of the middle).
        {{1.2f, 0, 0}, {0, 0, 1}, 100, layerBit(3), false, pill, 12.0f - std::sqrt(0.21f)},
        {{-1.2f, 0, 0}, {0, 0, 1}, 100, layerBit(3), false, pill, 12.0f - std::sqrt(0.21f)},
        {{1.6f, 0, 0}, {0, 0, 1}, 100, layerBit(3), false, -1, 0}, // beyond the end
        {{0, 0, 0}, {0, 0, 1}, 3.5f, kAllLayers, false, -1, 0}, // the box is beyond the reach
        {{0, 0, 5}, {0, 0, 1}, 100, kAllLayers, false, box, 0.0f}, // starting inside
        {{0, 0, 0}, {0, 0, -1}, 100, kAllLayers, true, -1, 0}, // nothing behind
        {{0, 3, 0}, {0, 0, 1}, 100, kAllLayers, true, -1, 0}, // passes over all
    };
    for (const Case& c : cases) {
        PhysicsWorld::RayHit hit;
        const bool found = w.raycast(c.origin, c.direction, c.reach, c.mask, c.triggers, hit);
        EXPECT_EQ(found ? hit.collider : -1, c.expected) << c.origin.x << "," << c.origin.y << "," << c.origin.z;
        if (found && c.expected >= 0) {
            EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
            EXPECT_NEAR(glm::length(hit.point - (c.origin + glm::normalize(c.direction) * c.distance)), 0.0f, 1e-4f);
        }
    }
    // A disabled collider is not met.
    w.setColliderEnabled(trigger, false);
    PhysicsWorld::RayHit hit;
    ASSERT_TRUE(w.raycast({0, 0, 0}, {0, 0, 1}, 100, kAllLayers, true, hit));
    EXPECT_EQ(hit.collider, box);
}

// A real window event (queued on the window as the platform would) reaches a collider's pointer
// steps through the main camera's ray.
class Relay : public Component {
public:
    std::string* log = nullptr;
    void onPointerEnter(const PointerEvent&) override { *log += "enter "; }
    void onPointerDown(const PointerEvent&) override { *log += "down "; }
    void onPointerUp(const PointerEvent&) override { *log += "up "; }
    void onPointerClick(const PointerEvent&) override { *log += "click "; }
    void onPointerExit(const PointerEvent&) override { *log += "exit "; }
};

TEST(Raycast, AMouseClickOnTheWindowReachesTheColliderUnderIt) {
    test::EngineFixture fx;
    Graphics& g = Graphics::start(fx.engine);
    Physics::registerPointerRaycaster();
    auto roots = fx.load(R"({"objects": [
        {"name": "Cam", "position": [0, 0, -10], "components": [{"type": "Camera", "fieldOfView": 60}]},
        {"name": "Target", "components": [{"type": "BoxCollider", "size": [2, 2, 2]}]}]})");
    std::string log;
    roots[1]->addComponent<Relay>()->log = &log;
    const Vec2 size = Camera::main()->screenSize();
    auto mouse = [&](PlatformEventType type, Vec2 p) {
        PlatformEvent e = PlatformEvent::of(type);
        e.x = p.x;
        e.y = p.y;
        e.button = 1;
        g.window().pushEvent(e);
        fx.frames(1);
    };
    const Vec2 centre = size * 0.5f, corner(2, 2);
    mouse(PlatformEventType::MouseMove, centre);
    mouse(PlatformEventType::MouseDown, centre);
    mouse(PlatformEventType::MouseUp, centre);
    mouse(PlatformEventType::MouseMove, corner);
    EXPECT_EQ(log, "enter down up click exit ");
}
