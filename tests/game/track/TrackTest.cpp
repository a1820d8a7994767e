// The track: the finish along the path, the camera shots and the field of view.
#include "support/TestEngine.h"

#include "eng/camera/CameraBrain.h"
#include "eng/camera/VirtualCamera.h"
#include "eng/core/Log.h"
#include "eng/input/Input.h"
#include "eng/motion/PathFollower.h"
#include "eng/nav/NavAgent.h"
#include "eng/nav/NavSurface.h"
#include "eng/nav/Navigation.h"
#include "game/core/LevelManager.h"
#include "game/track/CameraAdjuster.h"
#include "game/track/CameraController.h"
#include "game/track/PathController.h"
#include "game/track/follow.h"
#include "game/track/path.h"

#include <gtest/gtest.h>

namespace {

// The path runs 40 units along z and the runner covers 9 units a second, 0.15 a frame at 60 frames
// a second. The node stands 6 units to the side. The handler on OnFinish counts its calls in
// raised and keeps the runner's z at that moment.
struct Finish : test::EngineFixture, ::testing::Test {
    eng::LogCapture logs;
    int raised = 0;
    float zAtRaise = 0;
    eng::GameObject* player = nullptr;
    eng::GameObject* node = nullptr;

    // A second build in one test starts from empty channels, as a load does.
    void build(float nodeZ) {
        game::ClearGameChannels();
        auto roots = load(R"({"objects": [
            {"name": "Path", "components": [{"type": "SplinePath", "points": [[0,0,0],[0,0,20],[0,0,40]]}]},
            {"id": "node", "position": [6, 0, )" +
                          std::to_string(nodeZ) + R"(], "components": [{"type": "PathNode"}]},
            {"id": "player", "components": [{"type": "PathFollower", "followSpeed": 9},
                {"type": "PathController", "_node": "@node"}]}]})");
        node = roots[1];
        player = roots[2];
        // Subscribed before the first frame, so a finish raised in that very frame is still
        // counted. OnFinish is static and outlives the scene: without the clear above, a second
        // build would leave two handlers and count one finish twice.
        game::PathController::OnFinish.subscribe([this] {
            ++raised;
            zAtRaise = player->transform().position().z;
        });
    }
};

TEST_F(Finish, IsRaisedOnceInTheFirstFrameWithinTwoUnitsAlongZ) {
    build(20);
    auto* follower = player->getComponent<eng::PathFollower>();
    auto* controller = player->getComponent<game::PathController>();
    float lastZ = 0;
    int frames = 0;
    // The finish is due at z 18, after about 120 frames. The limit of 300 ends the loop if the
    // event does not come, and the assertion below then reports it.
    while (raised == 0 && frames++ < 300) {
        // Read before the frame runs, so lastZ and zAtRaise lie on either side of the threshold:
        // the first must still be more than 2 units short, the second must not.
        lastZ = player->transform().position().z;
        this->frames(1);
    }
    ASSERT_EQ(raised, 1);
    EXPECT_LE(20.0f - zAtRaise, 2.0f) << "the sideways offset of the node does not matter";
    EXPECT_GT(20.0f - lastZ, 2.0f) << "not a frame later than needed";
    EXPECT_FALSE(follower->enabled());
    EXPECT_FALSE(controller->enabled());
    EXPECT_EQ(follower->spline.get(), engine.find("Path")->getComponent<eng::SplinePath>());

    float z = player->transform().position().z;
    this->frames(60);
    EXPECT_EQ(raised, 1);
    EXPECT_FLOAT_EQ(player->transform().position().z, z) << "the follower stays stopped";
}

TEST_F(Finish, FollowsTheNodeWhereverItIsMovedAndANodeAtTheStartFinishesAtOnce) {
    build(20);
    frames(1);
    // One frame has run, so a node position remembered from the start would still be 20 and raise
    // the finish at z 18. After 120 more frames the runner is near 18, short of the new finish at
    // 33; after 240 it is near 36, past it.
    node->transform().setPosition(eng::Vec3(0, 0, 35)); // the finale's set-up moves it
    frames(60 * 2);
    EXPECT_EQ(raised, 0);
    frames(60 * 2);
    EXPECT_EQ(raised, 1);
    EXPECT_GE(zAtRaise, 33.0f);

    build(1.5f);
    // The first half left the count at 1. The new runner starts at z 0 with the node at 1.5,
    // already within 2 units, so one frame is enough.
    raised = 0;
    frames(1);
    EXPECT_EQ(raised, 1);
}

