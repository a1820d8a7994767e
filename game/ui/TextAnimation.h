/*
 * Scales a text object to a given size and, after a short pause, towards nothing.
 */
#pragma once
#include "game/core/EngineTypes.h"

namespace game {

class TextAnimation : public eng::Component {
public:
    void Scale(eng::GameObject* _text, const eng::Vec3& targetScale, float _duration);
    void Control() {}

private:
    eng::Routine ShrinkLater(eng::Ref<eng::GameObject> text);
};

} // namespace game
