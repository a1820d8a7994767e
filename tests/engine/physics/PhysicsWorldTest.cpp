#include "eng/core/Log.h"
#include "eng/physics/PhysicsWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace eng;

namespace {

constexpr float kDt = 1.0f / 60.0f;

ShapeDesc box(Vec3 size, Vec3 center = Vec3(0.0f)) {
    ShapeDesc s;
    s.type = ColliderShape::Box;
    s.size = size;
    s.center = center;
    return s;
}
ShapeDesc sphere(float r, Vec3 center = Vec3(0.0f)) {
    ShapeDesc s;
    s.type = ColliderShape::Sphere;
    s.radius = r;
    s.center = center;
    return s;
}
ShapeDesc capsule(float r, float h, Vec3 center = Vec3(0.0f)) {
    ShapeDesc s;
    s.type = ColliderShape::Capsule;
    s.radius = r;
    s.height = h;
    s.center = center;
    return s;
}
Pose at(Vec3 p, Quat q = Quat(1, 0, 0, 0)) { return {p, q}; }

ColliderId staticCollider(PhysicsWorld& w, ShapeDesc s, Vec3 p, bool trigger = false, int32_t layer = 0) {
    ColliderDesc d;
    d.shape = s;
    d.pose = at(p);
    d.trigger = trigger;
    d.layer = layer;
    return w.createCollider(d);
}
ColliderId attached(PhysicsWorld& w, BodyId b, ShapeDesc s, Vec3 local = Vec3(0.0f), bool trigger = false) {
    ColliderDesc d;
    d.shape = s;
    d.body = b;
    d.pose = at(local);
    d.trigger = trigger;
    return w.createCollider(d);
}
BodyId body(PhysicsWorld& w, Vec3 p, bool kinematic, float mass = 1.0f) {
    BodyDesc d;
    d.pose = at(p);
    d.kinematic = kinematic;
    d.mass = mass;
    return w.createBody(d);
}

// "TriggerEnter 3 5": the event type and the pair.
std::string ev(const char* type, ColliderId a, ColliderId b) {
    std::string s(type);
    s.append(" ").append(std::to_string(a)).append(" ").append(std::to_string(b));
    return s;
}
std::string describe(const ContactEvent& e) { return ev(contactTypeName(e.type), e.a, e.b); }
// One fixed step; the step's events as text.
std::vector<std::string> stepEvents(PhysicsWorld& w) {
    w.step(kDt);
    std::vector<std::string> out;
    for (const ContactEvent& e : w.events()) out.push_back(describe(e));
    return out;
}
using Lines = std::vector<std::string>;

} // namespace

TEST(PhysicsWorld, TriggerEnterStayExitFollowKinematicMotion) {
    PhysicsWorld w;
    const ColliderId zone = staticCollider(w, box({2, 2, 2}), {0, 0, 0}, true);
    const BodyId mover = body(w, {-3, 0, 0}, true);
    const ColliderId ball = attached(w, mover, sphere(0.5f));

    EXPECT_EQ(stepEvents(w), Lines{});
    w.setBodyPose(mover, at({-1.2f, 0, 0})); // overlaps the zone by 0.3
    EXPECT_EQ(stepEvents(w), Lines{ev("TriggerEnter", zone, ball)});
    EXPECT_EQ(stepEvents(w), Lines{ev("TriggerStay", zone, ball)}); // no motion: still reported
    w.setBodyPose(mover, at({0.5f, 0, 0}));
    EXPECT_EQ(stepEvents(w), Lines{ev("TriggerStay", zone, ball)});
    w.setBodyPose(mover, at({1.6f, 0, 0})); // 0.1 clear of the zone
    EXPECT_EQ(stepEvents(w), Lines{ev("TriggerExit", zone, ball)});
    EXPECT_EQ(stepEvents(w), Lines{});
}

TEST(PhysicsWorld, PoseWritesAloneMakeOverlaps) {
    // No bodies at all: a static trigger against a static solid and against another trigger.
    PhysicsWorld w;
    const ColliderId gate = staticCollider(w, box({1, 1, 1}), {0, 0, 0}, true);
    const ColliderId wall = staticCollider(w, box({1, 1, 1}), {5, 0, 0});
    const ColliderId other = staticCollider(w, sphere(0.5f), {0, 5, 0}, true);
    const ColliderId rock = staticCollider(w, box({1, 1, 1}), {0, 0, 9}); // solid vs solid: never
    EXPECT_EQ(stepEvents(w), Lines{});

    w.setColliderPose(wall, at({0.9f, 0, 0}));
    w.setColliderPose(other, at({0, 0.9f, 0}));
    w.setColliderPose(rock, at({0.5f, -0.3f, 0}));
    EXPECT_EQ(stepEvents(w),
              (Lines{ev("TriggerEnter", gate, wall), ev("TriggerEnter", gate, other), ev("TriggerEnter", gate, rock)}));
    w.setColliderPose(other, at({0, 3, 0}));
    EXPECT_EQ(stepEvents(w),
              (Lines{ev("TriggerStay", gate, wall), ev("TriggerExit", gate, other), ev("TriggerStay", gate, rock)}));
}