// The track under "Path" carries the surface; its ground belongs to a stage that the level set-up
// switches on while the scene starts.
constexpr const char* kNavScene = R"({"objects": [
  {"id": "Path", "name": "Path", "components": [{"type": "NavSurface", "buildOnEnable": false}],
   "children": [{"id": "stage", "active": false, "children": [
     {"position": [0, 0, 20], "components": [{"type": "NavGround", "center": [0, -0.5, 0], "size": [12, 1, 40]}]}]}]},
  {"id": "mesh", "components": [{"type": "path"}]},
  {"id": "target", "position": [2, 0, 20]},
  {"id": "walker", "position": [0, 0, 4], "components": [{"type": "NavAgent", "speed": 6, "acceleration": 40},
     {"type": "follow", "Target": "@target"}]}]})";

TEST(Navigation, PathRebuildsTheMeshOfTheActiveStageAndFollowSendsItsAgentOnceAfterASecond) {
    eng::LogCapture logs;
    test::EngineFixture fx;
    auto roots = fx.load(kNavScene);
    // Has to come before the first frame, because a mesh built while the stage is inactive would
    // have no ground. The surface has buildOnEnable off, so there is still no mesh on the next
    // line.
    roots[0]->transform().child(0)->gameObject().setActive(true); // the stage set-up
    EXPECT_FALSE(eng::Navigation::get().world().hasMesh());
    fx.frames(1);
    auto* mesh = roots[1]->getComponent<game::path>();
    EXPECT_EQ(mesh->trackSurface.get(), roots[0]->getComponent<eng::NavSurface>());
    EXPECT_TRUE(eng::Navigation::get().world().hasMesh());

    auto* agent = roots[3]->getComponent<eng::NavAgent>();
    // With the frame above this makes 56 frames, about 0.93 seconds; the 6 below bring it to 62,
    // about 1.03. The two checks enclose the one-second delay.
    fx.frames(55);
    EXPECT_FALSE(agent->hasDestination());
    fx.frames(6);
    ASSERT_TRUE(agent->hasDestination());
    EXPECT_EQ(agent->destination(), eng::Vec3(2, 0, 20));
    roots[2]->transform().setPosition(eng::Vec3(-3, 0, 30)); // later moves are not followed
    // The walker has about 16.1 units to go at 6 a second, under 3 seconds, so 4 leave time to
    // speed up and arrive.
    fx.frames(60 * 4);
    EXPECT_EQ(agent->destination(), eng::Vec3(2, 0, 20));
    EXPECT_LT(glm::distance(roots[3]->transform().position(), eng::Vec3(2, 0, 20)), 0.5f);
}

TEST(Cameras, SwitchGivesTheChosenCameraPriorityOneAndTheOthersZero) {
    eng::LogCapture logs;
    test::EngineFixture fx;
    auto roots = fx.load(R"({"objects": [
        {"components": [{"type": "CameraController", "virtualCameras": ["@c0", "@c1", "@c2", "@c3"]}]},
        {"id": "brain", "components": [{"type": "CameraBrain", "defaultBlend": 0.5}]},
        {"id": "c0", "components": [{"type": "VirtualCamera", "priority": 10}]},
        {"id": "c1", "components": [{"type": "VirtualCamera", "priority": 3}]},
        {"id": "c2", "components": [{"type": "VirtualCamera", "priority": 0}]},
        {"id": "c3", "components": [{"type": "VirtualCamera", "priority": 0}]}]})");
    auto* controller = roots[0]->getComponent<game::CameraController>();
    auto* brain = roots[1]->getComponent<eng::CameraBrain>();
    auto cam = [&](int i) { return roots[2 + i]->getComponent<eng::VirtualCamera>(); };
    fx.frames(1);
    EXPECT_EQ(brain->liveCamera(), cam(0)) << "the scene's highest priority before any switch";

    // The chosen camera gets no more than priority 1, so it goes live only if the 10 and the 3 of
    // the first two cameras are brought down as well.
    controller->SwitchCamera(2);
    fx.frames(1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cam(i)->priority, i == 2 ? 1 : 0) << i;
    EXPECT_EQ(brain->liveCamera(), cam(2));
    fx.frames(40);
    EXPECT_FALSE(brain->isBlending());

    controller->SwitchCamera(2); // the camera already shown: nothing to blend
    fx.frames(1);
    EXPECT_FALSE(brain->isBlending());
    EXPECT_EQ(brain->liveCamera(), cam(2));

    // One past the end and one below the start: both must leave camera 2 chosen. The log check
    // after the loop covers the first of them.
    for (int bad : {4, -1}) {
        controller->SwitchCamera(bad);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(cam(i)->priority, i == 2 ? 1 : 0) << "index " << bad;
    }
    EXPECT_TRUE(logs.contains(eng::LogLevel::Error, "no camera 4 among 4"));
}

