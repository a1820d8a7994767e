// The contact relay: which entries run for a contact, and the physics world feeding it.
#include "support/TestEngine.h"

#include "game/devtools/CollisionHandler.h"

#include <gtest/gtest.h>

using game::CollisionHandler;
using Moment = CollisionHandler::Moment;

namespace {

// One row for make: the filter of an entry. An empty tag lets any other object through.
struct EntrySpec {
    bool disable;
    const char* tag;
};

// The entries append to one shared string, so a single comparison checks which of them ran, in
// what order and for which moment.
struct Relay : test::EngineFixture, ::testing::Test {
    std::string ran; // letters of the entries that ran, with the moment: "Ae Bx"

    // Gives the handler the same filters in its collision list and its trigger list, lettered from
    // A. Without a handler it loads a new object; with one it adds to the handler of a scene
    // already loaded.
    CollisionHandler* make(const std::vector<EntrySpec>& entries, CollisionHandler* h = nullptr) {
        if (!h)
            h = load(R"({"objects": [{"id": "relay", "components": [{"type": "CollisionHandler"}]}]})")[0]
                    ->getComponent<CollisionHandler>();
        char letter = 'A';
        for (const EntrySpec& e : entries) {
            game::collisionHandler c;
            game::triggerHandler t;
            c.disable = t.disable = e.disable;
            c.otherTransformTag = t.otherTransformTag = e.tag;
            // The letter is copied into each callback, since the variable moves on to the next
            // entry.
            std::string id(1, letter++);
            c.onCollisionEnter.add([this, id] { ran += id + "ce "; });
            c.onCollisionStay.add([this, id] { ran += id + "cs "; });
            c.onCollisionExit.add([this, id] { ran += id + "cx "; });
            t.onTriggerEnter.add([this, id] { ran += id + "te "; });
            t.onTriggerStay.add([this, id] { ran += id + "ts "; });
            t.onTriggerExit.add([this, id] { ran += id + "tx "; });
            h->collisions.push_back(std::move(c));
            h->triggers.push_back(std::move(t));
        }
        return h;
    }
};

TEST_F(Relay, AFilteredEntryStopsTheWalk) {
    struct Case {
        std::vector<EntrySpec> entries;
        const char* otherTag;
        const char* expected;
    };
    const Case cases[] = {
        {{{false, "Friend"}, {false, ""}}, "Obstacle", ""}, // A does not match: B never runs
        {{{false, ""}, {true, ""}, {false, ""}}, "Obstacle", "Ate "}, // A runs, B is disabled: C never runs
        {{{false, ""}, {false, "Obstacle"}, {false, ""}}, "Obstacle", "Ate Bte Cte "},
        {{{false, "Obstacle"}}, "obstacle", ""}, // exact, case-sensitive
        {{{true, ""}, {false, ""}}, "Friend", ""},
        {{}, "Friend", ""},
    };
    // The trigger list is walked in order and ends at the first entry that is disabled or has
    // another tag. With A open and B disabled, the result is "Ate " although C would match.
    for (const Case& c : cases) {
        ran.clear();
        CollisionHandler* h = make(c.entries);
        h->RelayTrigger(true, c.otherTag, Moment::Enter);
        EXPECT_EQ(ran, c.expected) << c.otherTag << " with " << c.entries.size() << " entries";
        // Each case gets its own relay, and the old one is removed before the next is made.
        engine.destroy(&h->gameObject());
    }
}

// The first argument tells whether the contact comes from the 3D world. It must agree with the
// handler's type, or nothing runs.
TEST_F(Relay, EachNotificationRunsItsOwnListOnlyForTheSelectedWorld) {
    CollisionHandler* h = make({{false, ""}, {false, "Friend"}});
    h->RelayCollision(true, "Friend", Moment::Enter);
    h->RelayCollision(true, "Friend", Moment::Stay);
    h->RelayCollision(true, "Friend", Moment::Exit);
    h->RelayTrigger(true, "Friend", Moment::Stay);
    h->RelayTrigger(true, "Friend", Moment::Exit);
    // Collisions are marked c and triggers t. Each call adds its own two entries, so a moment sent
    // to the wrong list would show up here.
    EXPECT_EQ(ran, "Ace Bce Acs Bcs Acx Bcx Ats Bts Atx Btx ");
    ran.clear();
    h->RelayCollision(false, "Friend", Moment::Enter); // a 2D contact while listening to 3D
    h->RelayTrigger(false, "Friend", Moment::Enter);
    EXPECT_EQ(ran, "");
    // Switching the type turns the answers round: the 3D contact is now ignored and the 2D one
    // runs.
    h->type = CollisionHandler::PhysicType::Physic_2D;
    h->RelayTrigger(true, "Friend", Moment::Enter);
    EXPECT_EQ(ran, "");
    h->RelayTrigger(false, "Friend", Moment::Enter);
    EXPECT_EQ(ran, "Ate Bte ");
}

TEST_F(Relay, PhysicsContactsReachTheRelayWithTheOtherObjectsTag) {
    auto roots = load(R"({"objects": [
        {"id": "zone", "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "CollisionHandler"}]},
        {"id": "friend", "tag": "Friend", "position": [5, 0, 0],
         "components": [{"type": "RigidBody", "isKinematic": true}, {"type": "SphereCollider"}]}]})");
    // The entries are added after loading, to the handler that sits on the trigger volume.
    make({{false, "Friend"}}, roots[0]->getComponent<CollisionHandler>());
    // The friend is still 5 units away, so these frames show that nothing runs without a contact.
    frames(2);
    EXPECT_EQ(ran, "");
    roots[1]->transform().setPosition(eng::Vec3(0, 0, 0));
    // The first of the two frames reports the entry and the second the stay.
    frames(2);
    EXPECT_EQ(ran, "Ate Ats ");
    roots[1]->transform().setPosition(eng::Vec3(5, 0, 0));
    // One frame is enough for the exit, and no further stay is reported in it.
    frames(1);
    EXPECT_EQ(ran, "Ate Ats Atx ");
}

} // namespace
