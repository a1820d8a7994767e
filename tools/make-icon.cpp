// Draws the game's icon (a gold coin over a crosshair ring on a sky-blue rounded square) into a
// PNG, so that nothing binary ships in the repository: `make-icon OUT.png [SIZE]`.
#include "eng/render/Pictures.h"
#include "eng/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// Computes each pixel's colour and coverage from its distance to the shapes, then blends a
// rendered coin over the result and writes the PNG. The background pass must come first, because
// the coin pass mixes with the colours already stored. Bad arguments return 2, a failed write 1.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make-icon OUT.png [SIZE]\n");
        return 2;
    }
    int size = argc > 2 ? std::atoi(argv[2]) : 256;
    // atoi gives 0 for text that is not a number, so the lower bound rejects that as well.
    if (size < 16 || size > 2048) {
        std::fprintf(stderr, "make-icon: SIZE must be 16 to 2048\n");
        return 2;
    }
    eng::Bitmap icon;
    icon.width = icon.height = size;
    icon.rgba.assign(static_cast<size_t>(size) * size * 4, 0);
    float r = size * 0.5f, corner = size * 0.22f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Rounded square, a vertical sky gradient, and a white ring like the crosshair.
            float px = std::fabs(x + 0.5f - r) - (r - corner), py = std::fabs(y + 0.5f - r) - (r - corner);
            // Signed distance to the rounded edge, negative inside. At size 256 the middle pixel
            // of the left edge gets 55.82 - 56.32 = -0.5, so its alpha is full.
            float outside =
                std::hypot(std::max(px, 0.0f), std::max(py, 0.0f)) + std::min(std::max(px, py), 0.0f) - corner;
            float a = std::clamp(0.5f - outside, 0.0f, 1.0f);
            float t = static_cast<float>(y) / size;
            // Negative within the band: at size 256 the ring covers radii 96 to 108.8.
            float ring = std::fabs(std::hypot(x + 0.5f - r, y + 0.5f - r) - size * 0.40f) - size * 0.025f;
            float w = std::clamp(0.5f - ring, 0.0f, 1.0f);
            uint8_t* p = icon.pixel(x, y);
            p[0] = static_cast<uint8_t>((70 + 60 * t) * (1 - w) + 255 * w);
            p[1] = static_cast<uint8_t>((160 + 40 * t) * (1 - w) + 255 * w);
            p[2] = static_cast<uint8_t>(240 * (1 - w) + 255 * w);
            p[3] = static_cast<uint8_t>(255 * a);
        }
    eng::Bitmap coin = eng::Pictures::render("coin", size * 3 / 5);
    // At size 256 a 153-pixel coin starts at 51; one offset serves both axes.
    int off = (size - coin.width) / 2;
    for (int y = 0; y < coin.height; ++y)
        for (int x = 0; x < coin.width; ++x) {
            const uint8_t* c = coin.pixel(x, y);
            uint8_t* p = icon.pixel(x + off, y + off);
            float a = c[3] / 255.0f;
            // Alpha stays untouched, so the coin cannot change the icon's outline.
            for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(p[k] * (1 - a) + c[k] * a);
        }
    std::string error;
    if (!eng::writePng(argv[1], icon, error)) {
        std::fprintf(stderr, "make-icon: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