TEST(Cameras, AdjusterKeepsTheHorizontalAngleAndKeepsItsValueOnAZeroSizedScreen) {
    // The vertical angle is 2 * atan(tan(horizontal / 2) * height / width). Here tan 30 is 0.577,
    // doubled to 1.155 by the tall screen; its arctangent is 49.1 degrees, which gives 98.21. A
    // square screen returns the angle unchanged.
    EXPECT_NEAR(game::CameraAdjuster::VerticalFieldOfView(60, 540, 1080), 98.21f, 0.01f);
    EXPECT_NEAR(game::CameraAdjuster::VerticalFieldOfView(75, 800, 800), 75.0f, 1e-4f);
    EXPECT_NEAR(game::CameraAdjuster::VerticalFieldOfView(90, 1920, 1080), 58.72f, 0.01f);

    eng::LogCapture logs;
    test::EngineFixture fx;
    auto roots = fx.load(R"({"objects": [
        {"components": [{"type": "CameraAdjuster", "_virtualCameras": ["@a", "@b"], "horizontalFoV": 60}]},
        {"id": "a", "components": [{"type": "VirtualCamera", "fieldOfView": 40}]},
        {"id": "b", "components": [{"type": "VirtualCamera", "fieldOfView": 40}]},
        {"id": "other", "components": [{"type": "VirtualCamera", "fieldOfView": 40}]}]})");
    auto* adjuster = roots[0]->getComponent<game::CameraAdjuster>();
    auto fov = [&](int i) { return roots[1 + i]->getComponent<eng::VirtualCamera>()->fieldOfView; };

    adjuster->ApplyForScreen(540, 1080);
    EXPECT_NEAR(fov(0), 98.21f, 0.01f);
    EXPECT_NEAR(fov(1), 98.21f, 0.01f);
    EXPECT_FLOAT_EQ(fov(2), 40.0f) << "only the listed cameras";

    // A zero width gives no usable ratio and a zero height would flatten the angle to 0, so either
    // one leaves the last value in place.
    adjuster->ApplyForScreen(0, 1080); // minimised
    adjuster->ApplyForScreen(540, 0);
    EXPECT_NEAR(fov(0), 98.21f, 0.01f);

    adjuster->ApplyForScreen(1080, 1080); // resized to a square
    EXPECT_NEAR(fov(0), 60.0f, 1e-4f);
    EXPECT_NEAR(fov(1), 60.0f, 1e-4f);
}

TEST(Cameras, AWindowWiderThanTheWidestShapeKeepsThePhonesFraming) {
    test::EngineFixture fx;
    auto roots = fx.load(R"({"objects": [
        {"components": [{"type": "CameraAdjuster", "_virtualCameras": ["@a"], "horizontalFoV": 62, "widestAspect": 0.5625}]},
        {"id": "a", "components": [{"type": "VirtualCamera", "fieldOfView": 40}]}]})");
    auto* adjuster = roots[0]->getComponent<game::CameraAdjuster>();
    auto* cam = roots[1]->getComponent<eng::VirtualCamera>();
    // 540 / 960 is exactly the widestAspect of 0.5625. Wider windows, such as 900 x 960 at 0.94,
    // are held to that ratio and get the same angle, about 93.8 degrees. 540 x 1200 is narrower at
    // 0.45, so its own shape counts and the angle grows to about 106.3.
    float phone = game::CameraAdjuster::VerticalFieldOfView(62, 540, 960);
    struct Case {
        int32_t w, h;
        float want;
    };
    for (Case c : {Case{540, 960, phone}, Case{1000, 560, phone}, Case{900, 960, phone}, Case{1920, 1080, phone},
                   Case{540, 1200, game::CameraAdjuster::VerticalFieldOfView(62, 540, 1200)}}) {
        adjuster->ApplyForScreen(c.w, c.h);
        EXPECT_NEAR(cam->fieldOfView, c.want, 1e-3f) << c.w << "x" << c.h;
    }
}

TEST(Cameras, AdjusterFollowsTheScreenFromItsFirstFrameAndAfterEachResize) {
    eng::LogCapture logs;
    test::EngineFixture fx;
    // Set before the load, and this test does not call ApplyForScreen: the component has to pick
    // up the size by itself, in its first frame and after each change.
    eng::Input::get().setScreenSize(540, 1080);
    auto roots = fx.load(R"({"objects": [
        {"components": [{"type": "CameraAdjuster", "_virtualCameras": ["@a"], "horizontalFoV": 60}]},
        {"id": "a", "components": [{"type": "VirtualCamera", "fieldOfView": 40}]}]})");
    auto* cam = roots[1]->getComponent<eng::VirtualCamera>();
    fx.frames(1);
    EXPECT_NEAR(cam->fieldOfView, 98.21f, 0.01f);

    eng::Input::get().setScreenSize(0, 0); // minimised
    fx.frames(2);
    EXPECT_NEAR(cam->fieldOfView, 98.21f, 0.01f);

    eng::Input::get().setScreenSize(1000, 1000);
    fx.frames(1);
    EXPECT_NEAR(cam->fieldOfView, 60.0f, 1e-4f);
}

} // namespace
