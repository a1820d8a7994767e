/*
 * Prepares glyphs on background threads. The constructor reduces the texts to a list of distinct
 * font, size bucket and codepoint, which stays fixed once the threads start, so they read it
 * without a lock. The destructor asks the threads to stop and joins them, because they use this
 * object's members until they end.
 */
#include "eng/render/GlyphWarmup.h"

#include "eng/render/Font.h"

#include <algorithm>

namespace eng {

GlyphWarmup::GlyphWarmup(const std::vector<Texts>& texts, int threads) {
    for (const Texts& t : texts) {
        const Font& font = Font::shared(t.bold);
        if (!font.loaded()) continue;
        const int bucket = Font::bucketFor(t.size);
        for (size_t i = 0; i < t.text.size();) {
            const uint32_t cp = font.resolve(nextCodepoint(t.text, i));
            Item item{&font, bucket, cp};
            auto same = [&](const Item& o) { return o.font == item.font && o.bucket == item.bucket && o.cp == item.cp; };
            if (std::find_if(items_.begin(), items_.end(), same) == items_.end()) items_.push_back(item);
        }
    }
    if (items_.empty()) return;
    const int n = std::clamp(threads, 1, static_cast<int>(items_.size()));
    for (int t = 0; t < n; ++t)
        threads_.emplace_back([this] {
            std::vector<uint32_t> one(1);
            // fetch_add hands each index to one thread, so no item is prepared twice.
            for (size_t i; !stop_.load(std::memory_order_relaxed) && (i = next_.fetch_add(1)) < items_.size();) {
                one[0] = items_[i].cp;
                items_[i].font->prepare(items_[i].bucket, one, &stop_);
            }
        });
}

void GlyphWarmup::wait() {
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

GlyphWarmup::~GlyphWarmup() {
    stop_ = true;
    wait();
}

} // namespace eng
