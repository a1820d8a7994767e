// One physics step of the running crowd: kinematic capsule friends with a trigger each, following
// a target down a 16 x 400 track with 40 obstacles, the friends written from outside every frame.
#include "eng/core/Engine.h"
#include "eng/physics/Collider.h"
#include "eng/physics/Physics.h"
#include "eng/physics/PhysicsWorld.h"
#include "eng/physics/RigidBody.h"
#include "support/CrowdSizes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace eng;

namespace {

constexpr float kDt = 1.0f / 60.0f;

PhysicsWorld::Settings librarySettings(bool libraryDefaults) {
    PhysicsWorld::Settings s;
    s.libraryDefaults = libraryDefaults;
    return s;
}

struct Crowd {
    PhysicsWorld world;
    std::vector<BodyId> friends;
    std::vector<Vec3> offsets;
    float targetZ = 20.0f;
    float direction = 1.0f;
    int64_t events = 0;

    explicit Crowd(int n, bool libraryDefaults = false) : world(librarySettings(libraryDefaults)) {
        ColliderDesc track;
        track.shape.size = {16, 1, 400};
        track.pose.position = {0, -0.5f, 200};
        track.layer = 8;
        world.createCollider(track);
        // 30 solid blocks and 10 trigger gates along the track.
        for (int i = 0; i < 40; ++i) {
            ColliderDesc o;
            const bool gate = i % 4 == 3;
            o.trigger = gate;
            o.shape.size = gate ? Vec3(16, 3, 0.5f) : Vec3(1.5f, 1.5f, 1.5f);
            o.pose.position = {gate ? 0.0f : -6.0f + static_cast<float>((i * 7) % 13), 0.75f, 40.0f + 9.0f * i};
            o.layer = 9;
            world.createCollider(o);
        }
        // Twelve columns 0.8 apart, rows 0.8 apart behind the target, with a fixed jitter.
        uint32_t seed = 12345;
        auto jitter = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.2f;
        };
        for (int i = 0; i < n; ++i) {
            const Vec3 off(-4.4f + 0.8f * static_cast<float>(i % 12) + jitter(), 0.0f,
                           -0.8f * static_cast<float>(i / 12) + jitter());
            offsets.push_back(off);
            BodyDesc b;
            b.kinematic = true;
            b.pose.position = Vec3(0, 0, targetZ) + off;
            b.user = nullptr;
            const BodyId id = world.createBody(b);
            ColliderDesc body;
            body.body = id;
            body.shape.type = ColliderShape::Capsule;
            body.shape.radius = 0.3f;
            body.shape.height = 1.6f;
            body.shape.center = {0, 0.8f, 0};
            body.layer = 10;
            world.createCollider(body);
            ColliderDesc sense = body;
            sense.trigger = true;
            sense.shape.type = ColliderShape::Sphere;
            sense.shape.radius = 0.35f;
            world.createCollider(sense);
            friends.push_back(id);
        }
    }

    // What the crowd's follow step writes each frame: the target runs at 8 m/s to and fro over
    // 80 m of the track (past eight blocks and two gates), the friends sway around their slots.
    void frame(int64_t f) {
        targetZ += 8.0f * kDt * direction;
        if (targetZ > 100.0f || targetZ < 20.0f) direction = -direction;
        const float t = static_cast<float>(f) * kDt;
        for (size_t i = 0; i < friends.size(); ++i) {
            const float phase = static_cast<float>(i) * 0.37f;
            const Vec3 sway(0.05f * std::sin(3.0f * t + phase), 0.0f, 0.05f * std::cos(2.0f * t + phase));
            Pose p;
            p.position = Vec3(0, 0, targetZ) + offsets[i] + sway;
            p.rotation = eulerToQuat({0, 10.0f * std::sin(t + phase), 0});
            world.setBodyPose(friends[i], p);
        }
        world.step(kDt);
        events += static_cast<int64_t>(world.events().size());
    }
};

void runCrowdStep(benchmark::State& state, bool libraryDefaults) {
    Crowd crowd(static_cast<int>(state.range(0)), libraryDefaults);
    int64_t f = 0;
    for (int i = 0; i < 60; ++i) crowd.frame(f++); // warm up the broadphase
    crowd.events = 0;
    for (auto _ : state) crowd.frame(f++);
    state.counters["events/step"] = benchmark::Counter(static_cast<double>(crowd.events) / state.iterations());
    state.counters["friends"] = static_cast<double>(state.range(0));
}
void BM_PhysicsCrowdStep(benchmark::State& state) { runCrowdStep(state, false); }
// The same step with the library run as it comes (every object awake, every bound refreshed,
// the tree broadphase, manifolds for triggers): the reference of the world's choices.
void BM_PhysicsCrowdStepLibraryDefaults(benchmark::State& state) { runCrowdStep(state, true); }
BENCHMARK(BM_PhysicsCrowdStepLibraryDefaults)->Arg(100)->Arg(300)->Arg(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhysicsCrowdStep)->Apply(bench::crowdSizes)->Arg(500)->Unit(benchmark::kMicrosecond);

