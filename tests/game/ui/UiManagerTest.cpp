// The overlay: HUD counters and punches, the lose panel, the win panel's count-ups and claim, the
// coin fly-out, the level restart and the tutorial page. Played on the real overlay content.
#include "game/ui/OverlayScene.h"

#include "eng/audio/VibrationService.h"
#include "eng/core/DevCommands.h"
#include "eng/core/Tween.h"
#include "eng/fx/ParticleEffect.h"
#include "eng/ui/RectTransform.h"
#include "eng/ui/UiDrawList.h"
#include "eng/ui/UiSystem.h"
#include "game/core/GameEvents.h"
#include "game/ui/UiWinMenuArrow.h"

#include <climits>
#include <map>
#include <gtest/gtest.h>

namespace {

using game::UiManager;

// Shared ground for the overlay tests. A test puts saved values in the store, calls start() to
// load the overlay scene, then acts through clicks, dev commands or direct calls on the UiManager
// and reads the result back from labels, visibility, scales and the store. Time passes in frames()
// and seconds() at 60 frames a second, so a wait such as 0.75 s is checked as 45 frames. Calls
// that open a panel or restart the level take effect in later frames, which is why an act is often
// followed by frames(1) before the check.
struct Overlay : uitest::OverlayScene {
    game::GameEvents* events() const { return engine.findFirst<game::GameEvents>(); }
    // Looked up by name on each call instead of being kept, because a level restart loads the
    // scene again and a stored pointer would belong to the old one.
    eng::ParticleEffect* word() const { return obj("textWord")->getComponent<eng::ParticleEffect>(); }
    eng::ParticleEffect* burst() const { return obj("textBurst")->getComponent<eng::ParticleEffect>(); }
    // Reads x alone, so it stands for the whole scale just where an object is scaled evenly.
    float scaleOf(const std::string& name) const { return anyObj(name)->transform().localScale().x; }
    // Runs frames until the label shows `text`; returns the frames it took (-1 if it never did).
    int framesUntil(const std::string& name, const std::string& text, int limit = 600) {
        // The label is compared before a frame is run, so text that is already there gives 0. A
        // result of 45 means the 45th frame brought the change. When the text never comes, limit +
        // 1 frames have passed.
        for (int i = 0; i <= limit; ++i) {
            if (label(name) == text) return i;
            frames(1);
        }
        return -1;
    }
    // A won level: `coins` saved (the prize already in them) and the finale's prize.
    void win(int32_t coins, int32_t prize) {
        // Both values must be in place before the panel is asked for. With win(1000, 40) the count
        // starts at 1000 - 40 = 960. The panel itself opens after a delay of 1 s, so callers still
        // have to let that time pass.
        store.set("Coin", coins);
        finale()->_coin = prize;
        ui()->ShowWinPanel();
    }
    bool logsInOrder(const std::string& first, const std::string& second) const {
        const auto& lines = logs.lines();
        // The two lines must be direct neighbours at Info level; another line between them breaks
        // the match. Writing i + 1 < size() keeps an empty log from wrapping the unsigned size
        // below zero.
        for (size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].level == eng::LogLevel::Info && lines[i].text == first && lines[i + 1].text == second)
                return true;
        return false;
    }
    void holdArrow(int32_t multiplier) {
        // The arrow is switched off first, since its running swing would otherwise replace the
        // multiplier set on the next line.
        ui()->uiWinMenu->setEnabled(false);
        ui()->SetButtonText(multiplier);
    }
};

TEST_F(Overlay, TheFirstFrameOpensTheStoreAndShowsTheLevel) {
    // Stored before start(), because the level label is expected to be right on the very first
    // frame.
    store.set("Level", 3);
    start();
    EXPECT_TRUE(shown("store"));
    EXPECT_EQ(label("levelLabel"), "Level 3");
    EXPECT_TRUE(shown("coinIcon"));
    EXPECT_FALSE(shown("heartRageBar"));
    EXPECT_FALSE(logs.contains(eng::LogLevel::Error, "UiManager")) << "the overlay content sets every reference";
    // The coins' start spot is where the win panel will draw the first coin.
    EXPECT_EQ(ui()->_startPose, eng::Vec3(480, 640, 0));
}