TEST(PhysicsWorld, DisabledCollidersTakePartInNothing) {
    PhysicsWorld w;
    const ColliderId zone = staticCollider(w, box({2, 2, 2}), {0, 0, 0}, true);
    const ColliderId idle = staticCollider(w, sphere(0.5f), {1.3f, 0, 0}, true); // 0.2 into the zone
    w.setColliderEnabled(idle, false);
    EXPECT_EQ(stepEvents(w), Lines{});
    EXPECT_FALSE(w.checkSphere({1.7f, 0, 0}, 0.05f, kAllLayers));
    EXPECT_EQ(w.overlapBox({1.0f, 0, 0}, Vec3(0.1f), Quat(1, 0, 0, 0), kAllLayers), std::vector<ColliderId>{zone});
    w.setColliderEnabled(idle, true);
    EXPECT_TRUE(w.checkSphere({1.7f, 0, 0}, 0.05f, kAllLayers));
    w.setColliderEnabled(idle, false);

    w.setColliderEnabled(idle, true);
    EXPECT_EQ(stepEvents(w), Lines{ev("TriggerEnter", zone, idle)});
    // Disabling ends the contact without an Exit; enabling again starts it afresh.
    w.setColliderEnabled(idle, false);
    EXPECT_EQ(stepEvents(w), Lines{});
    w.setColliderEnabled(idle, true);
    EXPECT_EQ(stepEvents(w), Lines{ev("TriggerEnter", zone, idle)});
    // Destroying one side ends it the same way, and the other side lives on.
    w.destroyCollider(idle);
    EXPECT_EQ(stepEvents(w), Lines{});
    EXPECT_EQ(w.colliderCount(), 1);
}

TEST(PhysicsWorld, SolidsOfOneBodyAreToldApart) {
    // A body with two solids and a trigger; a static trigger touches only the right solid.
    PhysicsWorld w;
    const BodyId b = body(w, {0, 0, 0}, true);
    const ColliderId left = attached(w, b, box({1, 1, 1}), {-2, 0, 0});
    const ColliderId right = attached(w, b, sphere(0.5f), {2, 0, 0});
    const ColliderId sensor = attached(w, b, sphere(0.5f), {0, 0, 0}, true);
    const ColliderId probe = staticCollider(w, box({1, 1, 1}), {2.9f, 0, 0}, true);
    EXPECT_EQ(stepEvents(w), Lines{ev("TriggerEnter", right, probe)});
    // Move the body so only the left solid and the sensor touch the probe.
    w.setBodyPose(b, at({4.5f, 0, 0}));
    EXPECT_EQ(stepEvents(w), (Lines{ev("TriggerEnter", left, probe), ev("TriggerExit", right, probe)}));
    w.setBodyPose(b, at({2.9f, 0, 0}));
    EXPECT_EQ(stepEvents(w), (Lines{ev("TriggerExit", left, probe), ev("TriggerEnter", sensor, probe)}));
}

TEST(PhysicsWorld, BallLandingReportsTheContact) {
    PhysicsWorld w;
    const ColliderId ground = staticCollider(w, box({20, 1, 20}), {0, -0.5f, 0});
    const BodyId b = body(w, {0, 2, 0}, false);
    const ColliderId ball = attached(w, b, sphere(0.5f));
    std::vector<ContactEvent> got;
    for (int i = 0; i < 120; ++i) {
        w.step(kDt);
        for (const ContactEvent& e : w.events()) got.push_back(e);
    }
    ASSERT_FALSE(got.empty());
    const ContactEvent& enter = got.front();
    EXPECT_EQ(enter.type, ContactType::CollisionEnter);
    EXPECT_EQ(enter.a, ground);
    EXPECT_EQ(enter.b, ball);
    EXPECT_NEAR(enter.normal.y, -1.0f, 1e-3f); // from the ball towards the ground
    EXPECT_NEAR(enter.point.y, 0.0f, 0.05f);
    // The ground relative to the falling ball: upwards at about sqrt(2 g 1.5).
    EXPECT_NEAR(enter.relativeVelocity.y, 5.4f, 0.4f);
    for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i].type, ContactType::CollisionStay) << i;
    EXPECT_NEAR(w.bodyPose(b).position.y, 0.5f, 0.02f);
}

TEST(PhysicsWorld, TriggerTurnedSolidStopsTheBody) {
    // A falling body whose only collider is a trigger passes into the ground; made solid, it
    // gets pushed out and comes to rest on it.
    PhysicsWorld w;
    const ColliderId ground = staticCollider(w, box({20, 1, 20}), {0, -0.5f, 0});
    const BodyId b = body(w, {0, 1, 0}, false);
    const ColliderId shot = attached(w, b, sphere(0.25f), {0, 0, 0}, true);
    bool entered = false;
    for (int i = 0; i < 60 && !entered; ++i) {
        w.step(kDt);
        for (const ContactEvent& e : w.events())
            if (e.type == ContactType::TriggerEnter && e.a == ground && e.b == shot) entered = true;
    }
    ASSERT_TRUE(entered);
    w.setColliderTrigger(shot, false);
    bool collided = false;
    for (int i = 0; i < 120; ++i) {
        w.step(kDt);
        for (const ContactEvent& e : w.events()) {
            EXPECT_FALSE(e.isTrigger());
            if (e.type == ContactType::CollisionEnter) collided = true;
        }
    }
    EXPECT_TRUE(collided);
    EXPECT_NEAR(w.bodyPose(b).position.y, 0.25f, 0.03f);
}

