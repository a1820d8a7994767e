/*
 * Links a shop item to the label and image that setUiElement fills.
 */
#pragma once
#include "game/core/EngineTypes.h"

namespace game {

class ItemsValueController : public eng::Component {
public:
    eng::Ref<eng::Text> _textCost;
    eng::Ref<eng::Image> _icnSkin;
    void setUiElement(int32_t _cost, const std::string& _sprite);
};

} // namespace game
