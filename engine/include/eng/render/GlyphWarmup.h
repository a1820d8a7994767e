#pragma once
// Glyph distance fields worked out on worker threads while the window opens, so that the first
// frames find the glyphs their texts need ready to place (see Font::prepare).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace eng {

class Font;

class GlyphWarmup {
public:
    // The glyphs of a text at a text size, in one of the shared fonts.
    struct Texts {
        bool bold = false;
        float size = 24;
        std::string text;
    };
    // Starts the workers (none for no work). The glyphs are worked out in the order given.
    GlyphWarmup(const std::vector<Texts>& texts, int threads);
    // Stops the workers between glyphs and waits for them.
    ~GlyphWarmup();
    GlyphWarmup(const GlyphWarmup&) = delete;
    GlyphWarmup& operator=(const GlyphWarmup&) = delete;

    // Waits until every glyph is worked out (or the workers were stopped).
    void wait();

private:
    struct Item {
        const Font* font;
        int bucket;
        uint32_t cp;
    };
    std::vector<Item> items_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

} // namespace eng