TEST(PhysicsWorld, QueriesOnARotatedBox) {
    PhysicsWorld w;
    // The query box: half extents (2, 1, 0.5), turned 45 degrees about Y.
    const Quat turn = eulerToQuat({0, 45, 0});
    const Vec3 he(2, 1, 0.5f);
    const Vec3 along = rotate(turn, {1, 0, 0});
    const Vec3 across = rotate(turn, {0, 0, 1});
    const ColliderId inside = staticCollider(w, sphere(0.2f), along * 1.5f);
    const ColliderId nearEnd = staticCollider(w, sphere(0.2f), along * 2.15f); // 0.05 into the end face
    const ColliderId pastEnd = staticCollider(w, sphere(0.2f), along * 2.25f); // 0.05 clear of it
    const ColliderId pastSide = staticCollider(w, sphere(0.2f), across * 0.75f); // 0.05 clear of the side
    // Inside the box's world bounds but outside the box itself.
    const ColliderId corner = staticCollider(w, box({0.2f, 0.2f, 0.2f}), {1.3f, 0, 1.3f});
    const ColliderId trigger = staticCollider(w, capsule(0.1f, 3.0f), across * 0.55f + Vec3(0, 2.3f, 0), true);
    // Lying along the box's short axis, its end 0.05 into the side.
    const ColliderId lying = staticCollider(w, capsule(0.1f, 3.0f), Vec3(0, 0, -9));
    w.setColliderPose(lying, at(-across * 1.95f, eulerToQuat({90, 45, 0})));
    // A body with two solids and a trigger in the box: each counted once.
    const BodyId b = body(w, -along * 1.0f, false);
    const ColliderId s1 = attached(w, b, box({0.3f, 0.3f, 0.3f}), {0.2f, 0, 0});
    const ColliderId s2 = attached(w, b, sphere(0.15f), {-0.2f, 0, 0});
    const ColliderId s3 = attached(w, b, sphere(0.15f), {0, 0, 0}, true);
    (void)pastEnd;
    (void)pastSide;
    (void)corner;

    const std::vector<ColliderId> hits = w.overlapBox({0, 0, 0}, he, turn, kAllLayers);
    std::vector<ColliderId> expected{inside, nearEnd, trigger, lying, s1, s2, s3};
    EXPECT_EQ(hits, expected);
    // Only the layer asked for.
    w.setColliderLayer(inside, 5);
    EXPECT_EQ(w.overlapBox({0, 0, 0}, he, turn, layerBit(5)), std::vector<ColliderId>{inside});
    // Dynamic bodies are found where the last step left them.
    w.step(kDt);
    for (int i = 0; i < 60; ++i) w.step(kDt);
    const std::vector<ColliderId> later = w.overlapBox({0, 0, 0}, he, turn, kAllLayers);
    EXPECT_EQ(std::count(later.begin(), later.end(), s1), 0);
    const Vec3 fell = w.bodyPose(b).position;
    EXPECT_EQ(w.overlapBox(fell, Vec3(0.5f), Quat(1, 0, 0, 0), kAllLayers), (std::vector<ColliderId>{s1, s2, s3}));
}

TEST(PhysicsWorld, SphereCheckByMask) {
    PhysicsWorld w;
    staticCollider(w, box({10, 1, 10}), {0, -0.5f, 0}, false, 8);
    staticCollider(w, sphere(0.5f), {3, 1, 0}, true, 9);
    const BodyId b = body(w, {-3, 1, 0}, true);
    attached(w, b, capsule(0.3f, 2.0f));
    struct Case {
        Vec3 c;
        float r;
        uint32_t mask;
        bool hit;
    };
    const Case cases[] = {
        {{0, 0.15f, 0}, 0.2f, layerBit(8), true}, // 0.05 into the ground box
        {{0, 0.15f, 0}, 0.2f, layerBit(9), false}, // ground not in the mask
        {{0, 0.3f, 0}, 0.2f, layerBit(8), false}, // 0.1 above it
        {{3, 1.8f, 0}, 0.35f, layerBit(9), true}, // the trigger counts
        {{3, 1.8f, 0}, 0.25f, kAllLayers, false}, // 0.05 short of the trigger
        {{-3, 2.0f, 0}, 0.1f, layerBit(0), true}, // the capsule's top cap
        {{-3.4f, 1.7f, 0}, 0.1f, layerBit(0), false}, // beside the cap, within its bounds
    };
    for (const Case& c : cases) EXPECT_EQ(w.checkSphere(c.c, c.r, c.mask), c.hit) << c.c.x << "," << c.c.y;
}

