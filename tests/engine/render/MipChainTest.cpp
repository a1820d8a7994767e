// The smaller levels of a texture made on our side must be what the GPU's linear blit makes.
#include "engine/render/MipChain.h"

#include <gtest/gtest.h>

#include <vector>

using namespace eng;

namespace {

struct LevelCase {
    const char* name;
    int32_t w, h, channels;
    std::vector<uint8_t> in;
    int32_t ow, oh;
    std::vector<uint8_t> out;
};

TEST(MipChain, NextLevelIsTheLinearSampleAtEachTexelsCentre) {
    const LevelCase cases[] = {
        // Halving exactly: the mean of 2 x 2, per channel, rounded.
        {"2x2 RGBA", 2, 2, 4, {0, 10, 255, 255, 100, 20, 255, 0, 50, 30, 0, 255, 250, 41, 0, 0}, 1, 1,
         {100, 25, 128, 128}},
        {"4x2 one channel", 4, 2, 1, {0, 4, 8, 8, 4, 0, 100, 200}, 2, 1, {2, 79}},
        // A side of one texel stays one texel; the other side still halves.
        {"1x4 column", 1, 4, 1, {10, 20, 30, 50}, 1, 2, {15, 40}},
        {"1x1 stays", 1, 1, 2, {7, 9}, 1, 1, {7, 9}},
        // Odd sizes: 3 -> 1 samples the middle texel, 5 -> 2 falls between texels 0|1 and 3|4.
        {"3x3 centre", 3, 3, 1, {0, 0, 0, 0, 90, 0, 0, 0, 0}, 1, 1, {90}},
        {"5x1 quarter taps", 5, 1, 1, {0, 200, 0, 40, 80}, 2, 1, {150, 50}},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t ow = 0, oh = 0;
        std::vector<uint8_t> out = halveLevel(c.in.data(), c.w, c.h, c.channels, ow, oh);
        EXPECT_EQ(ow, c.ow);
        EXPECT_EQ(oh, c.oh);
        EXPECT_EQ(out, c.out);
    }
}

} // namespace
