// The callback core: connections, weak owners, changes during a raise; the frame's steps.
#include "support/TestEngine.h"

#include "eng/core/CallbackList.h"
#include "eng/core/Event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks callback lists, channels and the engine's frame hooks by recording what gets called.
// Callbacks made by the fixture append a name and the raised value to one shared vector, and the
// tests compare that vector with an exact sequence, so both the set and the order of calls matter.
// The vector keeps growing over several raises unless a test clears it. The empty component serves
// only as an owner whose death the list has to notice.
class Probe : public eng::Component {};

struct Callbacks : test::EngineFixture, ::testing::Test {
    std::vector<std::string> seen;
    eng::CallbackList<void(int)> list;
    // The closure copies the name but reaches seen through the fixture pointer, so it must not run
    // once the test object is gone.
    std::function<void(int)> note(const std::string& name) {
        return [this, name](int v) { seen.push_back(name + std::to_string(v)); };
    }
};

TEST_F(Callbacks, AConnectionRemovesItsCallbackWhenDroppedAndOutlivesItsList) {
    eng::Connection kept = list.connect(note("kept"));
    {
        // This connection dies at the closing brace, between the first and second raise, which is
        // why only "scoped1" is expected.
        eng::Connection scoped = list.connect(note("scoped"));
        list.raise(1);
    }
    eng::Connection moved = list.connect(note("moved"));
    // Moving hands over the one registration without adding another: "moved2" appears once, and
    // the moved-from connection reports itself as not connected.
    eng::Connection target = std::move(moved);
    EXPECT_FALSE(moved.connected());
    list.raise(2);
    target = eng::Connection(); // assigning over a connection disconnects it
    list.raise(3);
    EXPECT_EQ(seen, (std::vector<std::string>{"kept1", "scoped1", "kept2", "moved2", "kept3"}));

    auto* other = new eng::CallbackList<void()>;
    eng::Connection late = other->connect([] {});
    delete other;
    EXPECT_TRUE(late.connected());
    late.disconnect(); // the list went first: nothing to do, nothing touched
    EXPECT_FALSE(late.connected());

    eng::Connection released = list.connect(note("released"));
    released.release();
    list.raise(4);
    EXPECT_EQ(seen.back(), "released4") << "a released callback stays with its list";
}

TEST_F(Callbacks, ARaiseWalksTheListAsItWasWhenItBegan) {
    eng::CallbackId second = 0;
    // Trace of raise(1): a1 removes b and adds one callback, then the nested raise(10) walks a, c
    // and added; the outer walk resumes with c1 only. Two callbacks were added by then, hence two
    // "added2" entries in the next raise.
    list.add([&](int v) {
        seen.push_back("a" + std::to_string(v));
        // The id is captured by reference because it is assigned only after this callback is in
        // the list. Later runs remove an id that is already gone.
        list.remove(second); // removed: skipped from now on
        list.add(note("added")); // added: from the next raise
        if (v == 1) list.raise(10); // a nested raise has its own start
    });
    second = list.add(note("b"));
    list.add(note("c"));
    list.raise(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"a1", "a10", "c10", "added10", "c1"}));
    seen.clear();
    list.raise(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"a2", "c2", "added2", "added2"}));
}

TEST_F(Callbacks, AnOwnedCallbackIsSkippedAndDroppedOnceItsComponentDies) {
    auto* a = engine.createObject("A")->addComponent<Probe>();
    auto* b = engine.createObject("B")->addComponent<Probe>();
    list.add(a, note("a"));
    list.add(b, note("b"));
    list.add(b, note("b'"));
    EXPECT_EQ(list.size(), 3u);
    engine.destroy(&a->gameObject());
    frames(1); // a's memory is freed: the list must not touch it
    EXPECT_EQ(list.size(), 2u);
    // size() no longer counts the dead owner's callback, but its entry stays until a raise walks
    // the list and drops it.
    EXPECT_EQ(list.entryCount(), 3u);
    list.raise(1);
    EXPECT_EQ(list.entryCount(), 2u);
    // Removes both callbacks owned by b at once, so raise(2) adds nothing to seen.
    list.removeOwner(b);
    list.raise(2);
    EXPECT_EQ(seen, (std::vector<std::string>{"b1", "b'1"}));
    EXPECT_TRUE(list.empty());
}

TEST_F(Callbacks, SceneChannelsAreEmptiedByALoadAndLeaveTheRegistryWithTheirChannel) {
    const size_t before = eng::SceneChannels::count();
    {
        eng::Channel<> scene{eng::clearedOnLoad};
        eng::Channel<> plain;
        EXPECT_EQ(eng::SceneChannels::count(), before + 1);
        scene.subscribe([] {});
        plain.subscribe([] {});
        engine.setBuildList({"scenes/none.json"});
        EXPECT_THROW(engine.loadSceneNow(0), std::exception); // the unload still happened
        EXPECT_TRUE(scene.empty());
        EXPECT_FALSE(plain.empty());
    }
    EXPECT_EQ(eng::SceneChannels::count(), before) << "a channel that goes leaves the registry";
}

TEST_F(Callbacks, HooksRunStepByStepAndBeforeAtAfterWithinAStep) {
    using eng::FrameStep;
    using eng::HookPlace;
    std::vector<eng::Connection> hooks;
    auto hook = [&](FrameStep step, const char* name, HookPlace place = HookPlace::At) {
        // Keeping the connections in the vector keeps the hooks registered; a discarded connection
        // would remove its hook immediately.
        hooks.push_back(engine.addHook(
            step, [this, name] { seen.push_back(name); }, place));
    };
    hook(FrameStep::SceneLoad, "load");
    hook(FrameStep::Physics, "physics-after", HookPlace::After);
    hook(FrameStep::Physics, "physics");
    hook(FrameStep::Physics, "physics-before", HookPlace::Before);
    hook(FrameStep::Physics, "physics2");
    hook(FrameStep::Render, "render"); // skipped: the engine is headless
    hook(FrameStep::WindowPump, "pump");
    hook(FrameStep::EndOfFrame, "end");
    engine.runFrame();
    // The scene load step closes the frame, so "load" comes last although it was hooked first.
    EXPECT_EQ(seen, (std::vector<std::string>{"pump", "physics-before", "physics", "physics2", "physics-after", "end",
                                              "load"}));
    seen.clear();
    // Index 2 is "physics", counting in the order of the hook calls above.
    hooks[2].disconnect();
    hooks.push_back(engine.addHook(FrameStep::Physics, [&] {
        seen.push_back("adds");
        hook(FrameStep::Physics, "new"); // waits for the next frame
        hook(FrameStep::Navigation, "nav"); // a later step of this frame
    }));
    engine.runFrame();
    EXPECT_EQ(seen, (std::vector<std::string>{"pump", "physics-before", "physics2", "adds", "physics-after", "nav",
                                              "end", "load"}));
}

} // namespace