namespace {
// A plank on a kinematic body pivoting about its centre, a box resting near its right end.
struct Lever {
    PhysicsWorld w;
    BodyId lever, crate;
    Lever() {
        staticCollider(w, box({40, 1, 40}), {0, -5.5f, 0});
        lever = body(w, {0, 0, 0}, true);
        attached(w, lever, box({6, 0.2f, 2}));
        crate = body(w, {2.5f, 0.6f, 0}, false);
        attached(w, crate, box({1, 1, 1}));
        for (int i = 0; i < 30; ++i) w.step(kDt); // settle
    }
    // Swings the lever from 0 to `deg` about Z over `frames`, as a tween writes it each frame.
    void swing(float deg, int frames) {
        for (int i = 1; i <= frames; ++i) {
            w.setBodyPose(lever, at({0, 0, 0}, eulerToQuat({0, 0, deg * static_cast<float>(i) / frames})));
            w.step(kDt);
        }
    }
};
} // namespace

TEST(PhysicsWorld, KinematicLeverPushesWhatRestsOnIt) {
    Lever still;
    const Vec3 rest = still.w.bodyPose(still.crate).position;
    EXPECT_NEAR(rest.y, 0.6f, 0.03f);

    // Positive z turns +Y towards -X: the right end of the plank goes up and flings the crate.
    Lever swung;
    swung.swing(30.0f, 10);
    const Vec3 p = swung.w.bodyPose(swung.crate).position;
    const Vec3 v = swung.w.bodyVelocity(swung.crate);
    EXPECT_GT(p.y, rest.y + 0.8f);
    EXPECT_GT(v.y, 2.0f);
    // The lever's motion gave it an angular velocity of about 30 degrees per 1/6 s.
    EXPECT_NEAR(swung.w.bodyAngularVelocity(swung.lever).z, 30.0f * kDeg2Rad * 6.0f, 0.05f);
    // The crate rises with the plank and is tipped: it turns with it.
    EXPECT_GT(std::fabs(quatToEuler(swung.w.bodyPose(swung.crate).rotation).z), 5.0f);
}

TEST(PhysicsWorld, KinematicBodyBecomesDynamicAndBack) {
    PhysicsWorld w;
    const ColliderId ground = staticCollider(w, box({20, 1, 20}), {0, -0.5f, 0});
    const BodyId b = body(w, {0, 3, 0}, true);
    const ColliderId c = attached(w, b, box({1, 1, 1}));
    for (int i = 0; i < 30; ++i) EXPECT_EQ(stepEvents(w), Lines{});
    EXPECT_EQ(w.bodyPose(b).position, Vec3(0, 3, 0)); // kinematic: gravity does nothing

    w.setBodyKinematic(b, false);
    bool landed = false;
    for (int i = 0; i < 90; ++i)
        for (const std::string& e : stepEvents(w))
            if (e == ev("CollisionEnter", ground, c)) landed = true;
    EXPECT_TRUE(landed);
    EXPECT_NEAR(w.bodyPose(b).position.y, 0.5f, 0.03f);

    // Kinematic again: it stays where it is and follows poses.
    w.setBodyKinematic(b, true);
    const Vec3 here = w.bodyPose(b).position;
    for (int i = 0; i < 10; ++i) w.step(kDt);
    EXPECT_EQ(w.bodyPose(b).position, here);
    w.setBodyPose(b, at({0, 4, 0}));
    w.step(kDt);
    EXPECT_NEAR(w.colliderWorldPose(c).position.y, 4.0f, 1e-5f);
    EXPECT_NEAR(w.bodyVelocity(b).y, (4.0f - here.y) / kDt, 1e-2f);
    // Written far away it jumps there: a placement, no motion.
    w.setBodyPose(b, at({0, 40, 0}));
    w.step(kDt);
    EXPECT_NEAR(w.colliderWorldPose(c).position.y, 40.0f, 1e-5f);
    EXPECT_EQ(w.bodyVelocity(b), Vec3(0.0f));
}

