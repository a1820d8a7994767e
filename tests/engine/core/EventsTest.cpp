// Event channels and bound action lists.
#include "support/TestEngine.h"

#include "eng/core/ActionList.h"
#include "eng/core/Event.h"
#include "eng/core/Reflection.h"

#include <gtest/gtest.h>

namespace {

// Tests event channels and the action lists that scene files bind to component methods. The
// component records each call it receives as text, so a test can compare order and arguments,
// whether the call came from a channel, from JSON or from code. Its methods become callable from
// scene files through the registration below, which also exposes the action list as a field.
class Listener : public eng::Component {
public:
    std::vector<std::string> calls;
    void Hello() { calls.push_back("Hello"); }
    void Choose(int32_t x) { calls.push_back("Choose" + std::to_string(x)); }
    void Sound(bool on) { calls.push_back(on ? "on" : "off"); }
    void Play(const std::string& s) { calls.push_back("Play " + s); }
    eng::ActionList onClick;
};

RS_COMPONENT(Listener) {
    t.method("Hello", &Listener::Hello);
    // Scene files use the registered name, which may differ from the C++ one:
    // "Listener.ChooseLevel" with 3 runs Choose and records "Choose3".
    t.method("ChooseLevel", &Listener::Choose);
    t.method("RestrictSounds", &Listener::Sound);
    t.method("Play", &Listener::Play);
    t.field("onClick", &Listener::onClick);
}

struct Events : test::EngineFixture, ::testing::Test {};

TEST_F(Events, RaiseCallsInOrderOverASnapshot) {
    eng::Channel<int> ch;
    std::vector<std::string> seen;
    ch.raise(1); // nobody listening: nothing happens
    // raise(7) walks the three callbacks present when it began, so the one subscribed here stays
    // silent during that raise.
    ch.subscribe([&](int v) {
        seen.push_back("a" + std::to_string(v));
        ch.subscribe([&](int w) { seen.push_back("late" + std::to_string(w)); });
    });
    ch.subscribe([&](int v) { seen.push_back("b" + std::to_string(v)); });
    ch.subscribe([&](int v) { seen.push_back("b" + std::to_string(v)); }); // duplicates are kept
    ch.raise(7);
    EXPECT_EQ(seen, (std::vector<std::string>{"a7", "b7", "b7"}));
    ch.clear();
    EXPECT_TRUE(ch.empty());
}

TEST_F(Events, ClearDuringARaiseKeepsTheWalkSafe) {
    eng::Channel<> ch;
    int after = 0;
    // The callback empties the channel while it is itself running; the second subscriber must then
    // be skipped, which leaves after at 0.
    ch.subscribe([&] { ch.clear(); });
    ch.subscribe([&] { ++after; });
    ch.raise();
    EXPECT_EQ(after, 0);
    EXPECT_TRUE(ch.empty());
}

TEST_F(Events, CallbacksOfDestroyedComponentsAreSkippedAndDropped) {
    eng::Channel<> ch;
    auto* a = engine.createObject("A")->addComponent<Listener>();
    auto* b = engine.createObject("B")->addComponent<Listener>();
    // The lambda holds a raw pointer. Passing the component as owner is what lets the channel skip
    // the call after the component is destroyed.
    ch.subscribe(a, [a] { a->Hello(); });
    ch.subscribe(b, [b] { b->Hello(); });
    engine.destroy(&a->gameObject());
    frames(1); // a's memory is gone now; the channel must not touch it
    ch.raise();
    EXPECT_EQ(b->calls.size(), 1u);
    EXPECT_EQ(ch.size(), 1u);
}

TEST_F(Events, BoundActionsFromASceneFileCallMethodsWithArguments) {
    auto roots = load(R"({"objects": [
        {"id": "lm", "components": [{"type": "Listener"}]},
        {"id": "panel"},
        {"id": "button", "components": [{"type": "Listener", "onClick": [
            {"target": "@lm", "call": "Listener.Hello"},
            {"target": "@lm", "call": "Listener.ChooseLevel", "arg": 3},
            {"target": "@lm", "call": "Listener.RestrictSounds", "arg": true},
            {"target": "@lm", "call": "Listener.Play", "arg": "Coin"},
            {"target": "@panel", "call": "GameObject.SetActive", "arg": false}
        ]}]}
    ]})");
    auto* lm = roots[0]->getComponent<Listener>();
    auto* button = roots[2]->getComponent<Listener>();
    // Actions added in code run after those bound by the file, so "code" is the last entry.
    button->onClick.add([&] { lm->calls.push_back("code"); });
    button->onClick.invoke();
    EXPECT_EQ(lm->calls, (std::vector<std::string>{"Hello", "Choose3", "on", "Play Coin", "code"}));
    // The fifth binding calls an engine method on another object, and its false argument switches
    // the panel off.
    EXPECT_FALSE(roots[1]->activeSelf());
}

} // namespace
