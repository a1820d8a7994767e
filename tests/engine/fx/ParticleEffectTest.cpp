// Particle effects: playing through the hierarchy, emission cycles, lifetimes, spaces,
// changes over life, the capacity, shapes, scaled time, scene fields and determinism.
#include "support/TestEngine.h"
#include "support/TestPictures.h"

#include "eng/core/Log.h"
#include "engine/fx/Effects.h"
#include "eng/fx/ParticleEffect.h"

#include <glm/gtx/norm.hpp>
#include <gtest/gtest.h>

namespace {

using eng::ParticleEffect;
using eng::Vec3;

struct Fx : test::EngineFixture, ::testing::Test {
    Fx() { test::registerTestPictures(); }
    // One object "E" at the origin carrying an effect with the given fields.
    ParticleEffect* effect(const std::string& fields) {
        // The fields are pasted in after a trailing comma, so they must be at least one JSON
        // member with no comma at the end. The scene object owns the returned effect, which is
        // valid only until that object is destroyed.
        auto roots = load(R"({"objects": [{"id": "e", "name": "E", "components": [{"type": "ParticleEffect", )" +
                          fields + "}]}]}");
        return roots[0]->getComponent<ParticleEffect>();
    }
    static ParticleEffect* fx(eng::GameObject* o) { return o->getComponent<ParticleEffect>(); }
    static ParticleEffect* fx(eng::Transform* t) { return fx(&t->gameObject()); }
};

TEST_F(Fx, PlayPlaysTheEffectsBelowAndSkipsInactiveOnes) {
    auto roots = load(R"({"objects": [
        {"name": "Root", "components": [{"type": "ParticleEffect", "duration": 0, "lifetime": 0.1, "bursts": [{"time": 0, "count": 3}]}],
         "children": [
            {"name": "Child", "components": [{"type": "ParticleEffect", "duration": 0, "lifetime": 10, "bursts": [{"time": 0, "count": 5}]}],
             "children": [{"name": "Grandchild", "components": [{"type": "ParticleEffect", "duration": 0, "lifetime": 10,
                                                                   "bursts": [{"time": 0, "count": 2}]}]}]},
            {"name": "Off", "active": false, "components": [{"type": "ParticleEffect", "duration": 0, "lifetime": 10,
                                                              "bursts": [{"time": 0, "count": 7}]}]}]}
    ]})");
    eng::Transform& root = roots[0]->transform();
    ParticleEffect* top = fx(roots[0]);
    ParticleEffect* child = fx(root.child(0));
    ParticleEffect* grandchild = fx(root.child(0)->child(0));
    ParticleEffect* off = fx(root.child(1));

    // Playing reaches downwards only: 5 from the child and 2 from the grandchild, while the parent
    // stays at 0.
    child->play(); // the child and what is below it, not its parent
    frames(1);
    EXPECT_EQ(top->particleCount(), 0);
    EXPECT_EQ(child->particleCount(), 5);
    EXPECT_EQ(grandchild->particleCount(), 2);

    // Playing from the top adds a second burst to the effects already running below, giving 3 + 10
    // + 4 = 17. The inactive object contributes nothing, even though it is a direct child.
    top->play();
    frames(1);
    EXPECT_EQ(top->particleCount(), 3);
    EXPECT_EQ(child->particleCount(), 10);
    EXPECT_EQ(grandchild->particleCount(), 4);
    EXPECT_EQ(off->particleCount(), 0);
    EXPECT_EQ(eng::Effects::get().liveParticleCount(), 17);

    frames(30); // the root's own particles are gone, the ones below it live on
    EXPECT_EQ(top->particleCount(), 0);
    // With false the question covers this effect alone; without an argument it includes the
    // effects below. Clearing reaches down in the same way, which is why nothing is alive
    // afterwards.
    EXPECT_FALSE(top->isAlive(false));
    EXPECT_TRUE(top->isAlive());
    top->clear();
    EXPECT_FALSE(top->isAlive());
}

