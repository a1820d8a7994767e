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
