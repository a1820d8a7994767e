/*
 * Loads a TrueType font through stb_truetype, bakes its glyphs as distance fields into one atlas
 * per size bucket, and lays text out as textured quads. Glyphs are baked when first asked for:
 * glyph does one, bakeAll a batch on several threads, and prepare works fields out early for the
 * other two to pick up. layoutText decodes the text, maps characters to ones the font has, breaks
 * lines, and then bakes and places what it needs. The atlases and the early fields are changed
 * from const methods under bakeMutex. Before a successful load the metrics fall back to plain
 * fractions of the size.
 */
#include "eng/render/Font.h"

#include "eng/core/Log.h"

#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace eng {

// Reads one UTF-8 character at i, which must be below s.size(), and moves i past it. Broken input
// gives U+FFFD and moves a single byte, so a loop over any text makes progress. For E2 80 94 the
// lead byte leaves 2, and the two tails make it 0x80 and then 0x2014.
uint32_t nextCodepoint(std::string_view s, size_t& i) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t c = byte(i);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int extra = 0;
    uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        cp = c & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    // i + extra is the index of the last byte needed, so this has to come before the loop reads
    // ahead.
    if (i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        uint8_t cc = byte(i + k);
        // Skipping just the lead byte keeps what follows: C3 41 reads as U+FFFD and then 'A'.
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms and surrogates are broken text too.
    static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    // C0 AF decodes to 0x2F, below the 0x80 that a two-byte form must reach, so it is refused.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

struct Font::Impl {
    // Holds a raw pointer into the owning Font's data_, so those bytes must live as long as this
    // does.
    stbtt_fontinfo info{};
    float unitsAscent = 0, unitsDescent = 0, unitsGap = 0;
    std::vector<uint32_t> codepoints; // sorted: the ones the font has
    struct Bucket {
        Atlas atlas;
        std::vector<Glyph> glyphs; // parallel to codepoints
        std::vector<uint8_t> state; // 0 not baked, 1 baked, 2 no room
        // The pen is the top left corner of the next glyph and shelf the tallest height in the
        // current row. Starting at 1 leaves an empty texel along the atlas edge.
        int penX = 1, penY = 1, shelf = 0;
        bool fullReported = false;
    };
    mutable std::array<Bucket, kBucketCount> buckets;
    mutable std::mutex bakeMutex;

    float scale(float size) const { return stbtt_ScaleForPixelHeight(&info, size); }
    void ensureAtlas(int b) const;
    // A glyph's distance field (data null for a blank glyph), then its place in the atlas.
    struct Field {
        // Allocated by stbtt; whoever holds the field last must release it with stbtt_FreeSDF.
        unsigned char* data = nullptr;
        int w = 0, h = 0, xoff = 0, yoff = 0;
    };
    // Fields worked out ahead (prepare) and not placed yet, parallel to codepoints; guarded by
    // bakeMutex. A glyph is placed only when text asks for it, so the atlas is laid out the same.
    struct Ahead {
        std::vector<Field> fields;
        // 1 means the field at that index is filled in and owned here, even if its data is null
        // for a blank glyph.
        std::vector<uint8_t> ready;
    };
    mutable std::array<Ahead, kBucketCount> ahead;
    // Frees the fields no text ever asked for; the ones taken have their ready flag cleared and
    // were freed by place.
    ~Impl() {
        for (Ahead& a : ahead)
            for (size_t i = 0; i < a.ready.size(); ++i)
                if (a.ready[i]) stbtt_FreeSDF(a.fields[i].data, nullptr);
    }
    // Reads just the font data and the codepoint list, which stay fixed after load, so it can run
    // on several threads without the lock.
    Field field(int b, size_t index) const;
    // Takes a field worked out ahead, if there is one (bakeMutex held).
    bool takeAhead(int b, size_t index, Field& out) const {
        Ahead& a = ahead[b];
        if (index >= a.ready.size() || !a.ready[index]) return false;
        // Clearing the flag hands the pixels over to the caller; left set, they would be freed
        // twice.
        a.ready[index] = 0;
        out = a.fields[index];
        return true;
    }
    Field fieldNow(int b, size_t index) const {
        Field f;
        return takeAhead(b, index, f) ? f : field(b, index);
    }
    void place(int b, size_t index, const Field& f) const;
    void bake(int b, size_t index) const { place(b, index, fieldNow(b, index)); }
};

Font::Font() = default;
Font::~Font() = default;

// A failed load leaves the font as it was: the members are replaced only after the data has passed
// stbtt's checks.
bool Font::load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the font file '" + path + "'";
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto impl = std::make_unique<Impl>();
    // An empty file has no bytes for stbtt to look at, so it is turned into the failure value
    // here.
    int offset = bytes.empty() ? -1 : stbtt_GetFontOffsetForIndex(bytes.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&impl->info, bytes.data(), offset)) {
        error = "the font file '" + path + "' is not a TrueType font";
        return false;
    }
    data_ = std::move(bytes);
    // stbtt keeps a pointer to the data: point it at our copy.
    stbtt_InitFont(&impl->info, data_.data(), offset);
    int a = 0, d = 0, g = 0;
    stbtt_GetFontVMetrics(&impl->info, &a, &d, &g);
    impl->unitsAscent = static_cast<float>(a);
    impl->unitsDescent = static_cast<float>(d);
    impl->unitsGap = static_cast<float>(g);
    // Basic Latin, Latin-1 and the punctuation that shows up in game texts.
    for (uint32_t cp = 32; cp < 127; ++cp) impl->codepoints.push_back(cp);
    for (uint32_t cp = 160; cp < 384; ++cp) impl->codepoints.push_back(cp);
    // The two ranges and this list go in ascending order, which is what keeps codepoints sorted
    // for the binary searches. A new character has to be added at its place in that order.
    for (uint32_t cp : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u, 0x20ACu, 0x2190u,
                        0x2191u, 0x2192u, 0x2193u, 0x2605u, 0x2713u, 0xFFFDu})
        impl->codepoints.push_back(cp);
    std::vector<uint32_t> present;
    // Glyph index 0 means the font lacks the character. Space is kept regardless, since resolve
    // turns tabs into it and line breaking depends on it.
    for (uint32_t cp : impl->codepoints)
        if (cp == 32 || stbtt_FindGlyphIndex(&impl->info, static_cast<int>(cp)) != 0) present.push_back(cp);
    impl->codepoints = std::move(present);
    impl_ = std::move(impl);
    path_ = path;
    return true;
}