TEST_F(Fx, ReplayKeepsLiveParticlesAndRestartsTheCycle) {
    ParticleEffect* e =
        effect(R"("duration": 1, "lifetime": 10, "bursts": [{"time": 0, "count": 5}, {"time": 0.8, "count": 1}])");
    e->play();
    frames(30);
    EXPECT_EQ(e->particleCount(), 5);
    EXPECT_NEAR(e->cycleTime(), 0.5f, 1e-4f);

    // Played again halfway through its cycle: the clock goes back to 0 and the first burst fires
    // once more, while the five particles already alive stay, making 10.
    e->play();
    frames(1);
    EXPECT_EQ(e->particleCount(), 10);
    EXPECT_NEAR(e->cycleTime(), 1.0f / 60.0f, 1e-5f);
    frames(41); // 1.2 s after the first play: the first cycle would be over
    EXPECT_TRUE(e->isEmitting());
    EXPECT_EQ(e->particleCount(), 10); // the burst at 0.8 s of the first cycle never came
    // 50 frames into the second cycle is 0.83 s, just past the burst at 0.8 s. The 15 after that
    // bring it to 1.08 s, past the duration, so emission stops while the particles live on.
    frames(8);
    EXPECT_EQ(e->particleCount(), 11);
    frames(15);
    EXPECT_FALSE(e->isEmitting());
    EXPECT_TRUE(e->isAlive());
}

TEST_F(Fx, BurstsFireOncePerCycle) {
    struct Case {
        bool looping;
        int at15, at45, at75, at105; // counts after so many frames
    };
    // The counts fall at 0.25, 0.75, 1.25 and 1.75 s. A looping effect starts again at 1 s, so it
    // goes 3, 3 + 4 = 7, 7 + 3 = 10 and 10 + 4 = 14, while a single run stays at 7.
    for (Case c : {Case{false, 3, 7, 7, 7}, Case{true, 3, 7, 10, 14}}) {
        SCOPED_TRACE(c.looping ? "looping" : "once");
        ParticleEffect* e =
            effect(std::string(R"("duration": 1, "lifetime": 100, "looping": )") + (c.looping ? "true" : "false") +
                   R"(, "bursts": [{"time": 0, "count": 3}, {"time": 0.5, "count": 4}])");
        e->play();
        frames(15);
        EXPECT_EQ(e->particleCount(), c.at15);
        frames(30);
        EXPECT_EQ(e->particleCount(), c.at45);
        frames(30);
        EXPECT_EQ(e->particleCount(), c.at75);
        frames(30);
        EXPECT_EQ(e->particleCount(), c.at105);
        EXPECT_EQ(e->isEmitting(), c.looping);
        engine.destroy(&e->gameObject());
    }
    // Frames that end exactly on a burst's time fire it once.
    ParticleEffect* exact = effect(
        R"("duration": 1, "looping": true, "lifetime": 100, "bursts": [{"time": 0, "count": 3}, {"time": 0.5, "count": 4}])");
    exact->play();
    // 1/16 s has an exact binary value, so the frames land on 0.5 s and 1 s without rounding. Two
    // cycles of 3 + 4 give 14; a burst fired on both sides of its boundary would give more.
    for (int i = 0; i < 32; ++i) { // two seconds of 1/16 s frames
        engine.setNextFrameTime(0.0625f);
        frames(1);
    }
    EXPECT_EQ(exact->particleCount(), 14);
    // A rate spreads its count over the cycle.
    ParticleEffect* e = effect(R"("duration": 1, "lifetime": 100, "rate": 30)");
    e->play();
    frames(30);
    // Half a second at 30 per second is 15. After 90 frames the one-second cycle is over, so the
    // total stays at 30 and not 45. The margin of one allows for rounding at a frame's edge.
    EXPECT_NEAR(e->particleCount(), 15, 1);
    frames(60);
    EXPECT_NEAR(e->particleCount(), 30, 1);
}

TEST_F(Fx, LifetimeEndsParticles) {
    ParticleEffect* e = effect(R"("duration": 0, "lifetime": 0.5, "bursts": [{"time": 0, "count": 4}])");
    EXPECT_FALSE(e->isAlive());
    e->play();
    // An effect that has been played counts as alive before its first particle exists, so code
    // that waits for it to finish does not give up too early.
    EXPECT_TRUE(e->isAlive());
    frames(1);
    EXPECT_EQ(e->particleCount(), 4);
    // A duration of 0 means the effect is done emitting after the one frame that fires its burst
    // at time 0.
    EXPECT_FALSE(e->isEmitting());
    frames(27); // 0.47 s old
    EXPECT_EQ(e->particleCount(), 4);
    frames(4); // 0.53 s old
    EXPECT_EQ(e->particleCount(), 0);
    EXPECT_FALSE(e->isAlive());
    EXPECT_EQ(eng::Effects::get().liveParticleCount(), 0);
    EXPECT_TRUE(eng::Effects::get().drawList().billboards.empty());
}

