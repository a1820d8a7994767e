#pragma once
// The navigation world: a tiled navigation mesh built from walkable ground, a crowd of agents
// steering over it, and obstacles the crowd keeps clear of while they are enabled.
//
// The mesh is built synchronously (a level load). Obstacles carve holes into the mesh while they
// stand still and are also avoided by the steering, so moving obstacles cost no mesh rebuilds.
// An obstacle never affects an agent with the same owner: a figure that carries both an agent and
// an obstacle can start walking out of its own obstacle.
//
// Agents, obstacles and the mesh live in world space (+Y up). The update is deterministic for a
// fixed time step: the same calls with the same steps give the same positions.
#include "eng/core/Math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace eng {

enum class NavShape { Box, Cylinder };

// A box (turned about +Y) or an upright cylinder. Cylinders use halfExtents.x as radius and
// halfExtents.y as half height; halfExtents.z is ignored.
struct NavVolume {
    NavShape shape = NavShape::Box;
    Vec3 center{0.0f};
    Vec3 halfExtents{0.5f};
    float yawDeg = 0.0f;

    static NavVolume box(const Vec3& center, const Vec3& halfExtents, float yawDeg = 0.0f) {
        return {NavShape::Box, center, halfExtents, yawDeg};
    }
    static NavVolume cylinder(const Vec3& center, float radius, float height) {
        return {NavShape::Cylinder, center, Vec3(radius, height * 0.5f, radius), 0.0f};
    }
};

// What the mesh is built from: triangles of the ground (either winding; anything steeper than the
// slope limit is solid but not walkable) and volumes that are never walkable.
struct NavGeometry {
    std::vector<Vec3> vertices;
    std::vector<int32_t> indices; // three per triangle
    std::vector<NavVolume> blocked;

    // The top and the four sides of a box (in its own frame); the top is the walkable part.
    void addBox(const Vec3& center, const Vec3& halfExtents, const Quat& rotation = Quat(1, 0, 0, 0));
    void addTriangle(const Vec3& a, const Vec3& b, const Vec3& c);
};

struct NavBuildSettings {
    float cellSize = 0.3f; // horizontal voxel size
    float cellHeight = 0.1f; // vertical voxel size
    float agentRadius = 0.3f; // the ground is shrunk by this much, obstacles grown by it
    float agentHeight = 1.8f;
    float maxClimb = 0.4f; // highest step an agent walks up
    float maxSlopeDeg = 45.0f;
    float maxEdgeError = 1.3f;
    int32_t tileSize = 64; // cells per tile side; obstacle changes rebuild the tiles they touch
    int32_t maxLayersPerTile = 4;
    int32_t maxObstacles = 256;
    // Drops the edge cells of floors next to a fall. The erosion by the agent radius already keeps
    // agents off every edge, so this only matters for ledges narrower than an agent.
    bool filterLedges = false;
    int32_t buildThreads = 0; // 0: up to four, as the machine has cores
};

struct NavBuildStats {
    float milliseconds = 0.0f;
    int32_t tiles = 0;
    int32_t polygons = 0;
    bool copied = false; // the same ground was built last: its tiles were copied, not built again
};

enum class NavAvoidance {
    None, // agents steer along their path, keep apart and slide along edges
    Low, // velocity sampling with a small pattern
    High, // a dense pattern and the mesh edges around the agent
};

struct NavCrowdSettings {
    int32_t maxAgents = 512;
    NavAvoidance avoidance = NavAvoidance::Low;
    // How many agents run the velocity sampling per update; the others keep their last correction.
    // Agents with nothing around them never sample, so this only bites in a dense crowd.
    int32_t fullAvoidanceAgents = 32;
    int32_t maxNeighbours = 4; // 0..6
    float neighbourRangeRadii = 5.0f; // neighbours and obstacles are looked for this many radii around
    float separationWeight = 1.5f;
    // A destination that moved less than this keeps the current path untouched.
    float retargetDistance = 0.25f;
    int32_t maxPathSearchesPerUpdate = 8; // the rest wait for the next update
    int32_t pathOptimiseInterval = 10; // updates between shortcut checks of one agent (0: never)
    // One agent's neighbour list and path corners are refreshed every this many updates (in turn
    // across the crowd); 1 refreshes everything every update.
    int32_t staggerInterval = 2;
    float carveStillTime = 0.3f; // a moved obstacle carves again after standing this long
    float carveMoveTolerance = 0.1f; // movement below this keeps the carved hole
};

