#pragma once
// A navigation agent: its object walks over the navigation mesh towards a destination, keeping
// clear of other agents and of obstacles. It moves in the frame's navigation phase, in scaled
// time, and faces where it goes (a turn about +Y only).
//
// The component's enabled flag is the agent's: a disabled agent never moves its object, and on
// enabling it stands on the nearest point of the mesh from the next navigation phase. Moving the
// object by other means (a teleport) puts the agent there. The settings are plain fields; changes
// count from the next navigation phase.
#include "eng/core/Component.h"
#include "eng/nav/NavWorld.h"

namespace eng {

class NavAgent : public Component {
public:
    float speed = 3.5f; // metres per second
    float acceleration = 8.0f; // metres per second squared
    float radius = 0.3f;
    float height = 1.8f;
    float stoppingDistance = 0.0f;
    bool updateRotation = true; // face the motion

    // Cheap to call every frame.
    void setDestination(const Vec3& worldPoint);
    const Vec3& destination() const { return destination_; }
    bool hasDestination() const { return hasDestination_; }
    // Drops the destination; the agent brakes to a stop.
    void stop();
    // Puts the agent (and its object) at a point, snapped to the mesh at the next navigation phase.
    void warp(const Vec3& worldPoint);

    Vec3 velocity() const;
    // Within stopping distance of the destination (or queued behind agents that are), or no
    // destination at all.
    bool arrived() const;
    bool onMesh() const;
    // The destination cannot be reached; the agent goes as near as it can.
    bool pathPartial() const;
    NavAgentId agentId() const { return id_; }

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
    ~NavAgent() override;

private:
    friend class Navigation;
    NavAgentParams params() const;
    void leave();

    NavAgentId id_;
    Vec3 destination_{0.0f};
    bool hasDestination_ = false;
    NavAgentParams sent_;
    Vec3 written_{0.0f}; // where the navigation phase last put the object
    bool wrote_ = false;
};

} // namespace eng
