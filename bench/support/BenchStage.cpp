/*
 * Builds a synthetic runner stage as JSON content and runs it in an engine with a fixed frame time
 * and seed. The content functions describe track, obstacles, crowd and player, which contentRoot()
 * and the StageRun constructor write to a scratch folder for the engine to load. In the loaded
 * scene the player runs forward, the followers steer after it through navigation agents, and the
 * gun fires pooled shots that query the physics world where they land. Settings variants, contact
 * counting and phase timing are attached through engine services and step hooks. The physics
 * service is chosen before the scene loads, so the constructor calls reload() last.
 */
#include "support/BenchStage.h"

#include "eng/anim/Animator.h"
#include "eng/core/Content.h"
#include "eng/core/Log.h"
#include "eng/core/Random.h"
#include "eng/core/Reflection.h"
#include "eng/core/Time.h"
#include "eng/fx/ParticleEffect.h"
#include "eng/motion/ObjectPool.h"
#include "eng/motion/ParabolaFollower.h"
#include "eng/motion/ParabolaRig.h"
#include "eng/nav/NavAgent.h"
#include "eng/nav/Navigation.h"
#include "eng/physics/Collider.h"
#include "eng/physics/Physics.h"
#include "eng/physics/PhysicsSystem.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace benchstage {

using nlohmann::json;

// ---- the bench's stand-ins for game parts ---------------------------------------------------

// Runs its object down the track at a steady speed.
class BenchRunner : public eng::Component {
public:
    float speed = kRunSpeed;
    // Only z changes, so the player keeps the x of 0 it starts with and the gun's shots leave from
    // the middle of the track.
    void onFrame() override {
        eng::Vec3 p = transform().position();
        p.z += speed * eng::Time::delta();
        transform().setPosition(p);
    }
};

// A follower's step: run to the player every frame, as the crowd's follow step does.
class BenchFollower : public eng::Component {
public:
    // The player is found by its object name, which stageScene() has to keep as "Player". Target
    // and agent are looked up once here and held as references, so the per-frame step does no
    // searching.
    void onFirstFrame() override {
        if (eng::GameObject* p = eng::Engine::get().find("Player")) target_ = eng::Ref<eng::GameObject>(p);
        agent_ = eng::Ref<eng::NavAgent>(getComponent<eng::NavAgent>());
        if (auto* a = getComponent<eng::Animator>()) a->setBool("Run", true);
    }
    // The target moves every frame, so every agent gets a new destination every frame; that steady
    // retargeting is part of the load. With no player or no agent the follower stands still.
    void onFrame() override {
        eng::GameObject* t = target_.get();
        eng::NavAgent* a = agent_.get();
        if (t && a) a->setDestination(t->transform().position());
    }
    void onTriggerEnter(eng::Collider&) override { ++hits; }
    int hits = 0;

private:
    eng::Ref<eng::GameObject> target_;
    eng::Ref<eng::NavAgent> agent_;
};

// A shot in flight: on landing, the box query for friends and a burst of particles, then back
// into the pool.
class BenchShot : public eng::Component {
public:
    // These three are not registered as content fields: BenchGun::shoot() fills them in after each
    // spawn.
    eng::Ref<eng::ObjectPool> pool;
    eng::Ref<eng::ParticleEffect> impact;
    int32_t friendMask = 0;

    // The follower component sits on the same object, in the shot template. Looking it up on
    // enable has it ready before the first onFrame().
    void onEnable() override { follower_ = eng::Ref<eng::ParabolaFollower>(getComponent<eng::ParabolaFollower>()); }
    void onFrame() override {
        eng::ParabolaFollower* f = follower_.get();
        // Nothing happens while the shot is still flying; the landing work below starts on the
        // first frame that finds the flight finished.
        if (!f || !f->finished()) return;
        const eng::Vec3 at = transform().position();
        // The box is centred 1 above the landing point, at body height rather than on the ground.
        // hits_ is a member so that its storage can be kept from one landing to the next.
        eng::Physics::overlapBox(at + eng::Vec3(0, 1, 0), eng::Vec3(1.5f, 1.0f, 1.5f), eng::Quat(1, 0, 0, 0),
                                 static_cast<uint32_t>(friendMask), hits_);
        // One effect object serves all the shots: it is moved to this landing point first, so that
        // the 12 particles start there.
        if (eng::ParticleEffect* p = impact.get()) {
            p->transform().setPosition(at);
            p->emit(12);
        }
        // Handing the object back comes last, since from then on the pool may give it out for
        // another shot.
        if (eng::ObjectPool* p = pool.get()) p->returnToPool(&gameObject());
    }

private:
    eng::Ref<eng::ParabolaFollower> follower_;
    std::vector<eng::Collider*> hits_;
};

