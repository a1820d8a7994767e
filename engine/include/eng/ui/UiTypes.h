#pragma once
// Small types the UI shares. UI coordinates are y down with the origin at the top-left: of the
// screen for screen pixels, of the parent's rectangle for anchors (anchor (0, 0) is the parent's
// top-left corner, (1, 1) its bottom-right).
#include "eng/core/Math.h"
#include "eng/core/Reflection.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace eng {

struct UiRect {
    float x = 0, y = 0, w = 0, h = 0;
    constexpr UiRect() = default;
    constexpr UiRect(float x_, float y_, float w_, float h_) : x(x_), y(y_), w(w_), h(h_) {}
    float right() const { return x + w; }
    float bottom() const { return y + h; }
    Vec2 min() const { return {x, y}; }
    Vec2 size() const { return {w, h}; }
    Vec2 center() const { return {x + w * 0.5f, y + h * 0.5f}; }
    bool empty() const { return !(w > 0 && h > 0); }
    // Edges: left and top inclusive, right and bottom exclusive.
    bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
    UiRect intersect(const UiRect& o) const {
        float l = std::max(x, o.x), t = std::max(y, o.y);
        float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
        return {l, t, std::max(0.0f, r - l), std::max(0.0f, b - t)};
    }
    bool operator==(const UiRect&) const = default;
};

// A 2D affine map: p' = (a x + c y + tx, b x + d y + ty).
struct Affine2 {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Vec2 applyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
    // this after o: (this * o)(p) = this(o(p)).
    Affine2 operator*(const Affine2& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    // The identity's inverse for a map that squashes everything (no point maps back).
    Affine2 inverse() const {
        float det = a * d - b * c;
        if (std::fabs(det) < 1e-12f) return {0, 0, 0, 0, NAN, NAN};
        float id = 1.0f / det;
        Affine2 r{d * id, -b * id, -c * id, a * id, 0, 0};
        r.tx = -(r.a * tx + r.c * ty);
        r.ty = -(r.b * tx + r.d * ty);
        return r;
    }
    static Affine2 scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    // The axis-aligned bounds of a rectangle mapped by this.
    UiRect bounds(const UiRect& r) const;
};

enum class UiHAlign : uint8_t { Left, Center, Right };
enum class UiVAlign : uint8_t { Top, Middle, Bottom };

// Where a layout container puts its children when they do not fill it.
enum class UiAlignment : uint8_t {
    TopLeft,
    TopCenter,
    TopRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    BottomLeft,
    BottomCenter,
    BottomRight
};
inline float alignFactorX(UiAlignment a) { return static_cast<float>(static_cast<int>(a) % 3) * 0.5f; }
inline float alignFactorY(UiAlignment a) { return static_cast<float>(static_cast<int>(a) / 3) * 0.5f; }

// Inner margins of a container, in canvas units.
struct UiPadding : Record {
    float left = 0, right = 0, top = 0, bottom = 0;
};

// A fraction kept in [0, 1]: whatever is written (NaN included) reads back clamped.
struct UiFraction {
    float value = 1;
    static float clamp(float v) { return v >= 1.0f ? 1.0f : (v > 0.0f ? v : 0.0f); }
};
template <>
struct FieldCodec<UiFraction> {
    static void decode(UiFraction& v, const JsonView& j, LoadContext&) { v.value = UiFraction::clamp(j.asFloat()); }
};

// A picture: one of the procedural names (see UiDrawList.h), a PNG file under content/, or empty
// for a plain rectangle. Scene files are checked when they load.
struct UiPicture {
    std::string name;
    bool operator==(const UiPicture&) const = default;
};
// Empty when the name is usable, else what is wrong with it.
std::string checkPictureName(std::string_view name);
template <>
struct FieldCodec<UiPicture> {
    static void decode(UiPicture& v, const JsonView& j, LoadContext&) {
        std::string s = j.isNull() ? std::string() : j.asString();
        std::string err = checkPictureName(s);
        if (!err.empty()) j.fail(err);
        v.name = std::move(s);
    }
};

} // namespace eng
