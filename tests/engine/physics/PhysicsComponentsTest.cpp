// The physics components in small scenes built in code (and one from a scene file).
#include "support/TestEngine.h"

#include "eng/core/Log.h"
#include "eng/physics/Collider.h"
#include "eng/physics/Physics.h"
#include "eng/physics/PhysicsSystem.h"
#include "eng/physics/RigidBody.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <string>
#include <vector>

using namespace eng;

namespace {

std::vector<std::string> g_log;

// Records every contact it is told about as "label kind other".
class Probe : public Component {
public:
    std::string label;
    std::function<void()> onFirstContact;
    Collision enter, last;
    int contacts = 0;

    void note(const char* kind, const GameObject& other) {
        g_log.push_back(label + " " + kind + " " + other.name);
        if (contacts++ == 0 && onFirstContact) onFirstContact();
    }
    void onTriggerEnter(Collider& o) override { note("TriggerEnter", o.gameObject()); }
    void onTriggerStay(Collider& o) override { note("TriggerStay", o.gameObject()); }
    void onTriggerExit(Collider& o) override { note("TriggerExit", o.gameObject()); }
    void onCollisionEnter(const Collision& c) override {
        enter = last = c;
        note("CollisionEnter", *c.gameObject);
    }
    void onCollisionStay(const Collision& c) override { last = c; }
    void onCollisionExit(const Collision& c) override { note("CollisionExit", *c.gameObject); }
};

using Lines = std::vector<std::string>;

struct PhysicsScene : test::EngineFixture, ::testing::Test {
    PhysicsScene() { g_log.clear(); }

    GameObject* object(const std::string& name, Vec3 at, GameObject* parent = nullptr) {
        GameObject* o = engine.createObject(name, parent);
        o->transform().setPosition(at);
        return o;
    }
    Probe* probe(GameObject* o, const std::string& label) {
        auto* p = o->addComponent<Probe>();
        p->label = label;
        return p;
    }
    BoxCollider* box(GameObject* o, Vec3 size, bool trigger = false) {
        auto* c = o->addComponent<BoxCollider>();
        c->setSize(size);
        c->setTrigger(trigger);
        return c;
    }
    SphereCollider* sphere(GameObject* o, float r, bool trigger = false) {
        auto* c = o->addComponent<SphereCollider>();
        c->setRadius(r);
        c->setTrigger(trigger);
        return c;
    }
    RigidBody* body(GameObject* o, bool kinematic) {
        auto* b = o->addComponent<RigidBody>();
        b->setKinematic(kinematic);
        return b;
    }
    Lines takeLog() {
        Lines out;
        out.swap(g_log);
        return out;
    }
};

} // namespace

TEST_F(PhysicsScene, TriggerContactsReachTheColliderObjectAndItsBodyObject) {
    GameObject* wall = object("Wall", {0, 0, 0});
    box(wall, {1, 2, 1}, true);
    probe(wall, "wall");
    GameObject* mover = object("Mover", {-3, 0, 0});
    body(mover, true);
    probe(mover, "mover");
    GameObject* sensor = object("Sensor", {-3, 0, 0}, mover);
    sphere(sensor, 0.5f);
    probe(sensor, "sensor");
    frames(1);
    EXPECT_EQ(takeLog(), Lines{});

    // Each event goes to the side of the collider made first, then to the other side; a side is
    // the collider's own object, then its body's object.
    mover->transform().setPosition({-0.8f, 0, 0});
    frames(1);
    EXPECT_EQ(takeLog(), (Lines{"wall TriggerEnter Sensor", "sensor TriggerEnter Wall", "mover TriggerEnter Wall"}));
    frames(1);
    EXPECT_EQ(takeLog(), (Lines{"wall TriggerStay Sensor", "sensor TriggerStay Wall", "mover TriggerStay Wall"}));
    mover->transform().setPosition({3, 0, 0});
    frames(1);
    EXPECT_EQ(takeLog(), (Lines{"wall TriggerExit Sensor", "sensor TriggerExit Wall", "mover TriggerExit Wall"}));
}

