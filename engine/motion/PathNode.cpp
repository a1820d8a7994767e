#include "engine/motion/PathNode.h"

#include "engine/core/Reflection.h"

namespace eng {

RS_COMPONENT(PathNode) {}

} // namespace eng
