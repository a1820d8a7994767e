/*
 * Registers PathNode as a component without fields or methods.
 */
#include "eng/motion/PathNode.h"

#include "eng/core/Reflection.h"

namespace eng {

RS_COMPONENT(PathNode) {}

} // namespace eng
