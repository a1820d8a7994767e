#pragma once
// Pictures of the engine tests' own (the engine draws only "circle" and "softdot"): a card for
// the particles and a badge for the interface, registered once by name.
#include "eng/render/Pictures.h"

namespace test {

inline void registerTestPictures() {
    using namespace eng;
    static const bool done = [] {
        Pictures::add(
            "test-card",
            [](int32_t size, bool white) {
                return shapes::paint(size,
                                     {{[](Vec2 p) {
                                           return shapes::box(p, {0, 0}, {0.45f, 0.9f}, 0.06f);
                                       },
                                       Color(1, 1, 1)}},
                                     Color(1, 1, 1), white);
            },
            PictureUse::Particles, 64);
        Pictures::add(
            "test-badge",
            [](int32_t size, bool white) {
                const Color gold(1.0f, 0.78f, 0.12f);
                return shapes::paint(size,
                                     {{[](Vec2 p) {
                                           return shapes::circle(p, {0, 0}, 0.9f);
                                       },
                                       gold}},
                                     gold, white);
            },
            PictureUse::Both);
        return true;
    }();
    static_cast<void>(done);
}

} // namespace test
