// The game's figure poses: names, and where hands, feet and head end up.
#include "eng/render/FigurePose.h"

#include <gtest/gtest.h>

using namespace eng;

namespace {

struct Parts {
    Mat4 m[kFigurePartCount];
    Vec3 point(FigurePart p, Vec3 local) const { return Vec3(m[static_cast<int>(p)] * Vec4(local, 1)); }
    // Capsules and the head are unit primitives: their ends are at local y = -1 and +1.
    Vec3 hand(int side) const { return point(side ? FigurePart::RightArm : FigurePart::LeftArm, {0, -1, 0}); }
    Vec3 shoulder(int side) const { return point(side ? FigurePart::RightArm : FigurePart::LeftArm, {0, 1, 0}); }
    Vec3 foot(int side) const { return point(side ? FigurePart::RightLeg : FigurePart::LeftLeg, {0, -1, 0}); }
    Vec3 head() const { return point(FigurePart::Head, {0, 0, 0}); }
};

Parts posed(const char* name, float t) {
    Parts p;
    figureLimbs(FigurePoses::pose(name, t), p.m);
    return p;
}

TEST(FigurePose, NamesMatchWithoutCaseAndUnknownOnesStand) {
    for (const char* name :
         {"idle", "Run", "JUMP", "dance", "Panic", "PanicRun", "dive", "fall", "pain", "sit", "wave"})
        EXPECT_TRUE(FigurePoses::registered(name)) << name;
    EXPECT_EQ(FigurePoses::find("DANCE").fn, FigurePoses::find("dance").fn);
    EXPECT_EQ(FigurePoses::find("PanicRun").fn, FigurePoses::find("panic").fn);
    EXPECT_FALSE(FigurePoses::registered("Idle3"));
    EXPECT_EQ(FigurePoses::find("Idle3").fn, FigurePoses::find("Idle").fn) << "unknown names stand idle";
    EXPECT_EQ(FigurePoses::find("").fn, FigurePoses::find("Idle").fn);
    EXPECT_FALSE(FigurePoses::find("Fall").loops);
    EXPECT_FALSE(FigurePoses::find("dive").loops);
    EXPECT_TRUE(FigurePoses::find("Run").loops);
    // Idles of other names sway unlike each other.
    EXPECT_NE(FigurePoses::pose("Idle2", 0.3f).head.y, FigurePoses::pose("Idle", 0.3f).head.y);
    EXPECT_NE(FigurePoses::pose("Idle2", 0.3f).bodyOffset.y, FigurePoses::pose("Idle", 0.3f).bodyOffset.y)
        << "and breathe out of step";
}

TEST(FigurePose, StandingFigureHasItsFeetOnTheGroundAndHandsAtItsSides) {
    Parts p = posed("Idle", 0);
    for (int s = 0; s < 2; ++s) {
        EXPECT_NEAR(p.foot(s).y, 0.0f, 0.03f);
        EXPECT_LT(p.hand(s).y, p.shoulder(s).y - 0.5f);
    }
    EXPECT_LT(p.hand(0).x, 0.0f) << "left is -X";
    EXPECT_GT(p.hand(1).x, 0.0f);
    EXPECT_GT(p.head().y, 1.9f);
}

TEST(FigurePose, RunSwingsOppositeLimbsForward) {
    // A quarter of a stride in: the left leg is forward (+Z), the right one back, and each arm
    // swings against the leg of its side.
    Parts p = posed("Run", 0.25f / 2.4f);
    EXPECT_GT(p.foot(0).z, 0.3f);
    EXPECT_LT(p.foot(1).z, -0.3f);
    EXPECT_LT(p.hand(0).z, p.shoulder(0).z);
    EXPECT_GT(p.hand(1).z, p.shoulder(1).z);
    // Half a stride later they have changed over.
    Parts q = posed("Run", 0.75f / 2.4f);
    EXPECT_LT(q.foot(0).z, -0.3f);
    EXPECT_GT(q.foot(1).z, 0.3f);
}

TEST(FigurePose, PosesPutHandsHeadAndBodyWhereTheyBelong) {
    struct Case {
        const char* pose;
        float t;
        bool handsUp;
    };
    for (const Case& c : {Case{"Jump", 0.2f, true}, Case{"PanicRun", 0.3f, true}, Case{"Pain", 0.2f, false},
                          Case{"Dance", 0.0f, true}}) {
        SCOPED_TRACE(c.pose);
        Parts p = posed(c.pose, c.t);
        for (int s = 0; s < 2; ++s)
            if (c.handsUp) EXPECT_GT(p.hand(s).y, p.shoulder(s).y);
            else EXPECT_LT(p.hand(s).y, p.shoulder(s).y);
    }
    // Arms go up sideways, outside the shoulders, not across the body.
    Parts jump = posed("Jump", 0.2f);
    EXPECT_LT(jump.hand(0).x, jump.shoulder(0).x - 0.2f);
    EXPECT_GT(jump.hand(1).x, jump.shoulder(1).x + 0.2f);
    // A wave raises only the right hand.
    Parts w = posed("Wave", 0.1f);
    EXPECT_GT(w.hand(1).y, w.shoulder(1).y);
    EXPECT_LT(w.hand(0).y, w.shoulder(0).y);
    // A dive ends flat and forward, a fall flat and backward; both start upright.
    Parts dive = posed("Dive", 1.0f), fall = posed("Fall", 1.0f), start = posed("Fall", 0.0f);
    EXPECT_GT(dive.head().z, 1.0f);
    EXPECT_LT(dive.head().y, 1.2f);
    EXPECT_LT(fall.head().z, -1.0f);
    EXPECT_LT(fall.head().y, 0.6f);
    EXPECT_GT(start.head().y, 1.9f);
    // Sitting brings the hips down and the feet forward.
    Parts sit = posed("Sit", 0);
    EXPECT_GT(sit.foot(0).z, 0.8f);
    EXPECT_LT(sit.point(FigurePart::Body, {0, -1, 0}).y, 0.6f);
}

} // namespace
