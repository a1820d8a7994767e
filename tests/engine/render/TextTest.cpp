// UTF-8 decoding, text layout and word textures.
#include "eng/render/Font.h"
#include "eng/render/Renderer.h"

#include <gtest/gtest.h>

#include <thread>

using namespace eng;

namespace {

TEST(Utf8, DecodesAndReplacesBrokenSequences) {
    struct Case {
        std::string text;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        {"Ab", {'A', 'b'}},
        {"\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9}}, // été
        {"\xE2\x82\xAC"
         "5",
         {0x20AC, '5'}}, // €5
        {"\xF0\x9F\x98\x80", {0x1F600}}, // four bytes
        {"\xC3", {0xFFFD}}, // cut short
        {"\xC3(", {0xFFFD, '('}}, // bad continuation
        {"\xC0\xAF", {0xFFFD, 0xFFFD}}, // overlong
        {"\xFF"
         "a",
         {0xFFFD, 'a'}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> got;
        size_t i = 0;
        while (i < c.text.size()) got.push_back(nextCodepoint(c.text, i));
        EXPECT_EQ(got, c.want) << c.text;
    }
}

class TextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(font.load(RS_FONT_FILE, error)) << error;
    }
    Font font;
    TextLayout layout;
};

TEST_F(TextLayoutTest, AlignmentPlacesTheLineInTheBox) {
    TextStyle s;
    s.size = 30;
    float left = 1e9f, right = -1e9f;
    auto extent = [&](TextAlign a, TextVAlign v) {
        s.align = a;
        s.valign = v;
        layoutText(font, "Coins", s, {300, 100}, layout);
        left = 1e9f;
        right = -1e9f;
        float top = 1e9f, bottom = -1e9f;
        for (const GlyphQuad& q : layout.quads) {
            left = std::min(left, q.x0);
            right = std::max(right, q.x1);
            top = std::min(top, q.y0);
            bottom = std::max(bottom, q.y1);
        }
        return Vec2((left + right) * 0.5f, (top + bottom) * 0.5f);
    };
    ASSERT_EQ(layout.quads.size(), 0u);
    Vec2 c = extent(TextAlign::Center, TextVAlign::Middle);
    EXPECT_EQ(layout.quads.size(), 5u);
    EXPECT_NEAR(c.x, 150, 3);
    EXPECT_NEAR(c.y, 50, 4);
    extent(TextAlign::Left, TextVAlign::Top);
    EXPECT_LT(left, 8);
    extent(TextAlign::Right, TextVAlign::Top);
    EXPECT_GT(right, 292);
    EXPECT_LE(right, 306);
    // Width grows with the text and with the size; accents and unknown signs take room too.
    s.align = TextAlign::Left;
    layoutText(font, "Coin", s, {0, 0}, layout, false);
    float w4 = layout.size.x;
    layoutText(font, "Coins", s, {0, 0}, layout, false);
    EXPECT_GT(layout.size.x, w4);
    layoutText(font, "Coin\xC3\xA9", s, {0, 0}, layout, false);
    EXPECT_GT(layout.size.x, w4);
    s.size = 60;
    layoutText(font, "Coin", s, {0, 0}, layout, false);
    EXPECT_NEAR(layout.size.x, 2 * w4, 1.0f);
}

TEST_F(TextLayoutTest, WrapsAtSpacesWithinTheWidth) {
    TextStyle s;
    s.size = 20;
    s.wrap = true;
    const char* text = "Tap to aim and release to shoot your friends free";
    layoutText(font, text, s, {120, 0}, layout);
    EXPECT_GT(layout.lines, 2);
    EXPECT_LE(layout.size.x, 120.0f);
    for (const GlyphQuad& q : layout.quads) EXPECT_LE(q.x1, 124.0f);
    EXPECT_NEAR(layout.size.y, font.lineHeight(20) * static_cast<float>(layout.lines), 0.5f);
    // Explicit breaks count even without wrapping; no wrapping keeps one long line.
    s.wrap = false;
    layoutText(font, "one\ntwo\nthree", s, {0, 0}, layout, false);
    EXPECT_EQ(layout.lines, 3);
    layoutText(font, text, s, {120, 0}, layout, false);
    EXPECT_EQ(layout.lines, 1);
    EXPECT_GT(layout.size.x, 120.0f);
}

TEST(WordTexture, DrawsTheWordWithItsOutline) {
    Renderer r; // the word is drawn in memory, no graphics needed
    TextStyle s;
    s.size = 40;
    s.color = Color(1, 1, 0);
    s.outlineWidth = 3;
    s.outlineColor = Color(0, 0, 0);
    Bitmap img = r.renderText("Oops!", s);
    Vec2 size = r.draw2D().measureText("Oops!", s);
    EXPECT_GE(img.width, static_cast<int>(size.x));
    EXPECT_GE(img.height, static_cast<int>(size.y));
    int yellow = 0, black = 0, clear = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = img.pixel(x, y);
            if (p[3] < 10) ++clear;
            else if (p[3] > 245 && p[0] > 240 && p[1] > 240 && p[2] < 20) ++yellow;
            else if (p[3] > 245 && p[0] < 20 && p[1] < 20) ++black;
        }
    EXPECT_GT(yellow, 200);
    EXPECT_GT(black, 200);
    EXPECT_GT(clear, img.width * img.height / 4);
    // The same word and style give the same texture.
    EXPECT_EQ(r.textTexture("Oops!", s), r.textTexture("Oops!", s));
    EXPECT_NE(r.textTexture("Oops!", s), r.textTexture("Nice!", s));
}

} // namespace