// The gun at rage: a shot every `interval` seconds to a point ahead, through the pool.
class BenchGun : public eng::Component {
public:
    eng::AssetRef shot;
    eng::Ref<eng::GameObject> rig;
    eng::Ref<eng::GameObject> impact;
    float interval = 0.3f;
    float range = 12.0f;

    // The layer mask depends on the layer names from build.json, which the StageRun constructor
    // loads before the scene.
    void onFirstFrame() override {
        pool_ = eng::Ref<eng::ObjectPool>(&eng::ObjectPool::get());
        if (eng::GameObject* i = impact.get())
            impactEffect_ = eng::Ref<eng::ParticleEffect>(i->getComponent<eng::ParticleEffect>());
        friendMask_ = static_cast<int32_t>(eng::Layers::getMask("Friend"));
        startRoutine(fire());
    }

private:
    // The wait comes before the shot, so the first one leaves an interval after the routine
    // starts. At 0.3 s and 60 frames a second that is a shot about every 18 frames, for as long as
    // the routine runs.
    eng::Routine fire() {
        for (;;) {
            co_await eng::waitSeconds(interval);
            shoot();
        }
    }
    // Places the shared rig's three points, takes a shot from the pool, then wires it up and
    // starts its flight. Without a rig or a pool the shot is skipped and the routine goes on to
    // the next wait.
    void shoot() {
        eng::GameObject* r = rig.get();
        eng::ObjectPool* pool = pool_.get();
        if (!r || !pool) return;
        const eng::Vec3 from = transform().position();
        // The landing point is on the ground, up to 2 to either side, which keeps it within the
        // walkable half width of 2.4.
        const eng::Vec3 to(eng::Random::range(-2.0f, 2.0f), 0.0f, from.z + range);
        // The middle point is halfway along and raised by 3. From (0, 1.2, 50) to (1, 0, 62) it
        // lies at (0.5, 3.6, 56).
        eng::ParabolaRig(*r).setPoints(from, (from + to) * 0.5f + eng::Vec3(0, 3, 0), to);
        eng::GameObject* s = pool->spawn(shot, from, eng::Quat(1, 0, 0, 0));
        // A pooled object may have flown before, so its links are set again on every spawn.
        if (auto* b = s->getComponent<BenchShot>()) {
            b->pool = pool_;
            b->impact = impactEffect_;
            b->friendMask = friendMask_;
        }
        if (auto* f = s->getComponent<eng::ParabolaFollower>()) {
            // The rig is assigned before startFlight(), so the flight starts with the points set
            // above.
            f->rigRoot = rig;
            f->startFlight();
        }
    }

    eng::Ref<eng::ObjectPool> pool_;
    eng::Ref<eng::ParticleEffect> impactEffect_;
    int32_t friendMask_ = 0;
};

// The registered names are what the "type" entries in the JSON below refer to, and the field names
// are their keys. Renaming one here means renaming it there.
RS_COMPONENT(BenchRunner) { t.field("speed", &BenchRunner::speed); }
RS_COMPONENT(BenchFollower) {}
RS_COMPONENT(BenchShot) {}
RS_COMPONENT(BenchGun) {
    t.field("shot", &BenchGun::shot);
    t.field("rig", &BenchGun::rig);
    t.field("impact", &BenchGun::impact);
    t.field("interval", &BenchGun::interval);
    t.field("range", &BenchGun::range);
}

// ---- the content ----------------------------------------------------------------------------

