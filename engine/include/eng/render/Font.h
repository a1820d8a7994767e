#pragma once
// TrueType fonts for the 2D pass: metrics for layout (no graphics needed) and signed-distance
// glyph atlases baked on first use at a few sizes. A distance atlas scales to any text size
// and gives outlines for free.
#include "eng/core/Math.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

enum class TextAlign { Left, Center, Right };
enum class TextVAlign { Top, Middle, Bottom };

struct TextStyle {
    // Pixel height of a line (ascent to descent).
    float size = 32.0f;
    Color color{1, 1, 1, 1};
    TextAlign align = TextAlign::Left;
    TextVAlign valign = TextVAlign::Top;
    bool bold = false;
    // An outline around every glyph, in pixels (0 for none).
    float outlineWidth = 0.0f;
    Color outlineColor{0, 0, 0, 1};
    // Breaks lines at spaces to fit the box width (boxes of width 0 never wrap).
    bool wrap = false;
    float lineSpacing = 1.0f;
};

// Decodes the next code point of UTF-8 text at i and moves i past it; broken sequences give
// U+FFFD and move one byte.
uint32_t nextCodepoint(std::string_view text, size_t& i);

class Font {
public:
    static constexpr int kBucketCount = 3;
    // Glyph sizes baked into the atlases, with the distance range in pixels of each.
    static constexpr std::array<int, kBucketCount> kBucketSizes{24, 48, 96};
    static constexpr std::array<int, kBucketCount> kBucketPadding{4, 8, 14};

    struct Glyph {
        // Box relative to the pen on the baseline, in pixels at the bucket's size (y down).
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // Atlas coordinates, 0..1.
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        bool empty = true;
    };
    struct Atlas {
        int32_t width = 0, height = 0;
        // One byte per texel: the signed distance, 128 on the outline. Only the rows glyphs
        // have reached are held (and a clear row under them); the rows below are all 0.
        std::vector<uint8_t> pixels;
        // Moves on whenever glyphs are added.
        uint32_t version = 0;
    };
    Font();
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Loads a .ttf file. Returns false with the reason in error.
    bool load(const std::string& path, std::string& error);
    bool loaded() const { return !data_.empty(); }
    const std::string& path() const { return path_; }

    // Metrics at a pixel size.
    float ascent(float size) const;
    float descent(float size) const; // negative
    float lineHeight(float size) const;
    float advance(uint32_t cp, float size) const;
    float kerning(uint32_t a, uint32_t b, float size) const;
    // Code points the font has no glyph for are drawn as this one.
    uint32_t resolve(uint32_t cp) const;

    static int bucketFor(float size);
    // The glyph of a code point in a bucket's atlas, baked into it on first use (glyphs are
    // baked as text needs them: a whole alphabet at the large size takes a second).
    // Null for a code point the font lacks (see resolve) or when the atlas is full.
    const Glyph* glyph(int bucket, uint32_t cp) const;
    // Bakes the glyphs of these code points that are not baked yet, as glyph() would one by
    // one and in the same order, their distance fields worked out on a few threads (a new
    // screen's title at 96 px takes tens of milliseconds on one).
    void bakeAll(int bucket, const std::vector<uint32_t>& codepoints) const;
    // Works out the distance fields of these glyphs ahead, on the calling thread, without
    // placing them: the glyph goes into the atlas when text first asks for it, where it would
    // have gone anyway (the atlas comes out the same to the byte). Stops early once stop is set.
    void prepare(int bucket, const std::vector<uint32_t>& codepoints, const std::atomic<bool>* stop = nullptr) const;
    // The game's regular and bold fonts, read once per process and shared by every renderer.
    static const Font& shared(bool bold);
    // The atlas as it stands: pixels stay where they are as glyphs are added.
    const Atlas& atlas(int bucket) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::vector<uint8_t> data_;
    std::string path_;
};

// One laid-out glyph: a quad in pixels relative to the text box's top-left.
struct GlyphQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
};

struct TextLayout {
    std::vector<GlyphQuad> quads;
    // Size of the text block in pixels (widest line, all lines).
    Vec2 size{0, 0};
    int32_t lines = 0;
    int bucket = 0;
};

// Lays text out in a box of the given size (a zero box anchors at its corner by alignment).
// Quads use the atlas of out.bucket; with withQuads false only the size is computed.
void layoutText(const Font& font, std::string_view text, const TextStyle& style, Vec2 box, TextLayout& out,
                bool withQuads = true);

} // namespace eng
