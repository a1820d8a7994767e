/*
 * Takes the engine's collision and trigger callbacks, adds the other object's tag and the moment
 * (enter, stay or exit), and hands them to RelayCollision or RelayTrigger. These drop contacts of
 * the wrong physics type and walk their list in order, invoking the action list for that moment.
 * The order of entries therefore matters, as one that does not match ends the walk.
 */
#include "game/devtools/CollisionHandler.h"

#include "eng/physics/Collider.h"

namespace game {

namespace {
// The walk of one list. An entry that is disabled, or that names a tag the other object does not
// carry, stops it: the entries behind it do not run for this contact.
template <class Entry, class Pick>
void walk(const std::vector<Entry>& list, const std::string& otherTag, Pick pick) {
    for (const Entry& e : list) {
        if (e.disable) return;
        // An empty tag matches anything. With the tags "", "Player", "" and a contact tagged
        // "Enemy", the first entry runs, the second stops the walk and the third is not reached.
        if (!e.otherTransformTag.empty() && e.otherTransformTag != otherTag) return;
        pick(e).invoke();
    }
}
} // namespace

void CollisionHandler::RelayCollision(bool from3D, const std::string& otherTag, Moment m) {
    // A component set to Physic_2D ignores the engine callbacks below, since they pass from3D as
    // true.
    if (from3D != (type == PhysicType::Physic_3D)) return;
    // The lambda's reference return type matters: without it each picked action list would be
    // copied before it is invoked.
    walk(collisions, otherTag, [m](const collisionHandler& e) -> const eng::ActionList& {
        return m == Moment::Enter ? e.onCollisionEnter : m == Moment::Stay ? e.onCollisionStay : e.onCollisionExit;
    });
}

void CollisionHandler::RelayTrigger(bool from3D, const std::string& otherTag, Moment m) {
    if (from3D != (type == PhysicType::Physic_3D)) return;
    walk(triggers, otherTag, [m](const triggerHandler& e) -> const eng::ActionList& {
        return m == Moment::Enter ? e.onTriggerEnter : m == Moment::Stay ? e.onTriggerStay : e.onTriggerExit;
    });
}

// Our physics world is 3D; the 2D relay serves a 2D world's contacts through RelayCollision and
// RelayTrigger with from3D false.
static const std::string& tagOf(const eng::Collision& c) {
    // Static because tagOf returns a reference. A contact without an object gets this empty tag,
    // which only entries without a tag of their own accept.
    static const std::string none;
    return c.gameObject ? c.gameObject->tag : none;
}

void CollisionHandler::onCollisionEnter(const eng::Collision& c) { RelayCollision(true, tagOf(c), Moment::Enter); }
void CollisionHandler::onCollisionStay(const eng::Collision& c) { RelayCollision(true, tagOf(c), Moment::Stay); }
void CollisionHandler::onCollisionExit(const eng::Collision& c) { RelayCollision(true, tagOf(c), Moment::Exit); }
void CollisionHandler::onTriggerEnter(eng::Collider& other) {
    RelayTrigger(true, other.gameObject().tag, Moment::Enter);
}
void CollisionHandler::onTriggerStay(eng::Collider& other) { RelayTrigger(true, other.gameObject().tag, Moment::Stay); }
void CollisionHandler::onTriggerExit(eng::Collider& other) { RelayTrigger(true, other.gameObject().tag, Moment::Exit); }

RS_RECORD(collisionHandler) {
    r.field("disable", &collisionHandler::disable);
    r.field("otherTransformTag", &collisionHandler::otherTransformTag);
    r.field("onCollisionEnter", &collisionHandler::onCollisionEnter);
    r.field("onCollisionStay", &collisionHandler::onCollisionStay);
    r.field("onCollisionExit", &collisionHandler::onCollisionExit);
}

RS_RECORD(triggerHandler) {
    r.field("disable", &triggerHandler::disable);
    r.field("otherTransformTag", &triggerHandler::otherTransformTag);
    r.field("onTriggerEnter", &triggerHandler::onTriggerEnter);
    r.field("onTriggerStay", &triggerHandler::onTriggerStay);
    r.field("onTriggerExit", &triggerHandler::onTriggerExit);
}

RS_COMPONENT(CollisionHandler) {
    t.field("type", &CollisionHandler::type);
    t.field("collisions", &CollisionHandler::collisions);
    t.field("triggers", &CollisionHandler::triggers);
}

// The numbers must stay equal to the values of PhysicType in the header.
RS_ENUM(CollisionHandler::PhysicType, {{"Physic_3D", 0}, {"Physic_2D", 1}});

} // namespace game