TEST_F(Fx, WorldParticlesStayWhereTheyWereBornLocalOnesFollowTheEmitter) {
    auto roots = load(R"({"objects": [
        {"name": "Holder", "position": [0, 0, 10], "rotation": [0, 90, 0]},
        {"name": "World", "position": [0, 1, 0], "components": [{"type": "ParticleEffect", "space": "world", "speed": 0, "lifetime": 10, "duration": 0,
                                          "bursts": [{"time": 0, "count": 1}]}]},
        {"name": "Local", "position": [0, 1, 0], "components": [{"type": "ParticleEffect", "space": "local", "speed": 0, "lifetime": 10, "duration": 0,
                                          "bursts": [{"time": 0, "count": 1}]}]}
    ]})");
    ParticleEffect* world = fx(roots[1]);
    ParticleEffect* local = fx(roots[2]);
    world->play();
    local->play();
    frames(1);
    auto positionOf = [](ParticleEffect* e) { return e->particle(0).position; };
    // Moved only after the particles were born. The world one keeps its birthplace, while the
    // local one is expressed relative to the emitter and moves with it.
    for (ParticleEffect* e : {world, local}) e->transform().setPosition(Vec3(5, 0, 0));
    frames(1);
    EXPECT_EQ(positionOf(world), Vec3(0, 1, 0));
    EXPECT_EQ(positionOf(local), Vec3(5, 0, 0));

    // Passing false keeps the local position (5, 0, 0) and reads it in the holder's frame. A
    // quarter turn about Y takes it to (0, 0, -5), and with the holder at z = 10 the emitter ends
    // up at (0, 0, 5).
    for (ParticleEffect* e : {world, local}) e->transform().setParent(&roots[0]->transform(), false);
    frames(1);
    const Vec3 emitter = local->transform().position(); // (0, 0, 10) + the holder's turn of (5, 0, 0)
    EXPECT_NEAR(glm::distance(emitter, Vec3(0, 0, 5)), 0.0f, 1e-4f);
    EXPECT_EQ(positionOf(world), Vec3(0, 1, 0));
    EXPECT_NEAR(glm::distance(positionOf(local), emitter), 0.0f, 1e-4f);
    // The draw list shows the same places.
    const auto& list = eng::Effects::get().drawList();
    ASSERT_EQ(list.billboards.size(), 2u);
    // The billboards are in the order of the effects here, with the world particle first.
    // Positions in the list are in world space even for a local effect.
    EXPECT_EQ(list.billboards[0].position, Vec3(0, 1, 0));
    EXPECT_NEAR(glm::distance(list.billboards[1].position, emitter), 0.0f, 1e-4f);
}