float Font::ascent(float size) const { return impl_ ? impl_->unitsAscent * impl_->scale(size) : size * 0.8f; }
// Negative, as it lies below the baseline. Without a font, size 20 gives 16 up and -4 down, which
// add up to the 20 of lineHeight.
float Font::descent(float size) const { return impl_ ? impl_->unitsDescent * impl_->scale(size) : -size * 0.2f; }
float Font::lineHeight(float size) const {
    if (!impl_) return size;
    return (impl_->unitsAscent - impl_->unitsDescent + impl_->unitsGap) * impl_->scale(size);
}

// Gives a character that the lookups can find: itself if the font has it, a space for a tab,
// otherwise U+FFFD or, lacking that, a question mark. glyph does not do this itself, so callers
// resolve first.
uint32_t Font::resolve(uint32_t cp) const {
    if (!impl_) return cp;
    if (std::binary_search(impl_->codepoints.begin(), impl_->codepoints.end(), cp)) return cp;
    if (cp == '\t') return ' ';
    return std::binary_search(impl_->codepoints.begin(), impl_->codepoints.end(), 0xFFFDu) ? 0xFFFD : '?';
}

float Font::advance(uint32_t cp, float size) const {
    if (!impl_) return size * 0.5f;
    int adv = 0, lsb = 0;
    stbtt_GetCodepointHMetrics(&impl_->info, static_cast<int>(cp), &adv, &lsb);
    return static_cast<float>(adv) * impl_->scale(size);
}

