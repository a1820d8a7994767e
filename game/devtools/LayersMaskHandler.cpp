/*
 * Looks up the default and ground layers by name at creation and turns the ground layer into a bit
 * mask.
 */
#include "game/devtools/LayersMaskHandler.h"

#include "eng/core/Log.h"

namespace game {

void LayersMaskHandler::onCreate() {
    defaultLayer = eng::Layers::nameToLayer("Default");
    int ground = eng::Layers::nameToLayer("Ground");
    // Layer 8 would give 1 << 8 = 256; a negative index cannot be shifted, so it gives an empty
    // mask.
    groundMask.bits = ground >= 0 ? (1u << ground) : 0u;
    if (ground < 0)
        eng::Log::error(gameObject().path() +
                        ": LayersMaskHandler: the build names no layer \"Ground\"; the ground mask is empty");
}

RS_COMPONENT(LayersMaskHandler) {
    t.field("defaultLayer", &LayersMaskHandler::defaultLayer);
    t.field("groundMask", &LayersMaskHandler::groundMask);
}

} // namespace game