// Everything each screen draws lies on the screen (inside its clip, for the scrolling skin row),
// on the reference screen and on a half-size window.
TEST_F(Overlay, EveryScreenDrawsInsideTheScreen) {
    // The second size halves both sides, so the shape stays 9:16 and the pass tests scaling alone.
    // The size is set before start() so that the scene is laid out for it from the beginning.
    for (eng::Vec2 screen : {eng::Vec2(1080, 1920), eng::Vec2(540, 960)}) {
        input.setScreenSize(static_cast<int32_t>(screen.x), static_cast<int32_t>(screen.y));
        // With two friends in the finale a lose flies its word first and opens the panel about 3 s
        // later, hence the 3.1 s wait before the last check.
        start(uitest::overlayScene("\"@f0:RigidBody\", \"@f1:RigidBody\""));
        auto check = [&](const std::string& what) {
            frames(1);
            const eng::UiDrawList& list = eng::UiSystem::get().overlay();
            // Keeps the check from passing on an almost empty list. A fatal assertion in a lambda
            // leaves just the lambda, so the screens after it are still checked.
            ASSERT_GT(list.size(), 3u) << what;
            // The screen is the bottom entry, so a size above 1 means that a clip is open. Such
            // commands may reach past the screen because the clip cuts them; the clip rectangles
            // themselves are not compared.
            std::vector<eng::UiRect> clips{eng::UiRect(0, 0, screen.x, screen.y)};
            for (const eng::UiDrawCommand& c : list) {
                if (c.kind == eng::UiDrawKind::PushClip) clips.push_back(c.rect);
                else if (c.kind == eng::UiDrawKind::PopClip) clips.pop_back();
                else {
                    // Half a pixel of slack on each side absorbs rounding in the layout, which
                    // matters most on the half-size screen.
                    bool inside = c.rect.x >= -0.5f && c.rect.y >= -0.5f && c.rect.right() <= screen.x + 0.5f &&
                                  c.rect.bottom() <= screen.y + 0.5f;
                    EXPECT_TRUE(inside || clips.size() > 1)
                        << what << ": \"" << c.picture << c.text << "\" at " << c.rect.x << ", " << c.rect.y << " size "
                        << c.rect.w << " x " << c.rect.h;
                }
            }
        };
        check("store");
        click("skinPageButton");
        check("skin page");
        click("playButton");
        check("run");
        // A prize above zero is needed for the coins to fly. At 1.2 s the panel has been open for
        // about 0.2 s, so the check also covers coins in flight.
        finale()->_coin = 25;
        ui()->ShowWinPanel();
        seconds(1.2f);
        check("win");
        ui()->ShowLostPanel();
        seconds(3.1f);
        check("lose");
    }
}

TEST_F(Overlay, DeveloperCommandsReachThePanels) {
    start();
    EXPECT_TRUE(eng::DevCommands::run("losttt"));
    frames(1);
    EXPECT_TRUE(shown("lose"));
    // Set before both commands: with a prize of 0 the later Spread would send no coins out.
    finale()->_coin = 5;
    EXPECT_TRUE(eng::DevCommands::run("ShowWin"));
    seconds(1.1f);
    EXPECT_TRUE(shown("win"));
    EXPECT_TRUE(eng::DevCommands::run("Spread"));
    EXPECT_TRUE(shown("coin4"));
    // Writes a key first, so that its absence after DeleteAll shows a real deletion and not a
    // store that was empty anyway.
    store.set("Coin", 77);
    EXPECT_TRUE(eng::DevCommands::run("DeleteAll"));
    EXPECT_FALSE(store.has("Coin"));
}

