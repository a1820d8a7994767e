#pragma once
// A pulsing heart over one friend, shown when that friend is recruited.
#include "game/core/EngineTypes.h"

namespace game {

class HeartScaler : public eng::Component {
public:
    float _durationTime = 0.3f;
    eng::Vec3 _targetScale{1.3f, 1.3f, 1.3f};
    TransformRef _parent;

    void onFirstFrame() override;

private:
    void Activate(eng::GameObject* x);
    // Shows the heart's mesh.
    void showMesh();
};

} // namespace game
