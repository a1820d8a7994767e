/*
 * Carries the callback that passes a joystick direction to its consumer.
 */
#pragma once
#include "game/core/EngineTypes.h"

#include <functional>

namespace game {

class PlayerInput : public eng::Component {
public:
    enum class InputType { Joystick = 0, Swipe = 1 };
    using GetDir = std::function<void(const eng::Vec3&)>;

    InputType currentInputType = InputType::Swipe;
    // Empty until assigned, so callers must test it first.
    GetDir OnPlayerInput;
};

} // namespace game