TEST_F(Fx, StartLifetimeSetAtRunTimeAppliesToLaterParticles) {
    eng::LogCapture log;
    ParticleEffect* e = effect(R"("duration": 0, "lifetime": 5, "bursts": [{"time": 0, "count": 2}])");
    e->play();
    frames(1);
    // Lifetime is fixed at birth, so the first two particles keep their 5 s. The refused -1 leaves
    // 0.25 s in force for the next burst.
    e->setStartLifetime(0.25f);
    e->setStartLifetime(-1); // refused
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "setStartLifetime(-1)"));
    e->play();
    frames(1);
    ASSERT_EQ(e->particleCount(), 4);
    // By now the second pair has outlived its 0.25 s, and the two left must be the first pair.
    frames(20);
    ASSERT_EQ(e->particleCount(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_FLOAT_EQ(e->particle(i).lifetime, 5.0f);
}

TEST_F(Fx, ColourAndSizeOverLifeAndStartColourBetweenTwo) {
    auto roots = load(R"({"objects": [
        {"name": "Fade", "components": [{"type": "ParticleEffect", "duration": 0, "lifetime": 1, "size": 2, "material": "test-badge",
            "color": [1, 0.5, 0.25, 1], "colorOverLife": {"from": [1, 1, 1, 1], "to": [0, 1, 1, 0]},
            "sizeOverLife": {"from": 1, "to": 0.5}, "bursts": [{"time": 0, "count": 1}]}]},
        {"name": "Mixed", "components": [{"type": "ParticleEffect", "duration": 0, "lifetime": 10, "material": "test-card",
            "color": "#ff0000", "color2": "#0000ff", "colorBetween": true, "bursts": [{"time": 0, "count": 50}]}]}
    ]})");
    fx(roots[0])->play();
    fx(roots[1])->play();
    frames(1);
    auto& effects = eng::Effects::get();
    {
        // In the frame of its birth a particle is still at the start of its life, so it shows the
        // plain start size and colour. The list is asked for again after the next frames.
        const auto& b = effects.drawList().billboards[0];
        EXPECT_FLOAT_EQ(b.size, 2.0f);
        EXPECT_EQ(b.color, eng::Color(1, 0.5f, 0.25f, 1));
    }
    frames(30); // half its life
    const auto& list = effects.drawList();
    ASSERT_EQ(list.batches.size(), 2u);
    EXPECT_EQ(list.materialName(list.batches[0].material), "test-badge");
    EXPECT_EQ(list.materialName(list.batches[1].material), "test-card");
    // The change over life multiplies the start values. Halfway the factors are (0.5, 1, 1, 0.5)
    // for colour and 0.75 for size, so red is 1 * 0.5, green 0.5 * 1, blue 0.25 * 1 and the size 2
    // * 0.75 = 1.5.
    const auto& b = list.billboards[0];
    EXPECT_NEAR(b.size, 1.5f, 1e-4f);
    EXPECT_NEAR(b.color.r, 0.5f, 1e-4f);
    EXPECT_NEAR(b.color.g, 0.5f, 1e-4f);
    EXPECT_NEAR(b.color.b, 0.25f, 1e-4f);
    EXPECT_NEAR(b.color.a, 0.5f, 1e-4f);

    ASSERT_EQ(list.batches[1].count, 50);
    float lo = 1, hi = 0;
    // A batch is a range of the shared billboard list, from first for count entries. Red and blue
    // adding up to 1 shows that one random factor mixes the two colours for all channels, and lo
    // and hi show that the factor really spreads.
    for (int i = 0; i < 50; ++i) {
        const eng::Color& c = list.billboards[static_cast<size_t>(list.batches[1].first + i)].color;
        EXPECT_NEAR(c.r + c.b, 1.0f, 1e-5f);
        EXPECT_EQ(c.g, 0.0f);
        lo = std::min(lo, c.r);
        hi = std::max(hi, c.r);
    }
    EXPECT_LT(lo, 0.2f);
    EXPECT_GT(hi, 0.8f);
}

TEST_F(Fx, MaxParticlesCapsEveryWayOfEmitting) {
    // The capture has to exist before the load, because the bad maxParticles is reported while the
    // scene is being read.
    eng::LogCapture log;
    auto roots = load(R"({"objects": [
        {"name": "Capped", "components": [{"type": "ParticleEffect", "maxParticles": 10, "looping": true, "lifetime": 10,
                                           "rate": 1000, "bursts": [{"time": 0, "count": 50}]}]},
        {"name": "Broken", "components": [{"type": "ParticleEffect", "maxParticles": 0, "lifetime": 10}]}
    ]})");
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "\"Broken\": maxParticles must be at least 1"));
    ParticleEffect* capped = fx(roots[0]);
    ParticleEffect* broken = fx(roots[1]);
    capped->play();
    frames(1);
    EXPECT_EQ(capped->particleCount(), 10);
    frames(30);
    // The burst of 50, the rate of 1000 and the direct emit all run into the same limit, and the
    // excess is dropped without an error being needed from the caller.
    capped->emit(5);
    EXPECT_EQ(capped->particleCount(), 10);
    broken->emit(3);
    // A limit of 0 is reported and then treated as 1, so three requested particles leave one.
    EXPECT_EQ(broken->particleCount(), 1);
    EXPECT_EQ(eng::Effects::get().liveParticleCount(), 11);
    capped->setMaxParticles(4); // lowering the cap drops the surplus
    EXPECT_EQ(capped->particleCount(), 4);
}

