#pragma once
// A running stage for the benchmarks: a scene written as content (JSON scenes and templates in a
// scratch content folder), loaded through the engine's loader and run frame by frame.
//
// The stage: a straight track of kLength metres, walkable 4.8 m wide, with ground colliders under
// it; every 15 m an obstacle, in turn a wall (carved out of the navigation mesh), a hammer
// swinging over the track, a mover sliding across it and a rotator turning its arm (the game's
// own obstacle components, kinematic bodies with trigger colliders, the moving ones avoided by
// the crowd); the player running at 6 m/s with the gun firing pooled shots along parabolas every
// 0.3 s, each landing with a box query and a burst of particles; N followers (copies of a
// follower template: NavAgent, kinematic RigidBody, trigger CapsuleCollider, Animator) running
// after the player from a block behind it.
#include "eng/core/Engine.h"

#include <cstdint>
#include <memory>
#include <string>

namespace benchstage {

enum class Settings {
    Chosen, // the engine's defaults
    Straightforward, // full-quality avoidance for every agent every update; the plain physics setup
    SweepAndPrune, // the engine's defaults but the sorted broadphase the grid replaced
};

constexpr float kLength = 600.0f;
constexpr float kRunSpeed = 6.0f;

// Seconds spent in the physics and navigation phases of the frames run so far.
struct PhaseTimes {
    double physicsSeconds = 0;
    double navigationSeconds = 0;
};

// Writes the scratch content folder (once per process) and returns it.
const std::string& contentRoot();

// The straightforward settings on an engine: its physics service made with the library's
// defaults (call before the first scene load), and, before every navigation phase, the crowd set
// to full-quality avoidance for every agent every update (a mesh build resets the avoidance).
void useStraightforwardSettings(eng::Engine& engine);
// The engine's settings with the given one applied (call before the first scene load).
void applySettings(eng::Engine& engine, Settings settings);
// A hook after every physics phase (once the physics system delivered the step's contacts) that
// adds their number to `*counter`.
void countContactsInto(eng::Engine& engine, std::shared_ptr<uint64_t> counter);
// Hooks around the physics and navigation phases that add their time to `times`.
void attachPhaseTimersTo(eng::Engine& engine, PhaseTimes& times);

class StageRun {
public:
    // A new engine (headless unless a window is asked for) with the stage loaded.
    StageRun(int followers, Settings settings, bool headless = true);
    ~StageRun();
    StageRun(const StageRun&) = delete;
    StageRun& operator=(const StageRun&) = delete;

    eng::Engine& engine() { return *engine_; }
    // Runs frames until the crowd is on its way (the pools filled, every obstacle moving).
    void warmUp(int frames = 180);
    // Loads the stage again (the restart).
    void reload();
    // Adds hooks around the physics and navigation phases that add their time to `times`.
    void attachPhaseTimers(PhaseTimes& times);
    // The player is close to the end of the track: time to load again.
    bool nearEnd() const;
    // Contacts delivered so far (every event of every physics step).
    uint64_t contacts() const { return *contacts_; }
    // Followers moving faster than 1 m/s now.
    int runningFollowers() const;
    float playerZ() const;

private:
    int followers_;
    Settings settings_;
    std::unique_ptr<eng::Engine> engine_;
    std::shared_ptr<uint64_t> contacts_;
};

} // namespace benchstage
