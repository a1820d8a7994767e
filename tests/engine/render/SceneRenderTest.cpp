// The scene side: cameras, mesh renderers, figures, particles and the scene's look, drawn
// through the engine's frame (offscreen), and the same components headless.
#include "eng/anim/Animator.h"
#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/core/SceneLoader.h"
#include "eng/render/Camera.h"
#include "engine/render/Figure.h"
#include "eng/render/Graphics.h"
#include "eng/render/MeshRenderer.h"
#include "eng/render/RenderScene.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace eng;

namespace {

// Channels are held as signed ints so that near can subtract two of them and take the absolute
// difference.
struct Rgb {
    int r, g, b;
};
Rgb at(const Bitmap& img, int x, int y) {
    const uint8_t* p = img.pixel(x, y);
    return {p[0], p[1], p[2]};
}
::testing::AssertionResult near(Rgb got, Rgb want, int tol = 3) {
    // The tolerance holds per channel, not as a sum: with 3, a pixel that is off by 3 in red,
    // green and blue at once still passes.
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r
                                         << "," << want.g << "," << want.b << ")";
}

// A camera at the origin looking along +Z with the sun behind it, a box straight ahead and a
// figure to its right, all from a scene file.
const char* kScene = R"({
  "settings": {"render": {"ambient": [0.25, 0.25, 0.25, 1], "lightDirection": [0, 0, 1], "lightIntensity": 0.75}},
  "objects": [
    {"id": "cam", "name": "Main Camera",
     "components": [{"type": "Camera", "backgroundColor": "#336699", "fieldOfView": 60}]},
    {"id": "box", "name": "Box", "position": [0, 0, 5], "scale": 2,
     "components": [{"type": "MeshRenderer", "mesh": "box", "color": [0.8, 0.4, 0.2, 1]}]},
    {"id": "friend", "name": "Friend", "position": [1.6, -1.0, 5], "rotation": [0, 180, 0],
     "components": [{"type": "Figure", "shirtColor": "#00ff00", "pose": "Idle"}, {"type": "Animator"}]}
  ]})";

// gtest builds a new fixture for each test, so a test may change the fog, the background or a
// component without undoing it for the next one.
class SceneRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineOptions o;
        o.headless = false;
        o.fixedFrameTime = 1.0f / 60.0f;
        engine = std::make_unique<Engine>(o);
        GraphicsOptions g;
        g.window.mode = WindowMode::Offscreen;
        g.window.width = 200;
        g.window.height = 300;
        // The fixture keeps only the address of what start returns and never deletes it; the
        // engine is the one object it owns.
        graphics = &Graphics::start(*engine, g);
        // A failed ASSERT leaves SetUp at once and gtest then skips the test body, so the scene is
        // not built and no test runs without a GL context.
        ASSERT_TRUE(graphics->ok()) << "no offscreen OpenGL: " << graphics->error();
        // The scene text is parsed between beginBuild and endBuild, and its objects are started
        // only after that, from the roots the loader returned. Scenes added later in a test follow
        // the same order.
        engine->beginBuild();
        roots = SceneLoader::buildSceneText(kScene, "render_test.json");
        engine->endBuild();
        engine->startObjects(roots);
    }
    // Runs one whole engine frame, then reads back what it drew. The capture is checked with
    // EXPECT because ASSERT needs a function returning void; if it fails, the caller gets whatever
    // is in img.
    Bitmap frame() {
        engine->runFrame();
        Bitmap img;
        EXPECT_TRUE(graphics->renderer().capture(img));
        return img;
    }
    GameObject* object(const std::string& name) { return engine->find(name); }

    std::unique_ptr<Engine> engine;
    Graphics* graphics = nullptr;
    std::vector<GameObject*> roots;
};

