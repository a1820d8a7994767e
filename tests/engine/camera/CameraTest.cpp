// Virtual cameras and the camera brain: priority, ties, blend timing, following; the fov formula.
#include "support/TestEngine.h"

#include "eng/camera/CameraBrain.h"
#include "eng/camera/FieldOfView.h"
#include "eng/camera/VirtualCamera.h"

#include <gtest/gtest.h>

namespace {

// Loads a brain, a player and two virtual cameras for each test. EngineFixture is the first base,
// so it is constructed before the constructor body calls load(). The raw pointers are borrowed
// from the loaded scene; the fixture never deletes them.
struct Cameras : test::EngineFixture, ::testing::Test {
    eng::CameraBrain* brain = nullptr;
    eng::VirtualCamera* run = nullptr;
    eng::VirtualCamera* finale = nullptr;
    eng::GameObject* player = nullptr;
    Cameras() {
        auto roots = load(R"({"objects": [
            {"name": "Main Camera", "components": [{"type": "CameraBrain", "defaultBlend": 0.5}]},
            {"id": "player", "position": [0, 0, 3]},
            {"name": "Run", "components": [{"type": "VirtualCamera", "priority": 10, "fieldOfView": 60,
                "follow": "@player", "followOffset": [0, 4, -6], "lookAt": "@player"}]},
            {"name": "Finale", "position": [10, 2, 0], "rotation": [0, 90, 0],
             "components": [{"type": "VirtualCamera", "priority": 5, "fieldOfView": 40}]}
        ]})");
        // Roots come back in the order of the JSON array, so reordering the objects above breaks
        // these indexes.
        brain = roots[0]->getComponent<eng::CameraBrain>();
        player = roots[1];
        run = roots[2]->getComponent<eng::VirtualCamera>();
        finale = roots[3]->getComponent<eng::VirtualCamera>();
    }
    eng::Vec3 pos() const { return brain->transform().position(); }
};

TEST_F(Cameras, TheFirstCameraIsCutToAndFollowsItsTarget) {
    frames(1);
    EXPECT_FALSE(brain->isBlending());
    EXPECT_EQ(brain->liveCamera(), run);
    // Player (0, 0, 3) plus offset (0, 4, -6). There is no blend although defaultBlend is 0.5,
    // because no camera was live before.
    EXPECT_EQ(pos(), eng::Vec3(0, 4, -3));
    EXPECT_FLOAT_EQ(brain->fieldOfView(), 60.0f);
    player->transform().setPosition(eng::Vec3(1, 0, 20));
    frames(1);
    EXPECT_EQ(pos(), eng::Vec3(1, 4, 14));
    eng::Vec3 ahead = brain->transform().forward();
    // From the camera at (1, 4, 14) to the player at (1, 0, 20); a dot product of 1 means the
    // brain looks straight at it.
    eng::Vec3 toPlayer = glm::normalize(eng::Vec3(0, -4, 6));
    EXPECT_NEAR(glm::dot(ahead, toPlayer), 1.0f, 1e-5f);
}

TEST_F(Cameras, ABlendEasesInAndOutAndReachesTheTargetAtDefaultBlend) {
    // Without a target the run camera stays where it is put, so x runs plainly from 0 to 10 during
    // the blend.
    run->follow.reset();
    run->lookAt.reset();
    run->transform().setPosition(eng::Vec3(0, 0, 0));
    frames(1);
    finale->setPriority(20);
    frames(1); // the change is seen: the blend starts from where the brain is
    EXPECT_TRUE(brain->isBlending());
    EXPECT_EQ(brain->liveCamera(), finale);
    EXPECT_FLOAT_EQ(brain->blendTime(), 0.5f);
    EXPECT_EQ(pos(), eng::Vec3(0, 0, 0));
    // A frame is 1/60 s, so the 0.5 s blend takes 30 frames, counted here as 3 + 12 + 14 + 1. The
    // frame that noticed the change adds no time. Linear motion would reach x = 1 after three
    // frames; the bound is half of that.
    frames(3); // eased: slower than linear at first
    EXPECT_LT(pos().x, 10.0f * 3 / 30 * 0.5f);
    frames(12); // half way through the time, half way there
    EXPECT_NEAR(pos().x, 5.0f, 1e-3f);
    EXPECT_NEAR(brain->fieldOfView(), 50.0f, 1e-3f);
    frames(14);
    EXPECT_TRUE(brain->isBlending());
    frames(1); // 0.5 s after the change was seen
    EXPECT_FALSE(brain->isBlending());
    EXPECT_EQ(pos(), eng::Vec3(10, 2, 0));
    EXPECT_FLOAT_EQ(brain->fieldOfView(), 40.0f);
    EXPECT_NEAR(brain->transform().eulerAngles().y, 90.0f, 1e-3f);

    // Blends run in scaled time.
    engine.setTimeScale(0.5f);
    run->setPriority(30);
    // At half speed 0.5 s takes 60 frames. One frame sees the change and 59 leave the blend just
    // short of its end.
    frames(1 + 59);
    EXPECT_TRUE(brain->isBlending());
    frames(1);
    EXPECT_FALSE(brain->isBlending());
}

TEST_F(Cameras, ATieGoesToTheLatestRaisedCameraAndNoLiveCameraKeepsThePose) {
    // Makes each switch a cut, so one frame is enough to see the result.
    brain->defaultBlend = 0;
    finale->setPriority(10); // same priority as the run camera, raised later
    frames(1);
    EXPECT_EQ(brain->liveCamera(), finale);
    // The priority was already 10, yet setting it again counts as raising the camera and wins the
    // tie.
    run->setPriority(10);
    frames(1);
    EXPECT_EQ(brain->liveCamera(), run);
    finale->gameObject().setActive(false);
    finale->gameObject().setActive(true); // made live again: the latest
    frames(1);
    EXPECT_EQ(brain->liveCamera(), finale);

    run->setEnabled(false);
    finale->setEnabled(false);
    // Read before the next update, to show that the brain holds its last pose and the finale's 40
    // degree view once no camera is enabled.
    eng::Vec3 kept = pos();
    frames(3);
    EXPECT_EQ(brain->liveCamera(), nullptr);
    EXPECT_EQ(pos(), kept);
    EXPECT_FLOAT_EQ(brain->fieldOfView(), 40.0f);
}

TEST(FieldOfView, HorizontalToVertical) {
    // Arguments are angle, width, height. The vertical angle is 2 * atan(tan(h / 2) * height /
    // width): tan 30° = 0.577, doubled by the 1:2 shape to 1.155, gives 98.21°.
    EXPECT_NEAR(eng::verticalFieldOfView(60.0f, 1080, 2160), 98.21f, 0.01f);
    EXPECT_NEAR(eng::verticalFieldOfView(60.0f, 500, 500), 60.0f, 1e-4f);
    EXPECT_NEAR(eng::verticalFieldOfView(90.0f, 1920, 1080), 58.72f, 0.01f);
    EXPECT_NEAR(eng::horizontalFieldOfView(eng::verticalFieldOfView(70.0f, 720, 1280), 720, 1280), 70.0f, 1e-3f);
    // A zero width has no aspect ratio, so the angle comes back unchanged.
    EXPECT_FLOAT_EQ(eng::verticalFieldOfView(60.0f, 0, 100), 60.0f);
}

} // namespace