TEST_F(PhysicsScene, FallingBodyWritesItsTransformAndReportsTheLanding) {
    GameObject* ground = object("Ground", {0, -0.5f, 0});
    box(ground, {20, 1, 20});
    Probe* groundProbe = probe(ground, "ground");
    // The body's collider sits on a child object.
    GameObject* crate = object("Crate", {0, 2, 0});
    RigidBody* rb = body(crate, false);
    GameObject* part = object("Part", {0, 2, 0}, crate);
    BoxCollider* partBox = box(part, {1, 1, 1});
    Probe* crateProbe = probe(crate, "crate");
    EXPECT_EQ(partBox->attachedRigidBody(), rb);

    frames(30);
    EXPECT_LT(crate->transform().position().y, 1.5f);
    EXPECT_LT(rb->velocity().y, -2.0f);
    frames(60);
    EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.03f);
    // The ground's collider came first, so the ground hears first.
    EXPECT_EQ(takeLog(), (Lines{"ground CollisionEnter Crate", "crate CollisionEnter Ground"}));
    // As each side sees it: the other object (the body's, not the part's), normals facing it.
    EXPECT_EQ(crateProbe->last.gameObject, ground);
    EXPECT_EQ(groundProbe->last.gameObject, crate);
    EXPECT_EQ(groundProbe->last.collider, partBox);
    EXPECT_EQ(groundProbe->last.rigidBody, rb);
    EXPECT_NEAR(crateProbe->last.normal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(groundProbe->last.normal.y, -1.0f, 1e-3f);
    EXPECT_NEAR(crateProbe->last.point.y, 0.0f, 0.05f);
    // Dropped 1.5: at the impact the ground comes up at about sqrt(2 g 1.5) as the crate sees it.
    EXPECT_NEAR(crateProbe->enter.relativeVelocity.y, 5.4f, 0.4f);
    EXPECT_NEAR(groundProbe->enter.relativeVelocity.y, -5.4f, 0.4f);
}

TEST_F(PhysicsScene, DeactivatedOrDisabledReceiversAreSkipped) {
    GameObject* zone = object("Zone", {0, 0, 0});
    box(zone, {4, 4, 4}, true);
    GameObject* a = object("A", {0, 0, 0});
    sphere(a, 0.5f);
    Probe* first = probe(a, "a1");
    probe(a, "a2");
    first->onFirstContact = [a] { a->setActive(false); };
    GameObject* b = object("B", {0.5f, 0, 0});
    sphere(b, 0.5f);
    probe(b, "b1")->setEnabled(false);
    probe(b, "b2");
    frames(1);
    // A is deactivated by its first receiver: its second receiver and any later contact of A in
    // this step are skipped; B's disabled receiver gets nothing. A and B are both static, so they
    // do not touch each other (triggers only).
    EXPECT_EQ(takeLog(), (Lines{"a1 TriggerEnter Zone", "b2 TriggerEnter Zone"}));
    frames(2);
    EXPECT_EQ(takeLog(), (Lines{"b2 TriggerStay Zone", "b2 TriggerStay Zone"}));
    // Back on: a fresh Enter, no Exit was ever sent for the time away.
    a->setActive(true);
    frames(1);
    EXPECT_EQ(takeLog(), (Lines{"b2 TriggerStay Zone", "a1 TriggerEnter Zone", "a2 TriggerEnter Zone"}));
}