TEST_F(SceneRenderTest, TheSceneFileDrawsThroughTheMainCamera) {
    Bitmap img = frame();
    ASSERT_EQ(img.width, 200);
    // The corner is covered by neither the box nor the figure, so it shows the camera's
    // background, #336699, as it stands.
    EXPECT_TRUE(near(at(img, 3, 3), {0x33, 0x66, 0x99}));
    // Ambient 0.25 plus light 0.75 on a face turned to the camera gives the box's own colour: 0.8,
    // 0.4 and 0.2 times 255 are 204, 102 and 51.
    EXPECT_TRUE(near(at(img, 100, 150), {204, 102, 51}));
    // The figure's green shirt shows right of the box.
    int shirt = 0;
    // The scan starts at column 150, which still takes in the box's right edge: its near face
    // reaches 1 / (4 * tan 30) * 150 = 65 pixels from the centre, to column 165. The colour test
    // below has to keep those pixels out.
    for (int y = 0; y < img.height; ++y)
        for (int x = 150; x < img.width; ++x) {
            Rgb p = at(img, x, y);
            // The limits part the shirt from its surroundings: the box has red 204, and the
            // background (51, 102, 153) fails on all three channels.
            shirt += p.g > 120 && p.r < 40 && p.b < 40;
        }
    EXPECT_GT(shirt, 30);
    // One instanced draw per mesh and look: box, figure capsules, figure head.
    EXPECT_EQ(graphics->renderer().stats().instancesDrawn, 7);

    // Hiding the renderer and changing the look from code.
    object("Box")->getComponent<MeshRenderer>()->setEnabled(false);
    // With the box switched off, nothing covers the centre, so the new background must show there
    // in the next frame.
    Camera::main()->backgroundColor = Color(1, 0, 0);
    img = frame();
    EXPECT_TRUE(near(at(img, 100, 150), {255, 0, 0}));
}

TEST_F(SceneRenderTest, FogFromCodeAndScreenshotsAtTheEndOfTheFrame) {
    // These settings belong to the running scene and are written before frame(), so the very next
    // picture has them.
    RenderScene::get().environment().fog = true;
    RenderScene::get().environment().fogColor = Color(0, 0, 0);
    RenderScene::get().environment().fogStart = 0;
    RenderScene::get().environment().fogEnd = 8;
    Bitmap img = frame();
    // The box's near face is 4 along the view: half way into the fog.
    EXPECT_TRUE(near(at(img, 100, 150), {102, 51, 26}));

    auto dir = std::filesystem::temp_directory_path() / "rs_scene_render_test";
    std::filesystem::create_directories(dir);
    std::string path = (dir / "shot.png").string();
    // A picture left by an earlier run would make both exists checks below meaningless.
    std::filesystem::remove(path);
    // This only queues the shot; the file appears during the next runFrame. The factor 2 turns the
    // 200 x 300 window into a 400 x 600 picture.
    requestScreenshot(path, 2);
    EXPECT_FALSE(std::filesystem::exists(path));
    engine->runFrame();
    ASSERT_TRUE(std::filesystem::exists(path));
    std::string error;
    TextureId t = graphics->renderer().loadTexture(path, error);
    EXPECT_EQ(graphics->renderer().textureSize(t), Vec2(400, 600)) << error;
}

TEST_F(SceneRenderTest, FiguresFollowTheirAnimatorAndParticlesAreDrawn) {
    GameObject* f = object("Friend");
    Figure* fig = f->getComponent<Figure>();
    EXPECT_EQ(fig->currentPose(), "Idle");
    // The flag is set before the frame, and one frame must be enough for the Animator to change
    // state and the Figure to take up its pose.
    f->getComponent<Animator>()->setBool("Run", true);
    frame();
    EXPECT_EQ(fig->currentPose(), "Run");

    // A burst of red dots in front of the box.
    engine->beginBuild();
    // With no speed or gravity and a point shape, all 20 dots stay stacked at z = 3, in front of
    // the box's near face at z = 4. The lifetime of 5 seconds far outlasts the two frames run
    // below.
    SceneLoader::buildSceneText(R"({"objects": [{"name": "Burst2", "position": [0, 0, 3], "components": [
        {"type": "ParticleEffect", "autoPlay": true, "looping": true, "rate": 0, "bursts": [{"time": 0, "count": 20}],
         "speed": 0, "lifetime": 5, "size": 0.6, "color": "#ff0000ff", "gravity": 0, "shape": "point"}]}]})",
                                "fx.json");
    engine->endBuild();
    // The loader's return value was dropped above, so the new root is looked up by its name, which
    // no other object in the scene has.
    engine->startObjects({engine->find("Burst2")});
    frame();
    Bitmap img = frame();
    EXPECT_GE(graphics->renderer().stats().billboards, 20);
    EXPECT_TRUE(near(at(img, 100, 150), {255, 0, 0}, 10));
}

