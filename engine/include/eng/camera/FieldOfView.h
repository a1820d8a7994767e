#pragma once
// Field-of-view conversions between the horizontal and vertical angle of a screen, in degrees.
namespace eng {

// The vertical angle that shows the given horizontal angle on a width x height screen:
// v = 2 atan(tan(h / 2) * height / width). Sizes that are not positive give back h.
float verticalFieldOfView(float horizontalDeg, float width, float height);
// The inverse: the horizontal angle a vertical angle shows on the screen.
float horizontalFieldOfView(float verticalDeg, float width, float height);

} // namespace eng