float Font::kerning(uint32_t a, uint32_t b, float size) const {
    if (!impl_) return 0;
    return static_cast<float>(stbtt_GetCodepointKernAdvance(&impl_->info, static_cast<int>(a), static_cast<int>(b))) *
           impl_->scale(size);
}

// The limits belong to the lower bucket: 26 is still bucket 0, 26.5 is bucket 1 and 57 is bucket
// 2.
int Font::bucketFor(float size) {
    if (size <= 26.0f) return 0;
    if (size <= 56.0f) return 1;
    return 2;
}

// Call with bakeMutex held. It sets the atlas's full size and the glyph tables but leaves pixels
// empty; place adds rows as glyphs arrive.
void Font::Impl::ensureAtlas(int b) const {
    Bucket& k = buckets[b];
    if (!k.atlas.pixels.empty()) return;
    // Room for the whole alphabet at every size; the rows are held as glyphs fill them (a
    // screen of text uses a fraction of the large atlases).
    static const int kWidth[kBucketCount] = {512, 1024, 2048};
    static const int kHeight[kBucketCount] = {512, 1024, 1536};
    k.atlas.width = kWidth[b];
    k.atlas.height = kHeight[b];
    k.atlas.pixels.clear();
    k.glyphs.assign(codepoints.size(), Glyph{});
    k.state.assign(codepoints.size(), 0);
    ++k.atlas.version;
}

Font::Impl::Field Font::Impl::field(int b, size_t index) const {
    const int px = kBucketSizes[b], pad = kBucketPadding[b];
    Field f;
    // 128 marks the outline, and the value drops to 0 at pad pixels outside it. With a padding of
    // 8, say, each pixel counts 16, so a point 4 pixels outside reads 64.
    f.data = stbtt_GetCodepointSDF(&info, scale(static_cast<float>(px)), static_cast<int>(codepoints[index]), pad, 128,
                                   128.0f / static_cast<float>(pad), &f.w, &f.h, &f.xoff, &f.yoff);
    return f;
}

// Packs glyphs left to right in rows and takes over the field's pixels, which are freed on both
// ways out that have any. Needs bakeMutex held and ensureAtlas done.
void Font::Impl::place(int b, size_t index, const Field& f) const {
    Bucket& k = buckets[b];
    Atlas& at = k.atlas;
    const int px = kBucketSizes[b];
    unsigned char* data = f.data;
    const int w = f.w, h = f.h, xoff = f.xoff, yoff = f.yoff;
    // Set before the blank check, so a space counts as baked although it takes no room.
    k.state[index] = 1;
    if (!data) return; // a blank glyph (space)
    // With the pen at 490 in a 512 wide atlas, a glyph 30 wide would need 521, so it opens a new
    // row below the tallest glyph of this one. The extra texel keeps neighbours apart when the
    // atlas is sampled with filtering.
    if (k.penX + w + 1 > at.width) {
        k.penX = 1;
        k.penY += k.shelf + 1;
        k.shelf = 0;
    }
    if (k.penY + h + 1 > at.height) {
        stbtt_FreeSDF(data, nullptr);
        // State 2 stops later calls from computing the field again just to find no room.
        k.state[index] = 2;
        if (!k.fullReported)
            Log::warning("the glyph atlas of " + std::to_string(px) + " px is full; some glyphs are not drawn");
        k.fullReported = true;
        return;
    }
    const size_t rows = static_cast<size_t>(std::min(k.penY + h + 1, at.height));
    // The width is fixed, so growing by whole rows leaves earlier glyphs where they are. A first
    // glyph 30 high at penY 1 needs 32 rows, 16384 bytes in a 512 wide atlas.
    if (at.pixels.size() < rows * static_cast<size_t>(at.width)) at.pixels.resize(rows * static_cast<size_t>(at.width), 0);
    for (int r = 0; r < h; ++r)
        std::copy(data + r * w, data + (r + 1) * w,
                  at.pixels.begin() + static_cast<ptrdiff_t>((k.penY + r) * at.width + k.penX));
    stbtt_FreeSDF(data, nullptr);
    // Divides by the full height and not by the rows held so far, so coordinates given out earlier
    // stay right as the pixels grow.
    float iw = 1.0f / static_cast<float>(at.width), ih = 1.0f / static_cast<float>(at.height);
    Glyph& g = k.glyphs[index];
    // Offsets from the pen position on the baseline, in pixels of the bucket's size; layoutText
    // scales them to the size wanted.
    g.x0 = static_cast<float>(xoff);
    g.y0 = static_cast<float>(yoff);
    g.x1 = static_cast<float>(xoff + w);
    g.y1 = static_cast<float>(yoff + h);
    g.u0 = static_cast<float>(k.penX) * iw;
    g.v0 = static_cast<float>(k.penY) * ih;
    g.u1 = static_cast<float>(k.penX + w) * iw;
    g.v1 = static_cast<float>(k.penY + h) * ih;
    g.empty = false;
    k.penX += w + 1;
    k.shelf = std::max(k.shelf, h);
    ++at.version;
}