TEST(SceneRenderHeadless, ComponentsWorkWithoutAWindow) {
    Engine engine;
    Graphics& g = Graphics::start(engine);
    EXPECT_TRUE(g.renderer().isNull());
    engine.beginBuild();
    auto roots = SceneLoader::buildSceneText(R"({"objects": [
        {"name": "Cam", "position": [0, 2, -10], "components": [{"type": "Camera", "fieldOfView": 50}]},
        {"name": "Low", "components": [{"type": "Camera", "depth": -1}]},
        {"name": "Rock", "components": [{"type": "MeshRenderer", "mesh": "boulder"}]}]})",
                                             "headless.json");
    engine.endBuild();
    engine.startObjects(roots);
    ASSERT_NE(Camera::main(), nullptr);
    // Both cameras are on; the one with depth -1 must not become the main camera.
    EXPECT_EQ(Camera::main()->gameObject().name, "Cam");
    // The ray through the screen centre runs along the camera's view.
    Ray ray = Camera::main()->screenPointToRay({270, 480});
    EXPECT_NEAR(ray.direction.z, 1.0f, 1e-5f);
    Vec3 p;
    // The point is level with the camera and 10 ahead of it, so it lands in the middle of the
    // 540-wide view. The z that comes back is the distance along the view, 10, not a value scaled
    // to 0..1.
    ASSERT_TRUE(Camera::main()->worldToScreenPoint({0, 2, 0}, p));
    EXPECT_NEAR(p.x, 270, 0.01f);
    EXPECT_NEAR(p.z, 10, 1e-4f);
    // The renderer is counted although its mesh name is unknown: the list holds renderers that are
    // on, whether or not they can be drawn.
    EXPECT_EQ(RenderScene::get().meshRendererCount(), 1u);

    // Capturing starts before the request, so the error is caught whether the request or the frame
    // reports it.
    LogCapture log;
    requestScreenshot("/tmp/rs_headless_shot.png");
    engine.runFrame();
    EXPECT_TRUE(log.contains(LogLevel::Error, "/tmp/rs_headless_shot.png"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/rs_headless_shot.png"));

    // A bad scene setting names itself.
    try {
        SceneLoader::buildSceneText(R"({"settings": {"render": {"fogColour": "#ffffff"}}, "objects": []})", "bad.json");
        // Reached only when the loader did not throw, which would mean the unknown key was
        // silently ignored.
        ADD_FAILURE() << "a bad render setting was accepted";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("fogColour"), std::string::npos) << e.what();
    }
}

TEST(SceneRenderHeadless, RenderersSwitchedInBulkAreListedOnceEach) {
    // A crowd's hidden parts switched on at once, some off again, some back on, some destroyed:
    // the scene lists each renderer that is on exactly once.
    Engine engine;
    Graphics::start(engine);
    engine.beginBuild();
    std::string objects;
    // Each raw literal ends at its )" so the number lands inside the quoted name: i = 3 adds
    // ,{"name": "P3", ...}. Only the first object goes without a comma.
    for (int i = 0; i < 60; ++i)
        objects += std::string(i ? "," : "") + R"({"name": "P)" + std::to_string(i) +
                   R"(", "components": [{"type": "MeshRenderer", "mesh": "box"}]})";
    auto roots = SceneLoader::buildSceneText(R"({"objects": [)" + objects + "]}", "bulk.json");
    engine.endBuild();
    engine.startObjects(roots);
    ASSERT_EQ(roots.size(), 60u);
    EXPECT_EQ(RenderScene::get().meshRendererCount(), 60u);
    for (int i = 0; i < 50; ++i) roots[static_cast<size_t>(i)]->setActive(false);
    EXPECT_EQ(RenderScene::get().meshRendererCount(), 10u);
    // 10 were still on and 30 come back, giving 40; if the second pass listed them again, the
    // count would be 70.
    for (int i = 0; i < 30; ++i) roots[static_cast<size_t>(i)]->setActive(true);
    for (int i = 0; i < 30; ++i) roots[static_cast<size_t>(i)]->setActive(true); // twice: still once
    EXPECT_EQ(RenderScene::get().meshRendererCount(), 40u);
    // The count is read after a frame has run, so removal may wait until then: 40 - 5 = 35. The
    // first five pointers are not used again, which is why the loops below start at 5.
    for (int i = 0; i < 5; ++i) engine.destroy(roots[static_cast<size_t>(i)]);
    engine.runFrame();
    EXPECT_EQ(RenderScene::get().meshRendererCount(), 35u);
    // This time the component is switched, not its object. 25 renderers go off and on again with
    // no frame between, so the count must come back to 35.
    for (int i = 5; i < 30; ++i) roots[static_cast<size_t>(i)]->getComponent<MeshRenderer>()->setEnabled(false);
    for (int i = 5; i < 30; ++i) roots[static_cast<size_t>(i)]->getComponent<MeshRenderer>()->setEnabled(true);
    EXPECT_EQ(RenderScene::get().meshRendererCount(), 35u);
}

