#include "game/core/LoggedComponent.h"

#include "eng/core/Log.h"

namespace game {

void LoggedComponent::printLogText(const std::string& text, LogType type) {
    // Texts are written verbatim at every level, braces and percent signs included.
    switch (type) {
    case LogType::Warning: eng::Log::warning(text); break;
    case LogType::Exception: eng::Log::error(text); break;
    default: eng::Log::info(text); break;
    }
}

void LoggedComponent::printInfo(const std::string& text) { eng::Log::info(text); }

} // namespace game

RS_ENUM(game::LoggedComponent::LogType, {{"Info", 0}, {"Warning", 1}, {"Exception", 2}});
