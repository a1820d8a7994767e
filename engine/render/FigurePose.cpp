#include "eng/render/FigurePose.h"


#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace eng {

namespace {

constexpr float kTau = 2.0f * kPi;

float smooth01(float a, float b, float x) {
    float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The figure's proportions at scale 1.
constexpr float kHipHeight = 1.0f;
constexpr float kHipWidth = 0.2f;
constexpr float kShoulderHeight = 0.78f; // above the hips
constexpr float kShoulderWidth = 0.36f;
constexpr Vec3 kBodyScale{0.55f, 0.42f, 0.4f};
constexpr float kHeadHeight = 1.08f;
constexpr float kHeadScale = 0.44f;
constexpr Vec3 kArmScale{0.17f, 0.36f, 0.17f};
constexpr Vec3 kLegScale{0.24f, 0.5f, 0.24f};

Mat4 translate(const Vec3& v) {
    Mat4 m(1.0f);
    m[3] = Vec4(v, 1.0f);
    return m;
}

Mat4 scale(const Vec3& s) {
    Mat4 m(1.0f);
    m[0][0] = s.x;
    m[1][1] = s.y;
    m[2][2] = s.z;
    return m;
}

// Limb angles in the pose's terms (x forward, z outward) as a rotation of a hanging limb.
Mat4 limbRotation(const Vec3& a, bool left) {
    return glm::mat4_cast(eulerToQuat({-a.x, a.y, left ? -a.z : a.z}));
}

} // namespace

FigurePoseKind figurePoseKind(std::string_view n) {
    struct Entry {
        const char* name;
        FigurePoseKind kind;
    };
    static const Entry kNames[] = {{"idle", FigurePoseKind::Idle},   {"run", FigurePoseKind::Run},
                                   {"jump", FigurePoseKind::Jump},   {"dance", FigurePoseKind::Dance},
                                   {"panic", FigurePoseKind::Panic}, {"panicrun", FigurePoseKind::Panic},
                                   {"dive", FigurePoseKind::Dive},   {"fall", FigurePoseKind::Fall},
                                   {"pain", FigurePoseKind::Pain},   {"sit", FigurePoseKind::Sit},
                                   {"wave", FigurePoseKind::Wave}};
    for (const Entry& e : kNames)
        if (sameName(n, e.name)) return e.kind;
    return FigurePoseKind::Idle;
}

bool figurePoseLoops(FigurePoseKind kind) { return kind != FigurePoseKind::Dive && kind != FigurePoseKind::Fall; }

FigurePose figurePose(std::string_view name, float t) {
    // Idle names of their own sway a little differently, so a group does not move as one.
    uint32_t variant = 0;
    for (char c : name) variant = variant * 31u + static_cast<unsigned char>(c);
    return figurePose(figurePoseKind(name), t, variant);
}

FigurePose figurePose(FigurePoseKind kind, float t, uint32_t variant) {
    FigurePose p;
    float v = static_cast<float>(variant % 97u) * 0.37f;
    switch (kind) {
    case FigurePoseKind::Idle: {
        float breathe = std::sin(kTau * 0.45f * t + v);
        p.bodyOffset.y = 0.012f * breathe;
        p.arm[0] = p.arm[1] = {2.0f * breathe, 0, 7.0f + 2.0f * breathe};
        p.head.y = 6.0f * std::sin(kTau * 0.15f * t + v);
        break;
    }
    case FigurePoseKind::Run: {
        float s = std::sin(kTau * 2.4f * t);
        p.body.x = 12.0f;
        p.bodyOffset.y = 0.06f * std::fabs(s);
        p.leg[0].x = 45.0f * s - 12.0f;
        p.leg[1].x = -45.0f * s - 12.0f;
        p.arm[0] = {-50.0f * s, 0, 10.0f};
        p.arm[1] = {50.0f * s, 0, 10.0f};
        break;
    }
    case FigurePoseKind::Jump: {
        float flutter = std::sin(kTau * 2.0f * t);
        p.body.x = -5.0f;
        p.leg[0].x = p.leg[1].x = 40.0f;
        p.arm[0] = {-10.0f, 0, 145.0f + 10.0f * flutter};
        p.arm[1] = {-10.0f, 0, 145.0f - 10.0f * flutter};
        break;
    }
    case FigurePoseKind::Dance: {
        float beat = std::sin(kTau * 1.0f * t);
        p.body.z = 10.0f * beat;
        p.bodyOffset.y = 0.08f * std::fabs(std::sin(kTau * 2.0f * t));
        p.arm[0] = {20.0f, 0, 100.0f + 60.0f * beat};
        p.arm[1] = {20.0f, 0, 100.0f - 60.0f * beat};
        p.leg[0].z = 8.0f + 8.0f * beat;
        p.leg[1].z = 8.0f - 8.0f * beat;
        p.head.z = -8.0f * beat;
        break;
    }
    case FigurePoseKind::Panic: {
        float s = std::sin(kTau * 3.2f * t);
        p.body.x = 6.0f;
        p.bodyOffset.y = 0.05f * std::fabs(s);
        p.leg[0].x = 50.0f * s - 6.0f;
        p.leg[1].x = -50.0f * s - 6.0f;
        p.arm[0] = {10.0f * s, 0, 150.0f + 20.0f * std::sin(kTau * 4.0f * t)};
        p.arm[1] = {-10.0f * s, 0, 150.0f + 20.0f * std::sin(kTau * 4.0f * t + 1.7f)};
        p.head.y = 15.0f * std::sin(kTau * 3.0f * t);
        break;
    }
    case FigurePoseKind::Dive: {
        float k = smooth01(0.0f, 0.3f, t);
        p.body.x = 80.0f * k;
        p.bodyOffset.y = -0.35f * k;
        p.arm[0] = p.arm[1] = {170.0f * k, 0, 5.0f};
        p.leg[0].x = p.leg[1].x = -10.0f * k;
        p.head.x = -40.0f * k;
        break;
    }
    case FigurePoseKind::Fall: {
        float k = smooth01(0.0f, 0.8f, t);
        float flail = std::sin(kTau * 3.0f * t);
        p.body.x = -90.0f * k;
        p.bodyOffset.y = -0.75f * k;
        p.arm[0] = {30.0f * flail, 0, 60.0f + 40.0f * flail};
        p.arm[1] = {-30.0f * flail, 0, 60.0f - 40.0f * flail};
        p.leg[0].x = 35.0f * k + 10.0f * flail;
        p.leg[1].x = 35.0f * k - 10.0f * flail;
        break;
    }
    case FigurePoseKind::Pain: {
        float shake = std::sin(kTau * 12.0f * t);
        p.body.x = 25.0f;
        p.bodyOffset.x = 0.02f * shake;
        p.head.x = 20.0f;
        p.arm[0] = p.arm[1] = {40.0f, 0, -8.0f};
        p.leg[0].x = p.leg[1].x = -20.0f;
        break;
    }
    case FigurePoseKind::Sit: {
        float breathe = std::sin(kTau * 0.45f * t + v);
        p.bodyOffset.y = -0.5f + 0.01f * breathe;
        p.leg[0].x = p.leg[1].x = 90.0f;
        p.arm[0] = p.arm[1] = {30.0f, 0, 6.0f};
        break;
    }
    case FigurePoseKind::Wave: {
        float breathe = std::sin(kTau * 0.45f * t + v);
        p.bodyOffset.y = 0.012f * breathe;
        p.arm[0] = {0, 0, 7.0f};
        p.arm[1] = {10.0f, 0, 150.0f + 25.0f * std::sin(kTau * 2.0f * t)};
        p.head.z = -6.0f;
        break;
    }
    }
    return p;
}

void figureLimbs(const FigurePose& p, Mat4 out[kFigurePartCount]) {
    Mat4 pelvis = translate(Vec3(0, kHipHeight, 0) + p.bodyOffset) * glm::mat4_cast(eulerToQuat(p.body));
    out[static_cast<int>(FigurePart::Body)] = pelvis * translate({0, kBodyScale.y, 0}) * scale(kBodyScale);
    out[static_cast<int>(FigurePart::Head)] =
        pelvis * translate({0, kHeadHeight, 0}) * glm::mat4_cast(eulerToQuat(p.head)) * scale(Vec3(kHeadScale));
    for (int side = 0; side < 2; ++side) {
        bool left = side == 0;
        float sx = left ? -1.0f : 1.0f;
        out[static_cast<int>(FigurePart::LeftArm) + side] = pelvis * translate({sx * kShoulderWidth, kShoulderHeight, 0}) *
                                                            limbRotation(p.arm[side], left) *
                                                            translate({0, -kArmScale.y, 0}) * scale(kArmScale);
        out[static_cast<int>(FigurePart::LeftLeg) + side] = pelvis * translate({sx * kHipWidth, 0, 0}) *
                                                            limbRotation(p.leg[side], left) *
                                                            translate({0, -kLegScale.y, 0}) * scale(kLegScale);
    }
}

const char* figurePartMesh(FigurePart part) { return part == FigurePart::Head ? "sphere" : "capsule"; }

} // namespace eng