namespace {

// The navigable strip is 4.8 wide while the ground colliders are 20 wide, so the agents are held
// to the strip by the navigation mesh and not by the edge of the ground.
constexpr float kWalkHalfWidth = 2.4f;
constexpr float kGroundHalfWidth = 10.0f;
constexpr float kSegment = 20.0f;
// The run-up behind the player has to hold the crowd. Rows go back from z 17 in steps of 0.6, so
// 95 rows, or 665 followers, fit before z -40; larger crowds would start off the track.
constexpr float kTrackStart = -40.0f;
constexpr float kTrackEnd = kLength + 40.0f;
constexpr float kFirstObstacle = 40.0f;
constexpr float kObstacleGap = 15.0f;
constexpr float kPlayerStartZ = 20.0f;

json vec(float x, float y, float z) { return json::array({x, y, z}); }

// Describes the track twice: as boxes of a single NavSurface for the agents, and as separate
// ground colliders for physics. Both are 1 thick and centred at y -0.5, which puts their top at y
// 0, where everything else stands.
json track() {
    json boxes = json::array(), grounds = json::array();
    int i = 0;
    // Segments lie end to end: the first is centred at z -30 and covers -40 to -20. The last may
    // reach past kTrackEnd if the length is not a multiple of kSegment.
    for (float z = kTrackStart; z < kTrackEnd; z += kSegment, ++i) {
        boxes.push_back(
            {{"center", vec(0, -0.5f, z + kSegment * 0.5f)}, {"size", vec(2 * kWalkHalfWidth, 1, kSegment)}});
        grounds.push_back({{"name", "Ground" + std::to_string(i)},
                           {"layer", "Ground"},
                           {"position", vec(0, -0.5f, z + kSegment * 0.5f)},
                           {"components", json::array({{{"type", "BoxCollider"},
                                                        {"size", vec(2 * kGroundHalfWidth, 1, kSegment)}}})}});
    }
    return {{"id", "path"},
            {"name", "Path"},
            {"components", json::array({{{"type", "NavSurface"}, {"boxes", boxes}}})},
            {"children", grounds}};
}

// The kind follows from k % 4, so the four kinds take turns along the track. The id is built from
// k and must stay unique, as references such as the mover's target are resolved by it.
json obstacle(int k, float z) {
    const std::string name = "Obstacle" + std::to_string(k);
    switch (k % 4) {
    case 0: { // a wall on one side, carved out of the mesh
        // k / 4 counts the walls so far, so they change sides: k = 0 gives x -1.2, k = 4 gives
        // 1.2, k = 8 gives -1.2 again. A wall at -1.2 covers -1.8 to -0.6, leaving most of the
        // strip open on the other side.
        const float x = (k / 4) % 2 ? 1.2f : -1.2f;
        return {{"template", "templates/wall.json"}, {"id", name}, {"position", vec(x, 0, z)}};
    }
    case 1: // a hammer swinging down over the track
        return {{"template", "templates/hammer.json"}, {"id", name}, {"position", vec(0, 4, z)}};
    // The mover and its end point are siblings under a root object, so the end point does not
    // travel with the mover. The target differs for each mover, so it is given here by id
    // ("@Obstacle2end" for k = 2), while ratio and wait stay in the template.
    case 2: { // a mover sliding from one edge to the other
        return {
            {"id", name + "root"},
            {"name", name},
            {"children",
             json::array({{{"template", "templates/mover.json"},
                           {"id", name},
                           {"position", vec(-1.8f, 0, z)},
                           {"components", json::array({{{"type", "MoverObstacle"}, {"_target", "@" + name + "end"}}})}},
                          {{"id", name + "end"}, {"name", "End"}, {"position", vec(1.8f, 0, z)}}})}};
    }
    default: // a rotator turning its arm
        return {{"template", "templates/rotator.json"}, {"id", name}, {"position", vec(0, 0, z)}};
    }
}

// Lines the crowd up behind the player in rows of seven, 0.6 apart, which is twice the agent
// radius, so neighbours start side by side without overlapping.
json followers(int n) {
    json list = json::array();
    constexpr int kPerRow = 7;
    for (int i = 0; i < n; ++i) {
        // Odd rows are shifted by 0.1 so that followers do not stand exactly behind one another.
        // Follower 8 is in row 1, column 1: x = -1.8 + 0.6 + 0.1 = -1.1 and z = 20 - 3 - 0.6 =
        // 16.4.
        const float x = -1.8f + 0.6f * static_cast<float>(i % kPerRow) + 0.1f * static_cast<float>((i / kPerRow) % 2);
        const float z = kPlayerStartZ - 3.0f - 0.6f * static_cast<float>(i / kPerRow);
        list.push_back(
            {{"template", "templates/follower.json"}, {"id", "f" + std::to_string(i)}, {"position", vec(x, 0, z)}});
    }
    return {{"id", "crowd"}, {"name", "Crowd"}, {"children", list}};
}

// Puts the whole stage together for n followers. Only the crowd depends on n, so runs of different
// sizes share the same track, obstacles and gun.
json stageScene(int n) {
    json objects = json::array();
    objects.push_back({{"id", "pool"},
                       {"name", "Pool"},
                       {"components", json::array({{{"type", "ObjectPool"},
                                                    {"prewarm", json::array({"templates/shot.json"})},
                                                    {"initialSize", 12}}})}});
    objects.push_back(track());
    json obstacles = json::array();
    int k = 0;
    // Obstacles stand at z 40, 55, 70 and so on, the first 20 ahead of the player's start, and
    // stop 20 short of the track's nominal length.
    for (float z = kFirstObstacle; z < kLength - 20.0f; z += kObstacleGap) obstacles.push_back(obstacle(k++, z));
    objects.push_back({{"id", "obstacles"}, {"name", "Obstacles"}, {"children", obstacles}});
    // The three points need no positions here, because BenchGun::shoot() sets them before every
    // flight.
    objects.push_back({{"id", "rig"},
                       {"name", "ShotRig"},
                       {"children", json::array({{{"name", "Start"}}, {{"name", "Apex"}}, {{"name", "End"}}})}});
    // A rate of 0 leaves emission to the emit() calls from landing shots. With a shot every 0.3 s
    // and lifetimes up to 0.7 s, about three bursts of 12 overlap, well under the 128 limit.
    objects.push_back({{"id", "impact"},
                       {"name", "Impact"},
                       {"components", json::array({{{"type", "ParticleEffect"},
                                                    {"lifetime", json::array({0.4f, 0.7f})},
                                                    {"speed", json::array({2.0f, 4.0f})},
                                                    {"size", 0.2f},
                                                    {"gravity", 1.0f},
                                                    {"rate", 0},
                                                    {"shape", "sphere"},
                                                    {"radius", 0.3f},
                                                    {"maxParticles", 128},
                                                    {"material", "splat"}}})}});
    // The body is kinematic because BenchRunner sets the position itself. The capsule is 1.8 high
    // and centred at 0.9, so its foot is on the ground. The gun is a child and so moves along with
    // the player.
    objects.push_back(
        {{"id", "player"},
         {"name", "Player"},
         {"tag", "Player"},
         {"layer", "Player"},
         {"position", vec(0, 0, kPlayerStartZ)},
         {"components",
          json::array(
              {{{"type", "BenchRunner"}},
               {{"type", "RigidBody"}, {"isKinematic", true}, {"useGravity", false}},
               {{"type", "CapsuleCollider"}, {"radius", 0.35f}, {"height", 1.8f}, {"center", vec(0, 0.9f, 0)}}})},
         {"children", json::array({{{"id", "gun"},
                                    {"name", "Gun"},
                                    {"position", vec(0, 1.2f, 0.5f)},
                                    {"components", json::array({{{"type", "BenchGun"},
                                                                 {"shot", "templates/shot.json"},
                                                                 {"rig", "@rig"},
                                                                 {"impact", "@impact"}}})}}})}});
    objects.push_back(followers(n));
    return {{"objects", objects}};
}

// A follower is 0.4 faster than the player so that it can close up: from 3 behind to the stopping
// distance of 1 takes about 5 s at best. The Friend layer is the one the shots query and the one
// build.json keeps from colliding with itself.
json followerTemplate() {
    return {{"name", "Follower"},
            {"layer", "Friend"},
            {"components",
             json::array({
                 {{"type", "NavAgent"},
                  {"speed", kRunSpeed + 0.4f},
                  {"acceleration", 12.0f},
                  {"radius", 0.3f},
                  {"stoppingDistance", 1.0f}},
                 {{"type", "RigidBody"}, {"isKinematic", true}, {"useGravity", false}},
                 {{"type", "CapsuleCollider"},
                  {"isTrigger", true},
                  {"radius", 0.3f},
                  {"height", 1.6f},
                  {"center", vec(0, 0.8f, 0)}},
                 {{"type", "Animator"}, {"parameters", json::array({{{"name", "Idle1"}}, {{"name", "Wave"}}})}},
                 {{"type", "BenchFollower"}},
             })}};
}

// Collider and navigation obstacle have the same box, so the agents steer round the very shape
// that physics sees. The two sizes should be changed together.
json wallTemplate() {
    return {{"name", "Wall"},
            {"layer", "Obstacle"},
            {"components", json::array({
                               {{"type", "BoxCollider"}, {"size", vec(1.2f, 1.5f, 0.6f)}, {"center", vec(0, 0.75f, 0)}},
                               {{"type", "NavObstacle"}, {"size", vec(1.2f, 1.5f, 0.6f)}, {"center", vec(0, 0.75f, 0)}},
                           })}};
}

json hammerTemplate() {
    // The pivot 4 m up; the head lies forward and slams down onto the track as the pivot turns.
    return {{"name", "Hammer"},
            {"layer", "Obstacle"},
            {"components", json::array({
                               {{"type", "HammerObstacle"}, {"_targetZ", 90.0f}, {"_duration", 1.2f}},
                               {{"type", "RigidBody"}, {"isKinematic", true}, {"useGravity", false}},
                           })},
            {"children", json::array({{{"name", "Head"},
                                       {"layer", "Obstacle"},
                                       {"position", vec(0, 0, 3.2f)},
                                       {"components", json::array({{{"type", "BoxCollider"},
                                                                    {"isTrigger", true},
                                                                    {"size", vec(1.6f, 1.0f, 1.0f)}}})}}})}};
}

// The mover is an obstacle to the agents but does not carve: it keeps changing place, and a carved
// hole would have to be cut again as it slides.
json moverTemplate() {
    return {
        {"name", "Mover"},
        {"layer", "Obstacle"},
        {"components",
         json::array({
             {{"type", "MoverObstacle"}, {"_ratio", 0.5f}, {"_wait", 0.4f}},
             {{"type", "RigidBody"}, {"isKinematic", true}, {"useGravity", false}},
             {{"type", "BoxCollider"},
              {"isTrigger", true},
              {"size", vec(1.0f, 1.5f, 1.0f)},
              {"center", vec(0, 0.75f, 0)}},
             {{"type", "NavObstacle"}, {"size", vec(1.0f, 1.5f, 1.0f)}, {"center", vec(0, 0.75f, 0)}, {"carve", false}},
         })}};
}

// Only the post at the centre is carved. It turns about its own axis, so the hole never changes,
// while the arm, reaching 2 to each side, is a trigger the crowd can run into.
json rotatorTemplate() {
    return {{"name", "Rotator"},
            {"layer", "Obstacle"},
            {"components", json::array({
                               {{"type", "ObstacleRotator"}, {"_speedX", 0.0f}, {"_speedY", 120.0f}, {"_speedZ", 0.0f}},
                               {{"type", "RigidBody"}, {"isKinematic", true}, {"useGravity", false}},
                               {{"type", "NavObstacle"},
                                {"shape", "cylinder"},
                                {"radius", 0.3f},
                                {"height", 1.0f},
                                {"center", vec(0, 0.5f, 0)},
                                {"carve", true}},
                           })},
            {"children", json::array({{{"name", "Arm"},
                                       {"layer", "Obstacle"},
                                       {"position", vec(0, 0.5f, 0)},
                                       {"components", json::array({{{"type", "BoxCollider"},
                                                                    {"isTrigger", true},
                                                                    {"size", vec(4.0f, 0.4f, 0.4f)}}})}}})}};
}

// The trail emits 40 particles a second living 0.25 s, about 10 at a time, which fits the limit of
// 16. BenchShot needs the ParabolaFollower on this same object.
json shotTemplate() {
    return {{"name", "Shot"},
            {"components", json::array({
                               {{"type", "ParabolaFollower"}, {"speed", 22.0f}},
                               {{"type", "RigidBody"}, {"isKinematic", true}, {"useGravity", false}},
                               {{"type", "SphereCollider"}, {"isTrigger", true}, {"radius", 0.25f}},
                               {{"type", "ParticleEffect"},
                                {"looping", true},
                                {"rate", 40},
                                {"lifetime", 0.25f},
                                {"speed", 0.5f},
                                {"size", 0.15f},
                                {"gravity", 0.0f},
                                {"shape", "point"},
                                {"maxParticles", 16},
                                {"autoPlay", true},
                                {"material", "heart"}},
                               {{"type", "BenchShot"}},
                           })}};
}

// Makes missing parent folders, so callers can write in any order. A file that could not be opened
// leaves the stream failed, so the check after the output covers that case too.
void write(const std::filesystem::path& file, const json& j) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file);
    out << j.dump(1);
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

