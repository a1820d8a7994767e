/*
 * Records 2D drawing as four vertices per quad plus batches, which are runs of consecutive quads
 * that can be drawn together. Shapes, images and text compute corners and shader parameters, then
 * end in quad, which culls, picks the batch and appends, so call order is kept. Call reset before
 * recording a frame: it sets the screen size and recording flag that the other methods read.
 * Batches name their clip by index, so clip rectangles stay stored until the next reset even after
 * they are popped.
 */
#include "eng/render/Draw2D.h"

#include "eng/render/Renderer.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

using Paint = Draw2D::Paint;

// Red goes in the lowest byte and alpha in the highest, an order coversScreen relies on when it
// unpacks. Channels are clamped, then rounded: 0.5 becomes 128, and opaque red is 0xFF0000FF.
uint32_t pack(Color c) {
    auto b = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return b(c.r) | (b(c.g) << 8) | (b(c.b) << 16) | (b(c.a) << 24);
}

float fillKind(FillMode m) {
    switch (m) {
    case FillMode::Horizontal: return 1;
    case FillMode::Vertical: return 2;
    case FillMode::Radial: return 3;
    default: return 0;
    }
}

} // namespace

void Draw2D::reset(Vec2 screen, bool recording) {
    screen_ = screen;
    recording_ = recording;
    vertices_.clear();
    batches_.clear();
    clipRects_.clear();
    clipStack_.clear();
}

Rect Draw2D::clip() const {
    if (clipStack_.empty()) return {0, 0, screen_.x, screen_.y};
    return clipRects_[clipStack_.back()];
}

void Draw2D::pushClip(const Rect& r) {
    Rect c = clip();
    // Intersects with the current clip, so nesting can only narrow it: x 0..100 with x 80..150
    // leaves x = 80, width 20. Disjoint rectangles give size 0, not a negative size.
    float x0 = std::max(c.x, r.x), y0 = std::max(c.y, r.y);
    float x1 = std::min(c.x + c.w, r.x + r.w), y1 = std::min(c.y + c.h, r.y + r.h);
    clipRects_.push_back({x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)});
    clipStack_.push_back(static_cast<int32_t>(clipRects_.size() - 1));
}

void Draw2D::popClip() {
    // A surplus pop is ignored. The rectangle itself stays in clipRects_, because recorded batches
    // may still point to it.
    if (!clipStack_.empty()) clipStack_.pop_back();
}

void Draw2D::quad(const Vec2 corners[4], const Vec2 uvs[4], Paint paint, TextureId texture, uint32_t color,
                  uint32_t color2, const float p0[4][4], const float p1[4]) {
    // Quads wholly outside the clip are dropped.
    Rect c = clip();
    // The bounds of all four corners are tested, so turned quads work too. A quad that merely
    // touches the clip's edge is dropped.
    float x0 = std::min({corners[0].x, corners[1].x, corners[2].x, corners[3].x});
    float x1 = std::max({corners[0].x, corners[1].x, corners[2].x, corners[3].x});
    float y0 = std::min({corners[0].y, corners[1].y, corners[2].y, corners[3].y});
    float y1 = std::max({corners[0].y, corners[1].y, corners[2].y, corners[3].y});
    if (x1 <= c.x || y1 <= c.y || x0 >= c.x + c.w || y0 >= c.y + c.h) return;

    // -1 stands for no pushed clip, which limits drawing to the screen.
    int32_t clipIndex = clipStack_.empty() ? -1 : clipStack_.back();
    // Only the last batch is considered, since joining an older one would change the paint order.
    // Texture 0 is compatible with any other: with equal paint and clip, textures 0, 5, 0, 7 make
    // two batches, the first holding three quads.
    bool newBatch = batches_.empty() || batches_.back().clip != clipIndex || batches_.back().paint != paint ||
                    (texture && batches_.back().texture && batches_.back().texture != texture);
    if (newBatch) batches_.push_back({texture, clipIndex, paint, static_cast<uint32_t>(vertices_.size() / 4), 0});
    Batch& b = batches_.back();
    // A batch begun without a texture adopts the first real one, so that a later, different
    // texture is noticed above.
    if (texture && !b.texture) b.texture = texture;
    ++b.quadCount;
    for (int i = 0; i < 4; ++i) {
        Vertex v{corners[i].x, corners[i].y, uvs[i].x, uvs[i].y, color, color2, {}, {}};
        // p0 differs per corner and so varies across the quad; p1 is repeated on all four vertices
        // and stays constant.
        std::copy(p0[i], p0[i] + 4, v.p0);
        std::copy(p1, p1 + 4, v.p1);
        vertices_.push_back(v);
    }
}