TEST_F(Fx, ShapesPlaceAndAimParticlesWithTheObject) {
    struct Case {
        const char* fields;
        const char* what;
    };
    const Case cases[] = {
        {R"("shape": "point")", "point"},
        {R"("shape": "sphere", "radius": 2)", "sphere"},
        {R"("shape": "cone", "radius": 0.5, "angle": 30)", "cone"},
        {R"("shape": "box", "box": [2, 4, 6])", "box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleEffect* e = effect(std::string(c.fields) + R"(, "speed": 1, "lifetime": 10, "maxParticles": 300)");
        e->transform().setPosition(Vec3(1, 2, 3));
        e->transform().setEulerAngles(Vec3(0, 0, 90)); // the object's +Y now points along -X
        // Nothing is simulated between emitting and reading, so positions and velocities below are
        // exactly those given at birth.
        e->emit(300);
        ASSERT_EQ(e->particleCount(), 300);
        const Vec3 origin(1, 2, 3), axis(-1, 0, 0);
        Vec3 meanDir(0);
        for (int i = 0; i < 300; ++i) {
            ParticleEffect::ParticleView p = e->particle(i);
            Vec3 offset = p.position - origin;
            EXPECT_NEAR(glm::length(p.velocity), 1.0f, 1e-4f);
            meanDir += p.velocity / 300.0f;
            std::string s = c.what;
            if (s == "point") {
                EXPECT_LT(glm::length(offset), 1e-5f);
            } else if (s == "sphere") {
                EXPECT_LE(glm::length(offset), 2.0f + 1e-4f);
                // A particle born almost at the centre has no usable direction to normalise, so
                // the check that sphere particles fly outwards skips it.
                if (glm::length(offset) > 1e-3f) {
                    EXPECT_NEAR(glm::dot(glm::normalize(offset), p.velocity), 1.0f, 1e-3f);
                }
            } else if (s == "cone") {
                // The dot product of two unit vectors is the cosine of the angle between them, so
                // staying within 30 degrees means at least 0.866.
                EXPECT_GE(glm::dot(p.velocity, axis), std::cos(30 * eng::kDeg2Rad) - 1e-4f);
                EXPECT_NEAR(glm::dot(offset, axis), 0.0f, 1e-4f); // on the base disc
                EXPECT_LE(glm::length(offset), 0.5f + 1e-4f);
            } else {
                // A box sends all its particles straight along the object's up axis, without any
                // spread.
                EXPECT_NEAR(glm::distance(p.velocity, axis), 0.0f, 1e-4f);
                // The half sizes (1, 2, 3) along the object's x, y, z lie along world y, x, z.
                EXPECT_LE(std::abs(offset.y), 1.0f + 1e-4f);
                EXPECT_LE(std::abs(offset.x), 2.0f + 1e-4f);
                EXPECT_LE(std::abs(offset.z), 3.0f + 1e-4f);
            }
        }
        std::string s = c.what;
        // Random directions nearly cancel out: for 300 unit vectors the mean is typically about 1
        // / sqrt(300) = 0.06 long. The aimed shapes keep a mean close to the axis, since even the
        // cone's widest direction reaches 0.866.
        if (s == "point" || s == "sphere") EXPECT_LT(glm::length(meanDir), 0.2f); // every way
        else EXPECT_GT(glm::dot(meanDir, axis), 0.85f);
        engine.destroy(&e->gameObject());
        frames(1);
    }
}

TEST_F(Fx, MotionRunsInScaledTime) {
    // The second emitter is upside down and simulates in its own frame: it still falls down the world.
    auto roots = load(R"({"objects": [
        {"name": "World", "components": [{"type": "ParticleEffect", "duration": 0, "speed": 0, "gravity": 1, "lifetime": 1.5,
                                          "bursts": [{"time": 0, "count": 1}]}]},
        {"name": "Local", "rotation": [0, 0, 180], "components": [{"type": "ParticleEffect", "space": "local", "duration": 0,
            "speed": 0, "gravity": 1, "lifetime": 1.5, "bursts": [{"time": 0, "count": 1}]}]}
    ]})");
    for (auto* o : roots) fx(o)->play();
    // The birth frame does not move a particle, so the next 60 frames are exactly one second of
    // motion.
    frames(1); // born this frame
    frames(60);
    for (auto* o : roots) {
        SCOPED_TRACE(o->name);
        EXPECT_NEAR(fx(o)->particle(0).velocity.y, -9.81f, 1e-3f);
        // Velocity is updated before position, so after n frames the fall is g / 3600 * (1 + 2 +
        // ... + n). For 60 frames the sum is 60 * 61 / 2 = 1830, which gives about 4.99 and not
        // the 4.905 of the exact formula.
        EXPECT_NEAR(fx(o)->particle(0).position.y, -9.81f / 3600.0f * 1830.0f, 1e-3f);
    }
    ParticleEffect* e = fx(roots[0]);
    engine.setTimeScale(0.5f);
    // At half speed 60 frames add only 0.5 s, so both age and falling speed stand at one and a
    // half seconds' worth. That is about the whole lifetime, which is why two frames at full speed
    // are enough to end it below.
    frames(60);
    EXPECT_NEAR(e->particle(0).velocity.y, -9.81f * 1.5f, 1e-3f);
    EXPECT_NEAR(e->particle(0).age, 1.5f, 1e-4f);
    engine.setTimeScale(0);
    frames(120); // frozen: nobody ages
    EXPECT_EQ(e->particleCount(), 1);
    engine.setTimeScale(1);
    frames(2);
    EXPECT_EQ(e->particleCount(), 0);
}

