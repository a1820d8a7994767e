#include "eng/render/Pictures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

namespace eng {

namespace {

const char* const kPictureNames[] = {"heart",  "coin",  "arrow",     "hand",     "lock",      "star",
                                     "softdot", "circle", "confetti", "splat", "crosshair", "stopwatch"};
static_assert(sizeof(kPictureNames) / sizeof(kPictureNames[0]) == static_cast<size_t>(Picture::Count));

// Distance shapes in a square from -1 to 1, y up. Negative inside.
float sdCircle(Vec2 p, Vec2 c, float r) { return glm::length(p - c) - r; }

float sdBox(Vec2 p, Vec2 c, Vec2 half, float round) {
    Vec2 d = glm::abs(p - c) - half + Vec2(round);
    return glm::length(glm::max(d, Vec2(0))) + std::min(std::max(d.x, d.y), 0.0f) - round;
}

float sdSegment(Vec2 p, Vec2 a, Vec2 b, float r) {
    Vec2 pa = p - a, ba = b - a;
    float h = glm::clamp(glm::dot(pa, ba) / glm::dot(ba, ba), 0.0f, 1.0f);
    return glm::length(pa - ba * h) - r;
}

float sdPolygon(Vec2 p, const std::vector<Vec2>& v) {
    float d = glm::dot(p - v[0], p - v[0]);
    float s = 1.0f;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
        Vec2 e = v[j] - v[i], w = p - v[i];
        Vec2 b = w - e * glm::clamp(glm::dot(w, e) / glm::dot(e, e), 0.0f, 1.0f);
        d = std::min(d, glm::dot(b, b));
        bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
    }
    return s * std::sqrt(d);
}

float sdHeart(Vec2 q) {
    // The classic heart curve, tip at the origin, about 1.1 tall; brought into our square.
    const float s = 0.62f;
    Vec2 p = q * s + Vec2(0, 0.56f);
    p.x = std::fabs(p.x);
    auto dot2 = [](Vec2 v) { return glm::dot(v, v); };
    float d;
    if (p.y + p.x > 1.0f) d = std::sqrt(dot2(p - Vec2(0.25f, 0.75f))) - std::sqrt(2.0f) / 4.0f;
    else
        d = std::sqrt(std::min(dot2(p - Vec2(0.0f, 1.0f)), dot2(p - 0.5f * std::max(p.x + p.y, 0.0f) * Vec2(1, 1)))) *
            (p.x - p.y < 0 ? -1.0f : 1.0f);
    return d / s;
}

std::vector<Vec2> starPoints(float outer, float inner, Vec2 c) {
    std::vector<Vec2> v;
    for (int i = 0; i < 10; ++i) {
        float a = kPi * 0.5f + static_cast<float>(i) * kPi / 5.0f;
        float r = (i % 2 == 0) ? outer : inner;
        v.push_back(c + Vec2(std::cos(a), std::sin(a)) * r);
    }
    return v;
}

struct Layer {
    std::function<float(Vec2)> sdf;
    Color color;
};

Bitmap rasterise(int32_t size, const std::vector<Layer>& layers) {
    Bitmap img;
    img.width = img.height = size;
    img.rgba.assign(static_cast<size_t>(size) * size * 4, 0);
    float px = 2.0f / static_cast<float>(size);
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            Vec2 q((static_cast<float>(x) + 0.5f) * px - 1.0f, 1.0f - (static_cast<float>(y) + 0.5f) * px);
            // Premultiplied "over", bottom layer first.
            float r = 0, g = 0, b = 0, a = 0;
            for (const Layer& l : layers) {
                float cov = glm::clamp(0.5f - l.sdf(q) / px, 0.0f, 1.0f) * l.color.a;
                r = l.color.r * cov + r * (1 - cov);
                g = l.color.g * cov + g * (1 - cov);
                b = l.color.b * cov + b * (1 - cov);
                a = cov + a * (1 - cov);
            }
            uint8_t* o = img.pixel(x, y);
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
    return img;
}

// Shades of white: the base colour maps to white, darker details stay darker.
void whiten(Bitmap& img, Color base) {
    auto lum = [](float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; };
    float ref = std::max(lum(base.r, base.g, base.b), 1e-3f);
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        float l = lum(img.rgba[i] / 255.0f, img.rgba[i + 1] / 255.0f, img.rgba[i + 2] / 255.0f) / ref;
        auto v = static_cast<uint8_t>(std::lround(std::clamp(l, 0.0f, 1.0f) * 255.0f));
        img.rgba[i] = img.rgba[i + 1] = img.rgba[i + 2] = v;
    }
}

std::function<float(Vec2)> grown(std::function<float(Vec2)> f, float w) {
    return [f = std::move(f), w](Vec2 p) { return f(p) - w; };
}

} // namespace

const char* pictureName(Picture p) {
    auto i = static_cast<int32_t>(p);
    return i >= 0 && i < static_cast<int32_t>(Picture::Count) ? kPictureNames[i] : "unknown";
}

