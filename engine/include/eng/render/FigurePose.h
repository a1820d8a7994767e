#pragma once
// Procedural poses for the figures: a body, a head, two arms and two legs, posed from a named
// state and the time spent in it. Render-only: nothing here moves the figure itself.
//
// The figure stands with its feet on its origin, faces +Z and is about 2.2 units tall at scale 1.
// Poses (names match without regard to case): "idle", "run", "jump", "dance", "panic" (also
// "panicrun"), "dive", "fall", "pain", "sit", "wave". Any other name (a figure's own idle
// names such as "Idle2") is a standing idle, its sway set apart by the name.
#include "eng/core/Math.h"

#include <cstdint>
#include <string_view>

namespace eng {

enum class FigurePart : int32_t { Body, Head, LeftArm, RightArm, LeftLeg, RightLeg, Count };
constexpr int kFigurePartCount = static_cast<int>(FigurePart::Count);

enum class FigurePoseKind : int32_t { Idle, Run, Jump, Dance, Panic, Dive, Fall, Pain, Sit, Wave };
FigurePoseKind figurePoseKind(std::string_view name);
// Dive and fall play once and hold their end; the others loop.
bool figurePoseLoops(FigurePoseKind kind);

// Joint angles (Euler degrees, R = Ry Rx Rz) and the body's lift. A positive x angle swings a
// limb forward (towards +Z) for the legs and arms, and tips the body forward.
struct FigurePose {
    // The pelvis: offset from its rest place and turn (leaning, rolling).
    Vec3 bodyOffset{0, 0, 0};
    Vec3 body{0, 0, 0};
    Vec3 head{0, 0, 0};
    Vec3 arm[2]{{0, 0, 0}, {0, 0, 0}}; // left, right; z lifts the arm sideways away from the body
    Vec3 leg[2]{{0, 0, 0}, {0, 0, 0}};
};

// The pose at t seconds into the state.
FigurePose figurePose(std::string_view name, float t);
FigurePose figurePose(FigurePoseKind kind, float t, uint32_t variant = 0);

// Where each part sits relative to the figure's root, its primitive's scale included: draw
// figurePartMesh(part) with root * out[part].
void figureLimbs(const FigurePose& pose, Mat4 out[kFigurePartCount]);
// "sphere" for the head, "capsule" for the rest.
const char* figurePartMesh(FigurePart part);

} // namespace eng