TEST_F(Overlay, TheFriendCounterCountsBothWaysAndPunchesLabelAndIcon) {
    start();
    click("playButton");
    frames(1);
    // The rest scales are measured, not taken as 1, so the test holds for whatever scale the
    // content gives these objects.
    float restLabel = scaleOf("friendCount"), restIcon = scaleOf("friendIcon");
    ui()->AddCollectible(1);
    // Lands in the same frame as the first call, so the punches overlap. The later return to the
    // exact rest scale shows that an overlap leaves no drift behind.
    ui()->AddCollectible(1);
    EXPECT_EQ(label("friendCount"), "2");
    frames(3);
    EXPECT_NE(scaleOf("friendCount"), restLabel);
    EXPECT_NE(scaleOf("friendIcon"), restIcon);
    seconds(0.25f);
    EXPECT_FLOAT_EQ(scaleOf("friendCount"), restLabel) << "a punch ends at the rest scale";
    ui()->AddCollectible(-1);
    EXPECT_EQ(label("friendCount"), "1");
    EXPECT_EQ(ui()->count, 1);
    frames(3);
    EXPECT_NE(scaleOf("friendIcon"), restIcon) << "a decrease punches like an increase";
    seconds(0.25f);
    EXPECT_FLOAT_EQ(scaleOf("friendIcon"), restIcon);
}

TEST_F(Overlay, APunchDuringAPunchRestartsFromRestTowardsTheMomentaryScalePlusATenth) {
    start();
    eng::GameObject* icon = anyObj("coinIcon");
    // The arguments are the object, its rest scale, the amount added to the current scale and the
    // duration in seconds.
    ui()->ShakeScale(icon, eng::Vec3(1), 0.5f, 1.0f);
    frames(4);
    float momentary = icon->transform().localScale().x;
    // The first punch has to be clearly off rest here; otherwise a target built on the momentary
    // scale could not be told from one built on the rest scale.
    ASSERT_GT(momentary, 1.01f);
    ui()->ShakeScale(icon, eng::Vec3(1), 0.1f, 1.0f);
    EXPECT_FLOAT_EQ(icon->transform().localScale().x, 1.0f) << "restarted from rest";
    // The punch's first swing peaks near (target - rest) x sin(pi/2)(1 - 1/18) above rest.
    float peak = 1.0f;
    // Six frames cover the first 0.1 s of a 1 s punch, which is enough to hold the top of its
    // first swing.
    for (int i = 0; i < 6; ++i) {
        frames(1);
        peak = std::max(peak, icon->transform().localScale().x);
    }
    // For example, a momentary scale of 1.4 gives a target of 1.5 and a peak of 0.5 x 17/18 = 0.47
    // above rest. The tolerance is there because whole frames may step over the exact top.
    EXPECT_NEAR(peak - 1.0f, (momentary + 0.1f - 1.0f) * (1.0f - 1.0f / 18.0f), 0.02f);
}

TEST_F(Overlay, ALoseWithoutFriendsOpensThePanelNextFrameAndCountsUpTheCrowd) {
    start();
    click("playButton");
    for (int i = 0; i < 4; ++i) ui()->AddCollectible(1);
    events()->EndRound(false);
    EXPECT_FALSE(shown("lose"));
    frames(1);
    EXPECT_TRUE(shown("lose"));
    EXPECT_FALSE(shown("heartRageBar"));
    // The count opens at 1, not 0, so four friends leave three steps to watch.
    EXPECT_EQ(label("loseCount"), "1x");
    // 3 s over 4 friends: a step every 0.75 s (45 frames).
    for (const char* next : {"2x", "3x", "4x"}) {
        int took = framesUntil("loseCount", next, 100);
        EXPECT_NEAR(took, 45, 1) << next;
    }
    // 120 frames are more than two further steps, so -1 here means that the count stopped at the
    // crowd's size.
    EXPECT_EQ(framesUntil("loseCount", "5x", 120), -1);
}

