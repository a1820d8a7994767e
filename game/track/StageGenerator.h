#pragma once
// Stages are written in a compact form a designer edits without touching code
// (content/stages/levelNN.json, described in docs/stages.md). The scene generator "stage" expands
// one stage file into the stage's inactive root object: the track object named "Path" with its
// spline of three points and its walkable surface, the ground under every landing spot, the edges,
// the obstacles and the friend groups (copies of the content templates).
//
// In a scene:  {"generate": "stage", "id": "stage01", "file": "stages/level01.json", "sfx": "@audio"}
//   id    the id of the stage root in the scene (LevelManager._stage refers to it); generated
//         objects that need an id get it prefixed with this one
//   file  the stage file, relative to the content folder
//   sfx   optional: the object with the SfxManager; obstacles then play "hit" on friends
//   lazy  optional, true: the stage's objects are built when the stage is first switched on (a
//         scene holding every stage builds only the one that is played)
//
// The content validator reads stage files through the same parser, so a stage is checked exactly
// as the game builds it.
#include "game/core/EngineTypes.h"

#include "eng/core/SceneLoader.h"

#include <optional>

#include <string>
#include <vector>

namespace game {

// The track's layout, shared by the generator, the templates' values and the content validator.
struct StageTrack {
    // World x of the edges idle friends run to (FriendDistanceController._limitOfPlatforms).
    static constexpr float kEdgeX = 1.8f;
    // Half width of the walkable strip (the navigation ground). The mesh is shrunk by the agent
    // radius, so the edge spots at kEdgeX stay on it.
    static constexpr float kWalkHalfWidth = 2.4f;
    // Half width of the ground colliders: wide enough that every shot, at full yaw and range,
    // lands on ground.
    static constexpr float kGroundHalfWidth = 10.0f;
    // Ground before the start (the run camera looks from behind) and past path point 2 (the
    // shots fired just before the finish land up to about 25 ahead).
    static constexpr float kBehindStart = 12.0f;
    static constexpr float kBeyondEnd = 40.0f;
    // Length of one ground piece.
    static constexpr float kSegment = 20.0f;
    // Friends of one group stand this far apart along z unless the group says otherwise; any two
    // friends of a stage must be more than kMinFriendGap apart (their trigger capsules never touch).
    static constexpr float kFriendSpacing = 1.3f;
    static constexpr float kMinFriendGap = 1.0f;
    // A group's rows hold up to kMaxAcross friends, kAbreast apart across the track.
    static constexpr int32_t kMaxAcross = 3;
    static constexpr float kAbreast = 1.1f;
    // Longest track (path point 2's z).
    static constexpr float kMaxLength = 1000.0f;
};

struct StageFriend {
    eng::Vec3 position{0.0f};
    // Idle poses for this friend (PlayerFollower._parametrName); empty keeps the template's.
    std::vector<std::string> poses;
    // The group's location in the stage file, for messages.
    std::string where;
};

enum class StageObstacleKind { Wall, Hammer, Mover, Rotator };

struct StageObstacle {
    StageObstacleKind kind = StageObstacleKind::Wall;
    float x = 0, z = 0;
    // wall: width, height, depth. hammer: width (head), length (handle), swing (degrees about x),
    // duration (s), rest (degrees). mover: x is the near end, to the far end, width, speed
    // (units/s), wait (s). rotator: radius (arm), speed (degrees/s about y).
    float width = 0, height = 0, depth = 0, length = 0, swing = 0, duration = 0, rest = 0;
    float to = 0, speed = 0, wait = 0, radius = 0;
    // Hidden until a random time in [0, enableAfter] s after the stage starts; < 0: always there.
    float enableAfter = -1;
    // The ground the obstacle can sweep, world x and z ranges.
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    std::string where;
};

struct Stage {
    std::string file; // content-relative path
    std::string name;
    float speed = 0; // run speed, world units per second
    float length = 0; // z of path point 2 (the finish is placed relative to it)
    std::vector<StageFriend> friends;
    std::vector<StageObstacle> obstacles;
    // Locations in the file, for messages.
    std::string speedWhere, lengthWhere;
};

class StageGenerator {
public:
    static const char* kindName(StageObstacleKind kind);
    // Reads and checks a stage file. A broken file throws eng::LoadError naming the file, the JSON
    // location and what was expected.
    static Stage load(const std::string& relativePath);
    static Stage parse(const eng::JsonView& root, const std::string& relativePath);
    // The stage's root OBJECT as JSON text; the root is inactive and named after the stage.
    // `lazy` marks the root so that its children are built when it is first active.
    static std::string expand(const Stage& stage, const std::string& id, const std::string& sfxRef, bool lazy = false);
    // The "stage" generator: reads "file", "id", "sfx" and "lazy" from the generated object's keys.
    static std::string generate(const eng::JsonView& params);
    // What expand() makes under the root, without writing it all (pieces of one form are
    // counted, not written): false when that cannot be told.
    static bool countChildren(const Stage& stage, const std::string& id, const std::string& sfxRef,
                              uint64_t& objects, uint64_t& components);
    // For a lazy stage, its root and the count of its children, told at the load from the stage
    // file alone (a broken file is told then, as by generate()); the text is made when the stage
    // is first switched on.
    static std::optional<eng::SceneLoader::Shape> shape(const eng::JsonView& params);
};

} // namespace game
