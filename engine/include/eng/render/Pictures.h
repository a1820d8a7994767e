#pragma once
// The interface's pictures (heart, coin, arrow, hand, lock, star, crosshair, stopwatch) and the particles' soft dot,
// drawn in memory from distance shapes. Each comes in its natural colours; the 2D pass and
// the particles multiply them by a tint.
#include "eng/render/RenderTypes.h"

namespace eng {

// A square RGBA image of the picture, size pixels wide, antialiased, transparent around it.
// white: the same picture in shades of white (its main colour becomes white), for tinting.
Bitmap renderPicture(Picture picture, int32_t size = 256, bool white = false);

} // namespace eng