// A kinematic body with only a trigger (a running follower) has its velocity worked out when it
// is asked for: it must read the same, bit for bit, as one with a solid at its centre, whose
// velocity is set at every move, through every way of reading or keeping it.
TEST(PhysicsWorld, KinematicVelocityWithoutSolidsReadsAsWithOne) {
    struct Mover {
        PhysicsWorld w;
        BodyId b;
        explicit Mover(bool solid) : b(body(w, {0, 0, 0}, true)) { attached(w, b, sphere(0.5f), {}, !solid); }
        void move(float x, float yawDeg) {
            w.setBodyPose(b, at({x, 0.1f * x, 0}, eulerToQuat({0, yawDeg, 0})));
            w.step(kDt);
        }
    };
    Mover trig(false), solid(true);
    auto both = [&](auto&& f) {
        f(trig);
        f(solid);
    };
    auto same = [&](const char* when) {
        EXPECT_EQ(trig.w.bodyVelocity(trig.b), solid.w.bodyVelocity(solid.b)) << when;
        EXPECT_EQ(trig.w.bodyAngularVelocity(trig.b), solid.w.bodyAngularVelocity(solid.b)) << when;
    };
    both([](Mover& m) { m.move(0.2f, 10.0f); });
    same("read after a move");
    EXPECT_NEAR(trig.w.bodyVelocity(trig.b).x, 0.2f / kDt, 1e-2f);
    EXPECT_NEAR(trig.w.bodyAngularVelocity(trig.b).y, 10.0f * kDeg2Rad / kDt, 1e-2f);
    // Two moves unread, then one part of the velocity written: the other is the last move's.
    both([](Mover& m) { m.move(0.5f, 25.0f); });
    both([](Mover& m) { m.move(0.6f, 32.0f); });
    both([](Mover& m) { m.w.setBodyAngularVelocity(m.b, Vec3(0.0f)); });
    same("one part written");
    both([](Mover& m) { m.move(0.9f, 40.0f); });
    both([](Mover& m) { m.w.setBodyVelocity(m.b, Vec3(0.0f)); });
    same("the other part written");
    // Unread, then turned dynamic: it goes on with its last kinematic motion.
    both([](Mover& m) { m.move(1.2f, 50.0f); });
    both([](Mover& m) { m.w.setBodyKinematic(m.b, false); });
    both([](Mover& m) { m.w.step(kDt); });
    same("turned dynamic");
    EXPECT_EQ(trig.w.bodyPose(trig.b).position, solid.w.bodyPose(solid.b).position);
    EXPECT_GT(trig.w.bodyVelocity(trig.b).x, 1.0f);
    // Kinematic again, moved unread, then left where it is: it stops.
    both([](Mover& m) { m.w.setBodyKinematic(m.b, true); });
    both([](Mover& m) { m.move(1.5f, 60.0f); });
    both([](Mover& m) { m.w.step(kDt); });
    same("left still");
    EXPECT_EQ(trig.w.bodyVelocity(trig.b), Vec3(0.0f));
}

TEST(PhysicsWorld, FixedStepAccumulatorAndClamp) {
    PhysicsWorld w;
    const BodyId mover = body(w, {0, 0, 0}, true);
    attached(w, mover, sphere(0.5f));
    EXPECT_EQ(w.step(kDt), 1);
    EXPECT_EQ(w.step(0.25f * kDt), 0);
    EXPECT_EQ(w.step(0.25f * kDt), 0);
    EXPECT_EQ(w.step(0.5f * kDt), 1);
    EXPECT_EQ(w.step(2.5f * kDt), 2);
    EXPECT_EQ(w.step(10.0f), 6); // a long frame simulates 0.1 s at most
    {
        LogCapture log;
        EXPECT_EQ(w.step(-1.0f), 0);
        EXPECT_TRUE(log.contains(LogLevel::Error, "frame time"));
    }
    // A kinematic body reaches the written pose over the due steps, at an even pace.
    EXPECT_EQ(w.step(0.5f * kDt), 1); // uses the half step the long frame left
    EXPECT_EQ(w.step(0.5f * kDt), 0); // leaves half a step
    w.setBodyPose(mover, at({3, 0, 0}));
    EXPECT_EQ(w.advance(2.5f * kDt), 3);
    for (int i = 0; i < 3; ++i) {
        w.stepOnce();
        EXPECT_NEAR(w.bodyVelocity(mover).x, 1.0f / kDt, 1e-2f);
    }
    EXPECT_EQ(w.stepsDue(), 0);
    w.step(kDt);
    EXPECT_EQ(w.bodyVelocity(mover), Vec3(0.0f));
}

namespace {
struct Trace {
    std::vector<ContactEvent> events;
    std::vector<Pose> poses;
};
Trace runPile(PhysicsWorld::Settings settings = {}) {
    PhysicsWorld w(settings);
    staticCollider(w, box({20, 1, 20}), {0, -0.5f, 0});
    staticCollider(w, box({3, 3, 3}), {0, 1.5f, 4}, true);
    std::vector<BodyId> bodies;
    for (int i = 0; i < 12; ++i) {
        const BodyId b = body(w, {0.3f * (i % 3), 1.0f + 1.1f * i, 4.0f + 0.2f * (i % 2)}, false);
        attached(w, b, (i % 2) ? sphere(0.5f) : box({1, 1, 1}));
        bodies.push_back(b);
    }
    const BodyId pusher = body(w, {-4, 0.5f, 4}, true);
    attached(w, pusher, capsule(0.5f, 2.0f));
    Trace t;
    for (int f = 0; f < 240; ++f) {
        w.setBodyPose(pusher, at({-4.0f + f * 0.03f, 1.0f, 4.0f}));
        w.step(kDt);
        t.events.insert(t.events.end(), w.events().begin(), w.events().end());
    }
    for (BodyId b : bodies) t.poses.push_back(w.bodyPose(b));
    return t;
}
void expectSameTrace(const Trace& a, const Trace& b) {
    ASSERT_GT(a.events.size(), 100u);
    ASSERT_EQ(a.events.size(), b.events.size());
    for (size_t i = 0; i < a.events.size(); ++i) {
        EXPECT_EQ(describe(a.events[i]), describe(b.events[i])) << i;
        EXPECT_EQ(std::memcmp(&a.events[i].point, &b.events[i].point, sizeof(Vec3)), 0) << i;
    }
    ASSERT_EQ(a.poses.size(), b.poses.size());
    for (size_t i = 0; i < a.poses.size(); ++i) {
        EXPECT_EQ(std::memcmp(&a.poses[i].position, &b.poses[i].position, sizeof(Vec3)), 0) << i;
        EXPECT_EQ(std::memcmp(&a.poses[i].rotation, &b.poses[i].rotation, sizeof(Quat)), 0) << i;
    }
}
} // namespace

