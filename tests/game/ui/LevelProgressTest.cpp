// The HUD's level progress bar under the level label, on the real overlay content: it fills with
// the runner's way from its start to the finish, and is full once the finish is raised.
#include "game/ui/OverlayScene.h"

#include "eng/motion/PathFollower.h"
#include "eng/ui/RectTransform.h"
#include "game/track/PathController.h"

#include <gtest/gtest.h>

namespace {

struct LevelProgress : uitest::OverlayScene {
    void startRun() {
        start(uitest::overlayScene("", "", R"({"id": "finishNode", "position": [0, 0, 52]},
            {"id": "runner", "position": [0, 0, 0], "components": [{"type": "PathFollower"},
                {"type": "PathController", "_follower": "@runner:PathFollower", "_node": "@finishNode"}]})"));
    }
    float fill() const { return part<eng::Image>("levelProgressFill")->fillAmount(); }
    void runTo(float z) {
        obj("runner")->transform().setPosition(eng::Vec3(0, 0, z));
        frames(1);
    }
};

TEST_F(LevelProgress, TheBarUnderTheLevelLabelFillsWithTheWayToTheFinish) {
    startRun();
    frames(1);
    eng::UiRect label = part<eng::RectTransform>("levelLabel")->screenRect();
    eng::UiRect bar = part<eng::RectTransform>("levelProgress")->screenRect();
    EXPECT_GE(bar.y, label.bottom() - 0.5f) << "under the label";
    EXPECT_NEAR(bar.x + bar.w / 2, label.x + label.w / 2, 0.5f) << "centred under it";
    EXPECT_LT(bar.h, label.h / 3) << "thin";

    // The finish is raised 2 units before the node: 50 units of way, start to finish.
    struct Step {
        float z, fill;
    };
    for (Step s : {Step{0, 0}, Step{12.5f, 0.25f}, Step{25, 0.5f}, Step{45, 0.9f}}) {
        runTo(s.z);
        EXPECT_NEAR(fill(), s.fill, 1e-4f) << "at z " << s.z;
    }
    runTo(50.5f);
    EXPECT_FLOAT_EQ(fill(), 1.0f) << "the finish";
    runTo(60);
    EXPECT_FLOAT_EQ(fill(), 1.0f) << "and it stays full";
}

TEST_F(LevelProgress, WithoutATrackTheBarSaysSoAndStaysEmpty) {
    start();
    frames(2);
    EXPECT_FLOAT_EQ(fill(), 0.0f);
    EXPECT_TRUE(logs.contains(eng::LogLevel::Error, "no PathController in the scene"));
}

} // namespace
