// The touch-gesture source: what handlers hear, and when.
#include "support/TestEngine.h"

#include "eng/input/Input.h"
#include "eng/input/TouchGestures.h"

#include <gtest/gtest.h>

namespace {

using eng::Finger;
using eng::PlatformEvent;
using eng::Vec2;

// One call of the handler: a copy of the fingers it was given and the frame it came in, so tests
// can check timing as well as content.
struct Report {
    uint64_t frame;
    std::vector<Finger> fingers;
};

// Fixture that logs deliveries. The screen is 1000 by 2000, so normalised finger positions turn
// into round pixel numbers. Nothing is subscribed until a test calls listen(), which leaves the
// handler count at zero for tests that add their own.
struct Gestures : test::EngineFixture, ::testing::Test {
    eng::Input& input = eng::Input::get();
    std::vector<Report> reports;
    Gestures() {
        eng::TouchGestures::clear();
        input.setScreenSize(1000, 2000);
    }
    ~Gestures() override { eng::TouchGestures::clear(); }
    // Without an owner the handler stays until it is unsubscribed or everything is cleared; the
    // destructor does the latter, since the lambda captures this.
    eng::CallbackId listen(eng::Component* owner = nullptr) {
        return eng::TouchGestures::subscribe(owner, [this](const std::vector<Finger>& f) {
            reports.push_back({engine.frameCount(), f});
        });
    }
    void next(std::initializer_list<PlatformEvent> events) {
        for (const auto& e : events) input.push(e);
        engine.runFrame();
    }
};

// Seven frames give four reports: press, move, hold and release. Mouse positions count y downwards
// and deltas upwards, so moving from (130, 90) to (150, 60) reports (20, 30).
TEST_F(Gestures, MouseDragReportsPixelMovementWithYUpAndZeroFirst) {
    listen();
    next({PlatformEvent::mouseMove(100, 100)}); // no button: no finger, no report
    EXPECT_TRUE(reports.empty());
    next({PlatformEvent::mouseDown(1, 100, 100), PlatformEvent::mouseMove(130, 90)});
    next({PlatformEvent::mouseMove(150, 60)});
    next({});
    // The release carries its own position, and the way there still counts: from (150, 60) to
    // (140, 80) is (-10, -20).
    next({PlatformEvent::mouseUp(1, 140, 80)});
    next({});
    next({PlatformEvent::mouseMove(300, 300)});

    ASSERT_EQ(reports.size(), 4u);
    const Vec2 expected[] = {{0, 0}, {20, 30}, {0, 0}, {-10, -20}};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(reports[i].fingers.size(), 1u);
        EXPECT_TRUE(reports[i].fingers[0].mouse);
        EXPECT_EQ(reports[i].fingers[0].delta, expected[i]) << "report " << i;
    }
    EXPECT_TRUE(reports[0].fingers[0].began);
    // The press was at (100, 100), but the report shows where the finger stood after all of the
    // frame's events, with a delta of zero.
    EXPECT_EQ(reports[0].fingers[0].position, Vec2(130, 90));
    EXPECT_TRUE(reports[3].fingers[0].ended);
    // The four reports lie in consecutive frames, so the frame in which the mouse stood still was
    // reported too.
    EXPECT_EQ(reports[3].frame, reports[0].frame + 3);
}

// Finger 7 goes down before finger 3, so the order cannot come from sorting by id. A lifted finger
// keeps its place in the report that ends it, and the others move up in the next.
TEST_F(Gestures, FingersComeInTouchDownOrderInPixels) {
    listen();
    next({PlatformEvent::fingerDown(7, 0.5f, 0.5f)});
    next({PlatformEvent::fingerDown(3, 0.1f, 0.1f), PlatformEvent::mouseDown(1, 10, 10),
          PlatformEvent::fingerMove(7, 0.6f, 0.25f)});
    next({PlatformEvent::fingerUp(7, 0.6f, 0.25f)});
    next({});

    ASSERT_EQ(reports.size(), 4u);
    auto ids = [](const Report& r) {
        std::vector<int64_t> out;
        for (auto& f : r.fingers) out.push_back(f.id);
        return out;
    };
    EXPECT_EQ(ids(reports[0]), (std::vector<int64_t>{7}));
    EXPECT_EQ(ids(reports[1]), (std::vector<int64_t>{7, 3, eng::kMouseFingerId}));
    // x goes from 0.5 to 0.6 of 1000, which is 100 pixels; y goes from 0.5 to 0.25 of 2000, which
    // is 500 pixels upwards.
    EXPECT_EQ(reports[1].fingers[0].delta, Vec2(100, 500)); // normalised positions become pixels, y up
    EXPECT_EQ(reports[1].fingers[1].delta, Vec2(0, 0));
    EXPECT_EQ(reports[1].fingers[0].position, Vec2(600, 500));
    EXPECT_TRUE(reports[2].fingers[0].ended);
    EXPECT_EQ(ids(reports[3]), (std::vector<int64_t>{3, eng::kMouseFingerId}));
}

