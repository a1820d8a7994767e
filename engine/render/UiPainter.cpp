/*
 * Turns UI draw commands, strictly in list order, into calls on the 2D pass, so later commands
 * land on top and clips nest as pushed. A rectangle takes the first route that fits: a plain
 * shape, a clipped rounded bar, or an image whose texture comes from texture(). Ids of pictures
 * loaded from files are kept between calls in files_, failures included, and belong to one
 * renderer.
 */
#include "engine/render/UiPainter.h"

#include "eng/core/Content.h"
#include "eng/core/Log.h"
#include "eng/render/Draw2D.h"
#include "eng/render/Pictures.h"
#include "eng/render/Renderer.h"
#include "eng/ui/UiDrawList.h"

#include <algorithm>

namespace eng {

namespace {

Rect toRect(const UiRect& r) { return {r.x, r.y, r.w, r.h}; }

// Modes other than horizontal and radial leave the default mode of Fill in place.
Fill toFill(const UiDrawCommand& c) {
    Fill f;
    f.amount = c.fillAmount;
    if (c.fill == UiFillMode::Horizontal) f.mode = FillMode::Horizontal;
    else if (c.fill == UiFillMode::Radial) f.mode = FillMode::Radial;
    return f;
}

// The rect of a picture of the given aspect (width / height) fitted inside r, centred.
Rect fitted(const Rect& r, float aspect) {
    // Without a usable aspect or height there is nothing to fit, and the rect comes back
    // unchanged.
    if (aspect <= 0 || r.h <= 0) return r;
    // Tries the full width first and falls back to the full height. A square picture in a 200x100
    // rect would be 200 high, so it becomes 100x100, moved right by 50.
    float w = r.w, h = r.w / aspect;
    if (h > r.h) {
        h = r.h;
        w = r.h * aspect;
    }
    return {r.x + (r.w - w) * 0.5f, r.y + (r.h - h) * 0.5f, w, h};
}

} // namespace

// Built-in pictures win over files of the same name and are fetched in white so the tint decides
// their colour. The missing flag is set only for a file that failed to load, since a texture of 0
// is also used for plain rectangles.
TextureId UiPainter::texture(Renderer& r, const std::string& picture, bool& missing) {
    missing = false;
    if (Pictures::has(picture)) return r.pictureTexture(picture, true);
    auto it = files_.find(picture);
    if (it != files_.end()) {
        missing = it->second == 0;
        return it->second;
    }
    std::string error;
    TextureId id = r.loadTexture(Content::path(picture), error);
    if (!id) Log::error("UI picture \"" + picture + "\": " + error);
    // A failed load is stored as 0, so the file is not read and the error not logged again on
    // every paint.
    files_[picture] = id;
    missing = id == 0;
    return id;
}

void UiPainter::paint(const UiDrawList& list, Draw2D& d, Renderer& r) {
    // Ids from another renderer would point at unrelated textures, so the cache starts afresh when
    // the serial changes.
    if (serial_ != r.serial()) {
        serial_ = r.serial();
        files_.clear();
    }
    TextStyle style;
    for (const UiDrawCommand& c : list) {
        switch (c.kind) {
        case UiDrawKind::PushClip: d.pushClip(toRect(c.rect)); break;
        case UiDrawKind::PopClip: d.popClip(); break;
        case UiDrawKind::Text: {
            style.size = c.fontSize;
            style.color = c.color;
            style.align = c.horizontalAlignment == UiHAlign::Left     ? TextAlign::Left
                          : c.horizontalAlignment == UiHAlign::Center ? TextAlign::Center
                                                                      : TextAlign::Right;
            style.valign = c.verticalAlignment == UiVAlign::Top      ? TextVAlign::Top
                           : c.verticalAlignment == UiVAlign::Middle ? TextVAlign::Middle
                                                                     : TextVAlign::Bottom;
            style.bold = c.bold;
            style.wrap = c.wrap;
            style.outlineWidth = c.outlineWidth;
            style.outlineColor = c.outlineColor;
            d.text(c.text, toRect(c.rect), style);
            break;
        }
        case UiDrawKind::Rect: {
            Rect rect = toRect(c.rect);
            const std::string& pic = c.picture;
            bool plain = pic.empty() || pic == "white";
            // The shape calls take an upright rect and no fill amount, so rotated or partly filled
            // commands go on to the image route.
            if (c.axisAligned && c.fill == UiFillMode::None) {
                if (plain) {
                    d.rect(rect, c.color);
                    break;
                }
                if (pic == "panel") {
                    d.roundedRect(rect, c.cornerRadius, c.color);
                    break;
                }
                if (pic == "rounded") {
                    // Half the shorter side makes the ends semicircles: 20 for a 120x40 rect.
                    d.roundedRect(rect, std::min(rect.w, rect.h) * 0.5f, c.color);
                    break;
                }
                if (pic == "circle") {
                    d.ellipse(rect, c.color);
                    break;
                }
            }
            // Bars that fill from the left keep their round ends: the shape is cut by a clip.
            if (c.axisAligned && c.fill == UiFillMode::Horizontal && (pic == "panel" || pic == "rounded")) {
                // Only the clip shrinks; the shape keeps its full width. A 200 wide bar at 0.25
                // shows its first 50 pixels, left corners intact.
                d.pushClip({rect.x, rect.y, rect.w * std::clamp(c.fillAmount, 0.0f, 1.0f), rect.h});
                d.roundedRect(rect, pic == "panel" ? c.cornerRadius : std::min(rect.w, rect.h) * 0.5f, c.color);
                d.popClip();
                break;
            }
            TextureId tex = 0;
            if (!plain && pic != "panel" && pic != "rounded") {
                bool missing = false;
                tex = texture(r, pic, missing);
                // A picture that could not be loaded draws nothing, rather than a solid block in
                // the tint colour.
                if (missing) break;
            }
            if (c.axisAligned) {
                if (c.keepAspect && tex) {
                    Vec2 size = r.textureSize(tex);
                    rect = fitted(rect, size.y > 0 ? size.x / size.y : 1.0f);
                }
                ImageDraw img;
                img.rect = rect;
                img.texture = tex;
                img.tint = c.color;
                img.fill = toFill(c);
                d.image(img);
            } else {
                // A rotated command passes its four corners, with the whole picture stretched
                // across them.
                d.imageQuad(c.corner, tex, c.color, {0, 0, 1, 1}, toFill(c));
            }
            break;
        }
        }
    }
}

} // namespace eng