// Tells whether the first recorded quad alone fills the screen with one opaque colour, and returns
// that colour. On false, color is left untouched.
bool Draw2D::coversScreen(Color& color) const {
    if (batches_.empty() || vertices_.size() < 4) return false;
    const Batch& b = batches_.front();
    // Any pushed clip disqualifies the quad, even one as large as the screen.
    if (b.paint != Paint::Flat || b.texture || b.clip >= 0 || b.firstQuad != 0 || b.quadCount == 0) return false;
    const Vertex* q = vertices_.data();
    float x0 = q[0].x, x1 = q[0].x, y0 = q[0].y, y1 = q[0].y;
    for (int i = 0; i < 4; ++i) {
        if (q[i].color != q[0].color) return false;
        x0 = std::min(x0, q[i].x);
        x1 = std::max(x1, q[i].x);
        y0 = std::min(y0, q[i].y);
        y1 = std::max(y1, q[i].y);
    }
    // An axis-aligned rectangle: every corner on its bounds (a turned quad is not).
    for (int i = 0; i < 4; ++i)
        if ((q[i].x != x0 && q[i].x != x1) || (q[i].y != y0 && q[i].y != y1)) return false;
    constexpr float kSlack = 1e-3f;
    if (x0 > kSlack || y0 > kSlack || x1 < screen_.x - kSlack || y1 < screen_.y - kSlack) return false;
    const uint32_t c = q[0].color;
    // Tested on the packed byte, so an alpha of 0.999, which rounds to 255, counts as opaque.
    if ((c >> 24) != 0xFF) return false;
    auto channel = [c](int shift) { return static_cast<float>((c >> shift) & 0xFF) / 255.0f; };
    color = Color(channel(0), channel(8), channel(16), 1.0f);
    return true;
}

void Draw2D::rect(const Rect& r, Color color) {
    if (!recording_ || color.a <= 0) return;
    Vec2 c[4] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
    Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    float p0[4][4] = {};
    float p1[4] = {0, 0, 0, 0};
    uint32_t col = pack(color);
    quad(c, uv, Paint::Flat, 0, col, col, p0, p1);
}

void Draw2D::roundedRect(const Rect& r, float radius, Color color, float border) {
    shape(r, radius, color, border, false);
}

void Draw2D::circle(Vec2 centre, float radius, Color color, float border) {
    // A circle is a square whose corner radius is half its side: radius 10 gives a 20x20 box that
    // is all corner.
    shape({centre.x - radius, centre.y - radius, radius * 2, radius * 2}, radius, color, border, false);
}

void Draw2D::ellipse(const Rect& r, Color color) { shape(r, 0, color, 0, true); }

void Draw2D::shape(const Rect& r, float radius, Color color, float border, bool ellipse) {
    if (!recording_ || color.a <= 0) return;
    float hx = r.w * 0.5f, hy = r.h * 0.5f;
    // Limited to half the shorter side: a 100x40 box asked for radius 50 gets 20.
    radius = std::clamp(radius, 0.0f, std::min(hx, hy));
    // A plain box goes through rect, so it can share Flat batches and be recognised by
    // coversScreen. An ellipse also has radius 0, hence the extra test.
    if (radius <= 0 && border <= 0 && !ellipse) {
        rect(r, color);
        return;
    }
    // One pixel more all round for the soft edge.
    const float m = 1.0f;
    Vec2 ctr = r.centre();
    Vec2 c[4] = {
        {r.x - m, r.y - m}, {r.x + r.w + m, r.y - m}, {r.x + r.w + m, r.y + r.h + m}, {r.x - m, r.y + r.h + m}};
    Vec2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    float p0[4][4];
    for (int i = 0; i < 4; ++i) {
        // Offsets from the centre in pixels include the margin, while the half sizes do not: a 20
        // pixel wide box has corners at -11 and 11 but hx = 10.
        p0[i][0] = c[i].x - ctr.x;
        p0[i][1] = c[i].y - ctr.y;
        p0[i][2] = hx;
        p0[i][3] = hy;
    }
    float p1[4] = {radius, std::max(border, 0.0f), ellipse ? 1.0f : 0.0f, 0};
    uint32_t col = pack(color);
    quad(c, uv, Paint::Shape, 0, col, col, p0, p1);
}

void Draw2D::image(const ImageDraw& d) {
    const Rect& r = d.rect;
    // The pivot is a fraction of the rectangle, so (0.5, 0.5) turns it about its centre.
    Vec2 pivot{r.x + r.w * d.pivot.x, r.y + r.h * d.pivot.y};
    Vec2 c[4] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
    if (d.rotation != 0) {
        float a = d.rotation * kDeg2Rad, cs = std::cos(a), sn = std::sin(a);
        for (Vec2& p : c) {
            Vec2 q = p - pivot;
            p = pivot + Vec2(q.x * cs - q.y * sn, q.x * sn + q.y * cs);
        }
    }
    imageQuad(c, d.texture, d.tint, d.uv, d.fill);
}