// Down and up arrive in the same frame, so one report must carry both began and ended. The finger
// moved 100 pixels in between, yet the delta is zero because this is its first report.
TEST_F(Gestures, ATapWithinOneFrameIsReportedOnce) {
    listen();
    next({PlatformEvent::fingerDown(1, 0.2f, 0.2f), PlatformEvent::fingerUp(1, 0.3f, 0.2f)});
    next({});
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].fingers.size(), 1u);
    EXPECT_TRUE(reports[0].fingers[0].began);
    EXPECT_TRUE(reports[0].fingers[0].ended);
    EXPECT_EQ(reports[0].fingers[0].delta, Vec2(0));
}

// Adds nothing to Component; it only serves as an owner for subscriptions.
class Owner : public eng::Component {};

// Four handlers, one without an owner, one owned by obj's component and two by the other
// component, each count their calls. The mouse stays down throughout, so every frame delivers to
// whoever is still subscribed.
TEST_F(Gestures, UnsubscribedAndDeadOwnersHearNothingInactiveOwnersStillHear) {
    auto* obj = engine.createObject("owner");
    auto* owner = obj->addComponent<Owner>();
    auto* other = engine.createObject("other")->addComponent<Owner>();
    int calls[4] = {0, 0, 0, 0};
    eng::CallbackId a = eng::TouchGestures::subscribe([&](const std::vector<Finger>&) { ++calls[0]; });
    eng::TouchGestures::subscribe(owner, [&](const std::vector<Finger>&) { ++calls[1]; });
    eng::TouchGestures::subscribe(other, [&](const std::vector<Finger>&) { ++calls[2]; });
    eng::TouchGestures::subscribe(other, [&](const std::vector<Finger>&) { ++calls[3]; });
    EXPECT_EQ(eng::TouchGestures::handlerCount(), 4u);

    next({PlatformEvent::mouseDown(1, 5, 5)});
    eng::TouchGestures::unsubscribe(a);
    obj->setActive(false);
    next({});
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(calls[1], 2); // its object is inactive; the subscription holds

    // Unsubscribing by owner takes away both of its handlers at once, while the call with an id
    // above removed just one.
    eng::TouchGestures::unsubscribe(other);
    engine.destroy(obj);
    next({});
    EXPECT_EQ(calls[1], 2);
    EXPECT_EQ(calls[2], 2);
    EXPECT_EQ(calls[3], 2);
    EXPECT_EQ(eng::TouchGestures::handlerCount(), 0u);
}

// The handler removes itself and adds another in the middle of a delivery. The new one must wait
// for the next frame, and the old one must not run again.
TEST_F(Gestures, HandlersAddedWhileDeliveringStartNextFrameAndRemovalIsSafe) {
    int late = 0, self = 0;
    int selfId = 0;
    // selfId is captured by reference because the id is known only once subscribe() returns; the
    // handler first runs in next(), after the assignment.
    selfId = eng::TouchGestures::subscribe([&](const std::vector<Finger>&) {
        ++self;
        eng::TouchGestures::unsubscribe(selfId);
        eng::TouchGestures::subscribe([&](const std::vector<Finger>&) { ++late; });
    });
    next({PlatformEvent::mouseDown(1, 5, 5)});
    EXPECT_EQ(self, 1);
    EXPECT_EQ(late, 0);
    next({});
    EXPECT_EQ(self, 1);
    EXPECT_EQ(late, 1);
}

} // namespace