TEST_F(Fx, AutoPlayOnEnablingAndDeactivationClears) {
    auto roots =
        load(R"({"objects": [{"name": "Auto", "components": [{"type": "ParticleEffect", "autoPlay": true, "duration": 0,
        "lifetime": 10, "bursts": [{"time": 0, "count": 3}]}]}]})");
    ParticleEffect* e = fx(roots[0]);
    frames(1);
    EXPECT_EQ(e->particleCount(), 3);
    roots[0]->setActive(false);
    // Deactivating takes effect at once, without a frame in between, and also takes the effect off
    // the list of those being simulated.
    EXPECT_EQ(e->particleCount(), 0);
    EXPECT_TRUE(eng::Effects::get().effects().empty());
    e->play(); // inactive: nothing
    EXPECT_FALSE(e->isAlive());
    // Automatic playing happens on every activation, not just the first, so the burst of 3 comes
    // again.
    roots[0]->setActive(true);
    frames(1);
    EXPECT_EQ(e->particleCount(), 3);
}

TEST_F(Fx, SceneFieldsMaterialsAndBadValues) {
    eng::LogCapture log;
    ParticleEffect* e = effect(R"("duration": 2, "looping": true, "lifetime": [0.5, 1], "speed": [2, 4], "size": 0.3,
        "rotation": [0, 360], "spin": 90, "gravity": 0.5, "drag": 0.1, "rate": 12, "shape": "cone", "radius": 0.2,
        "angle": 40, "box": [1, 2, 3], "space": "local", "colorOverLife": {"to": "#ff000000"}, "sizeOverLife": false,
        "maxParticles": 64, "autoPlay": false, "material": "sparkle", "seed": 9,
        "bursts": [{"time": 0.5, "count": 8}, {"time": 2, "count": 1}])");
    EXPECT_EQ(e->lifetime, eng::FloatRange(0.5f, 1));
    EXPECT_EQ(e->speed, eng::FloatRange(2, 4));
    // A single number in the scene becomes a range with equal ends.
    EXPECT_EQ(e->spin, eng::FloatRange(90));
    EXPECT_EQ(e->shape, eng::ParticleShape::Cone);
    EXPECT_EQ(e->space, eng::ParticleSpace::Local);
    // Giving just one end switches the change on, while false switches it off. The colour text
    // carries alpha in its last two digits, so this one is red fading to nothing.
    EXPECT_TRUE(e->colorOverLife.enabled);
    EXPECT_EQ(e->colorOverLife.to, eng::Color(1, 0, 0, 0));
    EXPECT_FALSE(e->sizeOverLife.enabled);
    // The burst that can never fire is reported but stays in the list.
    ASSERT_EQ(e->bursts.size(), 2u);
    EXPECT_EQ(e->bursts[0].count, 8);
    // A burst at the very end of a looping cycle never fires; an unknown material draws the circle.
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "ParticleEffect on \"E\": burst 1 at 2 s never fires"));
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "ParticleEffect on \"E\": unknown material \"sparkle\""));
    EXPECT_EQ(e->material, "circle");

    auto& effects = eng::Effects::get();
    e->setMaterial("text:Oops!");
    EXPECT_EQ(effects.materialName(e->materialId()), "text:Oops!");
    EXPECT_EQ(eng::particleWordText(e->material), "Oops!");
    // An empty word and an unknown name are both refused at run time and the current material
    // stays. Loading differs: there an unknown name falls back to the circle.
    e->setMaterial("text:");
    e->setMaterial("sparkle");
    EXPECT_EQ(e->material, "text:Oops!");
    // Two errors came from loading, for the burst and the material, and two from the refused calls
    // above.
    EXPECT_EQ(log.count(eng::LogLevel::Error), 4);
    e->material = "test-card"; // written directly: picked up by the next step
    e->emit(1);
    EXPECT_EQ(effects.materialName(effects.drawList().billboards[0].material), "test-card");

    // Broken values fail the load with the place and what was expected.
    struct Bad {
        const char* fields;
        const char* message;
    };
    for (const Bad& b :
         {Bad{R"("shape": "triangle")", "one of point, sphere, cone, box"},
          Bad{R"("lifetime": [2, 1])", "min not above max"}, Bad{R"("speed": "fast")", "a number or [min, max]"},
          Bad{R"("sizeOverLife": {"form": 1})", "there is no field \"form\""},
          Bad{R"("bursts": [{"time": 0, "amount": 3}])", "no field \"amount\""}}) {
        SCOPED_TRACE(b.fields);
        // The load has to throw. Reaching the line after it is a failure in itself, and the
        // message must name both the problem and the file.
        try {
            effect(b.fields);
            ADD_FAILURE() << "loaded";
        } catch (const eng::LoadError& err) {
            EXPECT_NE(std::string(err.what()).find(b.message), std::string::npos) << err.what();
            EXPECT_NE(std::string(err.what()).find("test.json"), std::string::npos) << err.what();
        }
    }
}