// Null means no font, a bad bucket, a character the font lacks or a full atlas. A blank glyph is
// not null but has empty set, so callers test both.
const Font::Glyph* Font::glyph(int bucket, uint32_t cp) const {
    if (!impl_ || bucket < 0 || bucket >= kBucketCount) return nullptr;
    auto it = std::lower_bound(impl_->codepoints.begin(), impl_->codepoints.end(), cp);
    if (it == impl_->codepoints.end() || *it != cp) return nullptr;
    size_t index = static_cast<size_t>(it - impl_->codepoints.begin());
    std::lock_guard<std::mutex> lock(impl_->bakeMutex);
    impl_->ensureAtlas(bucket);
    Impl::Bucket& k = impl_->buckets[bucket];
    if (k.state[index] == 0) impl_->bake(bucket, index);
    return k.state[index] == 1 ? &k.glyphs[index] : nullptr;
}

// Holds the lock to the end, while the helper threads just compute fields and don't take it.
void Font::bakeAll(int bucket, const std::vector<uint32_t>& cps) const {
    if (!impl_ || bucket < 0 || bucket >= kBucketCount) return;
    std::lock_guard<std::mutex> lock(impl_->bakeMutex);
    impl_->ensureAtlas(bucket);
    Impl::Bucket& k = impl_->buckets[bucket];
    std::vector<size_t> todo;
    for (uint32_t cp : cps) {
        auto it = std::lower_bound(impl_->codepoints.begin(), impl_->codepoints.end(), cp);
        if (it == impl_->codepoints.end() || *it != cp) continue;
        const size_t index = static_cast<size_t>(it - impl_->codepoints.begin());
        if (k.state[index] != 0 || std::find(todo.begin(), todo.end(), index) != todo.end()) continue;
        todo.push_back(index);
    }
    if (todo.empty()) return;
    std::vector<Impl::Field> fields(todo.size());
    std::vector<size_t> compute;
    for (size_t i = 0; i < todo.size(); ++i)
        if (!impl_->takeAhead(bucket, todo[i], fields[i])) compute.push_back(i);
    // Fewer than four fields are not worth a thread. Ten on a four-core machine give min(4, 5, 4)
    // = 4 threads, four give 2. hardware_concurrency may return 0, hence the floor of 1.
    const size_t threads =
        compute.size() < 4 ? 1
                           : std::min<size_t>({4, compute.size() / 2, std::max(1u, std::thread::hardware_concurrency())});
    auto work = [&](size_t first) {
        // Each thread steps by the thread count from its own start, so no two write the same
        // element. With 3 threads, the second does 1, 4, 7 and so on.
        for (size_t i = first; i < compute.size(); i += threads)
            fields[compute[i]] = impl_->field(bucket, todo[compute[i]]);
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work, t);
    work(0);
    // place reads the fields next, so the helpers must be done; destroying an unjoined thread
    // would also end the program.
    for (std::thread& t : helpers) t.join();
    // Placed in the order asked for, so the atlas layout doesn't depend on which thread finished
    // first.
    for (size_t i = 0; i < todo.size(); ++i) impl_->place(bucket, todo[i], fields[i]);
}

