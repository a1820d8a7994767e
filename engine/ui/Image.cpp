/*
 * Sets an image's picture, keeping the old one if the name is refused, and records the look a
 * button gives it for one pass.
 */
#include "eng/ui/Image.h"

#include "eng/core/Log.h"

namespace eng {

void Image::setPicture(const std::string& name) {
    std::string err = checkPictureName(name);
    if (!err.empty()) {
        Log::error("Image on \"" + gameObject().path() + "\": expected " + err + "; the picture stays \"" +
                   picture_.name + "\"");
        return;
    }
    picture_.name = name;
}

void Image::setTransition(const Color& tint, const std::string* picture, uint64_t pass) {
    tint_ = tint;
    // Only the pointer is kept, so the string must outlive its use.
    swap_ = picture;
    transitionPass_ = pass;
}

} // namespace eng
