#pragma once
// A marker on a path (the finish, a checkpoint): its transform is all there is to it. Moving a
// node never changes the path's control points.
#include "eng/core/Component.h"

namespace eng {

class PathNode : public Component {};

} // namespace eng