// Works fields out one by one on the calling thread and stores them without touching the atlas.
// stop may be null; it is looked at between glyphs, so a stop waits for one field at most.
void Font::prepare(int bucket, const std::vector<uint32_t>& cps, const std::atomic<bool>* stop) const {
    if (!impl_ || bucket < 0 || bucket >= kBucketCount) return;
    for (uint32_t cp : cps) {
        if (stop && stop->load(std::memory_order_relaxed)) return;
        auto it = std::lower_bound(impl_->codepoints.begin(), impl_->codepoints.end(), cp);
        if (it == impl_->codepoints.end() || *it != cp) continue;
        const size_t index = static_cast<size_t>(it - impl_->codepoints.begin());
        Impl::Ahead& a = impl_->ahead[bucket];
        // Call with bakeMutex held. An empty table means it hasn't been sized yet, so nothing in
        // it can be baked or ready.
        auto wanted = [&] {
            const Impl::Bucket& k = impl_->buckets[bucket];
            return (k.state.empty() || k.state[index] == 0) && (a.ready.empty() || !a.ready[index]);
        };
        {
            std::lock_guard<std::mutex> lock(impl_->bakeMutex);
            if (!wanted()) continue;
        }
        // Worked out without the lock: text being laid out meanwhile is not held up.
        Impl::Field f = impl_->field(bucket, index);
        std::lock_guard<std::mutex> lock(impl_->bakeMutex);
        // Asked again because another thread may have baked or stored this glyph while the lock
        // was free; overwriting a stored field would leak its pixels.
        if (!wanted()) {
            stbtt_FreeSDF(f.data, nullptr); // baked meanwhile: the same field, not needed twice
            continue;
        }
        if (a.ready.empty()) {
            a.ready.assign(impl_->codepoints.size(), 0);
            a.fields.assign(impl_->codepoints.size(), Impl::Field{});
        }
        a.fields[index] = f;
        a.ready[index] = 1;
    }
}

// Each weight is loaded once, by the first caller, while others wait. A failed load is not tried
// again: the font stays usable but with fallback metrics and no glyphs.
const Font& Font::shared(bool bold) {
    static std::once_flag once[2];
    static Font fonts[2];
    const int i = bold ? 1 : 0;
    std::call_once(once[i], [i] {
        std::string error;
        const char* path = i ? RS_FONT_BOLD_FILE : RS_FONT_FILE;
        if (!fonts[i].load(path, error)) Log::error(error + "; text will not be drawn");
    });
    return fonts[i];
}

const Font::Atlas& Font::atlas(int bucket) const {
    static const Atlas kEmpty;
    if (!impl_ || bucket < 0 || bucket >= kBucketCount) return kEmpty;
    std::lock_guard<std::mutex> lock(impl_->bakeMutex);
    impl_->ensureAtlas(bucket);
    return impl_->buckets[bucket].atlas;
}

