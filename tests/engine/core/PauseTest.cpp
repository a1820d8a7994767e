// Stopped game time: minimising or losing the focus (window events through the input layer) and
// a pause the game asks for stop physics, routines, tweens, per-frame time and sounds; lifting the
// pause resumes exactly where it stopped.
#include "support/TestEngine.h"

#include "eng/audio/AudioService.h"
#include "eng/audio/AudioSource.h"
#include "eng/audio/SoundClip.h"
#include "eng/core/Time.h"
#include "eng/core/Tween.h"
#include "eng/input/Input.h"
#include "eng/input/TouchGestures.h"

#include <gtest/gtest.h>

namespace {

using eng::PlatformEvent;
using eng::PlatformEventType;

// Scaled time seen by a per-frame step and a routine waiting on scaled seconds.
class Clock : public eng::Component {
public:
    double seen = 0;
    int ticks = 0;
    void onFirstFrame() override { startRoutine(Tick()); }
    void onFrame() override { seen += eng::Time::delta(); }
    eng::Routine Tick() {
        for (;;) {
            co_await eng::waitSeconds(0.1f);
            ++ticks;
        }
    }
};

struct State {
    float ballY, tweenX;
    double seen, gameTime;
    int ticks;
    float sound;
    bool operator==(const State&) const = default;
};

std::ostream& operator<<(std::ostream& o, const State& s) {
    return o << "ball " << s.ballY << " tween " << s.tweenX << " seen " << s.seen << " time " << s.gameTime << " ticks "
             << s.ticks << " sound " << s.sound;
}

struct World : test::EngineFixture {
    eng::GameObject* ball = nullptr;
    eng::GameObject* mover = nullptr;
    Clock* clock = nullptr;
    eng::AudioSource* sound = nullptr;
    World() {
        eng::AudioService::get().addClip(std::make_shared<const eng::SoundClip>(
            eng::SoundClip::fromFloat("long", 1, 44100, std::vector<float>(44100 * 10, 0.5f))));
        auto roots = load(R"({"objects": [
            {"name": "Ball", "position": [0, 10, 0], "components": [{"type": "RigidBody", "mass": 1},
                                                                   {"type": "SphereCollider", "radius": 0.5}]},
            {"name": "Mover", "components": [{"type": "AudioSource", "clip": "long", "playOnAwake": true}]}]})");
        ball = roots[0];
        mover = roots[1];
        clock = mover->addComponent<Clock>();
        sound = mover->getComponent<eng::AudioSource>();
        eng::Tweens::moveX(*mover, 100.0f, 10.0f);
    }
    State state() const {
        return {ball->transform().position().y,
                mover->transform().position().x,
                clock->seen,
                engine.time(),
                clock->ticks,
                sound->time()};
    }
    void window(PlatformEventType type) { eng::Input::get().push(PlatformEvent::of(type)); }
};

TEST(Pause, MinimisingOrLosingFocusStopsGameTimeAndResumesExactly) {
    State reference;
    {
        World plain;
        plain.frames(60);
        reference = plain.state();
    }
    struct Case {
        const char* name;
        PlatformEventType stop, resume;
    };
    for (const Case& c : {Case{"minimised", PlatformEventType::Minimised, PlatformEventType::Restored},
                          Case{"focus", PlatformEventType::FocusLost, PlatformEventType::FocusGained}}) {
        World w;
        w.frames(30);
        const State held = w.state();
        w.window(c.stop);
        w.frames(51);
        ASSERT_TRUE(w.engine.paused()) << c.name;
        EXPECT_GT(held.ballY, reference.ballY) << c.name; // still falling
        EXPECT_EQ(w.state(), held) << c.name << ": nothing moves while stopped";
        EXPECT_EQ(eng::AudioService::get().system().voices().heldCount(), 1) << c.name;
        w.window(c.resume);
        w.frames(30);
        EXPECT_FALSE(w.engine.paused()) << c.name;
        // The stopped frames count for nothing: the same as 60 frames without a pause.
        EXPECT_EQ(w.state(), reference) << c.name;
    }
}

TEST(Pause, ARunThatPlaysItselfGoesOnInTheBackground) {
    World w;
    eng::Input::get().setPauseWithWindow(false);
    w.frames(5);
    const State before = w.state();
    w.window(PlatformEventType::Minimised);
    w.frames(5);
    EXPECT_FALSE(w.engine.paused());
    EXPECT_LT(w.state().ballY, before.ballY);
    EXPECT_GT(w.state().gameTime, before.gameTime);
}

TEST(Pause, AGamePauseStopsScaledTimeButNotTheInterfaceClock) {
    World w;
    w.frames(10);
    w.engine.setPaused(eng::PauseReason::Game, true);
    const State held = w.state();
    const double unscaled = w.engine.unscaledTime();
    // A finger down and a drag reach no touch-gesture handler while the game is paused.
    int gestures = 0;
    eng::TouchGestures::subscribe([&](const std::vector<eng::Finger>&) { ++gestures; });
    eng::Input::get().push(PlatformEvent::mouseDown(1, 10, 10));
    w.frames(20);
    EXPECT_EQ(w.state(), held);
    EXPECT_NEAR(w.engine.unscaledTime() - unscaled, 20.0 / 60.0, 1e-6);
    EXPECT_EQ(gestures, 0);
    // A sound started while paused (a button's click) is heard; the held one is not.
    w.sound->playOneShot("long");
    w.frames(1);
    EXPECT_EQ(eng::AudioService::get().system().voices().heldCount(), 1);
    EXPECT_EQ(eng::AudioService::get().system().activeVoices(), 2);
    // Both reasons: lifting one leaves the other in force.
    w.window(PlatformEventType::FocusLost);
    w.frames(1);
    w.engine.setPaused(eng::PauseReason::Game, false);
    w.frames(5);
    EXPECT_TRUE(w.engine.paused());
    EXPECT_EQ(w.state().ballY, held.ballY);
    w.window(PlatformEventType::FocusGained);
    eng::Input::get().push(PlatformEvent::mouseDown(1, 10, 10)); // the focus loss ended the first press
    w.frames(5);
    EXPECT_FALSE(w.engine.paused());
    EXPECT_LT(w.state().ballY, held.ballY);
    EXPECT_GT(gestures, 0);
    eng::TouchGestures::clear();
}

} // namespace