TEST_F(PhysicsScene, CollidersFollowTheNearestBodyAboveThem) {
    GameObject* root = object("Root", {0, 5, 0});
    GameObject* mid = object("Mid", {0, 5, 0}, root);
    GameObject* leaf = object("Leaf", {0, 5, 0}, mid);
    BoxCollider* c = box(leaf, {1, 1, 1});
    EXPECT_EQ(c->attachedRigidBody(), nullptr);
    RigidBody* top = body(root, true);
    EXPECT_EQ(c->attachedRigidBody(), top);
    RigidBody* near = body(mid, true);
    EXPECT_EQ(c->attachedRigidBody(), near);
    near->setEnabled(false);
    EXPECT_EQ(c->attachedRigidBody(), top);
    // Moving the kinematic root moves the collider with it.
    root->transform().setPosition({10, 5, 0});
    frames(1);
    EXPECT_TRUE(Physics::checkSphere({10, 5, 0}, 0.1f));
    EXPECT_FALSE(Physics::checkSphere({0, 5, 0}, 0.1f));
    // Taken out from under the body, it is static again where its object is.
    leaf->transform().setParent(nullptr);
    root->transform().setPosition({20, 5, 0});
    frames(1);
    EXPECT_EQ(c->attachedRigidBody(), nullptr);
    EXPECT_TRUE(Physics::checkSphere({10, 5, 0}, 0.1f));
    top->setEnabled(false);
    EXPECT_TRUE(Physics::checkSphere({10, 5, 0}, 0.1f));
    leaf->setActive(false);
    EXPECT_FALSE(Physics::checkSphere({10, 5, 0}, 0.1f));
}

TEST_F(PhysicsScene, KinematicTurnedDynamicFallsAndATriggerMadeSolidHolds) {
    GameObject* ground = object("Ground", {0, -0.5f, 0});
    box(ground, {20, 1, 20});
    GameObject* friendObj = object("Friend", {0, 3, 0});
    RigidBody* rb = body(friendObj, true);
    SphereCollider* shell = sphere(friendObj, 0.5f, true);
    Probe* p = probe(friendObj, "friend");
    p->onFirstContact = [shell] { shell->setTrigger(false); }; // touching the ground makes it solid
    frames(20);
    EXPECT_EQ(friendObj->transform().position().y, 3.0f);
    rb->setKinematic(false);
    rb->setVelocity({0, 2, 0});
    frames(1);
    EXPECT_GT(friendObj->transform().position().y, 3.0f); // the velocity set after the switch holds
    frames(120);
    EXPECT_EQ(g_log.front(), "friend TriggerEnter Ground");
    EXPECT_EQ(g_log.at(1), "friend CollisionEnter Ground");
    EXPECT_NEAR(friendObj->transform().position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsScene, QueriesUseObjectLayersAndScale) {
    Layers::setName(8, "Ground");
    GameObject* floor = object("Floor", {0, -0.5f, 0});
    floor->layer = 8;
    floor->transform().setLocalScale({10, 1, 10});
    box(floor, {1, 1, 1});
    GameObject* coin = object("Coin", {3, 1, 0});
    sphere(coin, 0.25f, true);
    GameObject* pair = object("Pair", {0, 1, 3});
    box(pair, {0.5f, 0.5f, 0.5f});
    sphere(pair, 0.3f, true);
    probe(pair, "pair");
    frames(1);
    EXPECT_EQ(takeLog(), Lines{}); // one object's own colliders never touch each other

    EXPECT_TRUE(Physics::checkSphere({4.8f, 0.1f, 0}, 0.2f, Physics::getMask({"Ground"}))); // scaled: 10 wide
    EXPECT_FALSE(Physics::checkSphere({4.8f, 0.1f, 0}, 0.2f, Physics::getMask({"Default"})));
    EXPECT_FALSE(Physics::checkSphere({5.3f, 0.1f, 0}, 0.2f, Physics::getMask({"Ground"})));
    const std::vector<Collider*> hits = Physics::overlapBox({1.5f, 0.5f, 1.5f}, {2, 0.6f, 2}, Quat(1, 0, 0, 0));
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(&hits[0]->gameObject(), floor);
    EXPECT_EQ(&hits[1]->gameObject(), coin);
    EXPECT_EQ(&hits[2]->gameObject(), pair);
    EXPECT_EQ(&hits[3]->gameObject(), pair);
    EXPECT_NE(hits[2], hits[3]);
    // Moving an object to another layer counts from the next step.
    coin->layer = 8;
    frames(1);
    EXPECT_EQ(Physics::overlapBox({3, 1, 0}, Vec3(0.1f), Quat(1, 0, 0, 0), Physics::getMask({"Ground"})).size(), 1u);
    LogCapture log;
    EXPECT_EQ(Physics::getMask({"Ground", "Nowhere"}), 1u << 8);
    EXPECT_TRUE(log.contains(LogLevel::Error, "\"Nowhere\""));
    Layers::reset();
}

TEST_F(PhysicsScene, SceneFilesConfigureTheComponents) {
    load(R"({"objects": [
        {"id": "ground", "name": "Ground", "position": [0, -0.5, 0],
         "components": [{"type": "BoxCollider", "size": [20, 1, 20]}]},
        {"id": "ball", "name": "Ball", "position": [0, 3, 0],
         "components": [{"type": "RigidBody", "mass": 2, "useGravity": true, "velocity": [0, 1, 0]},
                        {"type": "SphereCollider", "radius": 0.25, "center": [0, 0.25, 0]}]},
        {"id": "pill", "name": "Pill", "position": [5, 1, 0],
         "components": [{"type": "CapsuleCollider", "radius": 0.3, "height": 2, "isTrigger": true}]}
    ]})");
    GameObject* ball = engine.find("Ball");
    ASSERT_NE(ball, nullptr);
    auto* rb = ball->getComponent<RigidBody>();
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->mass, 2.0f);
    EXPECT_EQ(rb->velocity(), Vec3(0, 1, 0));
    EXPECT_TRUE(engine.find("Pill")->getComponent<CapsuleCollider>()->isTrigger);
    EXPECT_TRUE(Physics::checkSphere({5, 1.95f, 0}, 0.01f));
    frames(120);
    // Resting with the sphere's centre 0.25 above the object: the object sits on the ground.
    EXPECT_NEAR(ball->transform().position().y, 0.0f, 0.03f);
}

