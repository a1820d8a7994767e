// The renderer's textures: pictures, PNG files, the font atlases and words drawn as textures.
#include "eng/render/Renderer.h"

#include "eng/core/Log.h"
#include "eng/render/Pictures.h"
#include "engine/render/GlBackend.h"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace eng {

namespace {

// Builds the key under which textTexture caches a drawn text: the text itself, then size, bold,
// outline width and both colours. Alignment is left out because renderText forces it to top left.
// The %g format keeps six significant digits, so styles that differ only beyond that share a key.
std::string styleKey(std::string_view text, const TextStyle& s) {
    std::string k(text);
    char buf[160];
    std::snprintf(buf, sizeof buf, "|%g|%d|%g|%g,%g,%g,%g|%g,%g,%g,%g", s.size, s.bold ? 1 : 0, s.outlineWidth,
                  s.color.r, s.color.g, s.color.b, s.color.a, s.outlineColor.r, s.outlineColor.g, s.outlineColor.b,
                  s.outlineColor.a);
    return k + buf;
}

} // namespace

// --- textures -------------------------------------------------------------------------------

TextureId Renderer::addTextureEntry(TextureEntry e) {
    // Stores the entry in a freed slot if there is one, else at the end, and returns its index as
    // the id. The other methods take 0 to mean no texture, so slot 0 has to be occupied before the
    // first call.
    e.live = true;
    if (!freeTextures_.empty()) {
        TextureId id = freeTextures_.back();
        freeTextures_.pop_back();
        // The version carries on from the slot's former texture instead of restarting at 1, so a
        // reused id never shows a version it had before. A slot removed at version 3 goes to 4,
        // and its next texture gets 5.
        e.version = textures_[id].version + 1;
        textures_[id] = std::move(e);
        return id;
    }
    e.version = 1;
    textures_.push_back(std::move(e));
    return static_cast<TextureId>(textures_.size() - 1);
}

TextureId Renderer::addTexture(Bitmap image, bool smooth) {
    // The cast makes the product a size_t, so large dimensions do not overflow an int. A 2x3 image
    // must bring exactly 24 bytes.
    if (image.empty() || image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        Log::error("addTexture: the image is empty or its pixel data does not match " + std::to_string(image.width) +
                   "x" + std::to_string(image.height));
        return 0;
    }
    TextureEntry e;
    e.width = image.width;
    e.height = image.height;
    e.pixels = std::move(image.rgba);
    e.smooth = smooth;
    e.mipmaps = smooth;
    return addTextureEntry(std::move(e));
}

// Swaps in new pixels under the same id, so ids held elsewhere stay valid. The size may change;
// the smooth and mipmap settings stay as they were.
bool Renderer::updateTexture(TextureId id, Bitmap image) {
    if (id <= 0 || id >= static_cast<TextureId>(textures_.size()) || !textures_[id].live) {
        Log::error("updateTexture: there is no texture " + std::to_string(id));
        return false;
    }
    if (image.empty() || image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        Log::error("updateTexture: the image for texture " + std::to_string(id) + " is empty or malformed");
        return false;
    }
    TextureEntry& e = textures_[id];
    e.width = image.width;
    e.height = image.height;
    // Reset because the entry may have been a font atlas, which has one channel.
    e.channels = 4;
    e.pixels = std::move(image.rgba);
    ++e.version;
    return true;
}

// An unknown or already removed id is ignored, which also keeps an id from entering freeTextures_
// twice and being handed to two textures.
void Renderer::removeTexture(TextureId id) {
    if (id <= 0 || id >= static_cast<TextureId>(textures_.size()) || !textures_[id].live) return;
    // The id can be given out again, so the caches must forget it first; otherwise a later lookup
    // would return some other texture. A cleared atlas id makes fontAtlasTexture build the atlas
    // again on its next use.
    for (auto& made : pictures_) std::erase_if(made, [id](const auto& p) { return p.second == id; });
    for (auto& row : atlases_)
        for (TextureId& a : row)
            if (a == id) a = 0;
    for (auto it = textTextures_.begin(); it != textTextures_.end();)
        it = it->second == id ? textTextures_.erase(it) : std::next(it);
    TextureEntry& e = textures_[id];
    e.live = false;
    e.pixels.clear();
    // clear() alone keeps the capacity, so this asks for the memory back.
    e.pixels.shrink_to_fit();
    ++e.version;
    freeTextures_.push_back(id);
}

// Decodes the file to four channels whatever it holds, which is what addTexture expects. Returns 0
// on failure; error is written only when decoding fails.
TextureId Renderer::loadTexture(const std::string& path, std::string& error, bool smooth) {
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    if (!data) {
        const char* why = stbi_failure_reason();
        error = "cannot read the image '" + path + "': " + (why ? why : "unknown reason");
        return 0;
    }
    Bitmap img;
    img.width = w;
    img.height = h;
    img.rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    return addTexture(std::move(img), smooth);
}