// Measures and breaks the text first, then makes quads from the same line ranges. With withQuads
// false nothing is baked and just the size, line count and bucket are filled in.
void layoutText(const Font& font, std::string_view text, const TextStyle& style, Vec2 box, TextLayout& out,
                bool withQuads) {
    out.quads.clear();
    out.size = {0, 0};
    out.lines = 0;
    float size = std::max(style.size, 1.0f);
    out.bucket = Font::bucketFor(size);
    // Glyph boxes are in bucket pixels: text of size 20 from a bucket baked at 32, say, is scaled
    // by 0.625.
    float ratio = size / static_cast<float>(Font::kBucketSizes[out.bucket]);
    float lh = font.lineHeight(size);
    float step = lh * style.lineSpacing;
    float asc = font.ascent(size);
    bool wrap = style.wrap && box.x > 0;

    // Break into lines: [begin, end) byte ranges with their widths.
    struct Line {
        size_t begin, end;
        float width;
    };
    // Kept between calls to reuse its memory, so it has to be cleared each time.
    thread_local std::vector<Line> lines;
    lines.clear();
    size_t i = 0, lineBegin = 0;
    float width = 0;
    uint32_t prev = 0;
    size_t lastSpace = std::string_view::npos;
    float widthAtSpace = 0;
    // Runs once more at the end of the text to close the last line. So an empty text has one line,
    // and a trailing newline adds an empty one.
    while (i <= text.size()) {
        if (i == text.size()) {
            lines.push_back({lineBegin, i, width});
            break;
        }
        size_t at = i;
        uint32_t cp = nextCodepoint(text, i);
        if (cp == '\n') {
            lines.push_back({lineBegin, at, width});
            lineBegin = i;
            width = 0;
            prev = 0;
            lastSpace = std::string_view::npos;
            continue;
        }
        if (cp == '\r') continue;
        cp = font.resolve(cp);
        float adv = font.advance(cp, size) + (prev ? font.kerning(prev, cp, size) : 0);
        // With a box of 50 and characters of 10, "abc defg" reaches 60 at 'e', so the line ends as
        // "abc" with width 30 and reading resumes at 'd'. Spaces may run past the edge, and a word
        // with no space before it on its line is not broken.
        if (wrap && cp != ' ' && width + adv > box.x && lastSpace != std::string_view::npos) {
            // Break at the last space; the next line starts after it.
            lines.push_back({lineBegin, lastSpace, widthAtSpace});
            // One byte is enough to step over: what counts as a space here is a space or a tab.
            lineBegin = lastSpace + 1;
            lastSpace = std::string_view::npos;
            i = lineBegin;
            width = 0;
            prev = 0;
            continue;
        }
        if (cp == ' ') {
            // Taken before the space's own advance is added, so a wrapped line is measured without
            // it and centres properly.
            lastSpace = at;
            widthAtSpace = width;
        }
        width += adv;
        prev = cp;
    }
    out.lines = static_cast<int32_t>(lines.size());
    // Spacing counts between lines only: a height of 20 with spacing 1.5 and three lines gives 20
    // + 2 * 30 = 80. There is at least one line, so the subtraction can't wrap.
    float blockH = lh + step * static_cast<float>(lines.size() - 1);
    float blockW = 0;
    for (const Line& l : lines) blockW = std::max(blockW, l.width);
    out.size = {blockW, blockH};
    if (!withQuads) return;

    // The glyphs in the order the quads below meet them, baked together first.
    thread_local std::vector<uint32_t> needed;
    needed.clear();
    for (const Line& l : lines)
        for (size_t k = l.begin; k < l.end;) {
            uint32_t cp = nextCodepoint(text, k);
            if (cp != '\r') needed.push_back(font.resolve(cp));
        }
    // Without this, the loop below would bake missing glyphs one at a time on this thread.
    font.bakeAll(out.bucket, needed);

    float y0 = 0;
    // A block taller than the box gets a negative start and sticks out equally above and below.
    if (style.valign == TextVAlign::Middle) y0 = (box.y - blockH) * 0.5f;
    else if (style.valign == TextVAlign::Bottom) y0 = box.y - blockH;
    for (size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        float x = 0;
        if (style.align == TextAlign::Center) x = (box.x - l.width) * 0.5f;
        else if (style.align == TextAlign::Right) x = box.x - l.width;
        float baseline = y0 + asc + step * static_cast<float>(li);
        size_t k = l.begin;
        prev = 0;
        while (k < l.end) {
            uint32_t cp = nextCodepoint(text, k);
            if (cp == '\r') continue;
            cp = font.resolve(cp);
            // The same advances and kerning as in the measuring pass, so the pen ends at the
            // line's measured width and alignment holds.
            if (prev) x += font.kerning(prev, cp, size);
            if (const Font::Glyph* g = font.glyph(out.bucket, cp); g && !g->empty)
                out.quads.push_back({x + g->x0 * ratio, baseline + g->y0 * ratio, x + g->x1 * ratio,
                                     baseline + g->y1 * ratio, g->u0, g->v0, g->u1, g->v1});
            x += font.advance(cp, size);
            prev = cp;
        }
    }
}

} // namespace eng
