/*
 * Names the built-in pictures the UI accepts, checks picture names, and stores draw commands for
 * reuse from frame to frame. The list keeps its old commands beyond count_, and push() hands them
 * out again with their string storage.
 */
#include "eng/ui/UiDrawList.h"

#include "eng/render/Pictures.h"

#include <algorithm>
#include <cctype>

namespace eng {

// The shapes the UI draws itself; every other procedural picture is one of Pictures.
constexpr std::string_view kUiShapes[] = {"white", "panel", "rounded"};

std::vector<std::string> proceduralPictureNames() {
    std::vector<std::string> names(std::begin(kUiShapes), std::end(kUiShapes));
    for (std::string& n : Pictures::names(PictureUse::Interface)) names.push_back(std::move(n));
    return names;
}

bool isProceduralPicture(std::string_view name) {
    if (std::find(std::begin(kUiShapes), std::end(kUiShapes), name) != std::end(kUiShapes)) return true;
    return Pictures::usableFor(name, PictureUse::Interface);
}

std::string checkPictureName(std::string_view name) {
    if (name.empty() || isProceduralPicture(name)) return "";
    // A bare ".png" has no file name before the extension and is refused.
    if (name.size() > 4) {
        std::string ext(name.substr(name.size() - 4));
        for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (ext == ".png") return "";
    }
    std::string all;
    // The message lists the accepted names, so it is built only after the checks have failed.
    for (const std::string& n : proceduralPictureNames()) all += (all.empty() ? "" : ", ") + n;
    return "a picture name (" + all + ") or a .png file, found \"" + std::string(name) + "\"";
}

UiRect Affine2::bounds(const UiRect& r) const {
    // Rotation can make any corner the outermost, so all four are mapped: a 10 by 10 square turned
    // 45 degrees has a box about 14.1 wide.
    Vec2 p[4] = {apply({r.x, r.y}), apply({r.right(), r.y}), apply({r.right(), r.bottom()}), apply({r.x, r.bottom()})};
    Vec2 lo = p[0], hi = p[0];
    for (const Vec2& q : p) {
        lo = glm::min(lo, q);
        hi = glm::max(hi, q);
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

UiDrawCommand& UiDrawList::push(UiDrawKind kind) {
    if (count_ == items_.size()) items_.emplace_back();
    UiDrawCommand& c = items_[count_++];
    // Keep the strings' storage for the next frame.
    std::string picture = std::move(c.picture), text = std::move(c.text);
    // Resets the other fields, so nothing from the command's earlier use shows through.
    c = UiDrawCommand{};
    picture.clear();
    text.clear();
    c.picture = std::move(picture);
    c.text = std::move(text);
    c.kind = kind;
    return c;
}

} // namespace eng