// The path is relative to the content root. It names both the file on disk and the build list
// entry, so the two always agree.
std::string sceneFor(int followers) { return "scenes/stage" + std::to_string(followers) + ".json"; }

} // namespace

// The folder and its shared files are made on the first call; later calls return the same path, so
// all runs in a process use one folder. If making it throws, the static stays uninitialised and
// the next call tries again.
const std::string& contentRoot() {
    static const std::string root = [] {
        // mkdtemp() writes the chosen name over the Xs, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/rallyshot-bench-XXXXXX";
        const char* dir = mkdtemp(pattern);
        if (!dir) throw std::runtime_error("cannot make a scratch content folder");
        const std::filesystem::path p(dir);
        // The layer names given here are the ones the templates, track() and BenchGun use; a name
        // changed in one place must change in all.
        write(p / "build.json", {{"scenes", json::array({"scenes/stage0.json"})},
                                 {"layers", {{"8", "Ground"}, {"9", "Obstacle"}, {"10", "Friend"}, {"11", "Player"}}},
                                 // as the game's content: the crowd's members never touch one another
                                 {"ignoreCollisions", json::array({json::array({"Friend", "Friend"})})}});
        write(p / "templates/follower.json", followerTemplate());
        write(p / "templates/wall.json", wallTemplate());
        write(p / "templates/hammer.json", hammerTemplate());
        write(p / "templates/mover.json", moverTemplate());
        write(p / "templates/rotator.json", rotatorTemplate());
        write(p / "templates/shot.json", shotTemplate());
        write(p / sceneFor(0), stageScene(0));
        std::atexit([] { std::filesystem::remove_all(contentRoot()); });
        return p.string();
    }();
    return root;
}

