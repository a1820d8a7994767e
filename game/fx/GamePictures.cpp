// The game's pictures, drawn in memory from distance shapes and registered by name with the
// engine: the heart, coin, arrow, hand, lock, star, crosshair and stopwatch of the interface, and
// the confetti and splat of the particles. The arrow points right (turn it to point elsewhere);
// confetti is a small card, a splat a blot of liquid.
#include "eng/render/Pictures.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

namespace shapes = eng::shapes;
using eng::Vec2;

// The dark outline most pictures are drawn with, and its width.
constexpr eng::Color kInk{0.12f, 0.12f, 0.16f, 1};
// Widths are in the units of the shape coordinates, where a picture reaches about 1 from its
// centre. The grown shape is painted first and the shape itself over it, so only a rim of this
// width stays visible.
constexpr float kLine = 0.07f;

// Gives a signed distance, negative inside the heart. The square's centre (0, 0) becomes p = (0,
// 0.56), whose nearest edge is about 0.396 away, so the result is -0.396 / 0.62, about -0.64. The
// tip lands at y = -0.56 / 0.62, about -0.9.
float heartShape(Vec2 q) {
    // The classic heart curve, tip at the origin, about 1.1 tall; brought into our square.
    const float s = 0.62f;
    Vec2 p = q * s + Vec2(0, 0.56f);
    // Mirrors the left half onto the right one, so the branches below only have to describe x >=
    // 0.
    p.x = std::fabs(p.x);
    auto dot2 = [](Vec2 v) { return glm::dot(v, v); };
    float d;
    // Above the line x + y = 1 the edge is the round lobe, a circle about (0.25, 0.75) with radius
    // sqrt(2) / 4. Below it the nearest edge is either the notch at (0, 1) or the straight side
    // running down to the tip, and the sign of x - y tells inside from outside.
    if (p.y + p.x > 1.0f) d = std::sqrt(dot2(p - Vec2(0.25f, 0.75f))) - std::sqrt(2.0f) / 4.0f;
    else
        d = std::sqrt(std::min(dot2(p - Vec2(0.0f, 1.0f)), dot2(p - 0.5f * std::max(p.x + p.y, 0.0f) * Vec2(1, 1)))) *
            (p.x - p.y < 0 ? -1.0f : 1.0f);
    // The point was scaled by s on the way in, so the distance has to be scaled back. Without this
    // the outline, grown by kLine, would not have the same width as on the other pictures.
    return d / s;
}

eng::Bitmap heart(int32_t size, bool white) {
    auto shape = [](Vec2 p) { return heartShape(p); };
    // Taking the larger of two distances intersects the shapes: the highlight is a small circle
    // that can never spill over the heart's edge.
    auto shine = [shape](Vec2 p) { return std::max(shapes::circle(p, {-0.38f, 0.32f}, 0.13f), shape(p)); };
    const eng::Color base{0.93f, 0.18f, 0.25f, 1};
    return shapes::paint(
        size, {{shapes::grown(shape, kLine), {0.5f, 0.04f, 0.1f, 1}}, {shape, base}, {shine, {1, 1, 1, 0.75f}}}, base,
        white);
}

// The layers are painted bottom to top: a dark disc of 0.95, a gold one of 0.86 that leaves a rim
// of 0.09, then the ring, the star and a highlight. Moving a layer in the list changes what covers
// what.
eng::Bitmap coin(int32_t size, bool white) {
    auto star = shapes::starPoints(0.36f, 0.16f, {0, 0});
    const eng::Color base{1.0f, 0.78f, 0.12f, 1};
    return shapes::paint(size,
                         {{[](Vec2 p) {
                               return shapes::circle(p, {0, 0}, 0.95f);
                           },
                           {0.65f, 0.4f, 0.03f, 1}},
                          {[](Vec2 p) {
                               return shapes::circle(p, {0, 0}, 0.86f);
                           },
                           base},
                          {[](Vec2 p) {
                               // The absolute value turns the disc into its edge line, and
                               // subtracting 0.05 gives that line a body: a ring from radius 0.59
                               // to 0.69, clear of the star inside it.
                               return std::fabs(shapes::circle(p, {0, 0}, 0.64f)) - 0.05f;
                           },
                           {0.86f, 0.58f, 0.06f, 1}},
                          {[star](Vec2 p) { return shapes::polygon(p, star); }, {0.86f, 0.58f, 0.06f, 1}},
                          {[](Vec2 p) {
                               return shapes::circle(p, {-0.42f, 0.42f}, 0.1f);
                           },
                           {1, 1, 0.85f, 0.8f}}},
                         base, white);
}

