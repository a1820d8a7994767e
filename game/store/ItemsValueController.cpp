/*
 * Puts one shop item's price and picture on its two widgets, which are registered by name at the
 * end.
 */
#include "game/store/ItemsValueController.h"

#include "eng/core/Log.h"
#include "eng/ui/Image.h"
#include "eng/ui/Text.h"

#include <string>

namespace game {

// The two widgets are handled separately, so a missing price label logs an error but the picture
// is still set.
void ItemsValueController::setUiElement(int32_t _cost, const std::string& _sprite) {
    if (eng::Text* label = _textCost.get()) label->setText(std::to_string(_cost));
    else eng::Log::error("ItemsValueController on \"" + gameObject().path() + "\": no _textCost label for the price");
    if (eng::Image* icon = _icnSkin.get()) icon->setPicture(_sprite);
    else eng::Log::error("ItemsValueController on \"" + gameObject().path() + "\": no _icnSkin image for the picture");
}

RS_COMPONENT(ItemsValueController) {
    t.field("_textCost", &ItemsValueController::_textCost);
    t.field("_icnSkin", &ItemsValueController::_icnSkin);
}

} // namespace game
