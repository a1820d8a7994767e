// The finale on the real content, played by the bot: a small crowd ends on the decision camera; a
// full crowd (the content's _maxFriend lowered in a copy) rises to the top, the boss camera shows
// the king knocked off, and the win panel follows.
#include "scenario/ScenarioFixture.h"

#include "eng/anim/Animator.h"
#include "eng/camera/VirtualCamera.h"
#include "game/track/CameraController.h"

#include <filesystem>

namespace {

using test::Scenario;

struct FinaleSeen {
    int lastCamera = -1; // the camera switched to last (priority 1)
    bool boss = false; // the boss camera was on
    bool pain = false; // the king showed "Pain"
    int painBeforeWin = -1; // 1: the king was hit before the win panel showed, 0: after
    bool winPanel = false;
};

struct FinaleScenario : Scenario {
    std::string original = eng::Content::root();
    ~FinaleScenario() override { eng::Content::setRoot(original); }

    // A copy of the content with the full crowd lowered to `maxFriend`.
    void contentWithFullCrowd(int maxFriend) {
        const std::string copy = dir / "content";
        std::filesystem::copy(original, copy, std::filesystem::copy_options::recursive);
        const std::string scene = copy + "/scenes/gameplay.json";
        std::string text = test::readFile(scene);
        const std::string from = "\"_maxFriend\": 20";
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << "the gameplay scene sets no _maxFriend of 20";
        text.replace(at, from.size(), "\"_maxFriend\": " + std::to_string(maxFriend));
        test::writeFile(scene, text);
        eng::Content::setRoot(copy);
    }

    FinaleSeen playFinale() {
        FinaleSeen seen;
        const int startLoads = loads;
        for (int f = 0; f < 150 * 60 && loads == startLoads; ++f) {
            engine->runFrame();
            auto* flow = game::GameFlowService::Instance.get();
            if (!flow || w.finishes == 0 || loads != startLoads) continue;
            const auto& cams = flow->CameraController->virtualCameras;
            for (size_t i = 0; i < cams.size(); ++i)
                if (cams[i] && cams[i]->priority == 1) seen.lastCamera = static_cast<int>(i);
            seen.boss |= cams.size() > 3 && cams[3] && cams[3]->priority == 1;
            auto* king = flow->PostLevel->_king.get();
            auto* anim = king ? king->getComponent<eng::Animator>() : nullptr;
            const bool win = flow->UiManager->winPanel && flow->UiManager->winPanel->activeInHierarchy();
            if (anim && anim->getBool("Pain") && !seen.pain) {
                seen.pain = true;
                seen.painBeforeWin = win ? 0 : 1;
            }
            seen.winPanel |= win;
        }
        return seen;
    }
};

TEST_F(FinaleScenario, ASmallCrowdEndsOnTheDecisionCamera) {
    start();
    const FinaleSeen seen = playFinale();
    ASSERT_EQ(bot->results().size(), 1u);
    ASSERT_LT(w.friendsAtFinish, 20.0f) << "the bot's crowd on level 1 is not a small one";
    EXPECT_GT(w.friendsAtFinish, 0.0f);
    EXPECT_EQ(seen.lastCamera, 1);
    EXPECT_FALSE(seen.boss);
    EXPECT_FALSE(seen.pain);
    EXPECT_TRUE(seen.winPanel);
    EXPECT_EQ(w.won, 1);
}

TEST_F(FinaleScenario, AFullCrowdKnocksTheKingOffBeforeTheWinPanel) {
    contentWithFullCrowd(5);
    start();
    const FinaleSeen seen = playFinale();
    ASSERT_EQ(bot->results().size(), 1u);
    ASSERT_GE(w.friendsAtFinish, 5.0f);
    EXPECT_TRUE(seen.boss);
    EXPECT_EQ(seen.lastCamera, 3);
    EXPECT_TRUE(seen.pain);
    EXPECT_EQ(seen.painBeforeWin, 1);
    EXPECT_TRUE(seen.winPanel);
    EXPECT_EQ(w.won, 1);
}

} // namespace
