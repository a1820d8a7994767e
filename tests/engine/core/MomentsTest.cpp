// Order of component moments on scene loads, activation, enabling and destruction.
#include "support/TestEngine.h"

#include "eng/core/Reflection.h"

#include <gtest/gtest.h>

namespace {

// Records every lifecycle call of the test components in one global log and compares it with the
// expected order. Components come from scene JSON, their label tells the entries apart, and frames
// are stepped by hand so that creation, enabling, first frame, frame, disabling and destruction
// can be told apart. The last tests look at searching: which objects and components are found when
// some are inactive, and how a search by class treats subclasses.
std::vector<std::string> g_log;

class Probe : public eng::Component {
public:
    std::string label;
    int priority = 0;
    eng::Ref<eng::GameObject> activateOnEnable;
    int frames = 0;
    int executionPriority() const override { return priority; }
    void onCreate() override { g_log.push_back(label + ".create"); }
    void onEnable() override {
        // Logged before the other object is switched on, so the moments this triggers appear after
        // the entry of the component that caused them.
        g_log.push_back(label + ".enable");
        if (auto* o = activateOnEnable.get()) o->setActive(true);
    }
    void onFirstFrame() override { g_log.push_back(label + ".first"); }
    void onFrame() override {
        ++frames;
        g_log.push_back(label + ".frame");
    }
    void onDisable() override { g_log.push_back(label + ".disable"); }
    void onDestroy() override { g_log.push_back(label + ".destroy"); }
};

RS_COMPONENT(Probe) {
    t.field("label", &Probe::label);
    t.field("priority", &Probe::priority);
    t.field("activateOnEnable", &Probe::activateOnEnable);
}

struct Moments : test::EngineFixture, ::testing::Test {
    // The log is global and outlives a test, so entries of an earlier test have to be removed
    // first.
    Moments() { g_log.clear(); }
};

// Returns the entries that end with the given text, in log order. An entry that is no longer than
// the text is left out, which also keeps the unsigned subtraction from wrapping.
std::vector<std::string> onlyPrefix(const std::string& suffix) {
    std::vector<std::string> out;
    for (auto& s : g_log)
        if (s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(s);
    return out;
}

TEST_F(Moments, LoadRunsCreationAndEnablingOfEverythingBeforeAnyFirstFrame) {
    load(R"({"objects": [
        {"id": "a", "components": [{"type": "Probe", "label": "A"}],
         "children": [{"id": "b", "components": [{"type": "Probe", "label": "B"}]}]},
        {"id": "reg", "components": [{"type": "Probe", "label": "R", "priority": -10}]}
    ]})");
    // R stands last in the file, but its priority of -10 is lower than the default 0 and puts it
    // first. Each component is enabled right after its own creation, before the next one is
    // created.
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"R.create", "R.enable", "A.create", "A.enable", "B.create", "B.enable"}));
    frames(1);
    // Skips the six entries written by the load, so only what the frame added is compared.
    std::vector<std::string> tail(g_log.begin() + 6, g_log.end());
    // All first-frame calls come before any frame call. R leads the former, but its low priority
    // does not put it ahead in the latter.
    EXPECT_EQ(tail, (std::vector<std::string>{"R.first", "A.first", "B.first", "A.frame", "B.frame", "R.frame"}));
}

TEST_F(Moments, ActivationInsideEnablingStartsTheStageBeforeAnyFirstFrame) {
    load(R"({"objects": [
        {"id": "manager", "components": [{"type": "Probe", "label": "M", "activateOnEnable": "@stage"}]},
        {"id": "stage", "active": false, "children": [{"components": [{"type": "Probe", "label": "Friend"}]}]}
    ]})");
    // The stage is off when the load begins; M's enabling switches it on, so Friend is created and
    // enabled within the same load.
    EXPECT_EQ(g_log, (std::vector<std::string>{"M.create", "M.enable", "Friend.create", "Friend.enable"}));
    frames(1);
    EXPECT_EQ(onlyPrefix(".first"), (std::vector<std::string>{"M.first", "Friend.first"}));
}

TEST_F(Moments, ComponentsOnInactiveObjectsGetNoMomentsUntilActivated) {
    auto roots = load(R"({"objects": [
        {"id": "off", "active": false, "components": [{"type": "Probe", "label": "Off"}]}
    ]})");
    frames(3);
    EXPECT_TRUE(g_log.empty());
    // Creation was put off while the object was inactive, so it happens now, inside setActive,
    // without waiting for a frame.
    roots[0]->setActive(true);
    EXPECT_EQ(g_log, (std::vector<std::string>{"Off.create", "Off.enable"}));
    frames(1);
    EXPECT_EQ(g_log.back(), "Off.frame");
    roots[0]->setActive(false);
    EXPECT_EQ(g_log.back(), "Off.disable");
    g_log.clear();
    roots[0]->setActive(true); // creation and first frame happen once in a lifetime
    frames(1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"Off.enable", "Off.frame"}));
}