TEST(SceneRenderHeadless, UnknownMeshIsReportedOnceWithItsObject) {
    EngineOptions o;
    o.headless = false;
    Engine engine(o);
    GraphicsOptions g;
    g.window.mode = WindowMode::Offscreen;
    g.window.width = 64;
    g.window.height = 64;
    Graphics& gr = Graphics::start(engine, g);
    ASSERT_TRUE(gr.ok()) << gr.error();
    GameObject* cam = engine.createObject("Cam");
    cam->addComponent<Camera>();
    GameObject* parent = engine.createObject("Track");
    // The parent is what makes the reported path "Track/Rock" rather than just "Rock".
    GameObject* rock = engine.createObject("Rock", parent);
    rock->addComponent<MeshRenderer>()->mesh = "boulder";
    LogCapture log;
    // The second frame meets the same unknown mesh again; a count of one error shows that the
    // message is not repeated every frame.
    engine.runFrame();
    engine.runFrame();
    EXPECT_EQ(log.count(LogLevel::Error), 1);
    EXPECT_TRUE(log.contains(LogLevel::Error, "Track/Rock"));
    EXPECT_TRUE(log.contains(LogLevel::Error, "boulder"));
}

} // namespace

namespace {

struct GuiProbe : eng::Component {
    int calls = 0;
    void onGui() override { ++calls; }
};

TEST(DeveloperOverlay, RunsGuiHooksAndComponentGuiEveryFrame) {
    EngineOptions o;
    o.headless = false;
    Engine engine(o);
    GraphicsOptions g;
    g.window.mode = WindowMode::Offscreen;
    g.window.width = 120;
    g.window.height = 200;
    g.developerOverlay = true;
    Graphics& gr = Graphics::start(engine, g);
    ASSERT_TRUE(gr.ok()) << gr.error();
    ASSERT_TRUE(gr.overlayActive());
    int hookCalls = 0;
    // The connection is kept in a variable so that the hook can be taken off again below.
    eng::Connection gui = gr.addGui([&] { ++hookCalls; });
    GuiProbe* probe = engine.createObject("Probe")->addComponent<GuiProbe>();
    engine.runFrame();
    engine.runFrame();
    EXPECT_EQ(hookCalls, 2);
    EXPECT_EQ(probe->calls, 2);
    // One source is switched off as a component, the other by disconnecting it. The third frame
    // must then leave both counts at 2.
    probe->setEnabled(false);
    gui.disconnect();
    engine.runFrame();
    EXPECT_EQ(hookCalls, 2);
    EXPECT_EQ(probe->calls, 2);
}

} // namespace

#include "eng/input/Input.h"

namespace {

TEST(WindowEvents, ReachTheInputServiceInTheirFrame) {
    Engine engine;
    Graphics& g = Graphics::start(engine);
    PlatformEvent key = PlatformEvent::of(PlatformEventType::KeyDown);
    key.key = "K";
    // Pushed events wait in the window until runFrame hands them out, so the listener added
    // further down still sees both.
    g.window().pushEvent(key);
    PlatformEvent finger = PlatformEvent::of(PlatformEventType::FingerDown);
    finger.finger = 7;
    // Finger positions go in as fractions of the window and come out of Input in pixels: 0.25 of
    // the default height of 960 is 240.
    finger.x = 0.5f;
    finger.y = 0.25f;
    g.window().pushEvent(finger);
    std::vector<PlatformEventType> seen;
    eng::Connection listener = g.window().addEventListener([&](const PlatformEvent& e) { seen.push_back(e.type); });
    engine.runFrame();
    EXPECT_TRUE(Input::get().keyWentDown("K"));
    ASSERT_EQ(Input::get().fingers().size(), 1u);
    EXPECT_NEAR(Input::get().fingers()[0].position.y, 0.25f * 960.0f, 0.5f);
    EXPECT_EQ(seen, (std::vector<PlatformEventType>{PlatformEventType::KeyDown, PlatformEventType::FingerDown}));
    // The frame's events can still be read after it has run, and the listener has not used them
    // up.
    EXPECT_EQ(g.window().events().size(), 2u);
    g.window().pushEvent(PlatformEvent::of(PlatformEventType::Quit));
    engine.runFrame();
    EXPECT_TRUE(engine.quitRequested());
}

} // namespace
