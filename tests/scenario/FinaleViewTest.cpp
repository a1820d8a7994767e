// What the player sees of the finish on a 540 x 960 phone screen, on the real content played by
// the bot: the rise camera shows the whole column with the king on top and multiplier labels large
// enough to read; the boss camera keeps the king on the column and his landing spot in view; the
// run camera shows the runner over the crowd behind it.
#include "scenario/ScenarioFixture.h"

#include "eng/camera/CameraBrain.h"
#include "eng/camera/VirtualCamera.h"
#include "eng/core/Engine.h"
#include "eng/fx/ParticleEffect.h"
#include "eng/input/Input.h"
#include "eng/render/Camera.h"
#include "game/core/GameFlowService.h"
#include "game/crowd/FriendAi.h"
#include "game/player/InputController.h"
#include "game/finale/PostLevel.h"
#include "game/player/PlayerStateMachine.h"
#include "game/track/CameraController.h"
#include "game/track/PathController.h"

#include <gtest/gtest.h>

namespace {

constexpr float kWidth = 540, kHeight = 960;

struct FinaleView : test::Scenario {
    // The level played by the bot on a phone-sized screen (the cameras take it at their next step).
    void startOnPhone() {
        start();
        eng::Input::get().setScreenSize(static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight));
    }
    game::GameFlowService* flow() const { return game::GameFlowService::Instance.get(); }
    game::CameraController* cameras() const { return flow() ? flow()->CameraController.get() : nullptr; }
    bool showing(int i) const {
        auto* c = cameras();
        return c && c->virtualCameras.size() > static_cast<size_t>(i) &&
               c->virtualCameras[static_cast<size_t>(i)]->priority == 1;
    }
    // Runs until `done` holds (true) or the limit passes (false).
    template <class F>
    bool runUntil(F done, float seconds) {
        for (int f = 0; f < static_cast<int>(seconds * 60); ++f) {
            if (done()) return true;
            engine->runFrame();
        }
        return done();
    }
    void settle() {
        engine->runFrame(); // the brain takes in a change of camera on its next step
        auto* brain = engine->findFirst<eng::CameraBrain>();
        runUntil([&] { return brain && !brain->isBlending(); }, 3);
    }
    eng::Vec3 screen(const eng::Vec3& world) const {
        eng::Vec3 p(-1e9f);
        EXPECT_TRUE(eng::Camera::main()->worldToScreenPoint(world, p))
            << "behind the camera: " << world.x << ", " << world.y << ", " << world.z;
        return p;
    }
    bool onScreen(const eng::Vec3& world) const {
        eng::Vec3 p = screen(world);
        return p.x >= 0 && p.x <= kWidth && p.y >= 0 && p.y <= kHeight;
    }
    static eng::Vec3 top(eng::GameObject* o, float height) {
        return o->transform().position() + eng::Vec3(0, height, 0);
    }
};

TEST_F(FinaleView, TheRiseAndBossCamerasShowTheColumnTheKingAndReadableLabels) {
    startOnPhone();
    ASSERT_TRUE(runUntil([&] { return showing(2); }, 150)) << "the rise camera never came";
    settle();
    game::PostLevel* post = flow()->PostLevel.get();
    eng::GameObject* king = post->_king.get();
    eng::GameObject* topMarker = post->MaxYOfINM.get();
    ASSERT_TRUE(king && topMarker);
    EXPECT_TRUE(onScreen(top(king, 2.4f))) << "the king's crown";
    EXPECT_TRUE(onScreen(king->transform().position()));
    EXPECT_TRUE(onScreen(top(topMarker, 0.4f))) << "the top of the column";
    ASSERT_EQ(post->_textMultipliers.size(), 10u);
    for (size_t i = 0; i < post->_textMultipliers.size(); ++i) {
        eng::GameObject* label = post->_textMultipliers[i].get();
        eng::Vec3 c = label->transform().position();
        float half = 0.5f * label->getComponent<eng::ParticleEffect>()->size.min;
        eng::Vec3 a = screen(c + eng::Vec3(0, half, 0)), b = screen(c - eng::Vec3(0, half, 0));
        EXPECT_GE(b.y - a.y, 24.0f) << label->name << " is too small to read";
        EXPECT_TRUE(onScreen(c)) << label->name;
    }

    // The boss shot: the king still on the column, and where he lands, both in view.
    cameras()->SwitchCamera(3);
    settle();
    EXPECT_TRUE(onScreen(top(king, 2.4f))) << "the king on the column, from the boss camera";
    EXPECT_TRUE(onScreen(top(topMarker, 0.4f)));
    EXPECT_TRUE(onScreen(post->_target->transform().position())) << "where the king lands";
}

// The run camera looks over the crowd: the line of sight to the runner's chest passes above the
// head of a friend one, two or three units behind it.
TEST_F(FinaleView, TheRunCameraSeesTheRunnerOverTheCrowdBehindIt) {
    startOnPhone();
    ASSERT_TRUE(runUntil(
        [&] { return flow() && flow()->InputController && flow()->InputController->gameObject().activeInHierarchy(); },
        30));
    engine->runFrame();
    settle();
    eng::Vec3 eye = eng::Camera::main()->transform().position();
    eng::Vec3 runner = flow()->PlayerStateMachine->transform().position();
    eng::Vec3 chest = runner + eng::Vec3(0, 1.2f, 0);
    constexpr float kFriendHeight = 2.2f;
    for (float behind : {1.0f, 2.0f, 3.0f}) {
        float t = behind / (runner.z - eye.z);
        float sight = chest.y + (eye.y - chest.y) * t;
        EXPECT_GT(sight, runner.y + kFriendHeight) << "a friend " << behind << " behind the runner hides it";
    }
    EXPECT_TRUE(onScreen(chest));
    EXPECT_TRUE(onScreen(runner + eng::Vec3(0, 0, 9))) << "the road ahead";
}

} // namespace
