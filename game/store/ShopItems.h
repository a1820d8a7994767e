#pragma once
// One skin for sale: its price and its picture.
#include "eng/core/Reflection.h"

#include <string>

namespace game {

struct ShopItems : eng::Record {
    int32_t Cost = 0;
    std::string Sprite;
};

} // namespace game
