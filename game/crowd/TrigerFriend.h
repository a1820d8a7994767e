#pragma once
// A friend's contacts: obstacles knock it out, the finale's wood turns its cube solid.
#include "game/core/EngineTypes.h"

namespace game {

class VfXContoller;

class TrigerFriend : public eng::Component {
public:
    eng::Ref<::game::VfXContoller> vfXcontroller;
    void onTriggerEnter(eng::Collider& other) override;
};

} // namespace game
