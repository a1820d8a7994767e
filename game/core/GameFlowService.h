#pragma once
// The gameplay scene's registry of its main controllers, published at creation.
#include "game/core/EngineTypes.h"

namespace game {

class CameraController;
class InputController;
class GameEvents;
class PlayerStateMachine;
class FriendAi;
class PostLevel;
class LevelManager;
class UiManager;
class Store;

class GameFlowService : public eng::Component {
public:
    static eng::Ref<GameFlowService> Instance;

    eng::Ref<::game::CameraController> CameraController;
    eng::Ref<::game::InputController> InputController;
    eng::Ref<::game::GameEvents> gameEvents;
    eng::Ref<::game::PlayerStateMachine> PlayerStateMachine;
    eng::Ref<::game::FriendAi> FriendAi;
    eng::Ref<::game::PostLevel> PostLevel;
    eng::Ref<::game::LevelManager> LevelManager;
    eng::Ref<::game::UiManager> UiManager;
    eng::Ref<::game::Store> Store;

    // Registries come first on a scene load, so every set-up step can read them.
    int executionPriority() const override { return -100; }
    void onCreate() override;
};

} // namespace game
