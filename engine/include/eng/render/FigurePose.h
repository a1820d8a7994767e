#pragma once
// Figures of primitives (a body, a head, two arms and two legs) posed from a named state and the
// time spent in it. The engine keeps the rig and a registry of poses; the game registers its own
// poses by name (game/fx/FigurePoses.cpp). Render-only: nothing here moves the figure itself.
//
// The figure stands with its feet on its origin, faces +Z and is about 2.2 units tall at scale 1.
#include "eng/core/Math.h"

#include <cstdint>
#include <string_view>

namespace eng {

enum class FigurePart : int32_t { Body, Head, LeftArm, RightArm, LeftLeg, RightLeg, Count };
constexpr int kFigurePartCount = static_cast<int>(FigurePart::Count);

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

// A pose t seconds into its state. variant sets figures apart that share a pose but not a name
// (it is made from the name the figure shows: "Idle2" sways unlike "Idle").
using FigurePoseFn = FigurePose (*)(float t, uint32_t variant);

class FigurePoses {
public:
    struct Entry {
        FigurePoseFn fn = nullptr;
        // A pose that does not loop plays once and holds its end.
        bool loops = true;
    };
    // Names match without regard to case; a second registration of a name replaces the first.
    static void add(std::string_view name, FigurePoseFn fn, bool loops = true);
    // The pose for names nobody registered (the rest pose until one is set; null sets it back).
    static void setFallback(FigurePoseFn fn, bool loops = true);
    // The registered entry of the name, or the fallback.
    static const Entry& find(std::string_view name);
    static bool registered(std::string_view name);
    // find(name) at t, with the name's variant.
    static FigurePose pose(std::string_view name, float t);
    static uint32_t variantOf(std::string_view name);
};

// Where each part sits relative to the figure's root, its primitive's scale included: draw
// figurePartMesh(part) with root * out[part].
void figureLimbs(const FigurePose& pose, Mat4 out[kFigurePartCount]);
// "sphere" for the head, "capsule" for the rest.
const char* figurePartMesh(FigurePart part);

// Height of a figure at scale 1, feet to the top of the head.
constexpr float kFigureHeight = 2.3f;

// How a figure is drawn, by its height on screen. A figure fewer than kFarFigurePixels tall (the
// crowd's back rows, most of a frame's triangles) is a far figure of three pieces: the head, the
// body and one block for both legs; its arms, a pixel or two wide there, are left out.
enum class FigureForm : int32_t { Full, Far };
constexpr float kFarFigurePixels = 20.0f;
FigureForm figureForm(float pixelsTall);

// The far figure's pieces relative to the root, their primitive's scale included.
enum class FarFigurePiece : int32_t { Head, Body, Legs, Count };
constexpr int kFarFigurePieceCount = static_cast<int>(FarFigurePiece::Count);
void figureFarPieces(const FigurePose& pose, Mat4 out[kFarFigurePieceCount]);
// "sphere" for the head, "capsule" for the body, "box" for the legs.
const char* farFigurePieceMesh(FarFigurePiece piece);

} // namespace eng
