// The developer tools' keys, the key and pointer relays, and the level selector's buttons.
#include "support/TestEngine.h"

#include "eng/core/Log.h"
#include "eng/input/Input.h"
#include "eng/input/PointerEvent.h"
#include "eng/physics/Physics.h"
#include "eng/platform/PlatformEvent.h"
#include "eng/render/Camera.h"
#include "eng/render/Graphics.h"
#include "eng/prefs/PrefStore.h"
#include "engine/prefs/Scratch.h"
#include "eng/ui/Button.h"
#include "eng/ui/RectTransform.h"
#include "eng/ui/Text.h"
#include "game/core/LevelLoader.h"
#include "game/core/SaveData.h"
#include "game/devtools/ClickHandler.h"
#include "game/devtools/DebugTool.h"
#include "game/devtools/KeyHandler.h"
#include "game/devtools/LevelSelectorUI.h"

#include <gtest/gtest.h>

using eng::PlatformEvent;

namespace {

// The engine fixture is a base, so it is constructed before the input member asks for the shared
// Input instance.
struct DevInput : test::EngineFixture, ::testing::Test {
    eng::Input& input = eng::Input::get();
    // Every event in the list is queued before the single frame runs, so events passed together
    // fall within one frame. An empty list gives a frame without new input, in which a key pressed
    // earlier still counts as held.
    void step(std::initializer_list<PlatformEvent> events) {
        for (const PlatformEvent& e : events) input.push(e);
        frames(1);
    }
};

TEST_F(DevInput, KeyRelayRunsDownHeldUpInThatOrder) {
    auto roots = load(R"({"objects": [{"components": [{"type": "KeyHandler", "key": "K"}]}]})");
    auto* keys = roots[0]->getComponent<game::KeyHandler>();
    std::string seen;
    keys->onKeyDown.add([&] { seen += "D"; });
    keys->onKey.add([&] { seen += "H"; });
    keys->onKeyUp.add([&] { seen += "U"; });
    std::vector<std::string> perFrame;
    // Clearing the text before the step makes each entry hold one frame's callbacks, so both their
    // order and the frame they ran in are compared.
    auto frame = [&](std::initializer_list<PlatformEvent> e) {
        seen.clear();
        step(e);
        perFrame.push_back(seen);
    };
    frame({PlatformEvent::keyDown("K")});
    frame({});
    frame({});
    frame({PlatformEvent::keyUp("K")});
    frame({});
    frame({PlatformEvent::keyDown("K"), PlatformEvent::keyUp("K")}); // down and up within one frame
    frame({PlatformEvent::keyDown("J")});
    // A press runs down and held in the same frame, while the release frame runs up without held.
    // A key pressed and released within one frame therefore gives "DU", with no held call between.
    // The J press gives an empty entry because the relay listens for K.
    EXPECT_EQ(perFrame, (std::vector<std::string>{"DH", "H", "H", "U", "", "DU", ""}));
}

TEST_F(DevInput, ArrowKeysStepTheTimeScaleWhileTheLineIsShown) {
    auto roots = load(R"({"objects": [{"components": [{"type": "DebugTool"}]}]})");
    auto* tool = roots[0]->getComponent<game::DebugTool>();
    step({PlatformEvent::keyDown("Up")});
    EXPECT_FLOAT_EQ(engine.timeScale(), 1.1f);
    EXPECT_EQ(game::DebugTool::TimeScaleColor(engine.timeScale()), eng::Color(1, 0, 0, 1));
    // Up is released in the same frame as Down is pressed, so only Down acts on the scale: 1.1
    // goes back to 1.0.
    step({PlatformEvent::keyUp("Up"), PlatformEvent::keyDown("Down")});
    EXPECT_FLOAT_EQ(engine.timeScale(), 1.0f);
    step({PlatformEvent::keyUp("Down")});
    // Both arrows have been released by now, so the next Up is a fresh press that would raise the
    // scale to 1.1. That it stays at 1.0 is due to this flag alone.
    tool->showTimescale = false;
    step({PlatformEvent::keyDown("Up")});
    EXPECT_FLOAT_EQ(engine.timeScale(), 1.0f);
}

// The notifications are called directly on the component, without a frame, camera or raycast, so
// this checks just which list each one runs. The click notification is the one that runs
// onMouseUpAsButton.
TEST_F(DevInput, PointerRelayRunsTheListOfEachNotification) {
    auto roots = load(R"({"objects": [{"components": [{"type": "ClickHandler"}]}]})");
    auto* h = roots[0]->getComponent<game::ClickHandler>();
    std::string seen;
    h->onMouseDown.add([&] { seen += "down "; });
    h->onMouseUp.add([&] { seen += "up "; });
    h->onMouseUpAsButton.add([&] { seen += "click "; });
    h->onMouseEnter.add([&] { seen += "enter "; });
    h->onMouseOver.add([&] { seen += "over "; });
    h->onMouseDrag.add([&] { seen += "drag "; });
    h->onMouseExit.add([&] { seen += "exit "; });
    eng::PointerEvent e;
    h->onPointerEnter(e);
    h->onPointerOver(e);
    h->onPointerDown(e);
    h->onPointerDrag(e);
    h->onPointerUp(e);
    h->onPointerClick(e);
    h->onPointerExit(e);
    EXPECT_EQ(seen, "enter over down drag up click exit ");
}

TEST_F(DevInput, AMouseClickInTheWindowRunsTheCollidersPointerListsInOrder) {
    // The game's start-up: the pointer raycaster through the main camera. The mouse events are
    // queued on the window as the platform delivers them.
    eng::Graphics& g = eng::Graphics::start(engine);
    // Pointer events reach the lever's collider through this raycaster, which needs the scene's
    // camera to turn a window position into a ray.
    eng::Physics::registerPointerRaycaster();
    auto roots = load(R"({"objects": [
        {"name": "Cam", "position": [0, 0, -10], "components": [{"type": "Camera", "fieldOfView": 60}]},
        {"name": "Lever", "components": [{"type": "BoxCollider", "size": [2, 2, 2]}, {"type": "ClickHandler"}]}]})");
    auto* h = roots[1]->getComponent<game::ClickHandler>();
    std::string seen;
    h->onMouseDown.add([&] { seen += "down "; });
    h->onMouseUp.add([&] { seen += "up "; });
    h->onMouseUpAsButton.add([&] { seen += "click "; });
    h->onMouseEnter.add([&] { seen += "enter "; });
    h->onMouseExit.add([&] { seen += "exit "; });
    int over = 0, drag = 0;
    h->onMouseOver.add([&] { ++over; });
    h->onMouseDrag.add([&] { ++drag; });
    // The main camera comes from the scene loaded above, so its screen size can be read only after
    // that load. The middle of the screen looks straight at the lever.
    const eng::Vec2 centre = eng::Camera::main()->screenSize() * 0.5f;
    // One event per frame, unlike a batch given to step(), so the over count below can be worked
    // out from the number of calls.
    auto mouse = [&](eng::PlatformEventType type, eng::Vec2 p) {
        eng::PlatformEvent e = eng::PlatformEvent::of(type);
        e.x = p.x;
        e.y = p.y;
        e.button = 1;
        g.window().pushEvent(e);
        frames(1);
    };
    mouse(eng::PlatformEventType::MouseMove, centre);
    mouse(eng::PlatformEventType::MouseDown, centre);
    mouse(eng::PlatformEventType::MouseUp, centre);
    mouse(eng::PlatformEventType::MouseMove, eng::Vec2(2, 2)); // off the lever
    EXPECT_EQ(seen, "enter down up click exit ");
    // The pointer is on the lever in the move, down and up frames, which makes 3. The last move
    // leaves it and adds an exit but no over.
    EXPECT_EQ(over, 3);
    EXPECT_GE(drag, 1);
}

