/*
 * Registers a skin's price and picture under their reflection names.
 */
#include "game/store/ShopItems.h"

namespace game {

RS_RECORD(ShopItems) {
    r.field("Cost", &ShopItems::Cost);
    r.field("Sprite", &ShopItems::Sprite);
}

} // namespace game
