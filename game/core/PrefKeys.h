#pragma once
// The names of every saved value. Composite keys are a prefix followed by a decimal index
// with no separator: "Skin0", "Skin10", "Upgrade1".
#include <string>
#include <string_view>
#include <unordered_map>

namespace game {

class PrefKeys {
public:
    PrefKeys() = delete;

    enum class Setting { Joystick = 0, Vibration = 1, Sound = 2 };

    static constexpr std::string_view LEVEL = "Level";
    static constexpr std::string_view COIN = "Coin";
    static constexpr std::string_view SKIN = "Skin"; // prefix
    static constexpr std::string_view CHOSSEDSKIN = "ChossedSkin";
    static constexpr std::string_view UPGRADE = "Upgrade"; // prefix

    // The key a setting's state is saved under. Joystick has no saved state: its key is
    // empty, and SaveData ignores writes to it.
    static std::string_view GetSettingPrefKey(Setting setting);

    // prefix + index in decimal ("Skin" + 3 -> "Skin3").
    static std::string Indexed(std::string_view prefix, int index);

private:
    static constexpr std::string_view VIBRATION_STATE = "VibrationState";
    static constexpr std::string_view SOUND_STATE = "SoundState";
    static const std::unordered_map<Setting, std::string_view>& SettingPrefDictionary();
};

} // namespace game