TEST_F(Overlay, ALoseWithFriendsFliesALoseWordFirstAndRetryRestarts) {
    start(uitest::overlayScene("\"@f0:RigidBody\", \"@f1:RigidBody\", \"@f2:RigidBody\""));
    // The counter belongs to a service outside the scene, so the test compares against its value
    // just before the act and not against zero.
    int32_t vibrations = eng::VibrationService::get().vibrationCount();
    ui()->ShowLostPanel();
    EXPECT_EQ(eng::VibrationService::get().vibrationCount(), vibrations + 1);
    // NEWVALUE is a member of the class, not of one UiManager, so the choice of word can be
    // remembered when a restart builds a new manager.
    EXPECT_EQ(word()->material, ui()->_materialsLost[static_cast<size_t>(UiManager::NEWVALUE)]);
    EXPECT_EQ(burst()->material, "splat") << "the lose burst takes the second cloud material";
    EXPECT_FLOAT_EQ(burst()->lifetime.min, 3.0f);
    EXPECT_FLOAT_EQ(word()->lifetime.max, 3.0f);
    // Without a parent the burst can travel from the friend to the centre without being moved or
    // scaled by the object it hung on.
    EXPECT_EQ(obj("textBurst")->transform().parent(), nullptr);
    eng::Vec3 at = obj("textBurst")->transform().position();
    EXPECT_TRUE(at == obj("f0")->transform().position() || at == obj("f1")->transform().position())
        << "a friend from [0, count - 1): never the last one";
    seconds(1.1f);
    EXPECT_EQ(obj("textBurst")->transform().position(), obj("centre")->transform().position());
    EXPECT_FALSE(shown("lose"));
    // This brings the total to 3.1 s, just past the 3 s lifetime of the word, and the panel opens
    // once that time is over.
    seconds(2.0f);
    EXPECT_TRUE(shown("lose"));
    EXPECT_EQ(label("loseCount"), "0x") << "no friends counted: the label keeps its text";

    uint64_t loads = engine.loadCount();
    click("retryButton");
    frames(1);
    EXPECT_EQ(engine.loadCount(), loads + 1);
}

TEST_F(Overlay, LoseWordsNeverRepeatAcrossLoadsAndFriendWordsNeverRepeatInALevel) {
    std::string scene = uitest::overlayScene("\"@f0:RigidBody\", \"@f1:RigidBody\"");
    start(scene);
    // Declared outside the loop so that each word is compared with the one from the level before.
    // The first comparison is against an empty string and passes by itself.
    std::string previous;
    for (int load = 0; load < 8; ++load) {
        ui()->ShowLostPanel();
        std::string shownWord = word()->material;
        EXPECT_NE(shownWord, previous) << "load " << load;
        previous = shownWord;
        ui()->SetCoin(); // prize 0: restarts at once
        // The first frame carries out the restart and the second runs in the newly loaded level,
        // so the next ShowLostPanel meets a started manager.
        frames(1);
        frames(1);
    }
    // Confirms that the loop really crossed loads; without restarts the comparisons above would
    // say nothing about memory between levels.
    EXPECT_GE(engine.loadCount(), 8u);

    std::string last;
    for (int i = 0; i < 12; ++i) {
        ui()->PlayTextParticle();
        EXPECT_NE(word()->material, last) << "particle " << i;
        last = word()->material;
    }
}

TEST_F(Overlay, TheFinalesFriendCountDrivesTheHudCounterAndASubtractShowsAWord) {
    start(uitest::overlayScene("\"@f0:RigidBody\", \"@f1:RigidBody\""));
    click("playButton"); // the run: the HUD counter shows
    game::PostLevel* p = finale();
    eng::VibrationService& vibration = eng::VibrationService::get();
    std::vector<std::string> shownCounts;
    for (int i = 0; i < 3; ++i) {
        p->AddFriend();
        shownCounts.push_back(label("friendCount"));
    }
    // The vibration count stands in for the word: showing one adds exactly one vibration, which is
    // easier to count than particles.
    const int32_t before = vibration.vibrationCount();
    p->SubtractFriend();
    shownCounts.push_back(label("friendCount"));
    EXPECT_EQ(shownCounts, (std::vector<std::string>{"1", "2", "3", "2"}));
    EXPECT_EQ(vibration.vibrationCount(), before + 1) << "a lost friend shows a word";
    EXPECT_EQ(p->FriendCount(), 2.0f);

    // With nobody counted a subtract shows no word and leaves the counter.
    p->SubtractFriend();
    p->SubtractFriend();
    // The count went 3, 2, 1, 0. This has to hold before the next subtract, or that one would
    // still take a real friend away and show a word.
    ASSERT_EQ(label("friendCount"), "0");
    const int32_t atZero = vibration.vibrationCount();
    p->SubtractFriend();
    EXPECT_EQ(label("friendCount"), "0");
    EXPECT_EQ(vibration.vibrationCount(), atZero);
    EXPECT_EQ(p->FriendCount(), 0.0f);
}

