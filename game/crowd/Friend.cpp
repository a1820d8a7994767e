/*
 * Holds the object's x between two limits each frame; AddNewFriend derives those limits from the
 * platform's edges and the group's extent.
 */
#include "game/crowd/Friend.h"

namespace game {

void Friend::AddNewFriend(float NewX) {
    if (NewX > MaxX) MaxX = NewX;
    else if (NewX < MinX) MinX = NewX;
    // With a platform edge at 5 and MaxX = 2, x may reach 3.
    PossibleMax = MaxOfPlatform - MaxX;
    PossibleMin = MinOfPlatform - MinX;
}

void Friend::onFrame() {
    moveX = eng::clampf(transform().position().x, PossibleMin, PossibleMax);
    // Also sets y and z to 0.
    transform().setPosition(eng::Vec3(moveX, 0, 0));
}

RS_COMPONENT(Friend) {
    t.field("MaxX", &Friend::MaxX);
    t.field("MinX", &Friend::MinX);
    t.field("MaxOfPlatform", &Friend::MaxOfPlatform);
    t.field("MinOfPlatform", &Friend::MinOfPlatform);
    t.field("PossibleMax", &Friend::PossibleMax);
    t.field("PossibleMin", &Friend::PossibleMin);
    t.field("moveX", &Friend::moveX);
}

} // namespace game