TEST(PhysicsWorld, SameInputsGiveTheSameResult) {
    expectSameTrace(runPile(), runPile());
}

TEST(PhysicsWorld, AStaleIdIsRefusedAfterItsSlotIsReused) {
    PhysicsWorld w;
    const BodyId oldBody = w.createBody(BodyDesc{});
    ColliderDesc d;
    d.shape.type = ColliderShape::Sphere;
    const ColliderId oldCollider = w.createCollider(d);
    w.destroyBody(oldBody);
    w.destroyCollider(oldCollider);
    // New records take the freed slots.
    BodyDesc moved;
    moved.pose.position = {5, 0, 0};
    const BodyId newBody = w.createBody(moved);
    d.shape.radius = 2.0f;
    const ColliderId newCollider = w.createCollider(d);
    ASSERT_NE(newBody, oldBody);
    ASSERT_NE(newCollider, oldCollider);

    LogCapture log;
    w.setBodyPose(oldBody, at({9, 9, 9}));
    w.setColliderShape(oldCollider, ShapeDesc{});
    EXPECT_FALSE(w.validBody(oldBody));
    EXPECT_FALSE(w.validCollider(oldCollider));
    EXPECT_TRUE(log.contains(LogLevel::Error, "no body with id " + std::to_string(oldBody) + " (the id is stale"));
    EXPECT_TRUE(
        log.contains(LogLevel::Error, "no collider with id " + std::to_string(oldCollider) + " (the id is stale"));
    // The records that took the slots are untouched.
    EXPECT_EQ(w.bodyPose(newBody).position, Vec3(5, 0, 0));
    EXPECT_EQ(w.colliderShape(newCollider).radius, 2.0f);
}

TEST(PhysicsWorld, BadInputIsReported) {
    PhysicsWorld w;
    LogCapture log;
    w.setBodyPose(3, at({1, 1, 1}));
    w.setColliderEnabled(7, false);
    ColliderDesc d;
    d.body = 4;
    EXPECT_EQ(w.createCollider(d), -1);
    EXPECT_TRUE(log.contains(LogLevel::Error, "no body with id 3"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "no collider with id 7"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "no body with id 4"));

    // A full world leaves the extra collider out, and says so.
    PhysicsWorld::Settings small;
    small.maxObjects = 2;
    PhysicsWorld tiny(small);
    staticCollider(tiny, sphere(1), {0, 0, 0});
    const BodyId b = body(tiny, {5, 0, 0}, true);
    const ColliderId third = staticCollider(tiny, sphere(1), {10, 0, 0});
    EXPECT_TRUE(
        log.contains(LogLevel::Error, std::string("collider ").append(std::to_string(third)).append(" is left out")));
    EXPECT_FALSE(tiny.checkSphere({10, 0, 0}, 0.5f, kAllLayers));
    EXPECT_EQ(body(tiny, {0, 0, 0}, false), kNoBody);
    // Room again once a body has gone.
    tiny.destroyBody(b);
    tiny.setColliderEnabled(third, false);
    tiny.setColliderEnabled(third, true);
    EXPECT_TRUE(tiny.checkSphere({10, 0, 0}, 0.5f, kAllLayers));
}

TEST(PhysicsWorld, LayersThatDoNotMeetNeverPair) {
    // Layer 10 (a crowd) does not meet itself; it still meets layer 9 (obstacles).
    PhysicsWorld w;
    w.setLayersCollide(10, 10, false);
    EXPECT_FALSE(w.layersCollide(10, 10));
    EXPECT_TRUE(w.layersCollide(10, 9));
    const ColliderId a = staticCollider(w, sphere(0.5f), {0, 0, 0}, true, 10);
    const ColliderId b = staticCollider(w, sphere(0.5f), {0.5f, 0, 0}, true, 10);
    const ColliderId wall = staticCollider(w, box({1, 1, 1}), {0, 0.8f, 0}, false, 9);
    // A body whose solids sit on two layers: only the solid on a meeting layer reports.
    const BodyId mover = body(w, {5, 0, 0}, true);
    ColliderDesc d;
    d.body = mover;
    d.shape = box({1, 1, 1});
    d.layer = 10;
    d.pose = at({-1, 0, 0});
    const ColliderId crowdSolid = w.createCollider(d);
    d.layer = 9;
    d.pose = at({1, 0, 0});
    const ColliderId obstacleSolid = w.createCollider(d);
    const ColliderId probe = staticCollider(w, box({3.5f, 1, 1}), {5, 0, 0}, true, 10);
    EXPECT_EQ(stepEvents(w), (Lines{ev("TriggerEnter", a, wall), ev("TriggerEnter", b, wall),
                                    ev("TriggerEnter", obstacleSolid, probe)}));
    (void)crowdSolid;
    // Queries take their own masks: the table does not hide anything from them.
    EXPECT_EQ(w.overlapBox({0.25f, 0, 0}, Vec3(0.1f), Quat(1, 0, 0, 0), layerBit(10)), (std::vector<ColliderId>{a, b}));

    // Meeting again: the pairs are decided anew from the next step; running contacts end silently.
    w.setLayersCollide(10, 10, true);
    EXPECT_EQ(stepEvents(w), (Lines{ev("TriggerEnter", a, b), ev("TriggerEnter", a, wall), ev("TriggerEnter", b, wall),
                                    ev("TriggerEnter", crowdSolid, probe), ev("TriggerEnter", obstacleSolid, probe)}));
    // A collider moved onto a layer that meets nothing of its neighbours loses those pairs.
    w.setLayersCollide(10, 10, false);
    w.setLayersCollide(3, 9, false);
    w.setLayersCollide(3, 10, false);
    stepEvents(w);
    w.setColliderLayer(b, 3);
    EXPECT_EQ(stepEvents(w), (Lines{ev("TriggerStay", a, wall), ev("TriggerStay", obstacleSolid, probe)}));
    w.setLayersCollide(-1, 40, false); // reported, changes nothing
    EXPECT_FALSE(w.layersCollide(-1, 3));
}

