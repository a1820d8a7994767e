/*
 * Listens for the friends that landing shots report, and when the reported one is this heart's own
 * _parent, turns its mesh on and starts it pulsing.
 */
#include "game/gun/HeartScaler.h"

#include "eng/core/Log.h"
#include "eng/core/Tween.h"
#include "eng/render/MeshRenderer.h"
#include "game/gun/Gun.h"

namespace game {

void HeartScaler::onFirstFrame() {
    if (!_parent)
        eng::Log::error("HeartScaler on \"" + gameObject().path() +
                        "\": no _parent friend is set; the heart never shows");
    Gun::OnFriendTriggered.subscribe(this, [this](eng::GameObject* x) { Activate(x); });
}

void HeartScaler::Activate(eng::GameObject* x) {
    // The channel carries other hearts' friends as well, so those are dropped here. The null test
    // keeps a null friend from matching an unset _parent.
    if (!x || x != _parent.get()) return;
    showMesh();
    // Each recruit of this friend starts one more endless pulse.
    eng::Tweens::scaleTo(gameObject(), _targetScale, _durationTime).setLoops(-1, eng::LoopType::Yoyo);
}

void HeartScaler::showMesh() {
    if (auto* mesh = getComponent<eng::MeshRenderer>()) mesh->setEnabled(true);
}

RS_COMPONENT(HeartScaler) {
    t.field("_durationTime", &HeartScaler::_durationTime);
    t.field("_targetScale", &HeartScaler::_targetScale);
    t.field("_parent", &HeartScaler::_parent);
}

} // namespace game
