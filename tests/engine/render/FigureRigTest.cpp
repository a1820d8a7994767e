// The figure rig and its pose registry, with poses of the test's own.
#include "eng/render/FigurePose.h"

#include <gtest/gtest.h>

using namespace eng;

namespace {

FigurePose armsOut(float t, uint32_t variant) {
    FigurePose p;
    p.arm[0].z = p.arm[1].z = 90.0f;
    p.bodyOffset.y = 0.001f * static_cast<float>(variant % 7u) + t;
    return p;
}

Vec3 hand(const FigurePose& pose, int side) {
    Mat4 m[kFigurePartCount];
    figureLimbs(pose, m);
    return Vec3(m[static_cast<int>(side ? FigurePart::RightArm : FigurePart::LeftArm)] * Vec4(0, -1, 0, 1));
}

// Where a part's unit primitive (the box's corners, the capsule's ends and sides) lands.
void extent(const Mat4& m, Vec3& lo, Vec3& hi) {
    lo = Vec3(1e9f);
    hi = Vec3(-1e9f);
    for (float x : {-0.5f, 0.5f})
        for (float y : {-1.0f, -0.5f, 0.5f, 1.0f})
            for (float z : {-0.5f, 0.5f}) {
                const Vec3 p = Vec3(m * Vec4(x, y, z, 1));
                lo = glm::min(lo, p);
                hi = glm::max(hi, p);
            }
}

TEST(FigureRig, AFarFigureStandsWhereTheFullOneDoes) {
    FigurePose rest;
    Mat4 full[kFigurePartCount], far[kFarFigurePieceCount];
    figureLimbs(rest, full);
    figureFarPieces(rest, far);
    // Head and body are the full figure's.
    EXPECT_EQ(far[static_cast<int>(FarFigurePiece::Head)], full[static_cast<int>(FigurePart::Head)]);
    EXPECT_EQ(far[static_cast<int>(FarFigurePiece::Body)], full[static_cast<int>(FigurePart::Body)]);
    // The legs' block (a unit box) runs from the hips to the ground, between the outer sides of
    // the two legs, standing straight for a stride that swings both ways.
    FigurePose stride;
    stride.leg[0].x = 30;
    stride.leg[1].x = -30;
    figureFarPieces(stride, far);
    const Mat4& legs = far[static_cast<int>(FarFigurePiece::Legs)];
    EXPECT_NEAR(Vec3(legs * Vec4(0, -0.5f, 0, 1)).y, 0.0f, 1e-4f);
    EXPECT_NEAR(Vec3(legs * Vec4(0, 0.5f, 0, 1)).y, 1.0f, 1e-4f);
    Vec3 leftLo, leftHi, rightLo, rightHi;
    extent(full[static_cast<int>(FigurePart::LeftLeg)], leftLo, leftHi);
    extent(full[static_cast<int>(FigurePart::RightLeg)], rightLo, rightHi);
    const Vec3 lo = Vec3(legs * Vec4(-0.5f, 0, 0, 1));
    const Vec3 hi = Vec3(legs * Vec4(0.5f, 0, 0, 1));
    EXPECT_GT(lo.x, leftLo.x);
    EXPECT_LT(lo.x, leftHi.x);
    EXPECT_GT(hi.x, rightLo.x);
    EXPECT_LT(hi.x, rightHi.x);
    // Sitting, the legs point forward.
    FigurePose sit;
    sit.leg[0].x = sit.leg[1].x = 90;
    figureFarPieces(sit, far);
    EXPECT_GT(Vec3(far[static_cast<int>(FarFigurePiece::Legs)] * Vec4(0, -0.5f, 0, 1)).z, 0.9f);
}

TEST(FigureRig, PosesAreFoundByNameWithoutCaseAndOthersFallBack) {
    FigurePoses::add("RigTestArmsOut", &armsOut, false);
    EXPECT_TRUE(FigurePoses::registered("rigtestarmsout"));
    EXPECT_FALSE(FigurePoses::find("RIGTESTARMSOUT").loops);
    EXPECT_FALSE(FigurePoses::registered("RigTestNobody"));
    // Arms straight out sideways: the hands at shoulder height, outside the shoulders.
    FigurePose out = FigurePoses::pose("rigTestArmsOut", 0);
    Vec3 left = hand(out, 0), right = hand(out, 1);
    EXPECT_NEAR(left.y, right.y, 1e-4f);
    EXPECT_LT(left.x, -0.9f);
    EXPECT_GT(right.x, 0.9f);
    // The variant comes from the name as written.
    EXPECT_EQ(FigurePoses::pose("RigTestArmsOut", 0).bodyOffset.y,
              0.001f * static_cast<float>(FigurePoses::variantOf("RigTestArmsOut") % 7u));
    // An unknown name takes the fallback; replacing a name replaces its pose.
    FigurePoses::setFallback(&armsOut);
    EXPECT_EQ(FigurePoses::find("RigTestNobody").fn, &armsOut);
    FigurePoses::add("rigtestarmsout", [](float, uint32_t) { return FigurePose{}; });
    EXPECT_LT(hand(FigurePoses::pose("RigTestArmsOut", 0), 0).y, left.y - 0.5f) << "the rest pose hangs the arms";
    EXPECT_TRUE(FigurePoses::find("RigTestArmsOut").loops);
    FigurePoses::setFallback(nullptr);
    EXPECT_EQ(FigurePoses::pose("RigTestNobody", 1).bodyOffset.y, 0.0f);
}

} // namespace
