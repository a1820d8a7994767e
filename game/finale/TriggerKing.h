#pragma once
// The king's landing: his flight ends on the ground and he slides onto his target.
#include "game/core/EngineTypes.h"

namespace game {

class TriggerKing : public eng::Component {
public:
    TransformRef Target;
    void onTriggerEnter(eng::Collider& other) override;
    // A collider of an object with this tag entered (onTriggerEnter passes the other collider's tag here).
    void Entered(const std::string& otherTag);
};

} // namespace game