// ---- the run --------------------------------------------------------------------------------

StageRun::StageRun(int followers, Settings settings, bool headless)
    : followers_(followers), settings_(settings), contacts_(std::make_shared<uint64_t>(0)) {
    const std::string& root = contentRoot();
    const std::filesystem::path scene = std::filesystem::path(root) / sceneFor(followers);
    // The scene is written once per follower count; a later run with the same count finds the file
    // and loads it again.
    if (!std::filesystem::exists(scene)) write(scene, stageScene(followers));
    eng::EngineOptions o;
    o.headless = headless;
    // A fixed step and seed make runs repeat: the scene advances 1/60 s a frame however long the
    // frame really took, and the shots' random landing points come in the same order.
    o.fixedFrameTime = 1.0f / 60.0f;
    o.seed = 1;
    o.contentRoot = root;
    engine_ = std::make_unique<eng::Engine>(o);
    eng::Content::loadBuildList(); // the layer names
    // Set after build.json is loaded, so that index 0, the one reload() uses, is this run's scene
    // and not the empty-crowd scene listed in that file.
    engine_->setBuildList({sceneFor(followers)});
    countContactsInto(*engine_, contacts_);
    // Must come before reload(), so that the scene's colliders and bodies are made in the physics
    // world these settings bring in.
    applySettings(*engine_, settings);
    reload();
}

