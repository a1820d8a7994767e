/*
 * Draws small pictures from code and keeps them in a registry by name. Pictures::render finds the
 * entry and calls its function, which may describe the picture as layers of signed distances and
 * pass them to shapes::paint; that rasterises the layers and, if asked, turns them into shades of
 * white. Shapes live in a square from -1 to 1 with y up, and their distances are negative inside.
 */
#include "eng/render/Pictures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>
#include <utility>

namespace eng {

namespace shapes {

float circle(Vec2 p, Vec2 c, float r) { return glm::length(p - c) - r; }

float box(Vec2 p, Vec2 c, Vec2 half, float round) {
    // half is the outer size with the rounding included: the box is shrunk by round here and grown
    // again at the end. With half 0.5 and round 0.1, the point (0.7, 0) gives d = (0.3, -0.4) and
    // the distance 0.3 - 0.1 = 0.2.
    Vec2 d = glm::abs(p - c) - half + Vec2(round);
    return glm::length(glm::max(d, Vec2(0))) + std::min(std::max(d.x, d.y), 0.0f) - round;
}

float segment(Vec2 p, Vec2 a, Vec2 b, float r) {
    Vec2 pa = p - a, ba = b - a;
    // The nearest point is held between the two ends, which makes them round. a and b must differ,
    // as their squared distance is the divisor.
    float h = glm::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - r;
}

// Needs at least one point, and neighbouring points must differ. d holds the squared distance to
// the nearest edge until the single root at the end.
float polygon(Vec2 p, const std::vector<Vec2>& v) {
    float d = glm::dot(p - v[0], p - v[0]);
    float s = 1.0f;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        Vec2 e = v[j] - v[i], w = p - v[i];
        Vec2 b = w - e * glm::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        d = std::min(d, glm::dot(b, b));
        bool c1 = p.y >= v[i].y, c2 = p.y<v[j].y, c3 = e.x * w.y> e.y * w.x;
        // Each edge that crosses the point's horizontal line on one chosen side flips the sign, so
        // an odd number of crossings means inside. Comparing with >= at one end and < at the other
        // counts a shared corner once.
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

std::vector<Vec2> starPoints(float outer, float inner, Vec2 c) {
    std::vector<Vec2> v;
    for (int i = 0; i < 10; ++i) {
        // Starts at the top and goes round in steps of 36 degrees, outer and inner points in turn.
        float a = kPi * 0.5f + static_cast<float>(i) * kPi / 5.0f;
        float r = (i % 2 == 0) ? outer : inner;
        v.push_back(c + Vec2(std::cos(a), std::sin(a)) * r);
    }
    return v;
}

Shape grown(Shape f, float w) {
    // Lowering every distance by w moves the outline outwards by w: a circle of radius 0.5 grown
    // by 0.1 has radius 0.6.
    return [f = std::move(f), w](Vec2 p) { return f(p) - w; };
}

} // namespace shapes

namespace {

using shapes::Layer;

// Rows y0 to y1 of the picture.
void rasteriseRows(Bitmap& img, int32_t y0, int32_t y1, const std::vector<Layer>& layers) {
    const int32_t size = img.width;
    // The width of one pixel in shape units. At size 64 it is 0.03125, and the first pixel's
    // centre is at x = -0.984375, y = 0.984375.
    float px = 2.0f / static_cast<float>(size);
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = 0; x < size; ++x) {
            Vec2 q((static_cast<float>(x) + 0.5f) * px - 1.0f, 1.0f - (static_cast<float>(y) + 0.5f) * px);
            // Premultiplied "over", bottom layer first.
            float r = 0, g = 0, b = 0, a = 0;
            for (const Layer& l : layers) {
                // Coverage runs from 0 to 1 across one pixel, centred on the outline, which
                // smooths the edge: a distance of 0 gives 0.5, and half a pixel inside gives 1.
                float cov = glm::clamp(0.5f - l.sdf(q) / px, 0.0f, 1.0f) * l.color.a;
                r = l.color.r * cov + r * (1 - cov);
                g = l.color.g * cov + g * (1 - cov);
                b = l.color.b * cov + b * (1 - cov);
                a = cov + a * (1 - cov);
            }
            uint8_t* o = img.pixel(x, y);
            // The bitmap stores straight colour, so the alpha is divided out again. Uncovered
            // pixels stay transparent black.
            if (a > 0) {
                r /= a;
                g /= a;
                b /= a;
            }
            auto to8 = [](float v) { return static_cast<uint8_t>(std::lround(glm::clamp(v, 0.0f, 1.0f) * 255.0f)); };
            o[0] = to8(r);
            o[1] = to8(g);
            o[2] = to8(b);
            o[3] = to8(a);
        }
}

// Every pixel on its own, so a large picture is drawn in bands on a few threads: the
// interface's pictures are drawn the first time a screen shows them, on the main thread.
Bitmap rasterise(int32_t size, const std::vector<Layer>& layers) {
    Bitmap img;
    img.width = img.height = size;
    img.rgba.assign(static_cast<size_t>(size) * size * 4, 0);
    // hardware_concurrency may return 0, hence the lower bound of 1. With several bands the
    // layers' distance functions run on several threads at once and must not change shared state.
    const int32_t bands = size < 128 ? 1 : static_cast<int32_t>(std::min(4u, std::max(1u, std::thread::hardware_concurrency())));
    std::vector<std::thread> helpers;
    for (int32_t k = 1; k < bands; ++k)
        helpers.emplace_back(rasteriseRows, std::ref(img), size * k / bands, size * (k + 1) / bands, std::cref(layers));
    // This thread draws the first band. Neighbouring bands compute their common edge by the same
    // formula, so no row is missed or drawn twice: size 130 in 4 bands splits at 32, 65 and 97.
    rasteriseRows(img, 0, size / bands, layers);
    // The helpers write into img by reference and must end before it is returned.
    for (std::thread& t : helpers) t.join();
    return img;
}

// Shades of white: the base colour maps to white, darker details stay darker.
void whiten(Bitmap& img, Color base) {
    auto lum = [](float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; };
    // The lower limit keeps a black base from dividing by zero.
    float ref = std::max(lum(base.r, base.g, base.b), 1e-3f);
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        // A pixel half as bright as the base becomes 0.5; brighter ones stop at white. Alpha is
        // left alone.
        float l = lum(img.rgba[i] / 255.0f, img.rgba[i + 1] / 255.0f, img.rgba[i + 2] / 255.0f) / ref;
        auto v = static_cast<uint8_t>(std::lround(std::clamp(l, 0.0f, 1.0f) * 255.0f));
        img.rgba[i] = img.rgba[i + 1] = img.rgba[i + 2] = v;
    }
}

Bitmap softDot(int32_t size, bool) {
    Bitmap img;
    img.width = img.height = size;
    // The dot is white all over and only its alpha varies, so the flag for white changes nothing.
    img.rgba.assign(static_cast<size_t>(size) * size * 4, 255);
    float px = 2.0f / static_cast<float>(size);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            Vec2 q((static_cast<float>(x) + 0.5f) * px - 1.0f, 1.0f - (static_cast<float>(y) + 0.5f) * px);
            float t = glm::clamp(1.0f - glm::length(q), 0.0f, 1.0f);
            // Smoothstep: the fall-off is flat at the centre and at the rim, and a t of 0.5 stays
            // 0.5.
            img.pixel(x, y)[3] = static_cast<uint8_t>(std::lround(t * t * (3 - 2 * t) * 255.0f));
        }
    return img;
}