// A shot landing: the box query and the sphere check among the crowd.
void BM_PhysicsOverlapBox(benchmark::State& state) {
    Crowd crowd(static_cast<int>(state.range(0)));
    int64_t f = 0;
    for (int i = 0; i < 60; ++i) crowd.frame(f++);
    std::vector<ColliderId> hits;
    const Quat turn = eulerToQuat({0, 30, 0});
    size_t found = 0;
    for (auto _ : state) {
        crowd.world.overlapBox({0, 1, crowd.targetZ - 4.0f}, {1.5f, 1.0f, 1.5f}, turn, kAllLayers, hits);
        found += hits.size();
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = benchmark::Counter(static_cast<double>(found) / state.iterations());
}
BENCHMARK(BM_PhysicsOverlapBox)->Arg(300)->Unit(benchmark::kMicrosecond);

void BM_PhysicsCheckSphere(benchmark::State& state) {
    Crowd crowd(static_cast<int>(state.range(0)));
    int64_t f = 0;
    for (int i = 0; i < 60; ++i) crowd.frame(f++);
    bool any = false;
    for (auto _ : state) {
        any ^= crowd.world.checkSphere({0, 0.2f, crowd.targetZ + 3.0f}, 0.5f, layerBit(8));
        benchmark::DoNotOptimize(any);
    }
}
BENCHMARK(BM_PhysicsCheckSphere)->Arg(300)->Unit(benchmark::kMicrosecond);

// The same crowd as scene objects with components, each friend's transform written every frame
// as the crowd's follow step would: the whole physics phase of an engine frame (transforms into
// the world, the step, contacts to the components).
void BM_PhysicsCrowdFrame(benchmark::State& state) {
    Engine engine;
    const int n = static_cast<int>(state.range(0));
    GameObject* track = engine.createObject("Track");
    track->transform().setPosition({0, -0.5f, 200});
    track->addComponent<BoxCollider>()->setSize({16, 1, 400});
    for (int i = 0; i < 40; ++i) {
        GameObject* o = engine.createObject("Obstacle");
        const bool gate = i % 4 == 3;
        o->transform().setPosition({gate ? 0.0f : -6.0f + static_cast<float>((i * 7) % 13), 0.75f, 40.0f + 9.0f * i});
        auto* c = o->addComponent<BoxCollider>();
        c->setSize(gate ? Vec3(16, 3, 0.5f) : Vec3(1.5f, 1.5f, 1.5f));
        c->setTrigger(gate);
    }
    std::vector<GameObject*> friends;
    std::vector<Vec3> offsets;
    for (int i = 0; i < n; ++i) {
        const Vec3 off(-4.4f + 0.8f * static_cast<float>(i % 12) + 0.05f * static_cast<float>((i * 37) % 5 - 2), 0.0f,
                       -0.8f * static_cast<float>(i / 12) + 0.05f * static_cast<float>((i * 53) % 5 - 2));
        GameObject* f = engine.createObject("Friend");
        f->transform().setPosition(Vec3(0, 0, 20) + off);
        f->addComponent<RigidBody>()->setKinematic(true);
        auto* body = f->addComponent<CapsuleCollider>();
        body->setRadius(0.3f);
        body->setHeight(1.6f);
        body->setCenter({0, 0.8f, 0});
        auto* sense = f->addComponent<SphereCollider>();
        sense->setRadius(0.35f);
        sense->setCenter({0, 0.8f, 0});
        sense->setTrigger(true);
        friends.push_back(f);
        offsets.push_back(off);
    }
    float z = 20.0f, dir = 1.0f;
    int64_t frame = 0;
    auto move = [&] {
        z += 8.0f * kDt * dir;
        if (z > 100.0f || z < 20.0f) dir = -dir;
        const float t = static_cast<float>(frame++) * kDt;
        for (size_t i = 0; i < friends.size(); ++i) {
            const float phase = static_cast<float>(i) * 0.37f;
            const Vec3 sway(0.05f * std::sin(3.0f * t + phase), 0.0f, 0.05f * std::cos(2.0f * t + phase));
            friends[i]->transform().setPosition(Vec3(0, 0, z) + offsets[i] + sway);
            friends[i]->transform().setRotation(eulerToQuat({0, 10.0f * std::sin(t + phase), 0}));
        }
    };
    for (int i = 0; i < 60; ++i) {
        move();
        engine.runFrame();
    }
    for (auto _ : state) {
        move();
        engine.runFrame();
    }
    state.counters["friends"] = static_cast<double>(n);
}
BENCHMARK(BM_PhysicsCrowdFrame)->Apply(bench::crowdSizes)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
