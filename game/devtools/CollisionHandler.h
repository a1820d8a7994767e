#pragma once
// Relays contacts of its object to bound actions.
#include "eng/core/ActionList.h"
#include "game/core/EngineTypes.h"

namespace game {

struct collisionHandler : eng::Record {
    bool disable = false;
    std::string otherTransformTag;
    eng::ActionList onCollisionEnter, onCollisionStay, onCollisionExit;
};

struct triggerHandler : eng::Record {
    bool disable = false;
    std::string otherTransformTag;
    eng::ActionList onTriggerEnter, onTriggerStay, onTriggerExit;
};

class CollisionHandler : public eng::Component {
public:
    enum class PhysicType { Physic_3D = 0, Physic_2D = 1 };
    PhysicType type = PhysicType::Physic_3D;
    std::vector<collisionHandler> collisions;
    std::vector<triggerHandler> triggers;

    void onCollisionEnter(const eng::Collision& c) override;
    void onCollisionStay(const eng::Collision& c) override;
    void onCollisionExit(const eng::Collision& c) override;
    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerStay(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;

    // The walk over one list: an entry that is disabled or does not match the tag stops it.
    enum class Moment { Enter, Stay, Exit };
    void RelayCollision(bool from3D, const std::string& otherTag, Moment m);
    void RelayTrigger(bool from3D, const std::string& otherTag, Moment m);
};

} // namespace game