eng::Bitmap arrow(int32_t size, bool white) {
    // The corners follow the outline in order, mirrored about the x axis. The point at 0.92 plus
    // the outline of 0.07 reaches 0.99, just within the square.
    std::vector<Vec2> v{{0.92f, 0},      {0.22f, 0.62f}, {0.22f, 0.2f},  {-0.92f, 0.2f},
                        {-0.92f, -0.2f}, {0.22f, -0.2f}, {0.22f, -0.62f}};
    // The corners are captured by value, so the shape carries its own copy wherever the painter
    // takes it.
    auto arrow = [v](Vec2 p) { return shapes::polygon(p, v); };
    return shapes::paint(size, {{shapes::grown(arrow, kLine), kInk}, {arrow, {1, 1, 1, 1}}}, {1, 1, 1, 1}, white);
}

eng::Bitmap hand(int32_t size, bool white) {
    // The smallest of several distances is the union of the shapes. Because the parts are joined
    // before the outline is grown, the ink runs round the whole hand and not between the palm and
    // the fingers.
    auto hand = [](Vec2 p) {
        float d = shapes::segment(p, {-0.08f, 0.1f}, {-0.08f, 0.78f}, 0.14f); // pointing finger
        d = std::min(d, shapes::box(p, {0.1f, -0.33f}, {0.36f, 0.33f}, 0.17f)); // palm
        d = std::min(d, shapes::segment(p, {0.14f, -0.02f}, {0.14f, 0.02f}, 0.13f)); // folded fingers
        d = std::min(d, shapes::segment(p, {0.36f, -0.07f}, {0.36f, -0.03f}, 0.13f));
        d = std::min(d, shapes::segment(p, {0.55f, -0.14f}, {0.55f, -0.1f}, 0.11f));
        d = std::min(d, shapes::segment(p, {-0.22f, -0.3f}, {-0.5f, -0.02f}, 0.12f)); // thumb
        return d;
    };
    // Kept apart from the hand and painted after it, so that the cuff gets its own colour and its
    // outline crosses over the lower edge of the palm.
    auto cuff = [](Vec2 p) { return shapes::box(p, {0.1f, -0.8f}, {0.32f, 0.12f}, 0.05f); };
    const eng::Color base{1.0f, 0.96f, 0.92f, 1};
    return shapes::paint(size,
                         {{shapes::grown(hand, kLine), kInk},
                          {hand, base},
                          {shapes::grown(cuff, kLine), kInk},
                          {cuff, {0.3f, 0.52f, 0.92f, 1}}},
                         base, white);
}

eng::Bitmap lock(int32_t size, bool white) {
    auto shackle = [](Vec2 p) {
        Vec2 c{0, 0.22f};
        // Only the upper half of the ring counts, a band from radius 0.31 to 0.49 about c. Below c
        // the huge distance takes the ring out of the union, which leaves the legs alone there. At
        // (0, 0.62) the result is -0.09, the middle of the band.
        float arc = p.y >= c.y ? std::fabs(glm::length(p - c) - 0.4f) - 0.09f : 1e9f;
        // Each leg is as wide as the ring's band and ends at y = 0.02 + 0.2 = 0.22, the height of
        // c, so it meets the arc without a step.
        float legs =
            std::min(shapes::box(p, {-0.4f, 0.02f}, {0.09f, 0.2f}, 0), shapes::box(p, {0.4f, 0.02f}, {0.09f, 0.2f}, 0));
        return std::min(arc, legs);
    };
    // The body's top, at -0.38 + 0.5 = 0.12, lies above the legs' lower ends at -0.18. It is
    // painted after the shackle and hides them.
    auto body = [](Vec2 p) { return shapes::box(p, {0, -0.38f}, {0.62f, 0.5f}, 0.12f); };
    auto hole = [](Vec2 p) {
        return std::min(shapes::circle(p, {0, -0.26f}, 0.12f), shapes::box(p, {0, -0.48f}, {0.05f, 0.16f}, 0.02f));
    };
    const eng::Color base{0.98f, 0.75f, 0.15f, 1};
    return shapes::paint(size,
                         {{shapes::grown(shackle, kLine), kInk},
                          {shackle, {0.72f, 0.74f, 0.8f, 1}},
                          {shapes::grown(body, kLine), kInk},
                          {body, base},
                          {hole, {0.3f, 0.18f, 0.05f, 1}}},
                         base, white);
}