TEST(PhysicsWorld, LooseBoundsChangeNoContact) {
    // A crowd member running through gates and past a post gives the same events step for step
    // whether the broadphase keeps its bounds exact or loose.
    auto run = [](float slack) {
        PhysicsWorld::Settings s;
        s.boundsSlack = slack;
        PhysicsWorld w(s);
        staticCollider(w, box({4, 2, 0.2f}), {0, 1, 3}, true);
        staticCollider(w, box({0.3f, 2, 0.3f}), {0.9f, 1, 6});
        staticCollider(w, sphere(0.4f), {-0.2f, 1, 9}, true);
        const BodyId runner = body(w, {0, 0, 0}, true);
        attached(w, runner, capsule(0.35f, 1.8f, {0, 1, 0}), Vec3(0.0f), true);
        attached(w, runner, box({0.5f, 1.6f, 0.5f}, {0, 0.9f, 0}));
        std::vector<Lines> steps;
        for (int i = 0; i < 120; ++i) {
            const float t = static_cast<float>(i) * kDt;
            w.setBodyPose(runner, at({0.6f * std::sin(t * 7.0f), 0, t * 6.0f}));
            steps.push_back(stepEvents(w));
        }
        return steps;
    };
    const std::vector<Lines> exact = run(0.0f);
    size_t events = 0;
    for (const Lines& l : exact) events += l.size();
    EXPECT_GT(events, 10u); // the runner does meet things
    EXPECT_EQ(run(0.35f), exact);
    EXPECT_EQ(run(2.0f), exact);
}

TEST(PhysicsWorld, StillPairsKeepTheirAnswerUntilEitherSideMoves) {
    // A pair remembers its last exact test while neither shape moves: a gate that moves away
    // from a standing body, or a body that steps out of a still gate, is noticed at once.
    PhysicsWorld w;
    const ColliderId gate = staticCollider(w, box({2, 2, 2}), {0, 0, 0}, true);
    const BodyId stander = body(w, {0.5f, 0, 0}, true);
    const ColliderId ball = attached(w, stander, sphere(0.5f));
    EXPECT_EQ(stepEvents(w), Lines{ev("TriggerEnter", gate, ball)});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(stepEvents(w), Lines{ev("TriggerStay", gate, ball)});
    w.setColliderPose(gate, at({3.2f, 0, 0})); // the gate moves, the body does not
    EXPECT_EQ(stepEvents(w), Lines{ev("TriggerExit", gate, ball)});
    EXPECT_EQ(stepEvents(w), Lines{});
    w.setBodyPose(stander, at({2.0f, 0, 0})); // the body walks into the still gate
    EXPECT_EQ(stepEvents(w), Lines{ev("TriggerEnter", gate, ball)});
    EXPECT_EQ(stepEvents(w), Lines{ev("TriggerStay", gate, ball)});
    w.setBodyPose(stander, at({2.0f, 1.6f, 0})); // and up out of it
    EXPECT_EQ(stepEvents(w), Lines{ev("TriggerExit", gate, ball)});
    // A shape that grows where it stands reaches the gate.
    w.setColliderShape(ball, sphere(1.0f));
    EXPECT_EQ(stepEvents(w), Lines{ev("TriggerEnter", gate, ball)});
}

TEST(PhysicsWorld, BodiesMovedFarAreFoundWhereTheyWent) {
    // Two bodies far apart move at once to a third place, where they overlap: the pair is found
    // there, and the queries find them there and no longer where they were.
    PhysicsWorld w;
    const BodyId a = body(w, {-20, 0, 0}, true);
    const ColliderId zone = attached(w, a, box({2, 2, 2}), Vec3(0.0f), true);
    const BodyId b = body(w, {0, 0, 20}, true);
    const ColliderId ball = attached(w, b, sphere(0.5f));
    EXPECT_EQ(stepEvents(w), Lines{});
    w.setBodyPose(a, at({30, 0, 30}));
    w.setBodyPose(b, at({30.5f, 0, 30}));
    EXPECT_EQ(stepEvents(w), Lines{ev("TriggerEnter", zone, ball)});
    const Quat none(1, 0, 0, 0);
    EXPECT_EQ(w.overlapBox({30, 0, 30}, Vec3(1), none, kAllLayers), (std::vector<ColliderId>{zone, ball}));
    EXPECT_EQ(w.overlapBox({-20, 0, 0}, Vec3(1), none, kAllLayers), std::vector<ColliderId>{});
    w.setBodyPose(b, at({0, 0, -40}));
    w.step(kDt);
    PhysicsWorld::RayHit hit;
    ASSERT_TRUE(w.raycast({0, 0, -45}, {0, 0, 1}, 10, kAllLayers, false, hit));
    EXPECT_EQ(hit.collider, ball);
}

