/*
 * Halves an image with a bilinear filter. The sample positions are worked out once per axis and
 * then combined for every texel, each channel on its own.
 */
#include "engine/render/MipChain.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

// Where each texel of the smaller level samples the larger one, along one axis.
struct Tap {
    int32_t a, b;
    float t;
};

std::vector<Tap> taps(int32_t from, int32_t to) {
    std::vector<Tap> out(static_cast<size_t>(to));
    const float step = static_cast<float>(from) / static_cast<float>(to);
    for (int32_t i = 0; i < to; ++i) {
        // Texel centres lie at half positions, hence the two halves. From 5 to 2 texels the step
        // is 2.5: texel 0 samples at 0.75, between 0 and 1, and texel 1 at 3.25, between 3 and 4.
        // From 4 to 2 the weights are all 0.5.
        const float s = (static_cast<float>(i) + 0.5f) * step - 0.5f;
        const float f = std::floor(s);
        const int32_t a = static_cast<int32_t>(f);
        // The clamp repeats the edge texel. An axis of one texel stays at one, and its second tap
        // would otherwise read past the end.
        out[static_cast<size_t>(i)] = {std::clamp(a, 0, from - 1), std::clamp(a + 1, 0, from - 1), s - f};
    }
    return out;
}

} // namespace

std::vector<uint8_t> halveLevel(const uint8_t* src, int32_t w, int32_t h, int32_t channels, int32_t& ow,
                                int32_t& oh) {
    ow = std::max(1, w / 2);
    oh = std::max(1, h / 2);
    std::vector<uint8_t> out(static_cast<size_t>(ow) * static_cast<size_t>(oh) * static_cast<size_t>(channels));
    const std::vector<Tap> xs = taps(w, ow), ys = taps(h, oh);
    const size_t row = static_cast<size_t>(w) * static_cast<size_t>(channels);
    uint8_t* o = out.data();
    for (const Tap& y : ys) {
        const uint8_t* r0 = src + static_cast<size_t>(y.a) * row;
        const uint8_t* r1 = src + static_cast<size_t>(y.b) * row;
        for (const Tap& x : xs) {
            const size_t c0 = static_cast<size_t>(x.a) * static_cast<size_t>(channels);
            const size_t c1 = static_cast<size_t>(x.b) * static_cast<size_t>(channels);
            for (int32_t c = 0; c < channels; ++c) {
                const float top = static_cast<float>(r0[c0 + c]) * (1 - x.t) + static_cast<float>(r0[c1 + c]) * x.t;
                const float bot = static_cast<float>(r1[c0 + c]) * (1 - x.t) + static_cast<float>(r1[c1 + c]) * x.t;
                *o++ = static_cast<uint8_t>(std::lround(std::clamp(top * (1 - y.t) + bot * y.t, 0.0f, 255.0f)));
            }
        }
    }
    return out;
}

} // namespace eng