bool pictureFromName(std::string_view name, Picture& out) {
    for (int32_t i = 0; i < static_cast<int32_t>(Picture::Count); ++i)
        if (name == kPictureNames[i]) {
            out = static_cast<Picture>(i);
            return true;
        }
    return false;
}

Bitmap renderPicture(Picture picture, int32_t size, bool white) {
    size = std::max(size, 4);
    const float line = 0.07f;
    const Color ink{0.12f, 0.12f, 0.16f, 1};
    Color base{1, 1, 1, 1};
    Bitmap img;
    switch (picture) {
    case Picture::Heart: {
        auto heart = [](Vec2 p) { return sdHeart(p); };
        auto shine = [heart](Vec2 p) { return std::max(sdCircle(p, {-0.38f, 0.32f}, 0.13f), heart(p)); };
        base = {0.93f, 0.18f, 0.25f, 1};
        img = rasterise(size, {{grown(heart, line), {0.5f, 0.04f, 0.1f, 1}}, {heart, base}, {shine, {1, 1, 1, 0.75f}}});
        break;
    }
    case Picture::Coin: {
        auto star = starPoints(0.36f, 0.16f, {0, 0});
        base = {1.0f, 0.78f, 0.12f, 1};
        img = rasterise(size, {{[](Vec2 p) { return sdCircle(p, {0, 0}, 0.95f); }, {0.65f, 0.4f, 0.03f, 1}},
                               {[](Vec2 p) { return sdCircle(p, {0, 0}, 0.86f); }, base},
                               {[](Vec2 p) { return std::fabs(sdCircle(p, {0, 0}, 0.64f)) - 0.05f; },
                                {0.86f, 0.58f, 0.06f, 1}},
                               {[star](Vec2 p) { return sdPolygon(p, star); }, {0.86f, 0.58f, 0.06f, 1}},
                               {[](Vec2 p) { return sdCircle(p, {-0.42f, 0.42f}, 0.1f); }, {1, 1, 0.85f, 0.8f}}});
        break;
    }
    case Picture::Arrow: {
        std::vector<Vec2> v{{0.92f, 0},      {0.22f, 0.62f},  {0.22f, 0.2f}, {-0.92f, 0.2f},
                            {-0.92f, -0.2f}, {0.22f, -0.2f}, {0.22f, -0.62f}};
        auto arrow = [v](Vec2 p) { return sdPolygon(p, v); };
        img = rasterise(size, {{grown(arrow, line), ink}, {arrow, base}});
        break;
    }
    case Picture::Hand: {
        auto hand = [](Vec2 p) {
            float d = sdSegment(p, {-0.08f, 0.1f}, {-0.08f, 0.78f}, 0.14f);             // pointing finger
            d = std::min(d, sdBox(p, {0.1f, -0.33f}, {0.36f, 0.33f}, 0.17f));            // palm
            d = std::min(d, sdSegment(p, {0.14f, -0.02f}, {0.14f, 0.02f}, 0.13f));       // folded fingers
            d = std::min(d, sdSegment(p, {0.36f, -0.07f}, {0.36f, -0.03f}, 0.13f));
            d = std::min(d, sdSegment(p, {0.55f, -0.14f}, {0.55f, -0.1f}, 0.11f));
            d = std::min(d, sdSegment(p, {-0.22f, -0.3f}, {-0.5f, -0.02f}, 0.12f));      // thumb
            return d;
        };
        auto cuff = [](Vec2 p) { return sdBox(p, {0.1f, -0.8f}, {0.32f, 0.12f}, 0.05f); };
        base = {1.0f, 0.96f, 0.92f, 1};
        img = rasterise(size, {{grown(hand, line), ink}, {hand, base}, {grown(cuff, line), ink},
                               {cuff, {0.3f, 0.52f, 0.92f, 1}}});
        break;
    }
    case Picture::Lock: {
        auto shackle = [](Vec2 p) {
            Vec2 c{0, 0.22f};
            float arc = p.y >= c.y ? std::fabs(glm::length(p - c) - 0.4f) - 0.09f : 1e9f;
            float legs = std::min(sdBox(p, {-0.4f, 0.02f}, {0.09f, 0.2f}, 0),
                                  sdBox(p, {0.4f, 0.02f}, {0.09f, 0.2f}, 0));
            return std::min(arc, legs);
        };
        auto body = [](Vec2 p) { return sdBox(p, {0, -0.38f}, {0.62f, 0.5f}, 0.12f); };
        auto hole = [](Vec2 p) {
            return std::min(sdCircle(p, {0, -0.26f}, 0.12f), sdBox(p, {0, -0.48f}, {0.05f, 0.16f}, 0.02f));
        };
        base = {0.98f, 0.75f, 0.15f, 1};
        img = rasterise(size, {{grown(shackle, line), ink}, {shackle, {0.72f, 0.74f, 0.8f, 1}}, {grown(body, line), ink},
                               {body, base}, {hole, {0.3f, 0.18f, 0.05f, 1}}});
        break;
    }
    case Picture::Star: {
        auto pts = starPoints(0.95f, 0.42f, {0, -0.06f});
        auto star = [pts](Vec2 p) { return sdPolygon(p, pts); };
        base = {1.0f, 0.85f, 0.15f, 1};
        img = rasterise(size, {{grown(star, 0.05f), {0.72f, 0.42f, 0.04f, 1}}, {star, base}});
        break;
    }
    case Picture::Circle:
        img = rasterise(size, {{[](Vec2 p) { return sdCircle(p, {0, 0}, 0.96f); }, base}});
        break;
    case Picture::Confetti:
        img = rasterise(size, {{[](Vec2 p) { return sdBox(p, {0, 0}, {0.45f, 0.9f}, 0.06f); }, base}});
        break;
    case Picture::Splat: {
        // A blot: a round middle with drops thrown around it.
        auto splat = [](Vec2 p) {
            float a = std::atan2(p.y, p.x);
            float wobble = 0.08f * std::sin(a * 5.0f) + 0.05f * std::sin(a * 9.0f + 1.3f);
            float d = glm::length(p) - (0.55f + wobble);
            const Vec2 drops[] = {{0.78f, 0.3f}, {-0.7f, 0.55f}, {-0.35f, -0.8f}, {0.5f, -0.72f}, {0.05f, 0.86f}};
            const float radii[] = {0.1f, 0.08f, 0.11f, 0.07f, 0.06f};
            for (int i = 0; i < 5; ++i) d = std::min(d, sdCircle(p, drops[i], radii[i]));
            return d;
        };
        img = rasterise(size, {{splat, base}});
        break;
    }
    case Picture::Crosshair: {
        // A sight: a ring with four ticks pointing in, and a dot in the middle.
        auto ring = [](Vec2 p) { return std::fabs(sdCircle(p, {0, 0}, 0.62f)) - 0.09f; };
        auto ticks = [](Vec2 p) {
            float d = std::min(sdSegment(p, {0, 0.32f}, {0, 0.92f}, 0.075f), sdSegment(p, {0, -0.32f}, {0, -0.92f}, 0.075f));
            return std::min(d, std::min(sdSegment(p, {0.32f, 0}, {0.92f, 0}, 0.075f), sdSegment(p, {-0.32f, 0}, {-0.92f, 0}, 0.075f)));
        };
        auto sight = [ring, ticks](Vec2 p) { return std::min(std::min(ring(p), ticks(p)), sdCircle(p, {0, 0}, 0.11f)); };
        base = {0.96f, 0.26f, 0.3f, 1};
        img = rasterise(size, {{grown(sight, 0.05f), ink}, {sight, base}});
        break;
    }
    case Picture::Stopwatch: {
        // A stopwatch: the face, the crown on top, two hands, and speed lines behind it.
        Vec2 c{0.1f, -0.1f};
        auto face = [c](Vec2 p) { return sdCircle(p, c, 0.66f); };
        auto crown = [c](Vec2 p) {
            return std::min(sdBox(p, c + Vec2(0, 0.8f), {0.16f, 0.07f}, 0.03f), sdBox(p, c + Vec2(0, 0.7f), {0.06f, 0.08f}, 0));
        };
        auto hands = [c](Vec2 p) {
            return std::min(sdSegment(p, c, c + Vec2(0, 0.46f), 0.06f), sdSegment(p, c, c + Vec2(0.3f, -0.16f), 0.06f));
        };
        auto lines = [](Vec2 p) {
            float d = sdSegment(p, {-0.95f, 0.2f}, {-0.68f, 0.2f}, 0.05f);
            d = std::min(d, sdSegment(p, {-0.98f, -0.1f}, {-0.7f, -0.1f}, 0.05f));
            return std::min(d, sdSegment(p, {-0.92f, -0.4f}, {-0.66f, -0.4f}, 0.05f));
        };
        base = {0.2f, 0.78f, 0.96f, 1};
        img = rasterise(size, {{grown(lines, 0.04f), ink}, {lines, {1, 1, 1, 1}}, {grown(crown, line), ink}, {crown, base},
                               {grown(face, line), ink}, {face, base},
                               {[c](Vec2 p) { return sdCircle(p, c, 0.5f); }, {1, 1, 1, 1}},
                               {hands, ink}, {[c](Vec2 p) { return sdCircle(p, c, 0.08f); }, ink}});
        break;
    }
    case Picture::SoftDot:
    default: {
        img.width = img.height = size;
        img.rgba.assign(static_cast<size_t>(size) * size * 4, 255);
        float px = 2.0f / static_cast<float>(size);
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x) {
                Vec2 q((static_cast<float>(x) + 0.5f) * px - 1.0f, 1.0f - (static_cast<float>(y) + 0.5f) * px);
                float t = glm::clamp(1.0f - glm::length(q), 0.0f, 1.0f);
                img.pixel(x, y)[3] = static_cast<uint8_t>(std::lround(t * t * (3 - 2 * t) * 255.0f));
            }
        break;
    }
    }
    if (white) whiten(img, base);
    return img;
}

} // namespace eng