// The engine goes first, while the other members are still alive for anything it calls as it shuts
// down.
StageRun::~StageRun() { engine_.reset(); }

// Loads the stage afresh, but the contact counter keeps its value and the hooks stay attached;
// take differences of the count instead of expecting zero.
void StageRun::reload() { engine_->loadSceneNow(0); }

void StageRun::warmUp(int frames) {
    for (int i = 0; i < frames; ++i) engine_->runFrame();
}

void StageRun::attachPhaseTimers(PhaseTimes& times) { attachPhaseTimersTo(*engine_, times); }

// Replaces the physics service at once but sets the crowd from a hook, just before each navigation
// step, so a navigation world that comes up later with other settings gets these as well.
void useStraightforwardSettings(eng::Engine& engine) {
    eng::PhysicsWorld::Settings physics;
    physics.libraryDefaults = true;
    engine.setService(std::make_shared<eng::PhysicsSystem>(physics));
    engine
        .addHook(
            eng::FrameStep::Navigation,
            [] {
                eng::NavWorld& world = eng::Navigation::get().world();
                // High avoidance doubles as the mark that the settings are in, so they are set
                // once and not on every step. A world already at High is left alone without a look
                // at its other values.
                if (world.crowdSettings().avoidance == eng::NavAvoidance::High) return;
                eng::NavCrowdSettings s = world.crowdSettings();
                s.avoidance = eng::NavAvoidance::High;
                // 1 << 20 is 1048576, far more than any crowd of this stage, so the cap on fully
                // avoiding agents never takes effect.
                s.fullAvoidanceAgents = 1 << 20;
                s.maxNeighbours = 6;
                s.neighbourRangeRadii = 12.0f;
                s.retargetDistance = 0.0f;
                s.pathOptimiseInterval = 1;
                s.staggerInterval = 1;
                world.setCrowdSettings(s);
            },
            eng::HookPlace::Before)
        .release();
}