void Draw2D::imageQuad(const Vec2 corners[4], TextureId texture, Color tint, const Rect& t, const Fill& fill) {
    if (!recording_ || tint.a <= 0) return;
    // An empty fill draws nothing, whereas an amount is ignored when the mode is None.
    if (fill.mode != FillMode::None && fill.amount <= 0) return;
    Vec2 uv[4] = {{t.x, t.y}, {t.x + t.w, t.y}, {t.x + t.w, t.y + t.h}, {t.x, t.y + t.h}};
    // Fill position runs 0..1 over the quad whatever part of the texture uv selects, so half a
    // fill is half the quad even for a sub-rectangle.
    const Vec2 local[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    float p0[4][4];
    for (int i = 0; i < 4; ++i) {
        p0[i][0] = local[i].x;
        p0[i][1] = local[i].y;
        p0[i][2] = texture ? 1.0f : 0.0f;
        p0[i][3] = 0;
    }
    float p1[4] = {fillKind(fill.mode), std::clamp(fill.amount, 0.0f, 1.0f), fill.reverse ? 1.0f : 0.0f, 0};
    uint32_t col = pack(tint);
    // A complete fill looks like no fill, so it takes the ordinary paint and can share batches
    // with unfilled images.
    bool filled = fill.mode != FillMode::None && fill.amount < 1.0f;
    Paint paint = texture ? (filled ? Paint::ImageFill : Paint::Image) : (filled ? Paint::FlatFill : Paint::Flat);
    quad(corners, uv, paint, texture, col, col, p0, p1);
}

void Draw2D::image(const Rect& r, TextureId texture, Color tint, const Fill& fill) {
    ImageDraw d;
    d.rect = r;
    d.texture = texture;
    d.tint = tint;
    d.fill = fill;
    image(d);
}

void Draw2D::picture(const Rect& r, std::string_view p, Color tint, const Fill& fill, float rotation, bool white) {
    // Checked before asking the owner for a texture, so a pass that does not record requests none.
    if (!recording_) return;
    ImageDraw d;
    d.rect = r;
    d.texture = owner_.pictureTexture(p, white);
    d.tint = tint;
    d.fill = fill;
    d.rotation = rotation;
    image(d);
}

void Draw2D::emitText(std::string_view utf8, Vec2 origin, Vec2 box, const TextStyle& style) {
    if (!recording_ || utf8.empty() || style.color.a <= 0) return;
    const Font& f = owner_.font(style.bold);
    if (!f.loaded()) return;
    // scratch_ is shared with measureText, so each layout overwrites the last; the quads must be
    // consumed before another one.
    layoutText(f, utf8, style, box, scratch_);
    TextureId tex = owner_.fontAtlasTexture(style.bold, scratch_.bucket);
    if (!tex) return;
    int bucket = scratch_.bucket;
    // Scale from the atlas bucket to the drawn size: 24 pixel text from a 48 pixel bucket gives
    // 0.5.
    float ratio = std::max(style.size, 1.0f) / static_cast<float>(Font::kBucketSizes[bucket]);
    // The ratio brings k into drawn pixels: padding 8 at ratio 0.5 gives 255 * 8 / 128 * 0.5,
    // about 7.97.
    float k = 255.0f * static_cast<float>(Font::kBucketPadding[bucket]) / 128.0f * ratio;
    // The outline stops half a pixel short of the scaled padding, so it fits in the glyph's quad:
    // padding 8 at ratio 0.5 allows 3.5.
    float outline =
        std::clamp(style.outlineWidth, 0.0f, static_cast<float>(Font::kBucketPadding[bucket]) * ratio - 0.5f);
    uint32_t col = pack(style.color), col2 = outline > 0 ? pack(style.outlineColor) : col;
    float p0[4][4];
    for (auto& p : p0) {
        p[0] = k;
        p[1] = outline;
        p[2] = 0;
        p[3] = 0;
    }
    float p1[4] = {0, 0, 0, 0};
    for (const GlyphQuad& g : scratch_.quads) {
        Vec2 c[4] = {{origin.x + g.x0, origin.y + g.y0},
                     {origin.x + g.x1, origin.y + g.y0},
                     {origin.x + g.x1, origin.y + g.y1},
                     {origin.x + g.x0, origin.y + g.y1}};
        Vec2 uv[4] = {{g.u0, g.v0}, {g.u1, g.v0}, {g.u1, g.v1}, {g.u0, g.v1}};
        quad(c, uv, Paint::Text, tex, col, col2, p0, p1);
    }
}

void Draw2D::text(std::string_view utf8, const Rect& box, const TextStyle& style) {
    emitText(utf8, {box.x, box.y}, {box.w, box.h}, style);
}

void Draw2D::text(std::string_view utf8, Vec2 at, const TextStyle& style) {
    // Text at a point has no box width to wrap to, so wrapping is turned off in a copy of the
    // style.
    TextStyle s = style;
    s.wrap = false;
    emitText(utf8, at, {0, 0}, s);
}

// Does not depend on recording_, so sizes are available in either kind of pass.
Vec2 Draw2D::measureText(std::string_view utf8, const TextStyle& style, float wrapWidth) const {
    layoutText(owner_.font(style.bold), utf8, style, {wrapWidth, 0}, scratch_, false);
    return scratch_.size;
}

} // namespace eng