eng::Bitmap star(int32_t size, bool white) {
    // The points reach 0.95 from the star's own centre, so the rim is grown by 0.05 rather than
    // kLine and ends at 1.0.
    auto pts = shapes::starPoints(0.95f, 0.42f, {0, -0.06f});
    auto star = [pts](Vec2 p) { return shapes::polygon(p, pts); };
    const eng::Color base{1.0f, 0.85f, 0.15f, 1};
    return shapes::paint(size, {{shapes::grown(star, 0.05f), {0.72f, 0.42f, 0.04f, 1}}, {star, base}}, base, white);
}

eng::Bitmap confetti(int32_t size, bool white) {
    return shapes::paint(size,
                         {{[](Vec2 p) {
                               return shapes::box(p, {0, 0}, {0.45f, 0.9f}, 0.06f);
                           },
                           {1, 1, 1, 1}}},
                         {1, 1, 1, 1}, white);
}

eng::Bitmap splat(int32_t size, bool white) {
    // A blot: a round middle with drops thrown around it.
    auto splat = [](Vec2 p) {
        // The edge is described by angle: each direction from the centre has its own radius.
        float a = std::atan2(p.y, p.x);
        // The angle is multiplied by whole numbers, so both waves close on themselves where atan2
        // jumps from pi to -pi. A factor such as 4.5 would leave a notch on the left side.
        float wobble = 0.08f * std::sin(a * 5.0f) + 0.05f * std::sin(a * 9.0f + 1.3f);
        // The middle's radius stays between 0.42 and 0.68. The result is measured along the ray
        // from the centre, so it is only near to a true distance where the edge is slanted.
        float d = glm::length(p) - (0.55f + wobble);
        // The drops stand free of the middle: the nearest one begins 0.836 - 0.1, about 0.74, from
        // the centre, beyond the largest radius of 0.68. The farthest ends at about 0.98, still
        // within the square.
        const Vec2 drops[] = {{0.78f, 0.3f}, {-0.7f, 0.55f}, {-0.35f, -0.8f}, {0.5f, -0.72f}, {0.05f, 0.86f}};
        const float radii[] = {0.1f, 0.08f, 0.11f, 0.07f, 0.06f};
        // The count has to match both arrays, so adding a drop means changing three places.
        for (int i = 0; i < 5; ++i) d = std::min(d, shapes::circle(p, drops[i], radii[i]));
        return d;
    };
    return shapes::paint(size, {{splat, {1, 1, 1, 1}}}, {1, 1, 1, 1}, white);
}

