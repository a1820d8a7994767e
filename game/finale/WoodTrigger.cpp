#include "game/finale/WoodTrigger.h"

#include <algorithm>

#include "eng/core/Log.h"
#include "eng/physics/Collider.h"
#include "game/core/GameFlowService.h"
#include "game/finale/PostLevel.h"

namespace game {

void WoodTrigger::onTriggerEnter(eng::Collider& other) { Entered(other.gameObject().tag); }

void WoodTrigger::Entered(const std::string& otherTag) {
    GameFlowService* flow = GameFlowService::Instance.get();
    PostLevel* finale = flow ? flow->PostLevel.get() : nullptr;
    if (!finale) {
        eng::Log::error("WoodTrigger on \"" + gameObject().path() +
                        "\": no PostLevel in the registry; the lever ignores \"" + otherTag + "\"");
        return;
    }
    float count = finale->FriendCount();
    if (count > 0) {
        if (_once || otherTag != "Friend") return;
        int32_t n = j;
        j = n + 1;
        // Fires on the k-th friend entry, k = max(1, count - 1): one friend may miss the lever. A
        // crowd larger than the full one (PostLevel._maxFriend) fires it once a full crowd is on:
        // hundreds of friends take longer to land than the finale waits.
        const float full = finale->_maxFriend > 0 ? std::min(count, finale->_maxFriend) : count;
        if (full <= static_cast<float>(n) + 2.0f) Fire();
        return;
    }
    if (!_once && otherTag == "Crowd") Fire();
}

void WoodTrigger::Fire() {
    if (_once) return;
    _once = true;
    OnWoodTriggered.raise();
}

RS_COMPONENT(WoodTrigger) {
    t.field("j", &WoodTrigger::j);
    t.method("Fire", &WoodTrigger::Fire);
}

} // namespace game
