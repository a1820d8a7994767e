#pragma once
// A switch of the sound or vibration setting: its button toggles the saved setting through the
// sound manager, and it shows the state (a state label and the button's tint) from what is saved,
// from the moment it is switched on and after every toggle.
#include "game/core/EngineTypes.h"
#include "game/core/PrefKeys.h"

namespace game {

class SfxManager;

class SettingSwitch : public eng::Component {
public:
    // Sound or Vibration (the joystick setting is not a switch here).
    PrefKeys::Setting setting = PrefKeys::Setting::Sound;
    mutable eng::Ref<::game::SfxManager> _sfx; // the scene's first one when not set
    eng::Ref<eng::Text> _stateLabel;
    eng::Ref<eng::Image> _tint;
    std::string onText = "ON", offText = "OFF";
    eng::Color onColor{0.23f, 0.26f, 0.46f, 1.0f}, offColor{0.42f, 0.43f, 0.48f, 1.0f};
    eng::Color onTextColor{0.55f, 0.95f, 0.6f, 1.0f}, offTextColor{1.0f, 0.55f, 0.55f, 1.0f};

    void onEnable() override;
    void onFirstFrame() override;

    // Flips the saved setting and shows the new state.
    void Toggle();
    // Shows the saved state.
    void Refresh();
    bool On() const;
};

} // namespace game