eng::Bitmap crosshair(int32_t size, bool white) {
    // A sight: a ring with four ticks pointing in, and a dot in the middle.
    auto ring = [](Vec2 p) { return std::fabs(shapes::circle(p, {0, 0}, 0.62f)) - 0.09f; };
    auto ticks = [](Vec2 p) {
        // Each tick runs from 0.32 to 0.92 and so crosses the ring, which covers radius 0.53 to
        // 0.71.
        float d = std::min(shapes::segment(p, {0, 0.32f}, {0, 0.92f}, 0.075f),
                           shapes::segment(p, {0, -0.32f}, {0, -0.92f}, 0.075f));
        return std::min(d, std::min(shapes::segment(p, {0.32f, 0}, {0.92f, 0}, 0.075f),
                                    shapes::segment(p, {-0.32f, 0}, {-0.92f, 0}, 0.075f)));
    };
    // The parts are joined into one shape before the outline is grown, so no ink line shows where
    // the ticks cross the ring.
    auto sight = [ring, ticks](Vec2 p) {
        return std::min(std::min(ring(p), ticks(p)), shapes::circle(p, {0, 0}, 0.11f));
    };
    const eng::Color base{0.96f, 0.26f, 0.3f, 1};
    return shapes::paint(size, {{shapes::grown(sight, 0.05f), kInk}, {sight, base}}, base, white);
}

eng::Bitmap stopwatch(int32_t size, bool white) {
    // A stopwatch: the face, the crown on top, two hands, and speed lines behind it.
    Vec2 c{0.1f, -0.1f};
    auto face = [c](Vec2 p) { return shapes::circle(p, c, 0.66f); };
    auto crown = [c](Vec2 p) {
        // The lower box is the neck. It starts 0.62 above c, inside the face's radius of 0.66, and
        // the face painted later covers that end so that no gap shows.
        return std::min(shapes::box(p, c + Vec2(0, 0.8f), {0.16f, 0.07f}, 0.03f),
                        shapes::box(p, c + Vec2(0, 0.7f), {0.06f, 0.08f}, 0));
    };
    auto hands = [c](Vec2 p) {
        return std::min(shapes::segment(p, c, c + Vec2(0, 0.46f), 0.06f),
                        shapes::segment(p, c, c + Vec2(0.3f, -0.16f), 0.06f));
    };
    auto lines = [](Vec2 p) {
        float d = shapes::segment(p, {-0.95f, 0.2f}, {-0.68f, 0.2f}, 0.05f);
        d = std::min(d, shapes::segment(p, {-0.98f, -0.1f}, {-0.7f, -0.1f}, 0.05f));
        return std::min(d, shapes::segment(p, {-0.92f, -0.4f}, {-0.66f, -0.4f}, 0.05f));
    };
    const eng::Color base{0.2f, 0.78f, 0.96f, 1};
    // The order matters: the speed lines and the crown come first so that the face covers what
    // reaches under it. The white dial of 0.5 leaves a coloured band of the 0.66 face, and the
    // centre dot goes last, over the joint of the hands.
    return shapes::paint(size,
                         {{shapes::grown(lines, 0.04f), kInk},
                          {lines, {1, 1, 1, 1}},
                          {shapes::grown(crown, kLine), kInk},
                          {crown, base},
                          {shapes::grown(face, kLine), kInk},
                          {face, base},
                          {[c](Vec2 p) { return shapes::circle(p, c, 0.5f); }, {1, 1, 1, 1}},
                          {hands, kInk},
                          {[c](Vec2 p) { return shapes::circle(p, c, 0.08f); }, kInk}},
                         base, white);
}

// The lambda runs while the program's static objects are initialised, which is what registers the
// pictures; the value itself is not read. The order of such initialisation between source files is
// not fixed, so nothing here may count on another file's statics.
[[maybe_unused]] const bool kRegistered = [] {
    using eng::PictureUse;
    eng::Pictures::add("heart", &heart, PictureUse::Both);
    eng::Pictures::add("coin", &coin, PictureUse::Interface);
    eng::Pictures::add("arrow", &arrow, PictureUse::Interface);
    eng::Pictures::add("hand", &hand, PictureUse::Interface);
    eng::Pictures::add("lock", &lock, PictureUse::Interface);
    eng::Pictures::add("star", &star, PictureUse::Both);
    eng::Pictures::add("confetti", &confetti, PictureUse::Particles, 64);
    eng::Pictures::add("splat", &splat, PictureUse::Particles);
    eng::Pictures::add("crosshair", &crosshair, PictureUse::Interface);
    eng::Pictures::add("stopwatch", &stopwatch, PictureUse::Interface);
    return true;
}();

} // namespace

} // namespace game
