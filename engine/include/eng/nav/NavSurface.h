#pragma once
// The walkable ground of a level (on the track object): buildNavMesh() makes the navigation mesh
// from the walkable boxes of the active objects under it, synchronously. Boxes come from its own
// list (in its object's frame) and from every enabled NavGround on an active object below it.
// Agents enabled before a rebuild stand on the new mesh from the next navigation phase.
//
// There is one mesh at a time: the last build wins, and destroying the surface that built it
// clears it.
#include "eng/core/Component.h"
#include "eng/core/Reflection.h"
#include "eng/nav/NavWorld.h"

#include <vector>

namespace eng {

// A walkable box: centre, full size and turn (Euler degrees) in the owner's frame.
struct NavBox : Record {
    Vec3 center{0.0f};
    Vec3 size{1.0f};
    Vec3 rotation{0.0f};
};

// Marks an object's box as walkable ground for the NavSurface above it.
class NavGround : public Component {
public:
    Vec3 center{0.0f};
    Vec3 size{1.0f};
};

class NavSurface : public Component {
public:
    float cellSize = 0.3f;
    float cellHeight = 0.1f;
    float agentRadius = 0.3f;
    float agentHeight = 1.8f;
    float maxClimb = 0.4f;
    float maxSlope = 45.0f;
    int32_t tileSize = 64;
    NavAvoidance avoidance = NavAvoidance::Low;
    int32_t fullAvoidanceAgents = 32;
    std::vector<NavBox> boxes;
    bool buildOnEnable = true;

    // Rebuilds the mesh now. False (with an error naming this object) when it cannot.
    bool buildNavMesh();
    void rebuild(); // buildNavMesh for action lists
    // The walkable geometry buildNavMesh() would use.
    NavGeometry collectGeometry() const;
    const NavBuildStats& lastBuild() const { return stats_; }

    void onEnable() override;
    void onDestroy() override;

private:
    NavBuildStats stats_;
};

} // namespace eng