TEST_F(Overlay, AWordListWithOneEntryUsesItAndAnEmptyOneSkipsTheParticle) {
    start(uitest::overlayScene("\"@f0:RigidBody\", \"@f1:RigidBody\""));
    // With a single entry the rule against repeating a word cannot be met, so choosing must still
    // end and give the same entry each time.
    ui()->_materials = {"text:Only"};
    for (int i = 0; i < 3; ++i) {
        ui()->PlayTextParticle();
        EXPECT_EQ(word()->material, "text:Only");
    }
    // Only the lose list is emptied. The particle keeps "text:Only" from the loop above, which is
    // how the test sees that ShowLostPanel did not touch it.
    ui()->_materialsLost.clear();
    ui()->ShowLostPanel();
    EXPECT_EQ(word()->material, "text:Only") << "no lose word: no particle";
    frames(1);
    EXPECT_TRUE(shown("lose")) << "and the panel opens at the next frame";
}

TEST_F(Overlay, TheWinPanelCountsThePrizeIntoTheCoinLabel) {
    start();
    win(1000, 40);
    EXPECT_FALSE(shown("win"));
    seconds(1.0f); // _delay
    frames(1);
    ASSERT_TRUE(shown("win"));
    EXPECT_EQ(label("coinCount"), "960x") << "the total before the prize";
    EXPECT_EQ(label("prizeLabel"), "40x");
    EXPECT_TRUE(shown("coinIcon"));
    EXPECT_FALSE(shown("heartRageBar"));
    EXPECT_TRUE(logsInOrder("1000", "40")) << "the total, then the prize";
    EXPECT_EQ(ui()->l, 1);
    EXPECT_TRUE(shown("coin0")) << "the coins fly first";
    seconds(0.4f);
    EXPECT_EQ(label("coinCount"), "960x") << "the count waits for the coins";
    // Steps of round((shown + 40) / 60): 17 each; the last one overshoots and is taken back.
    std::vector<std::string> seen;
    // Records a value when the label changes, so frames between steps add nothing. The limit of
    // 120 frames ends the loop if the total is never reached.
    for (int i = 0; i < 120 && (seen.empty() || seen.back() != "1000x"); ++i) {
        frames(1);
        if (label("coinCount") != (seen.empty() ? "960x" : seen.back())) seen.push_back(label("coinCount"));
    }
    // The steps are (960 + 40) / 60 = 16.67, (977 + 40) / 60 = 16.95 and (994 + 40) / 60 = 17.23,
    // each rounded to 17. That leads to 1011, which is visible for one step before it is set back
    // to 1000.
    EXPECT_EQ(seen, (std::vector<std::string>{"977x", "994x", "1011x", "1000x"}));
    EXPECT_FALSE(shown("coin0"));
    frames(30);
    EXPECT_EQ(label("coinCount"), "1000x") << "never past the saved total";
    EXPECT_EQ(store.get("Coin"), 1000);
}