// Call this before a scene is loaded. Chosen matches neither branch and keeps the engine's own
// services; SweepAndPrune changes only the physics broadphase and leaves navigation as it is.
void applySettings(eng::Engine& engine, Settings settings) {
    if (settings == Settings::Straightforward) useStraightforwardSettings(engine);
    if (settings == Settings::SweepAndPrune) {
        eng::PhysicsWorld::Settings physics;
        physics.broadphase = eng::PhysicsWorld::Settings::Broadphase::SweepAndPrune;
        engine.setService(std::make_shared<eng::PhysicsSystem>(physics));
    }
}

// Adds up the events of all contact types after each physics step of the frame. The hook holds its
// own share of the counter, so the count stays valid whichever of engine and owner goes first. It
// asks for the physics system each time it runs, so it may be attached before applySettings()
// replaces the service.
void countContactsInto(eng::Engine& engine, std::shared_ptr<uint64_t> counter) {
    engine
        .addHook(
            eng::FrameStep::Physics,
            [counter = std::move(counter)] { *counter += eng::PhysicsSystem::get().world().events().size(); },
            eng::HookPlace::After)
        .release();
}

// Each phase gets a hook before and one after it, which share a start time through a shared_ptr
// because both outlive this call. The seconds are added to what times already holds, so the caller
// divides by its frames or clears them.
void attachPhaseTimersTo(eng::Engine& engine, PhaseTimes& times) {
    using Clock = std::chrono::steady_clock;
    auto physicsStart = std::make_shared<Clock::time_point>();
    auto navStart = std::make_shared<Clock::time_point>();
    // Only the address is kept, so the caller's PhaseTimes must live as long as the engine runs
    // frames.
    PhaseTimes* t = &times;
    // Around the step's own hooks (the contact counter runs inside the physics time).
    engine
        .addHook(
            eng::FrameStep::Physics, [physicsStart] { *physicsStart = Clock::now(); }, eng::HookPlace::Before)
        .release();
    engine
        .addHook(
            eng::FrameStep::Physics,
            [physicsStart, t] {
                t->physicsSeconds += std::chrono::duration<double>(Clock::now() - *physicsStart).count();
            },
            eng::HookPlace::After)
        .release();
    engine
        .addHook(
            eng::FrameStep::Navigation, [navStart] { *navStart = Clock::now(); }, eng::HookPlace::Before)
        .release();
    engine
        .addHook(
            eng::FrameStep::Navigation,
            [navStart, t] { t->navigationSeconds += std::chrono::duration<double>(Clock::now() - *navStart).count(); },
            eng::HookPlace::After)
        .release();
}

// Gives 0 when there is no player, which looks the same as a player standing at z 0.
float StageRun::playerZ() const {
    eng::GameObject* p = engine_->find("Player");
    return p ? p->transform().position().z : 0.0f;
}

// True for the last 40 before the nominal length. The ground goes on for another 40 beyond it, so
// there is time to reload before the player runs off the end.
bool StageRun::nearEnd() const { return playerZ() > kLength - 40.0f; }

// Counts the followers moving faster than 1 over the ground; in this stage only they have agents.
// It builds a list on each call, so keep it out of frames whose allocations are counted.
int StageRun::runningFollowers() const {
    std::vector<eng::NavAgent*> agents;
    engine_->findAll(agents);
    int n = 0;
    for (eng::NavAgent* a : agents) {
        const eng::Vec3 v = a->velocity();
        // The squared speed is compared with 1 squared, which saves the root, and the result adds
        // 0 or 1. A velocity of (0.6, 0, 0.9) gives 1.17 and counts; (0.6, 0, 0.7) gives 0.85 and
        // does not.
        n += v.x * v.x + v.z * v.z > 1.0f;
    }
    return n;
}

} // namespace benchstage