Vec2 Renderer::textureSize(TextureId id) const {
    if (id <= 0 || id >= static_cast<TextureId>(textures_.size()) || !textures_[id].live) return {0, 0};
    return {static_cast<float>(textures_[id].width), static_cast<float>(textures_[id].height)};
}

// White and coloured versions of a picture are cached apart, each drawn on first request. A name
// without a positive draw size gives 0 and is not remembered.
TextureId Renderer::pictureTexture(std::string_view name, bool white) {
    auto& made = pictures_[white ? 1 : 0];
    for (const auto& [n, id] : made)
        if (n == name) return id;
    const int32_t size = Pictures::drawSize(name);
    if (size <= 0) return 0;
    TextureId id = addTexture(Pictures::render(name, size, white), true);
    made.emplace_back(std::string(name), id);
    return id;
}

TextureId Renderer::fontAtlasTexture(bool bold, int bucket) {
    if (bucket < 0 || bucket >= Font::kBucketCount) return 0;
    // A reference into the cache, so assigning id below also stores it for later calls.
    TextureId& id = atlases_[bold ? 1 : 0][bucket];
    if (!id) {
        const Font::Atlas& a = font(bold).atlas(bucket);
        if (a.width <= 0 || a.pixels.empty()) return 0;
        TextureEntry e;
        e.width = a.width;
        e.height = a.height;
        e.channels = 1;
        e.pixels = a.pixels;
        e.smooth = true;
        e.mipmaps = false;
        id = addTextureEntry(std::move(e));
        // Remembered so that syncFontAtlases can tell when the font has changed its atlas since
        // this copy.
        atlasVersions_[bold ? 1 : 0][bucket] = a.version;
    }
    return id;
}

// Copies the pixels of atlases whose version has moved on into their textures, skipping those
// without one. Width and height are not copied, so this relies on an atlas keeping its size.
void Renderer::syncFontAtlases() {
    for (int b = 0; b < 2; ++b)
        for (int k = 0; k < Font::kBucketCount; ++k) {
            TextureId id = atlases_[b][k];
            if (!id) continue;
            const Font::Atlas& a = font(b == 1).atlas(k);
            if (a.version == atlasVersions_[b][k]) continue;
            TextureEntry& e = textures_[id];
            e.pixels = a.pixels;
            ++e.version;
            atlasVersions_[b][k] = a.version;
        }
}

// Drops the pixel copies of the textures the backend reports as uploaded. Size and version stay,
// so textureSize still answers for them.
void Renderer::releaseUploadedPixels() {
    for (TextureId id : backend_->takeUploaded()) {
        TextureEntry& e = textures_[static_cast<size_t>(id)];
        e.pixels.clear();
        e.pixels.shrink_to_fit();
    }
}

const Font& Renderer::font(bool bold) const { return Font::shared(bold); }

