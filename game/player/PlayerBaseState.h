/*
 * Common base of the player's states: the state machine calls UpdateState on the current one each
 * frame, and SwitchState replaces it.
 */
#pragma once

namespace game {

class PlayerStateMachine;
class PlayerStateFactory;

class PlayerBaseState {
public:
    PlayerBaseState(PlayerStateMachine* context, PlayerStateFactory* factory) : _factory(factory), _ctx(context) {}
    virtual ~PlayerBaseState() = default;
    virtual void EnterState() = 0;
    virtual void UpdateState() = 0;
    virtual void ExitState() = 0;
    virtual void CheckSwitchState() = 0;
    // Makes newState the context's current state and enters it.
    void SwitchState(PlayerBaseState* newState);

protected:
    // Both are borrowed: the context owns the factory, which owns its states.
    PlayerStateFactory* _factory;
    PlayerStateMachine* _ctx;
};

} // namespace game