TEST_F(Moments, DeactivatingAParentStopsEnabledDescendants) {
    auto roots =
        load(R"({"objects": [{"id": "root", "children": [{"components": [{"type": "Probe", "label": "C"}]}]}]})");
    frames(1);
    auto* probe = roots[0]->getComponentInChildren<Probe>();
    roots[0]->setActive(false);
    frames(2);
    // The count stays at the one frame run before the parent was switched off; the two later
    // frames do not reach the component.
    EXPECT_EQ(probe->frames, 1);
    // The component's own flag and the child's own active flag keep their values. Only the state
    // derived from the parents changes, so switching the root on again needs no restoring.
    EXPECT_TRUE(probe->enabled());
    EXPECT_EQ(roots[0]->transform().child(0)->gameObject().activeSelf(), true);
    EXPECT_FALSE(roots[0]->transform().child(0)->gameObject().activeInHierarchy());
}

TEST_F(Moments, DisabledComponentSkipsFramesAndGetsFirstFrameWhenEnabled) {
    auto roots = load(R"({"objects": [{"components": [{"type": "Probe", "label": "P", "enabled": false}]}]})");
    // A disabled component on an active object is still created; only enabling and the frame calls
    // wait.
    EXPECT_EQ(g_log, (std::vector<std::string>{"P.create"}));
    frames(2);
    auto* p = roots[0]->getComponent<Probe>();
    EXPECT_EQ(p->frames, 0);
    p->setEnabled(true);
    frames(1);
    EXPECT_EQ(g_log, (std::vector<std::string>{"P.create", "P.enable", "P.first", "P.frame"}));
}

TEST_F(Moments, DestroyIsDeadAtOnceAndFreedAtTheEndOfTheFrame) {
    auto roots = load(R"({"objects": [{"name": "Box", "components": [{"type": "Probe", "label": "P"}]}]})");
    frames(1);
    eng::Ref<eng::GameObject> ref(roots[0]);
    eng::Ref<Probe> probe(roots[0]->getComponent<Probe>());
    engine.destroy(roots[0]);
    // Both references turn empty as soon as destroy returns, although the memory is released only
    // later in the frame.
    EXPECT_FALSE(ref);
    EXPECT_FALSE(probe);
    EXPECT_EQ(engine.find("Box"), nullptr);
    EXPECT_EQ(g_log.back(), "P.destroy");
    // The count is taken after destroy and does not change when the object is freed, so a
    // destroyed object has already left it.
    size_t before = engine.objectCount();
    frames(1);
    EXPECT_EQ(engine.objectCount(), before);
    EXPECT_EQ(engine.roots().size(), 0u);
}

TEST_F(Moments, FindOnlyReturnsObjectsActiveInTheScene) {
    load(R"({"objects": [
        {"name": "Stage1", "active": false, "children": [{"name": "Path"}]},
        {"name": "Stage2", "children": [{"name": "Path", "id": "p2"}]}
    ]})");
    eng::GameObject* p = engine.find("Path");
    ASSERT_NE(p, nullptr);
    // The Path under Stage1 is active itself but not in the scene, because its parent is off. The
    // search has to pass over it although it comes first.
    EXPECT_EQ(p->transform().parent()->gameObject().name, "Stage2");
}

TEST_F(Moments, FirstOfATypeIncludingInactive) {
    load(R"({"objects": [{"active": false, "components": [{"type": "Probe", "label": "Hidden"}]}]})");
    // Inactive objects are left out by default, and passing true includes them.
    EXPECT_EQ(engine.findFirst<Probe>(), nullptr);
    ASSERT_NE(engine.findFirst<Probe>(true), nullptr);
    EXPECT_EQ(engine.findFirst<Probe>(true)->label, "Hidden");
}

// Round is found by a search for Shape as well as by its own class, while Plain must never turn up
// in either.
class Shape : public eng::Component {};
class Round : public Shape {};
class Plain : public eng::Component {};

// Scans remember the classes that are not what they look for: scan after scan they still find a
// class and its subclasses, in scene order, and nothing else, classes made after a scan included.
TEST_F(Moments, ScansFindAClassAndItsSubclassesScanAfterScan) {
    eng::GameObject* a = engine.createObject("A");
    Plain* plain = a->addComponent<Plain>();
    Shape* shape = a->addComponent<Shape>();
    std::vector<Shape*> shapes;
    // This scan runs before any Round exists, so the class is first met by a later scan, after the
    // search has already seen Plain and Shape.
    engine.findAll(shapes);
    EXPECT_EQ(shapes, (std::vector<Shape*>{shape}));
    Round* round = engine.createObject("B")->addComponent<Round>();
    Plain* plain2 = engine.createObject("C")->addComponent<Plain>();
    // The second pass repeats the same searches on an unchanged scene, so whatever the first pass
    // remembered must not alter the results.
    for (int scan = 0; scan < 2; ++scan) {
        shapes.clear();
        engine.findAll(shapes);
        EXPECT_EQ(shapes, (std::vector<Shape*>{shape, round})) << "scan " << scan;
        std::vector<Round*> rounds;
        engine.findAll(rounds);
        EXPECT_EQ(rounds, (std::vector<Round*>{round})) << "scan " << scan;
        std::vector<Plain*> plains;
        engine.findAll(plains);
        EXPECT_EQ(plains, (std::vector<Plain*>{plain, plain2})) << "scan " << scan;
        EXPECT_EQ(engine.findFirst<Round>(), round);
    }
}

} // namespace