// PrefStore is one shared instance that outlives the fixture, so it is opened in memory both
// before and after each test. That keeps saved progress from touching stored preferences or
// depending on them.
struct Selector : DevInput {
    test::ScratchDir dir;
    Selector() {
        eng::PrefStore::get().openInMemory();
        // The label starts as "?", so a button showing "Level 1" proves that the selector wrote
        // the text in the child object.
        test::writeFile(dir / "button.json",
                        R"({"root": {"id": "b", "components": [{"type": "RectTransform"}, {"type": "Button"}],
            "children": [{"id": "label", "components": [{"type": "RectTransform"}, {"type": "Text", "text": "?"}]}]}})");
        test::writeFile(dir / "empty.json", R"({"objects": []})");
    }
    ~Selector() override { eng::PrefStore::get().openInMemory(); }
    // All entries name the same empty scene file, so scenes differ only by their index in the
    // build list. Call this before the frame in which the selector builds its buttons.
    void scenes(int n) { engine.setBuildList(std::vector<std::string>(static_cast<size_t>(n), dir / "empty.json")); }
    // The returned roots are the list at 0 and the selector at 1. The loader object is created
    // separately and is not among them.
    std::vector<eng::GameObject*> start() {
        auto roots = load(R"({"objects": [{"id": "list", "name": "List", "components": [{"type": "RectTransform"}]},
            {"id": "selector", "components": [{"type": "LevelSelectorUI", "debugger": true,
              "button": ")" +
                          dir / "button.json" + R"(", "c_levels": "@list"}]}]})");
        // The loader of the run, without its own first frame (which would open the gameplay scene).
        eng::GameObject* loader = engine.createObject("Loader");
        loader->addComponent<game::SaveData>();
        loader->addComponent<game::LevelLoader>()->setEnabled(false);
        return roots;
    }
};

TEST_F(Selector, OneButtonPerLevelSceneLoadingThatScene) {
    scenes(5);
    auto roots = start();
    frames(1);
    eng::Transform& list = roots[0]->transform();
    // The first two of the five scenes get no button, so level n sits at build index n + 1: levels
    // 1 to 3 are scenes 2 to 4.
    ASSERT_EQ(list.childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        eng::GameObject& b = list.child(i)->gameObject();
        std::string label = "Level " + std::to_string(i + 1);
        EXPECT_EQ(b.name, label);
        EXPECT_EQ(b.getComponentInChildren<eng::Text>()->text, label);
        EXPECT_EQ(b.transform().localPosition(), eng::Vec3(0));
        EXPECT_EQ(b.transform().localScale(), eng::Vec3(1));
    }
    // Child 1 is "Level 2", so after the next frame the active scene is index 3 while the saved
    // level is 2.
    list.child(1)->gameObject().getComponent<eng::Button>()->click();
    frames(1);
    EXPECT_EQ(engine.activeSceneIndex(), 3);
    EXPECT_EQ(game::SaveData::Instance->GetLevel(), 2);
}

TEST_F(Selector, NoLevelScenesMeansNoButtonsAndOneErrorWithTheDebugger) {
    // Two scenes are exactly the ones that are not levels, which leaves nothing to list.
    scenes(2);
    // The capture has to exist before the frame that builds the list, or the error would go
    // uncounted.
    eng::LogCapture log;
    auto roots = start();
    frames(1);
    EXPECT_EQ(roots[0]->transform().childCount(), 0);
    EXPECT_EQ(log.count(eng::LogLevel::Error), 1);
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "No Scene was found to add!"));
}

} // namespace
