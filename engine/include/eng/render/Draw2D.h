#pragma once
// The 2D pass for the interface: everything in drawable pixels, origin top-left, y down.
// Calls record quads in order (later calls draw on top); the renderer draws them after the
// 3D scene and the particles. A null renderer records nothing, but text measuring works.
#include "eng/render/Font.h"
#include "eng/render/RenderTypes.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace eng {

class Renderer;

enum class FillMode { None, Horizontal, Vertical, Radial };

// How much of an image shows: horizontal from the left, vertical from the bottom, radial
// clockwise from the top; reverse starts from the right, the top, or runs anticlockwise.
struct Fill {
    FillMode mode = FillMode::None;
    float amount = 1.0f;
    bool reverse = false;
};

struct ImageDraw {
    Rect rect;
    // 0 draws the tint as a flat colour.
    TextureId texture = 0;
    Color tint{1, 1, 1, 1};
    // Part of the texture shown, in 0..1 texture coordinates.
    Rect uv{0, 0, 1, 1};
    Fill fill;
    // Turn in degrees, clockwise on screen, about the pivot (fractions of the rect).
    float rotation = 0;
    Vec2 pivot{0.5f, 0.5f};
};

class Draw2D {
public:
    void rect(const Rect& r, Color color);
    // Corners rounded by radius; border > 0 draws only a border that wide.
    void roundedRect(const Rect& r, float radius, Color color, float border = 0);
    void circle(Vec2 centre, float radius, Color color, float border = 0);
    // A disc stretched to fill the rect.
    void ellipse(const Rect& r, Color color);
    void image(const ImageDraw& d);
    void image(const Rect& r, TextureId texture, Color tint = {}, const Fill& fill = {});
    // An image on any four corners (top-left, top-right, bottom-right, bottom-left): turned and
    // sheared interface elements. The fill runs in the quad's own directions.
    void imageQuad(const Vec2 corners[4], TextureId texture, Color tint = {}, const Rect& uv = {0, 0, 1, 1},
                   const Fill& fill = {});
    // white: the picture in shades of white, so the tint gives its colour.
    void picture(const Rect& r, std::string_view picture, Color tint = {}, const Fill& fill = {}, float rotation = 0,
                 bool white = false);
    // Text in a box, placed by the style's alignment; lines wrap at the box width if asked.
    void text(std::string_view utf8, const Rect& box, const TextStyle& style);
    // Text anchored at a point: the alignment says which side of the text the point is on.
    void text(std::string_view utf8, Vec2 at, const TextStyle& style);
    // Width and height of the text block (wrapWidth > 0 wraps when the style asks for it).
    Vec2 measureText(std::string_view utf8, const TextStyle& style, float wrapWidth = 0) const;

    // Clipping for scroll areas: nested rects intersect.
    void pushClip(const Rect& r);
    void popClip();
    // The current clip (the whole screen when none is pushed).
    Rect clip() const;
    Vec2 screenSize() const { return screen_; }

    // What the renderer draws. Each kind of quad has its own shader, so a software renderer
    // runs only the work that quad needs.
    enum class Paint : uint8_t { Flat, Shape, Image, ImageFill, FlatFill, Text, Count };
    struct Vertex {
        float x, y, u, v;
        uint32_t color, color2;
        float p0[4], p1[4];
    };
    struct Batch {
        TextureId texture;
        int32_t clip; // index into clips(), -1 for none
        Paint paint;
        uint32_t firstQuad, quadCount;
    };
    const std::vector<Vertex>& vertices() const { return vertices_; }
    const std::vector<Batch>& batches() const { return batches_; }
    const std::vector<Rect>& clips() const { return clipRects_; }
    size_t quadCount() const { return vertices_.size() / 4; }
    // Whether the first quad is an opaque flat rectangle over the whole screen, unclipped (a
    // backdrop's base colour), and its colour: it can be the clear colour instead of a layer.
    bool coversScreen(Color& color) const;

private:
    friend class Renderer;
    explicit Draw2D(Renderer& owner) : owner_(owner) {}
    void reset(Vec2 screen, bool recording);
    void quad(const Vec2 corners[4], const Vec2 uvs[4], Paint paint, TextureId texture, uint32_t color, uint32_t color2,
              const float p0[4][4], const float p1[4]);
    void emitText(std::string_view utf8, Vec2 origin, Vec2 box, const TextStyle& style);
    void shape(const Rect& r, float radius, Color color, float border, bool ellipse);

    Renderer& owner_;
    Vec2 screen_{0, 0};
    bool recording_ = false;
    std::vector<Vertex> vertices_;
    std::vector<Batch> batches_;
    std::vector<Rect> clipRects_;
    std::vector<int32_t> clipStack_;
    mutable TextLayout scratch_;
};

} // namespace eng
