// Timed routines and delayed calls.
#include "support/TestEngine.h"

#include "eng/core/Log.h"
#include "eng/core/Reflection.h"
#include "eng/core/Time.h"

#include <gtest/gtest.h>

namespace {

// Writes down each step together with the frame it happened in, so the tests can check when a
// routine resumed and not just that it did.
class Runner : public eng::Component {
public:
    std::vector<std::pair<std::string, uint64_t>> marks;
    bool flag = false;
    void mark(const std::string& s) { marks.push_back({s, eng::Time::frameCount()}); }
    void Ping() { mark("ping"); }

    eng::Routine seconds(float d) {
        mark("start");
        co_await eng::waitSeconds(d);
        mark("after");
    }
    eng::Routine unscaled(float d) {
        co_await eng::waitUnscaledSeconds(d);
        mark("unscaled");
    }
    eng::Routine next() {
        co_await eng::nextFrame();
        mark("next");
    }
    eng::Routine until() {
        co_await eng::waitUntil([this] { return flag; });
        mark("until");
    }
    eng::Routine endFrame() {
        co_await eng::endOfFrame();
        mark("eof");
    }
    void onFrame() override { mark("frame"); }
};

// Registering the type lets the scene text below name "Runner" as a component, and registering
// Ping lets invoke find it by its string.
RS_COMPONENT(Runner) { t.method("Ping", &Runner::Ping); }

struct Routines : test::EngineFixture, ::testing::Test {
    Runner* r = nullptr;
    eng::GameObject* obj = nullptr;
    Routines() {
        auto roots = load(R"({"objects": [{"components": [{"type": "Runner"}]}]})");
        obj = roots[0];
        r = obj->getComponent<Runner>();
        // The first frame is spent here and its marks dropped, so each test starts from a
        // component that is already running.
        frames(1); // frame 1: first frame done
        r->marks.clear();
    }
    // Gives the frame of the first matching mark only. Frame counts are at least 1 by now, so 0
    // can stand for "never happened".
    uint64_t frameOf(const std::string& s) {
        for (auto& [m, f] : r->marks)
            if (m == s) return f;
        return 0;
    }
};

TEST_F(Routines, RunAtOnceUpToTheFirstWait) {
    r->startRoutine(r->seconds(0.1f));
    ASSERT_EQ(r->marks.size(), 1u);
    EXPECT_EQ(r->marks[0].first, "start");
}

TEST_F(Routines, SecondsWaitResumesInTheFirstFrameWithEnoughScaledTime) {
    struct Case {
        float wait;
        float scale;
        uint64_t frames;
    };
    // A frame is 1/60 s. Waiting 0.04 s takes three frames (0.05 s), and 0.49 s takes 30, since 29
    // give only 0.483 s. At scale 2 each frame counts double, so 15 are enough. A wait of 0 still
    // resumes one frame later.
    for (Case c : {Case{0.0f, 1, 1}, Case{0.01f, 1, 1}, Case{0.04f, 1, 3}, Case{0.49f, 1, 30}, Case{0.49f, 2, 15}}) {
        engine.setTimeScale(c.scale);
        r->marks.clear();
        uint64_t start = engine.frameCount();
        r->startRoutine(r->seconds(c.wait));
        frames(40);
        EXPECT_EQ(frameOf("after") - start, c.frames) << "wait " << c.wait << " scale " << c.scale;
    }
}

TEST_F(Routines, UnscaledWaitIgnoresTheTimeScale) {
    engine.setTimeScale(0.0f);
    uint64_t start = engine.frameCount();
    r->startRoutine(r->unscaled(0.49f));
    r->startRoutine(r->seconds(0.5f));
    frames(40);
    EXPECT_EQ(frameOf("unscaled") - start, 30u);
    EXPECT_EQ(frameOf("after"), 0u); // scaled waits never end at a time scale of 0
}

TEST_F(Routines, NextFrameAndConditionAndEndOfFrame) {
    uint64_t start = engine.frameCount();
    r->startRoutine(r->next());
    r->startRoutine(r->until());
    frames(3);
    EXPECT_EQ(frameOf("next"), start + 1);
    EXPECT_EQ(frameOf("until"), 0u);
    // Three frames have passed with the condition false, so the fourth is the first that can let
    // the routine go on.
    r->flag = true;
    frames(1);
    EXPECT_EQ(frameOf("until"), start + 4);
    r->marks.clear();
    r->startRoutine(r->endFrame());
    frames(1);
    // The end-of-frame wait resumes after that frame's per-frame step.
    ASSERT_EQ(r->marks.size(), 2u);
    EXPECT_EQ(r->marks[0].first, "frame");
    EXPECT_EQ(r->marks[1].first, "eof");
    EXPECT_EQ(r->marks[0].second, r->marks[1].second);
}

TEST_F(Routines, KeepRunningWhileDisabledAndEndWhenTheObjectIsDeactivated) {
    r->setEnabled(false);
    r->startRoutine(r->seconds(0.1f));
    frames(10);
    EXPECT_NE(frameOf("after"), 0u);
    r->marks.clear();
    r->startRoutine(r->seconds(0.1f));
    // Switching the object off and on again does not bring the routine back: ten frames would be
    // ample for 0.1 s, yet "after" never comes.
    obj->setActive(false);
    obj->setActive(true);
    frames(10);
    EXPECT_EQ(frameOf("after"), 0u);
}

TEST_F(Routines, StartingOnAnInactiveObjectDoesNothingAndWarns) {
    obj->setActive(false);
    eng::LogCapture log;
    r->startRoutine(r->seconds(0.0f));
    // The routine marks "start" before its first wait, so an empty list proves its body was never
    // entered.
    EXPECT_TRUE(r->marks.empty());
    EXPECT_TRUE(log.contains(eng::LogLevel::Warning, "inactive"));
}

TEST_F(Routines, EndWithTheirOwnerWhenDestroyed) {
    // Since flag stays false this routine cannot finish by itself, and the count can drop only
    // because its owner goes.
    r->startRoutine(r->until());
    EXPECT_EQ(engine.routineCount(), 1u);
    engine.destroy(obj);
    frames(1);
    EXPECT_EQ(engine.routineCount(), 0u);
}

TEST_F(Routines, SeveralCopiesRunAtOnce) {
    r->startRoutine(r->seconds(0.1f));
    r->startRoutine(r->seconds(0.2f));
    frames(20);
    int afters = 0;
    for (auto& m : r->marks) afters += m.first == "after";
    EXPECT_EQ(afters, 2);
}

TEST_F(Routines, DelayedCallByNameRunsOnceAfterTheDelay) {
    uint64_t start = engine.frameCount();
    r->invoke("Ping", 0.04f);
    r->invoke("Ping", 0.0f);
    frames(10);
    std::vector<uint64_t> at;
    for (auto& [m, f] : r->marks)
        if (m == "ping") at.push_back(f - start);
    // The call with no delay lands first although it was asked for second. Exactly two entries in
    // ten frames also show that neither call repeats.
    EXPECT_EQ(at, (std::vector<uint64_t>{1, 3}));
    eng::LogCapture log;
    r->invoke("NoSuchMethod", 0.1f);
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "NoSuchMethod"));
}

} // namespace
