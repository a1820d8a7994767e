// The game's pictures: which content may name them, and what they look like in the middle.
#include "eng/render/Pictures.h"
#include "eng/ui/UiTypes.h"

#include <gtest/gtest.h>

namespace {

using eng::Pictures;
using eng::PictureUse;

// The table keeps two answers apart, whether a picture exists and where content may name it:
// "softdot" exists, yet neither the interface nor particles may use it.
TEST(GamePictures, EachIsNamedWhereTheContentUsesIt) {
    struct Case {
        const char* name;
        bool ui, particles;
    };
    for (const Case& c : {Case{"heart", true, true}, Case{"coin", true, false}, Case{"arrow", true, false},
                          Case{"hand", true, false}, Case{"lock", true, false}, Case{"star", true, true},
                          Case{"crosshair", true, false}, Case{"stopwatch", true, false}, Case{"confetti", false, true},
                          Case{"splat", false, true}, Case{"circle", true, true}, Case{"softdot", false, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Pictures::has(c.name));
        EXPECT_EQ(Pictures::usableFor(c.name, PictureUse::Interface), c.ui);
        EXPECT_EQ(Pictures::usableFor(c.name, PictureUse::Particles), c.particles);
    }
    // An unknown name comes back as a message that lists the interface names, so "confetti",
    // "splat" and "softdot" are left out of it.
    EXPECT_EQ(eng::checkPictureName("hart"), "a picture name (white, panel, rounded, circle, heart, coin, arrow, hand, "
                                             "lock, star, crosshair, stopwatch) or a .png file, "
                                             "found \"hart\"");
    // Vector equality also fixes the order: the pictures shared with the interface come first,
    // then those for particles alone.
    EXPECT_EQ(Pictures::names(PictureUse::Particles),
              (std::vector<std::string>{"circle", "heart", "star", "confetti", "splat"}));
}

TEST(GamePictures, TheyAreOpaqueInTheMiddleAndTheWhiteOnesAreGrey) {
    struct Case {
        const char* name;
        int r, g, b; // the middle, roughly
    };
    for (const Case& c : {Case{"heart", 237, 46, 64}, Case{"coin", 219, 148, 15}, Case{"star", 255, 217, 38}}) {
        SCOPED_TRACE(c.name);
        eng::Bitmap img = Pictures::render(c.name, 64);
        ASSERT_EQ(img.width, 64);
        const uint8_t* mid = img.pixel(32, 34);
        EXPECT_EQ(mid[3], 255);
        // The wide tolerance leaves room for shading: the heart's red of 237 passes from 197
        // upwards.
        EXPECT_NEAR(mid[0], c.r, 40);
        EXPECT_NEAR(mid[1], c.g, 40);
        EXPECT_NEAR(mid[2], c.b, 40);
        EXPECT_EQ(img.pixel(0, 0)[3], 0) << "transparent around it";
        eng::Bitmap white = Pictures::render(c.name, 64, true);
        const uint8_t* w = white.pixel(32, 34);
        // Equal channels only prove the absence of a tint; the grey itself may have any
        // brightness.
        EXPECT_EQ(w[0], w[1]);
        EXPECT_EQ(w[1], w[2]);
    }
    // An unknown name renders to an empty bitmap, so callers can test for that instead of catching
    // an error.
    EXPECT_TRUE(Pictures::render("nothing", 64).empty());
}

} // namespace