// The gauge: each multiplier's zone in its own colour, and the zone the arrow is drawn pointing
// at is the one highlighted, with its multiplier on the claim button.
TEST_F(Overlay, TheZoneUnderTheDrawnArrowIsHighlightedAndPays) {
    start();
    win(1000, 40);
    seconds(1.1f);
    ASSERT_TRUE(shown("win"));
    auto* arrow = ui()->uiWinMenu.get();
    ASSERT_EQ(arrow->_zones.size(), 7u);
    std::map<std::string, eng::Color> colourOf;
    // Colours are compared without alpha, because unlit zones are faded and two zones of equal
    // colour may differ there. Equal multipliers must share a colour and different ones must not.
    for (auto& z : arrow->_zones) {
        std::string m = z->getComponent<eng::Text>()->text;
        eng::Color c = z->getComponent<eng::Image>()->color;
        if (colourOf.count(m)) {
            EXPECT_EQ(eng::Vec3(colourOf[m].r, colourOf[m].g, colourOf[m].b), eng::Vec3(c.r, c.g, c.b)) << m;
        }
        for (auto& [other, oc] : colourOf) {
            if (other != m) {
                EXPECT_NE(eng::Vec3(oc.r, oc.g, oc.b), eng::Vec3(c.r, c.g, c.b)) << m << " and " << other;
            }
        }
        colourOf[m] = c;
    }
    // Seven zones but four colours: 2, 3 and 4 appear on both sides of the single 5 in the middle.
    ASSERT_EQ(colourOf.size(), 4u);

    arrow->setEnabled(false); // its routine stops; the arrow is turned by hand
    // The angles reach all seven zones, including both ends of the swing at -80 and 80.
    for (float z : {-80.0f, -74.0f, -50.0f, -25.0f, 0.75f, 26.4f, 51.3f, 72.0f, 80.0f}) {
        arrow->tempEuler.z = z;
        // A step of zero time leaves the angle as set but still turns the drawn arrow and updates
        // the highlight.
        arrow->Step(0);
        ui()->SetButtonText(game::UiWinMenuArrow::GetMultValue(arrow->tempEuler.z));
        // The transforms and rectangles read below come from the UI layout, so a frame has to pass
        // after the turn.
        frames(1);
        // Where the arrow is drawn pointing, from its pivot at the bottom to its tip.
        const eng::Affine2& m = arrow->getComponent<eng::RectTransform>()->drawTransform();
        eng::Vec2 pivot = m.apply({0, 0}), tip = m.apply({0, -300});
        eng::Vec2 dir = glm::normalize(tip - pivot);
        size_t nearest = 0;
        // The products of unit vectors lie between -1 and 1, so starting at -2 lets the first zone
        // replace it whatever its direction.
        float best = -2;
        for (size_t i = 0; i < arrow->_zones.size(); ++i) {
            eng::UiRect r = arrow->_zones[i]->getComponent<eng::RectTransform>()->screenRect();
            // The cosine of the angle between the arrow and the line from its pivot to the zone's
            // centre; the largest one marks the zone pointed at. This uses screen positions alone,
            // independent of the angle limits in GetMultValue.
            float along = glm::dot(dir, glm::normalize(eng::Vec2(r.x + r.w / 2, r.y + r.h / 2) - pivot));
            if (along > best) best = along, nearest = i;
        }
        EXPECT_EQ(arrow->ShownZone(), static_cast<int32_t>(nearest)) << "the arrow drawn at " << z << " degrees";
        for (size_t i = 0; i < arrow->_zones.size(); ++i) {
            bool lit = i == nearest;
            EXPECT_FLOAT_EQ(arrow->_zones[i]->transform().localScale().x, lit ? 1.2f : 1.0f)
                << "zone " << i << " at " << z;
            EXPECT_FLOAT_EQ(arrow->_zones[i]->getComponent<eng::Image>()->color.a, lit ? 1.0f : arrow->_fadedAlpha);
            EXPECT_LT(arrow->_fadedAlpha, 1.0f);
        }
        std::string pays = arrow->_zones[nearest]->getComponent<eng::Text>()->text;
        EXPECT_EQ("x" + std::to_string(ui()->_multiply), pays) << "the highlighted zone pays at " << z;
        EXPECT_EQ(label("claimLabel"), std::to_string(ui()->_multiply * 40));
    }
    arrow->tempEuler.z = 14.0f; // a boundary pays 1: no zone is lit
    arrow->Step(0);
    EXPECT_EQ(arrow->ShownZone(), -1);
    for (auto& z : arrow->_zones) EXPECT_FLOAT_EQ(z->transform().localScale().x, 1.0f);
}