namespace {

// The large atlases hold only the rows their glyphs reach: every baked glyph lies inside the
// rows held, with a clear row under the lowest, and a few words leave most of the atlas unheld.
TEST_F(TextLayoutTest, AtlasHoldsTheRowsItsGlyphsReach) {
    const int bucket = Font::bucketFor(90.0f);
    float lowest = 0;
    for (uint32_t cp : {uint32_t('W'), uint32_t('g'), uint32_t('j'), 0x00C5u})
        if (const Font::Glyph* g = font.glyph(bucket, cp)) lowest = std::max(lowest, g->v1);
    const Font::Atlas& a = font.atlas(bucket);
    ASSERT_GT(lowest, 0.0f);
    ASSERT_EQ(a.pixels.size() % static_cast<size_t>(a.width), 0u);
    const size_t rows = a.pixels.size() / static_cast<size_t>(a.width);
    EXPECT_GE(static_cast<float>(rows), lowest * static_cast<float>(a.height) + 1.0f);
    EXPECT_LT(rows, static_cast<size_t>(a.height) / 4);
    for (size_t x = 0; x < static_cast<size_t>(a.width); ++x) EXPECT_EQ(a.pixels[(rows - 1) * a.width + x], 0) << x;
}

} // namespace

namespace {

bool sameGlyph(const Font::Glyph& a, const Font::Glyph& b) {
    return a.u0 == b.u0 && a.v0 == b.v0 && a.u1 == b.u1 && a.v1 == b.v1 && a.x0 == b.x0 && a.y1 == b.y1 &&
           a.empty == b.empty;
}

// Glyphs baked together (on a few threads) land where baking them one by one puts them.
TEST_F(TextLayoutTest, GlyphsBakedTogetherMatchGlyphsBakedOneByOne) {
    Font together;
    std::string error;
    ASSERT_TRUE(together.load(RS_FONT_FILE, error)) << error;
    const std::vector<uint32_t> cps = {'S', 't', 'o', 'r', 'e', ' ', 'S', 0x00E9u, 'k', 'i', 'n', 's', 'W', 'g', '!'};
    for (int bucket : {0, 2}) {
        SCOPED_TRACE(bucket);
        together.bakeAll(bucket, cps);
        for (uint32_t cp : cps) {
            const Font::Glyph* a = font.glyph(bucket, cp);
            const Font::Glyph* b = together.glyph(bucket, cp);
            ASSERT_TRUE(a && b) << cp;
            EXPECT_TRUE(sameGlyph(*a, *b))
                << cp;
        }
        EXPECT_EQ(font.atlas(bucket).pixels, together.atlas(bucket).pixels);
    }
}

} // namespace

namespace {

// Fields worked out ahead, on another thread and in another order (some never asked for, some
// asked for while still being worked out), leave the atlas as baking on first use lays it out.
TEST_F(TextLayoutTest, GlyphsPreparedAheadLandWhereFirstUsePutsThem) {
    const std::vector<uint32_t> asked = {'U', 'P', 'G', 'R', 'A', 'D', 'E', 'S', ' ', 'x', '1', '.', '0', 0x00E9u};
    const std::vector<uint32_t> ahead = {'0', '.', 'Z', 'S', 'E', ' ', 'q', 'U', 0x00E9u, 'A'};
    for (int bucket : {0, 1}) {
        SCOPED_TRACE(bucket);
        Font firstUse, prepared;
        std::string error;
        ASSERT_TRUE(firstUse.load(RS_FONT_BOLD_FILE, error)) << error;
        ASSERT_TRUE(prepared.load(RS_FONT_BOLD_FILE, error)) << error;
        prepared.prepare(bucket, {'P', 'G'}); // ready before any text asks
        std::thread worker([&] { prepared.prepare(bucket, ahead); });
        for (size_t i = 0; i < asked.size(); ++i) {
            const std::vector<uint32_t> one(1, asked[i]);
            if (i % 2) {
                firstUse.bakeAll(bucket, one);
                prepared.bakeAll(bucket, one);
            }
            const Font::Glyph* a = firstUse.glyph(bucket, asked[i]);
            const Font::Glyph* b = prepared.glyph(bucket, asked[i]);
            ASSERT_TRUE(a && b) << asked[i];
            EXPECT_TRUE(sameGlyph(*a, *b))
                << asked[i];
        }
        worker.join();
        EXPECT_EQ(firstUse.atlas(bucket).pixels, prepared.atlas(bucket).pixels);
        // What was worked out and never asked for stays out of the atlas until it is asked for.
        const std::vector<uint8_t> before = prepared.atlas(bucket).pixels;
        prepared.prepare(bucket, {'W', 'k'});
        EXPECT_EQ(prepared.atlas(bucket).pixels, before);
        firstUse.bakeAll(bucket, {'q', 'Z', 'W'});
        prepared.bakeAll(bucket, {'q', 'Z', 'W'});
        EXPECT_EQ(firstUse.atlas(bucket).pixels, prepared.atlas(bucket).pixels);
    }
}

} // namespace
