/*
 * Keeps a default layer number and a ground mask on a component.
 */
#pragma once
#include "game/core/EngineTypes.h"

namespace game {

class LayersMaskHandler : public eng::Component {
public:
    int32_t defaultLayer = 0;
    eng::LayerMask groundMask;
    void onCreate() override;
};

} // namespace game
