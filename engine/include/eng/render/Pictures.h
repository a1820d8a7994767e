#pragma once
// Pictures drawn in memory by name, for the interface and the particles: a square RGBA image in
// its natural colours (the 2D pass and the particles multiply it by a tint), antialiased,
// transparent around it. The engine draws "circle" and "softdot" (the particles' soft spot); the
// game registers its own pictures (game/fx/GamePictures.cpp) with the drawing helpers below.
#include "eng/render/RenderTypes.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// The picture size pixels wide. white: the same picture in shades of white (its main colour
// becomes white), for tinting.
using PictureFn = Bitmap (*)(int32_t size, bool white);

// Where content may name a picture: an interface picture (Image, Button) or a particle's.
enum class PictureUse : uint8_t { Interface = 1, Particles = 2, Both = 3 };

class Pictures {
public:
    // drawSize: the width the renderer draws it at. A second registration of a name replaces it.
    static void add(std::string_view name, PictureFn fn, PictureUse use, int32_t drawSize = 256);
    static bool has(std::string_view name);
    static bool usableFor(std::string_view name, PictureUse use);
    // The width the renderer draws the picture at; 0 for an unknown name.
    static int32_t drawSize(std::string_view name);
    // The named picture size pixels wide (at least 4); an empty bitmap for an unknown name.
    static Bitmap render(std::string_view name, int32_t size = 256, bool white = false);
    // The names usable for a use, in the order registered.
    static std::vector<std::string> names(PictureUse use);
};

// Drawing helpers: distance shapes in a square from -1 to 1, y up, negative inside.
namespace shapes {
float circle(Vec2 p, Vec2 c, float r);
float box(Vec2 p, Vec2 c, Vec2 half, float round);
float segment(Vec2 p, Vec2 a, Vec2 b, float r);
float polygon(Vec2 p, const std::vector<Vec2>& v);
// The points of a five-pointed star, the first one up.
std::vector<Vec2> starPoints(float outer, float inner, Vec2 c);
using Shape = std::function<float(Vec2)>;
// The shape grown outwards by w (an outline drawn under it).
Shape grown(Shape f, float w);
struct Layer {
    Shape sdf;
    Color color;
};
// The layers painted bottom first, antialiased; white turns the image into shades of white with
// base as the colour that becomes white.
Bitmap paint(int32_t size, const std::vector<Layer>& layers, Color base = {1, 1, 1, 1}, bool white = false);
} // namespace shapes

} // namespace eng