TEST_F(Overlay, TheClaimPaysTheMultipliedPrizeCountsItInAndRestartsOnce) {
    start();
    win(1000, 40);
    seconds(1.0f);
    frames(2);
    // The button shows the bonus alone, 5 x 40 = 200. The store already holds the plain prize, so
    // the claim takes it from 1000 to 1200.
    holdArrow(5);
    EXPECT_EQ(label("claimLabel"), "200");
    // Taken before the click so that a restart made too early would be counted as well.
    uint64_t loads = engine.loadCount();
    click("claimButton"); // while the first count-up is still waiting for its coins
    EXPECT_EQ(store.get("Coin"), 1200) << "(1 + 5) x 40 over the 960 the level started with";
    EXPECT_TRUE(shown("claimLocker"));
    EXPECT_FALSE(part<eng::Button>("claimButton")->interactable);
    EXPECT_FALSE(ui()->uiWinMenu->enabled());
    EXPECT_FALSE(shown("noThanksButton"));
    EXPECT_TRUE(shown("skipButton"));
    EXPECT_EQ(ui()->l, 2);
    click("claimButton"); // once only
    EXPECT_EQ(store.get("Coin"), 1200);

    EXPECT_GE(framesUntil("coinCount", "1200x", 240), 0);
    EXPECT_EQ(engine.loadCount(), loads) << "the restart waits half a second";
    seconds(1.0f);
    EXPECT_EQ(engine.loadCount(), loads + 1) << "both count-ups end with l = 2; the level restarts once";
    seconds(1.0f);
    EXPECT_EQ(engine.loadCount(), loads + 1);
    EXPECT_EQ(store.get("Coin"), 1200);
}

TEST_F(Overlay, CoinSumsStopAtTheLargest32BitValue) {
    start();
    // The level then started with 2147483647 - 1000000000 = 1147483647, the value the first label
    // has to show.
    win(INT32_MAX, 1000000000); // the prize is in the saved total already
    seconds(1.0f);
    frames(2);
    EXPECT_EQ(label("coinCount"), "1147483647x");
    holdArrow(5);
    EXPECT_EQ(label("claimLabel"), "2147483647") << "5 x 1e9 is kept at the largest value";
    click("claimButton");
    EXPECT_EQ(store.get("Coin"), INT32_MAX);
    // The count-up works near the top of the range, where one step too far would wrap to a
    // negative number; reaching the exact maximum and staying there shows that it stops in time.
    EXPECT_GE(framesUntil("coinCount", "2147483647x", 300), 0);
    frames(10);
    EXPECT_EQ(label("coinCount"), "2147483647x");
}

TEST_F(Overlay, APrizeOfZeroHidesTheCoinsAndTheClaimRestartsAtOnce) {
    start();
    win(500, 0);
    seconds(1.0f);
    frames(2);
    EXPECT_TRUE(shown("win"));
    EXPECT_EQ(label("prizeLabel"), "0x");
    EXPECT_EQ(label("coinCount"), "500x");
    EXPECT_FALSE(shown("coin0"));
    EXPECT_EQ(ui()->_choosed, 0) << "nothing flies";
    holdArrow(3);
    EXPECT_EQ(label("claimLabel"), "0");
    uint64_t loads = engine.loadCount();
    click("claimButton");
    // One frame is enough, unlike the half-second wait after a paid claim, because there is no
    // count-up to watch.
    frames(1);
    EXPECT_EQ(engine.loadCount(), loads + 1);
    EXPECT_EQ(store.get("Coin"), 500) << "nothing is saved";
}

TEST_F(Overlay, NoThanksAndSkipRestartAtOnce) {
    start();
    win(100, 10);
    seconds(1.2f);
    uint64_t loads = engine.loadCount();
    click("noThanksButton");
    EXPECT_FALSE(ui()->uiWinMenu->enabled());
    frames(1);
    EXPECT_EQ(engine.loadCount(), loads + 1);
    EXPECT_EQ(store.get("Coin"), 100) << "no bonus";

    // No start() is needed: the restart has loaded the level again, and the helpers now reach the
    // new scene. The call also sets the saved total back to 100.
    win(100, 10);
    seconds(1.2f);
    holdArrow(2);
    click("claimButton");
    loads = engine.loadCount();
    click("skipButton");
    frames(1);
    EXPECT_EQ(engine.loadCount(), loads + 1);
    // The level started with 90, and 90 + (1 + 2) x 10 = 120. The claim saves at once, so skipping
    // the count-up loses nothing.
    EXPECT_EQ(store.get("Coin"), 120);
}

