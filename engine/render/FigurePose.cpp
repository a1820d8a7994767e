/*
 * Keeps a table of named pose functions and turns the pose one of them gives into matrices for the
 * parts of a figure. A name goes through find to a function, pose calls it with the time and a
 * number made from the name, and figureLimbs or figureFarPieces places the result. Both build on
 * one pelvis matrix, so the body's offset and turn carry the other parts along. The table and its
 * fallback are one static object shared by the FigurePoses methods.
 */
#include "eng/render/FigurePose.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace eng {

namespace {

// tolower is undefined for negative values, so a byte above 127 has to pass through unsigned char
// first.
std::string lowered(std::string_view name) {
    std::string s(name);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

FigurePose restPose(float, uint32_t) { return {}; }

struct Registry {
    std::vector<std::pair<std::string, FigurePoses::Entry>> named; // lower-case names
    // Callable from the start, so pose works before anything has been registered.
    FigurePoses::Entry fallback{&restPose, true};
};
Registry& registry() {
    // Built on the first call, so an add that runs during static initialisation elsewhere still
    // finds it constructed.
    static Registry r;
    return r;
}

// Lowers just the second name: the first must be lower-case already, as add stores it. Comparing
// byte by byte spares find a string copy per lookup.
bool sameName(std::string_view lower, std::string_view name) {
    if (lower.size() != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (lower[i] != std::tolower(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// The figure's proportions at scale 1.
constexpr float kHipHeight = 1.0f;
constexpr float kHipWidth = 0.2f;
constexpr float kShoulderHeight = 0.78f; // above the hips
constexpr float kShoulderWidth = 0.36f;
// The y scale is also the distance a part is moved from its joint, so a mesh reaching one unit up
// and down from its centre ends at the joint. A leg of 0.5 then spans 1.0, which is kHipHeight,
// and the feet stand at 0.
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
Mat4 limbRotation(const Vec3& a, bool left) { return glm::mat4_cast(eulerToQuat({-a.x, a.y, left ? -a.z : a.z})); }

// The turn is applied before the move, so bodyOffset is measured in the figure's unturned axes.
Mat4 pelvisOf(const FigurePose& p) {
    return translate(Vec3(0, kHipHeight, 0) + p.bodyOffset) * glm::mat4_cast(eulerToQuat(p.body));
}
Mat4 bodyOf(const Mat4& pelvis) { return pelvis * translate({0, kBodyScale.y, 0}) * scale(kBodyScale); }
// The head's turn sits inside its translation, so it spins about its own centre and not about the
// hips.
Mat4 headOf(const FigurePose& p, const Mat4& pelvis) {
    return pelvis * translate({0, kHeadHeight, 0}) * glm::mat4_cast(eulerToQuat(p.head)) * scale(Vec3(kHeadScale));
}

// Both legs of a far figure as one block from the hips down, as wide as the two legs stand,
// swung as far as they swing on average (a stride cancels out, a sitting figure's legs point
// forward).
constexpr Vec3 kFarLegsScale{2 * kHipWidth + kLegScale.x * 0.7f, 2 * kLegScale.y, kLegScale.z};

} // namespace

// A name added again, in whatever case, replaces its earlier entry. fn is stored as given and
// called by pose, so it must not be null.
void FigurePoses::add(std::string_view name, FigurePoseFn fn, bool loops) {
    std::string key = lowered(name);
    for (auto& [n, e] : registry().named)
        if (n == key) {
            e = {fn, loops};
            return;
        }
    registry().named.push_back({std::move(key), {fn, loops}});
}

void FigurePoses::setFallback(FigurePoseFn fn, bool loops) { registry().fallback = {fn ? fn : &restPose, loops}; }

// The reference points into the table: a later add can move the entries, so don't hold it across
// one.
const FigurePoses::Entry& FigurePoses::find(std::string_view name) {
    for (const auto& [n, e] : registry().named)
        if (sameName(n, name)) return e;
    return registry().fallback;
}

// Compares addresses, not functions, so a name registered with the same function as the fallback
// still counts.
bool FigurePoses::registered(std::string_view name) { return &find(name) != &registry().fallback; }

// A base-31 hash that wraps at 32 bits and counts case: "ab" gives 97 * 31 + 98 = 3105, an empty
// name 0.
uint32_t FigurePoses::variantOf(std::string_view name) {
    uint32_t variant = 0;
    for (char c : name) variant = variant * 31u + static_cast<unsigned char>(c);
    return variant;
}

FigurePose FigurePoses::pose(std::string_view name, float t) { return find(name).fn(t, variantOf(name)); }

void figureLimbs(const FigurePose& p, Mat4 out[kFigurePartCount]) {
    const Mat4 pelvis = pelvisOf(p);
    out[static_cast<int>(FigurePart::Body)] = bodyOf(pelvis);
    out[static_cast<int>(FigurePart::Head)] = headOf(p, pelvis);
    for (int side = 0; side < 2; ++side) {
        bool left = side == 0;
        float sx = left ? -1.0f : 1.0f;
        // Read from right to left: scale the mesh, hang it below the origin, swing it, move it to
        // the shoulder, then follow the pelvis. Adding side relies on the right limb following the
        // left one in FigurePart.
        out[static_cast<int>(FigurePart::LeftArm) + side] =
            pelvis * translate({sx * kShoulderWidth, kShoulderHeight, 0}) * limbRotation(p.arm[side], left) *
            translate({0, -kArmScale.y, 0}) * scale(kArmScale);
        out[static_cast<int>(FigurePart::LeftLeg) + side] = pelvis * translate({sx * kHipWidth, 0, 0}) *
                                                            limbRotation(p.leg[side], left) *
                                                            translate({0, -kLegScale.y, 0}) * scale(kLegScale);
    }
}

const char* figurePartMesh(FigurePart part) { return part == FigurePart::Head ? "sphere" : "capsule"; }

FigureForm figureForm(float pixelsTall) { return pixelsTall < kFarFigurePixels ? FigureForm::Far : FigureForm::Full; }

void figureFarPieces(const FigurePose& p, Mat4 out[kFarFigurePieceCount]) {
    const Mat4 pelvis = pelvisOf(p);
    out[static_cast<int>(FarFigurePiece::Body)] = bodyOf(pelvis);
    out[static_cast<int>(FarFigurePiece::Head)] = headOf(p, pelvis);
    // Strides of 0.5 and -0.5 average to 0, while two legs at 1.5 stay at 1.5. The outward angle
    // is dropped because one block cannot spread.
    const Vec3 swing{(p.leg[0].x + p.leg[1].x) * 0.5f, (p.leg[0].y + p.leg[1].y) * 0.5f, 0};
    out[static_cast<int>(FarFigurePiece::Legs)] =
        pelvis * limbRotation(swing, false) * translate({0, -kLegScale.y, 0}) * scale(kFarLegsScale);
}

const char* farFigurePieceMesh(FarFigurePiece piece) {
    switch (piece) {
    case FarFigurePiece::Head: return "sphere";
    case FarFigurePiece::Body: return "capsule";
    default: return "box";
    }
}

} // namespace eng
