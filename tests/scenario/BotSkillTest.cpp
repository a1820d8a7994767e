// The bot's human limits, measured from what the gun does on the first level: when the aim first
// turns after the run starts, how far the crosshair settles from the friend it is turned to, and
// that a seed plays the same again.
#include "eng/core/Content.h"
#include "eng/core/Engine.h"
#include "eng/platform/Paths.h"
#include "eng/prefs/PrefStore.h"
#include "engine/prefs/Scratch.h"
#include "game/core/GameFlowService.h"
#include "game/crowd/PlayerFollower.h"
#include "game/devtools/AutoPlayer.h"
#include "game/gun/Gun.h"
#include "game/player/InputController.h"
#include "game/player/PlayerStateMachine.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

struct Trace {
    double runStart = -1; // game time of the first frame with the aim input on
    double firstTurn = -1; // game time the gun's aim first changed after that
    std::vector<float> yaw; // the gun's yaw each frame of the run's first seconds
    double miss = 0; // mean bearing (degrees) between crosshair and nearest friend
    int frames = 0;
};

// Plays the first level's first seconds of run with the given skill and seed.
Trace play(const game::BotSkill& skill, uint64_t seed, double seconds = 6.0) {
    test::ScratchDir dir;
    eng::Paths::setOverride(dir.path());
    eng::PrefStore::get().openInMemory();
    eng::EngineOptions o;
    o.headless = true;
    o.seed = seed;
    Trace t;
    FILE* quiet = std::fopen("/dev/null", "w");
    {
        eng::Engine engine(o);
        auto* bot = engine.createObject("Bot")->addComponent<game::AutoPlayer>();
        bot->out = quiet;
        bot->skill = skill;
        engine.setBuildList(eng::Content::loadBuildList());
        engine.loadSceneNow(0);
        float lastYaw = 0, lastPitch = 0;
        for (int f = 0; f < 60 * 30; ++f) {
            engine.runFrame();
            auto* flow = game::GameFlowService::Instance.get();
            if (!flow || !flow->InputController || !flow->PlayerStateMachine) continue;
            game::Gun* gun = flow->PlayerStateMachine->Gun.get();
            if (!gun || !flow->InputController->gameObject().activeInHierarchy()) continue;
            double now = engine.time();
            if (t.runStart < 0) {
                t.runStart = now;
                lastYaw = gun->AngleY();
                lastPitch = gun->AngleX();
            }
            if (t.firstTurn < 0 && (gun->AngleY() != lastYaw || gun->AngleX() != lastPitch)) t.firstTurn = now;
            t.yaw.push_back(gun->AngleY());
            // Once the aim has turned: the crosshair's bearing against the bearing of the nearest
            // idle friend it could mean.
            if (gun->Crosshair() && gun->Sphere && t.firstTurn >= 0 && now - t.firstTurn > 0.5) {
                eng::Vec3 pivot = gun->Sphere->transform().position();
                eng::Vec3 c = gun->Crosshair()->transform().position();
                std::vector<game::PlayerFollower*> fs;
                engine.findAll<game::PlayerFollower>(fs, false);
                float best = 1e9f, bearing = 0;
                for (auto* fr : fs) {
                    if (fr->IsItFollower()) continue;
                    eng::Vec3 p = fr->transform().position();
                    float dz = p.z - pivot.z;
                    if (dz < 3 || dz > 19 || dz > best) continue;
                    best = dz;
                    bearing = std::atan2(p.x - pivot.x, dz) * 57.29578f;
                }
                if (best < 1e9f) {
                    t.miss += std::fabs(std::atan2(c.x - pivot.x, c.z - pivot.z) * 57.29578f - bearing);
                    ++t.frames;
                }
            }
            lastYaw = gun->AngleY();
            lastPitch = gun->AngleX();
            if (now - t.runStart > seconds) break;
        }
    }
    eng::Paths::setOverride("");
    std::fclose(quiet);
    if (t.frames) t.miss /= t.frames;
    return t;
}

game::BotSkill quick(float reaction, float aimError) {
    game::BotSkill s = game::BotSkill::expert();
    s.reactionSeconds = reaction;
    s.aimErrorUnits = aimError;
    return s;
}

TEST(BotSkill, TheAimFirstTurnsAReactionTimeAfterTheRunStarts) {
    const double frame = 1.0 / 60.0;
    double base = -1;
    for (float reaction : {0.0f, 0.3f, 0.6f}) {
        Trace t = play(quick(reaction, 0), 1, 2.0);
        ASSERT_GE(t.runStart, 0) << "the run never started";
        ASSERT_GE(t.firstTurn, 0) << "the aim never turned (reaction " << reaction << ")";
        double delay = t.firstTurn - t.runStart;
        if (base < 0) base = delay;
        EXPECT_NEAR(delay - base, reaction, 2.5 * frame) << "reaction " << reaction;
    }
}

TEST(BotSkill, AimErrorMovesTheCrosshairOffTheFriendsAndTheSkillsDiffer) {
    Trace exact = play(quick(0, 0), 1);
    Trace sloppy = play(quick(0, 1.2f), 1);
    ASSERT_GT(exact.frames, 60);
    ASSERT_GT(sloppy.frames, 60);
    EXPECT_LT(exact.miss, 1.5) << "with no aim error the crosshair keeps to the friend's bearing";
    // 1.2 units across at about 10 ahead are some 7 degrees: well clear of the exact aim.
    EXPECT_GT(sloppy.miss, 3.0) << "an aim error of 1.2 units does not show";
    EXPECT_GT(sloppy.miss, exact.miss * 4);
}

TEST(BotSkill, ASeedPlaysTheSameAgainAndAnotherSeedAimsElsewhere) {
    game::BotSkill novice = *game::BotSkill::named("novice");
    Trace a = play(novice, 7, 3.0), b = play(novice, 7, 3.0), c = play(novice, 8, 3.0);
    ASSERT_FALSE(a.yaw.empty());
    EXPECT_EQ(a.yaw, b.yaw);
    EXPECT_NE(a.yaw, c.yaw);
}

TEST(BotSkill, NamesAndTheirOrderOfSkill) {
    EXPECT_EQ(game::BotSkill::names(), "idle, novice, average, expert");
    EXPECT_FALSE(game::BotSkill::named("pro"));
    EXPECT_FALSE(game::BotSkill::named("Expert"));
    auto idle = game::BotSkill::named("idle");
    ASSERT_TRUE(idle);
    EXPECT_FALSE(idle->drags);
    auto n = *game::BotSkill::named("novice"), a = *game::BotSkill::named("average"), e = game::BotSkill::expert();
    EXPECT_EQ(e.name, "expert");
    // Each step up reacts sooner, misses less, drags faster and looks further ahead.
    EXPECT_GT(n.reactionSeconds, a.reactionSeconds);
    EXPECT_GT(a.reactionSeconds, e.reactionSeconds);
    EXPECT_GT(n.aimErrorUnits, a.aimErrorUnits);
    EXPECT_GT(a.aimErrorUnits, e.aimErrorUnits);
    EXPECT_LT(n.maxYawPerSecond, a.maxYawPerSecond);
    EXPECT_LT(a.maxYawPerSecond, e.maxYawPerSecond);
    EXPECT_LE(n.obstacleLookSeconds, e.obstacleLookSeconds);
}

} // namespace
