/*
 * Looks up the key a setting's state is stored under and builds indexed keys. A setting without an
 * entry logs an error and yields an empty view, which SaveData's setting methods take as "no key".
 */
#include "game/core/PrefKeys.h"

#include "eng/core/Log.h"

namespace game {

const std::unordered_map<PrefKeys::Setting, std::string_view>& PrefKeys::SettingPrefDictionary() {
    // Built once, on first use.
    static const std::unordered_map<Setting, std::string_view> dictionary = {
        {Setting::Vibration, VIBRATION_STATE},
        {Setting::Sound, SOUND_STATE},
    };
    return dictionary;
}

std::string_view PrefKeys::GetSettingPrefKey(Setting setting) {
    const auto& dictionary = SettingPrefDictionary();
    auto it = dictionary.find(setting);
    // The view points at a constant with static lifetime, so callers may keep it.
    if (it != dictionary.end()) return it->second;
    eng::Log::error("PrefKeys: setting " + std::to_string(static_cast<int>(setting)) +
                    " has no saved state; it reads as 0 and is never written");
    return {};
}

std::string PrefKeys::Indexed(std::string_view prefix, int index) {
    std::string key(prefix);
    key += std::to_string(index);
    return key;
}

} // namespace game