TEST(PhysicsWorld, AContactPoolTooSmallForThePileGivesTheSameResult) {
    // The pile holds far more than two manifolds at once: past the pool they come from the heap.
    PhysicsWorld::Settings small;
    small.contactPool = 2;
    expectSameTrace(runPile(), runPile(small));
}

TEST(PhysicsWorld, GridAndSortedBroadphasesGiveTheSameContacts) {
    // A crowd on a layer that does not meet itself runs through gates and past posts over a long
    // ground, members leave and join (their slots reused), then the whole crowd's hidden triggers
    // are switched on at once and it turns dynamic at once and drops onto a slab: every step's
    // events are the same whichever broadphase finds the pairs, up to the steps where dynamic
    // bodies pile up (the solver meets their contacts in the broadphases' own pair orders, and
    // the last bits of its answers differ; each broadphase on its own is deterministic).
    auto run = [](PhysicsWorld::Settings::Broadphase broadphase) {
        PhysicsWorld::Settings s;
        s.broadphase = broadphase;
        PhysicsWorld w(s);
        constexpr int32_t kCrowd = 3;
        w.setLayersCollide(kCrowd, kCrowd, false);
        staticCollider(w, box({16, 1, 200}), {0, -0.5f, 90});
        for (int g = 0; g < 6; ++g) {
            staticCollider(w, box({6, 2, 0.3f}), {-3.0f + 1.2f * g, 1, 8.0f + 9.0f * g}, true);
            staticCollider(w, box({0.4f, 2, 0.4f}), {2.5f - 1.1f * g, 1, 12.0f + 9.0f * g});
        }
        const ColliderId slab = staticCollider(w, box({10, 0.4f, 8}), {0, 0.3f, 66});
        struct Member {
            BodyId body;
            ColliderId hidden;
        };
        std::vector<Member> crowd;
        auto join = [&](int i) {
            const BodyId b = body(w, {0, 0, 0}, true);
            ColliderDesc d;
            d.shape = capsule(0.3f, 1.6f, {0, 0.8f, 0});
            d.body = b;
            d.trigger = true;
            d.layer = kCrowd;
            w.createCollider(d);
            d.shape = box({0.4f, 1.4f, 0.4f}, {0, 0.7f, 0});
            d.trigger = false;
            w.createCollider(d);
            d.shape = sphere(0.5f, {0, 0.8f, 0});
            d.trigger = true;
            d.enabled = false;
            crowd.push_back({b, w.createCollider(d)});
            (void)i;
        };
        for (int i = 0; i < 40; ++i) join(i);
        std::vector<Lines> steps;
        for (int f = 0; f < 420; ++f) {
            const float t = static_cast<float>(f) * kDt;
            const float lead = std::min(t * 14.0f, 68.0f);
            for (size_t i = 0; i < crowd.size(); ++i) {
                const float col = static_cast<float>(i % 8) * 0.7f - 2.45f;
                const float row = static_cast<float>(i / 8) * 0.7f;
                const float sway = 0.15f * std::sin(t * 5.0f + static_cast<float>(i));
                if (f < 330) w.setBodyPose(crowd[i].body, at({col + sway, 0.6f, lead - row}));
            }
            if (f == 120) { // two leave, two join in their slots
                w.destroyBodyWithColliders(crowd[3].body);
                w.destroyBodyWithColliders(crowd[17].body);
                crowd.erase(crowd.begin() + 17);
                crowd.erase(crowd.begin() + 3);
                join(40);
                join(41);
            }
            if (f == 300)
                for (const Member& m : crowd) w.setColliderEnabled(m.hidden, true);
            if (f == 330)
                for (const Member& m : crowd) w.setBodyKinematic(m.body, false);
            steps.push_back(stepEvents(w));
        }
        size_t onSlab = 0;
        for (const ContactEvent& e : w.events()) onSlab += (e.a == slab || e.b == slab) ? 1 : 0;
        EXPECT_GT(onSlab, 0u);
        return steps;
    };
    const std::vector<Lines> grid = run(PhysicsWorld::Settings::Broadphase::Grid);
    const std::vector<Lines> sorted = run(PhysicsWorld::Settings::Broadphase::SweepAndPrune);
    size_t events = 0;
    for (const Lines& l : grid) events += l.size();
    EXPECT_GT(events, 500u);
    ASSERT_EQ(grid.size(), sorted.size());
    for (size_t i = 0; i < 360; ++i) EXPECT_EQ(grid[i], sorted[i]) << "step " << i;
}