TEST_F(PhysicsScene, ASceneUnloadTakesBodiesAndTheirCollidersOutTogetherAndKeepsWhatIsKept) {
    const std::string scene =
        (std::filesystem::temp_directory_path() / ("rs-physics-" + std::to_string(::getpid()) + ".json")).string();
    std::ofstream(scene) << R"({"objects": []})";
    engine.setBuildList({scene});
    GameObject* kept = object("Kept", {0, 5, 0});
    body(kept, true);
    box(kept, {1, 1, 1});
    kept->keepAcrossLoads();
    GameObject* crowd = object("Crowd", {5, 5, 0});
    body(crowd, true);
    sphere(crowd, 0.5f, true);
    box(object("Solid", {5, 5, 0}, crowd), {1, 1, 1});
    box(object("Loose", {10, 5, 0}), {1, 1, 1});
    frames(1);
    auto& world = eng::PhysicsSystem::get().world();
    EXPECT_EQ(world.bodyCount(), 2);
    EXPECT_EQ(world.colliderCount(), 4);
    engine.loadSceneNow(0);
    EXPECT_EQ(world.bodyCount(), 1);
    EXPECT_EQ(world.colliderCount(), 1);
    EXPECT_FALSE(Physics::checkSphere({5, 5, 0}, 0.1f));
    EXPECT_FALSE(Physics::checkSphere({10, 5, 0}, 0.1f));
    // The kept body still carries its collider.
    kept->transform().setPosition({0, 5, 20});
    frames(1);
    EXPECT_TRUE(Physics::checkSphere({0, 5, 20}, 0.1f));
    EXPECT_FALSE(Physics::checkSphere({0, 5, 0}, 0.1f));
    std::filesystem::remove(scene);
}