// Draws text on the CPU from the distance values in the font atlas. The first loop gathers each
// pixel's distance to the nearest glyph edge, the second turns distances into fill and outline
// colour.
Bitmap Renderer::renderText(std::string_view text, const TextStyle& styleIn) const {
    TextStyle style = styleIn;
    style.align = TextAlign::Left;
    style.valign = TextVAlign::Top;
    const Font& f = font(style.bold);
    TextLayout layout;
    layoutText(f, text, style, {0, 0}, layout);
    int bucket = layout.bucket;
    const Font::Atlas& atlas = f.atlas(bucket);
    // Scale from atlas pixels to text pixels: size 24 drawn from a bucket of 48 gives 0.5.
    float ratio = std::max(style.size, 1.0f) / static_cast<float>(Font::kBucketSizes[bucket]);
    // Atlas value to signed pixels at the text size (positive inside).
    float k = 255.0f * static_cast<float>(Font::kBucketPadding[bucket]) / 128.0f * ratio;
    // The atlas holds distances only as far as its padding, so a wider outline would be cut off.
    // With padding 8 and ratio 0.5 the limit is 3.5 pixels.
    float outline =
        std::clamp(style.outlineWidth, 0.0f, static_cast<float>(Font::kBucketPadding[bucket]) * ratio - 0.5f);
    // Room on every side for the outline and its soft edge: an outline of 1.5 gives a margin of 4.
    int margin = static_cast<int>(std::ceil(outline)) + 2;
    Bitmap img;
    img.width = std::max(1, static_cast<int>(std::ceil(layout.size.x)) + 2 * margin);
    img.height = std::max(1, static_cast<int>(std::ceil(layout.size.y)) + 2 * margin);
    img.rgba.assign(static_cast<size_t>(img.width) * img.height * 4, 0);
    if (atlas.pixels.empty()) return img;
    // The start value is far outside any glyph, so pixels no quad touches end up transparent.
    std::vector<float> dist(static_cast<size_t>(img.width) * img.height, -1e9f);
    // Blends the four nearest atlas pixels. Their centres lie at half positions, hence the 0.5: a
    // position of 3.0 becomes 2.5 and mixes columns 2 and 3 equally.
    auto sample = [&](float u, float v) {
        float x = u * static_cast<float>(atlas.width) - 0.5f, y = v * static_cast<float>(atlas.height) - 0.5f;
        int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
        auto at = [&](int xx, int yy) {
            xx = std::clamp(xx, 0, atlas.width - 1);
            yy = std::clamp(yy, 0, atlas.height - 1);
            const size_t i = static_cast<size_t>(yy) * atlas.width + xx;
            return i < atlas.pixels.size() ? static_cast<float>(atlas.pixels[i]) : 0.0f;
        };
        float top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
        float bot = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
        return (top * (1 - fy) + bot * fy) / 255.0f;
    };
    for (const GlyphQuad& q : layout.quads) {
        int px0 = std::max(0, static_cast<int>(std::floor(q.x0)) + margin);
        int py0 = std::max(0, static_cast<int>(std::floor(q.y0)) + margin);
        int px1 = std::min(img.width, static_cast<int>(std::ceil(q.x1)) + margin);
        int py1 = std::min(img.height, static_cast<int>(std::ceil(q.y1)) + margin);
        for (int y = py0; y < py1; ++y)
            for (int x = px0; x < px1; ++x) {
                // The pixel's centre in layout coordinates, with the margin taken off again.
                float cx = static_cast<float>(x - margin) + 0.5f, cy = static_cast<float>(y - margin) + 0.5f;
                float tu = (cx - q.x0) / (q.x1 - q.x0), tv = (cy - q.y0) / (q.y1 - q.y0);
                if (tu < 0 || tu > 1 || tv < 0 || tv > 1) continue;
                // Value 128 is the glyph edge. With padding 8 and ratio 0.5, a value of 192 comes
                // out as 2 pixels inside.
                float d = (sample(q.u0 + (q.u1 - q.u0) * tu, q.v0 + (q.v1 - q.v0) * tv) - 128.0f / 255.0f) * k;
                float& slot = dist[static_cast<size_t>(y) * img.width + x];
                // Quads of neighbouring glyphs can overlap; keeping the larger distance stops the
                // empty border of one from erasing the other.
                slot = std::max(slot, d);
            }
    }
    Color fc = style.color, oc = outline > 0 ? style.outlineColor : style.color;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            float d = dist[static_cast<size_t>(y) * img.width + x];
            // Coverage ramps over one pixel around the edge: distance -0.5 gives 0, 0 gives 0.5
            // and 0.5 gives 1. The outline uses the same ramp moved outwards by its width.
            float cf = std::clamp(d + 0.5f, 0.0f, 1.0f);
            float co = std::clamp(d + outline + 0.5f, 0.0f, 1.0f);
            float a = fc.a * cf + oc.a * co * (1 - cf);
            uint8_t* o = img.pixel(x, y);
            // The pixel is already zero, and mix below divides by a.
            if (a <= 0) continue;
            // Lays the fill over the outline, then divides by the joint alpha so the stored colour
            // is not premultiplied.
            auto mix = [&](float f, float oo) { return (f * fc.a * cf + oo * oc.a * co * (1 - cf)) / a; };
            o[0] = static_cast<uint8_t>(std::lround(std::clamp(mix(fc.r, oc.r), 0.0f, 1.0f) * 255));
            o[1] = static_cast<uint8_t>(std::lround(std::clamp(mix(fc.g, oc.g), 0.0f, 1.0f) * 255));
            o[2] = static_cast<uint8_t>(std::lround(std::clamp(mix(fc.b, oc.b), 0.0f, 1.0f) * 255));
            o[3] = static_cast<uint8_t>(std::lround(std::clamp(a, 0.0f, 1.0f) * 255));
        }
    return img;
}

// Each distinct text and style gets its own texture, so a text that keeps changing adds one per
// value; removeTexture drops the cache entry along with the texture.
TextureId Renderer::textTexture(std::string_view text, const TextStyle& style) {
    std::string key = styleKey(text, style);
    auto it = textTextures_.find(key);
    if (it != textTextures_.end()) return it->second;
    TextureId id = addTexture(renderText(text, style), true);
    textTextures_[key] = id;
    return id;
}

} // namespace eng
