#pragma once
// What the UI wants drawn this frame: a flat list of 2D commands in drawing order (later ones on
// top), in screen pixels with y down and the origin at the top-left. It knows nothing of how it is
// drawn; the renderer walks it.
//
// Rect: fill the element's quad with `color` (times the picture's own colours), showing `picture`:
//   ""        a plain rectangle
//   "white"   a plain rectangle (same as "")
//   "panel"   a rectangle with rounded corners of `cornerRadius`
//   "rounded" a rectangle whose short sides are half circles (`cornerRadius` = half the short side)
//   "circle"  a disc filling the rectangle (an ellipse when it is not square)
//   "heart", "coin" (a disc with a rim and a mark in the middle), "arrow" (pointing right),
//   "hand" (a pointing hand, for tutorials), "lock" (a padlock), "star" (five points),
//   "crosshair" (a sight: ring, ticks, dot), "stopwatch" (a stopwatch with speed lines)
//             shapes drawn to fill the rectangle, in white, so `color` tints them
//   "*.png"   a picture file under content/
//   With `keepAspect` the picture keeps its width-to-height ratio, centred in the quad.
//   Fill: Horizontal shows the left `fillAmount` of the quad; Radial shows a pie of
//   `fillAmount` x 360 degrees, starting at the top and turning clockwise.
// Text: `text` in the quad, `fontSize` pixels high, aligned; wrapped at the quad's width when
//   `wrap`; with an outline of `outlineWidth` pixels in `outlineColor` when the width is above 0.
// PushClip: from here on draw only inside `rect` (already cut to any enclosing clip).
// PopClip: back to the enclosing clip (or none).
//
// Quads: `corner` holds the screen points of the element's top-left, top-right, bottom-right and
// bottom-left corners; `size` is its width and height in pixels and `rect` the bounds of the
// corners. When `axisAligned`, the quad is `rect` itself (the usual case: no rotation).
#include "eng/core/Math.h"
#include "eng/ui/UiTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class UiDrawKind : uint8_t { Rect, Text, PushClip, PopClip };
enum class UiFillMode : uint8_t { None, Horizontal, Radial };

// The procedural picture names.
std::vector<std::string> proceduralPictureNames();
bool isProceduralPicture(std::string_view name);

struct UiDrawCommand {
    UiDrawKind kind = UiDrawKind::Rect;
    UiRect rect;
    Vec2 corner[4] = {Vec2(0), Vec2(0), Vec2(0), Vec2(0)};
    Vec2 size{0};
    bool axisAligned = true;
    Color color;

    // Rect
    std::string picture;
    UiFillMode fill = UiFillMode::None;
    float fillAmount = 1;
    float cornerRadius = 0; // pixels
    bool keepAspect = false;

    // Text
    std::string text;
    float fontSize = 0; // pixels
    UiHAlign horizontalAlignment = UiHAlign::Center;
    UiVAlign verticalAlignment = UiVAlign::Middle;
    Color outlineColor{0, 0, 0, 1};
    float outlineWidth = 0; // pixels
    bool bold = false;
    bool wrap = true;
};

// Keeps its commands (and their strings' storage) from frame to frame, so that building the same
// UI again allocates nothing.
class UiDrawList {
public:
    // A fresh command at the end (every field at its default, strings emptied).
    UiDrawCommand& push(UiDrawKind kind);
    void clear() { count_ = 0; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const UiDrawCommand& operator[](size_t i) const { return items_[i]; }
    const UiDrawCommand* begin() const { return items_.data(); }
    const UiDrawCommand* end() const { return items_.data() + count_; }

private:
    std::vector<UiDrawCommand> items_;
    size_t count_ = 0;
};

} // namespace eng