struct NavAgentParams {
    float radius = 0.3f;
    float height = 1.8f;
    float speed = 3.5f; // metres per second
    float acceleration = 8.0f; // metres per second squared
    float stoppingDistance = 0.0f;
    int32_t owner = 0; // obstacles with the same non-zero owner never affect this agent
};

struct NavAgentId {
    int32_t value = 0;
    bool operator==(const NavAgentId&) const = default;
    explicit operator bool() const { return value != 0; }
};

struct NavObstacleId {
    int32_t value = 0;
    bool operator==(const NavObstacleId&) const = default;
    explicit operator bool() const { return value != 0; }
};

struct NavObstacleParams {
    NavVolume volume;
    int32_t owner = 0; // agents with this owner ignore the obstacle
    bool carve = true; // cut a hole into the mesh while standing still (agents also avoid it)
};

class NavWorld {
public:
    explicit NavWorld(const NavCrowdSettings& settings = {});
    ~NavWorld();
    NavWorld(const NavWorld&) = delete;
    NavWorld& operator=(const NavWorld&) = delete;

    // Replaces the mesh. On failure the old mesh is gone too, and error says why (without an
    // error string the reason is logged).
    // Enabled agents bind to the new mesh (nearest point) at the next update.
    bool build(const NavGeometry& geometry, const NavBuildSettings& settings, std::string* error = nullptr);
    void clear();
    bool hasMesh() const;
    const NavBuildStats& buildStats() const;
    const NavBuildSettings& buildSettings() const;

    void setCrowdSettings(const NavCrowdSettings& settings); // maxAgents is fixed at construction
    const NavCrowdSettings& crowdSettings() const;

    // Nearest point of the mesh within reach of p (horizontal reach, vertical reach).
    bool nearestPoint(const Vec3& p, Vec3& out, float reach = 4.0f, float heightReach = 8.0f) const;
    // Corner points of the shortest path from a to b, both snapped to the mesh.
    bool findPath(const Vec3& from, const Vec3& to, std::vector<Vec3>& corners) const;

    // Agents. A new agent is enabled and stands still. Returns a null id when the crowd is full.
    NavAgentId addAgent(const Vec3& position, const NavAgentParams& params = {});
    void removeAgent(NavAgentId id);
    bool contains(NavAgentId id) const;
    int32_t agentCount() const;

    void setAgentParams(NavAgentId id, const NavAgentParams& params);
    const NavAgentParams& agentParams(NavAgentId id) const;
    // A disabled agent keeps its position and velocity zero; enabling puts it on the nearest point
    // of the mesh at the next update.
    void setAgentEnabled(NavAgentId id, bool enabled);
    bool agentEnabled(NavAgentId id) const;
    // Cheap to call every frame: small moves of the destination keep or stretch the current path.
    void setDestination(NavAgentId id, const Vec3& destination);
    void clearDestination(NavAgentId id); // brakes to a stop
    bool hasDestination(NavAgentId id) const;
    // Puts the agent somewhere else (snapped to the mesh at the next update), velocity zero.
    void warpAgent(NavAgentId id, const Vec3& position);

    Vec3 agentPosition(NavAgentId id) const;
    Vec3 agentVelocity(NavAgentId id) const;
    // Heading of the motion in degrees about +Y (0 faces +Z, 90 faces +X); kept while standing.
    float agentYaw(NavAgentId id) const;
    bool agentOnMesh(NavAgentId id) const;
    // Within stopping distance of the destination (or no destination at all).
    bool agentArrived(NavAgentId id) const;
    // No path reaches the destination: the agent goes as near as it can.
    bool agentPathPartial(NavAgentId id) const;

    // Obstacles, enabled when added. Changes take effect at the next update.
    NavObstacleId addObstacle(const NavObstacleParams& params);
    void removeObstacle(NavObstacleId id);
    bool contains(NavObstacleId id) const;
    void setObstacleEnabled(NavObstacleId id, bool enabled);
    bool obstacleEnabled(NavObstacleId id) const;
    void setObstacleVolume(NavObstacleId id, const NavVolume& volume);
    const NavObstacleParams& obstacleParams(NavObstacleId id) const;
    int32_t obstacleCount() const;

    // Moves every enabled agent by dt seconds.
    void update(float dt);

    struct Impl; // the engine's own (engine/nav/NavWorldImpl.h)

private:
    std::unique_ptr<Impl> impl_;
    friend struct NavWorldAccess;
};

} // namespace eng
