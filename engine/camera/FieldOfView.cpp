/*
 * Converts between horizontal and vertical angles in degrees by scaling the tangent of the half
 * angle: 90 across at 200 by 100 gives about 53.13 down. Sizes not above zero return the input.
 */
#include "eng/camera/FieldOfView.h"

#include "eng/core/Math.h"

#include <cmath>

namespace eng {

float verticalFieldOfView(float horizontalDeg, float width, float height) {
    if (!(width > 0) || !(height > 0)) return horizontalDeg;
    return 2.0f * std::atan(std::tan(horizontalDeg * kDeg2Rad * 0.5f) * height / width) * kRad2Deg;
}

float horizontalFieldOfView(float verticalDeg, float width, float height) {
    if (!(width > 0) || !(height > 0)) return verticalDeg;
    return 2.0f * std::atan(std::tan(verticalDeg * kDeg2Rad * 0.5f) * width / height) * kRad2Deg;
}

} // namespace eng