// Billboards of a run: an emitter that uses every random choice, driven for a while.
std::vector<eng::ParticleBillboard> runOnce(uint64_t runSeed, int effectSeed) {
    // Builds an engine of its own instead of using the fixture, so that the run seed can be chosen
    // and no earlier run leaves anything behind in it. The engine ends with this call, so the
    // billboards are returned by value.
    eng::EngineOptions o = test::EngineFixture::makeOptions();
    o.seed = runSeed;
    eng::Engine engine(o);
    engine.beginBuild();
    auto roots = eng::SceneLoader::buildSceneText(
        R"({"objects": [{"name": "E", "components": [{"type": "ParticleEffect", "looping": true, "shape": "sphere",
            "radius": 1, "speed": [1, 3], "size": [0.1, 0.5], "rotation": [0, 360], "spin": [-90, 90], "lifetime": [0.2, 0.6],
            "color": "#ff0000", "color2": "#00ff00", "colorBetween": true, "gravity": 1, "rate": 50,
            "seed": )" +
            std::to_string(effectSeed) + "}]}]}",
        "determinism.json");
    // Building has to be closed before the objects are started, and only then can the effect be
    // played.
    engine.endBuild();
    engine.startObjects(roots);
    roots[0]->getComponent<ParticleEffect>()->play();
    // 40 frames are 0.67 s, longer than the longest lifetime of 0.6 s, so the first particles have
    // died and the comparison covers replacement as well as birth.
    for (int i = 0; i < 40; ++i) engine.runFrame();
    return eng::Effects::get().drawList().billboards;
}

// Compares exactly, without a tolerance, because equal seeds must repeat every bit of the
// arithmetic. The size check comes first so that the loop can index both lists.
bool same(const std::vector<eng::ParticleBillboard>& a, const std::vector<eng::ParticleBillboard>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].position != b[i].position || a[i].size != b[i].size || a[i].color != b[i].color ||
            a[i].rotation != b[i].rotation)
            return false;
    return true;
}

TEST(FxDeterminism, TheSameSeedGivesTheSameParticles) {
    auto a = runOnce(7, 0);
    // Two empty lists would count as the same, so the run must have produced something before the
    // comparison means anything.
    ASSERT_GT(a.size(), 5u);
    EXPECT_TRUE(same(a, runOnce(7, 0)));
    // With an effect seed of 0 the particles follow the run's seed, so changing that seed changes
    // them.
    EXPECT_FALSE(same(a, runOnce(8, 0)));
    // An effect's own seed does not depend on the run's.
    EXPECT_TRUE(same(runOnce(7, 42), runOnce(8, 42)));
    EXPECT_FALSE(same(runOnce(7, 42), runOnce(7, 43)));
}

} // namespace