TEST_F(Overlay, FlyOutsGoToTheFirstThenTheSecondTargetAndLaterOnesStayOnTheLast) {
    start();
    finale()->_coin = 10;
    // The panel is switched on directly and not through ShowWinPanel, so no count-up or fly-out of
    // its own mixes with the ones started by hand.
    anyObj("win")->setActive(true);
    frames(1);
    UiManager* u = ui();
    const char* expected[] = {"coinTarget0", "coinTarget1", "coinTarget1"};
    for (const char* target : expected) {
        u->ResetCoins();
        EXPECT_FALSE(u->_spreaded);
        EXPECT_EQ(anyObj("coin3")->transform().position(), eng::Vec3(480, 640, 0)) << "all coins back at the start";
        u->SpreasdCoins();
        // A flight is still under way after 0.25 s and over after 0.5 s; the extra frame in each
        // half keeps the checks off the exact edge.
        seconds(0.25f);
        frames(1);
        EXPECT_TRUE(shown("coin0")) << "flying in";
        seconds(0.25f);
        frames(1);
        EXPECT_TRUE(u->_spreaded);
        for (int k = 0; k < 5; ++k) EXPECT_FALSE(shown("coin" + std::to_string(k)));
        EXPECT_EQ(u->_currentTarget.get(), anyObj(target));
        EXPECT_EQ(anyObj("coin0")->transform().position(), anyObj(target)->transform().position());
    }
    // It counts finished fly-outs and goes on past the number of targets: 0 picks the first, 1 the
    // second, and 2 is held at the second.
    EXPECT_EQ(u->_choosed, 3);

    finale()->_coin = 0; // nothing to win: the coins stay where the reset put them
    u->ResetCoins();
    u->SpreasdCoins();
    seconds(0.6f);
    EXPECT_TRUE(shown("coin0"));
    EXPECT_EQ(anyObj("coin0")->transform().position(), eng::Vec3(480, 640, 0));
    EXPECT_FALSE(u->_spreaded);
    EXPECT_EQ(u->_choosed, 3);
}

TEST_F(Overlay, TheTutorialHandSweepsBetweenItsPlaceAndItsTarget) {
    start();
    click("playButton"); // the page opens in the middle of the frame, before the UI has laid it out
    auto handX = [&] { return anyObj("tutorialHand")->transform().position().x; };
    // Reversed extremes, so that the first sample replaces both.
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 96; ++i) { // one sweep there and back (0.8 s each)
        frames(1);
        lo = std::min(lo, handX());
        hi = std::max(hi, handX());
    }
    // The hand's two ends lie 220 to either side of 540, the middle of the 1080 wide screen.
    EXPECT_NEAR(lo, 540.0f - 220.0f, 0.5f);
    EXPECT_NEAR(hi, 540.0f + 220.0f, 0.5f);
    EXPECT_LT(handX(), 540.0f) << "on its way back";
}

TEST_F(Overlay, TheTutorialPageHidesAfterThreeSecondsOrAtTheFirstSwipe) {
    start();
    click("playButton");
    frames(1);
    EXPECT_TRUE(shown("tutorial"));
    // With the frame above this makes about 2.92 s, just short of the limit; the next 0.2 s
    // crosses it.
    seconds(2.9f);
    EXPECT_TRUE(shown("tutorial"));
    seconds(0.2f);
    EXPECT_FALSE(shown("tutorial"));

    // A fresh start brings the page back with its full three seconds, so a page hidden in this
    // half can only be due to the swipe.
    start();
    click("playButton");
    frames(1);
    input.push(eng::PlatformEvent::mouseDown(1, 500, 1500));
    frames(2);
    EXPECT_TRUE(shown("tutorial")) << "a finger held still is no swipe";
    input.push(eng::PlatformEvent::mouseMove(560, 1490));
    frames(1);
    EXPECT_FALSE(shown("tutorial"));
    // Lifts the finger again so that the press does not stay open in the input state.
    input.push(eng::PlatformEvent::mouseUp(1, 560, 1490));
    frames(1);
}

} // namespace
