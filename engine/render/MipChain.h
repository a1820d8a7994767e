#pragma once
// Smaller levels of a texture made on our side (internal to the renderer). The software GL
// driver makes mipmaps by drawing every level with a blit shader of its own, compiled the first
// time; the same filter here costs a few hundred instructions per texel of level 0 in all.
#include <cstdint>
#include <vector>

namespace eng {

// The next level of an image of w x h texels with channels bytes each: max(1, w / 2) x
// max(1, h / 2), every texel the bilinear sample of the level above at its centre, as a linear
// blit makes it (the mean of 2 x 2 texels where a size halves exactly). Sets ow and oh.
std::vector<uint8_t> halveLevel(const uint8_t* src, int32_t w, int32_t h, int32_t channels, int32_t& ow,
                                int32_t& oh);

} // namespace eng