Bitmap circlePicture(int32_t size, bool white) {
    return shapes::paint(size,
                         {{[](Vec2 p) {
                               return shapes::circle(p, {0, 0}, 0.96f);
                           },
                           {1, 1, 1, 1}}},
                         {1, 1, 1, 1}, white);
}

struct Entry {
    std::string name;
    PictureFn fn;
    PictureUse use;
    int32_t drawSize;
};
// The soft dot is the particles' default spot; no content names it.
struct Registry {
    // An empty use shares no bit with any other, so names() and usableFor() pass over the soft
    // dot, while has() and render() still find it.
    std::vector<Entry> entries{{"softdot", &softDot, PictureUse{}, 64},
                               {"circle", &circlePicture, PictureUse::Both, 64}};
};
bool serves(PictureUse have, PictureUse want) { return (static_cast<uint8_t>(have) & static_cast<uint8_t>(want)) != 0; }
Registry& registry() {
    // Built on first use, so pictures can be added during static initialisation, whatever the
    // order of the files.
    static Registry r;
    return r;
}
// The pointer is valid only until the next add, which may move the entries.
const Entry* findEntry(std::string_view name) {
    for (const Entry& e : registry().entries)
        if (e.name == name) return &e;
    return nullptr;
}

} // namespace

namespace shapes {
Bitmap paint(int32_t size, const std::vector<Layer>& layers, Color base, bool white) {
    Bitmap img = rasterise(size, layers);
    if (white) whiten(img, base);
    return img;
}
} // namespace shapes

void Pictures::add(std::string_view name, PictureFn fn, PictureUse use, int32_t drawSize) {
    for (Entry& e : registry().entries)
        if (e.name == name) {
            // Adding a known name replaces its picture in place, so the order of names() does not
            // change.
            e = {e.name, fn, use, drawSize};
            return;
        }
    registry().entries.push_back({std::string(name), fn, use, drawSize});
}

bool Pictures::has(std::string_view name) { return findEntry(name) != nullptr; }

bool Pictures::usableFor(std::string_view name, PictureUse use) {
    const Entry* e = findEntry(name);
    return e && serves(e->use, use);
}

int32_t Pictures::drawSize(std::string_view name) {
    const Entry* e = findEntry(name);
    return e ? e->drawSize : 0;
}

Bitmap Pictures::render(std::string_view name, int32_t size, bool white) {
    const Entry* e = findEntry(name);
    // An unknown name gives an empty bitmap, and sizes below 4 are raised to 4.
    return e ? e->fn(std::max(size, 4), white) : Bitmap{};
}

std::vector<std::string> Pictures::names(PictureUse use) {
    std::vector<std::string> out;
    for (const Entry& e : registry().entries)
        if (serves(e.use, use)) out.push_back(e.name);
    return out;
}

} // namespace eng
