#include "game/devtools/DebugTool.h"

#include "engine/core/Time.h"
#include "engine/input/Input.h"

#include <cmath>
#include <cstdio>

namespace game {

namespace {
constexpr float kFpsInterval = 0.08f;
constexpr float kSmoothing = 0.5f;
constexpr float kFpsWarnBelow = 30.0f;
constexpr eng::Color kYellow{1.0f, 0.92156863f, 0.015686275f, 1.0f};
constexpr eng::Color kRed{1.0f, 0.0f, 0.0f, 1.0f};
constexpr eng::Color kGreen{0.0f, 1.0f, 0.0f, 1.0f};

std::string oneDecimal(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
    return buf;
}
} // namespace

eng::Color DebugTool::FpsColor(float fps) { return fps >= kFpsWarnBelow ? kYellow : kRed; }

eng::Color DebugTool::TimeScaleColor(float scale) { return scale == 1.0f ? kGreen : kRed; }

std::string DebugTool::FpsText(float fps) {
    if (!std::isfinite(fps)) return "FPS : 0";
    char buf[48];
    std::snprintf(buf, sizeof buf, "FPS : %.0f", static_cast<double>(fps));
    return buf;
}

std::string DebugTool::TimeScaleText(float scale) { return "TimeScale : " + oneDecimal(scale); }

float DebugTool::SmoothedDelta(float previous, float frameTime) { return previous + (frameTime - previous) * kSmoothing; }

float DebugTool::FpsFigure(float smoothedDelta) {
    // Rounded up, but not for the last bit of float noise: the smoothed time only ever comes
    // close to a steady frame time from one side, and a steady 60 must read 60, not 61.
    constexpr float kNoise = 1e-3f;
    return smoothedDelta > 0 ? std::ceil(1.0f / smoothedDelta - kNoise) : 0.0f;
}

float DebugTool::ScaleUp(float scale) {
    // Kept on whole tenths, so that going up and down again comes back to exactly 1.
    return static_cast<float>(std::lround(scale * 10.0f) + 1) / 10.0f;
}

float DebugTool::ScaleDown(float scale) {
    long tenths = std::lround(scale * 10.0f);
    if (tenths - 1 <= 0) return scale; // 0.1 is the floor: the scale never reaches 0
    return static_cast<float>(tenths - 1) / 10.0f;
}

bool DebugTool::DevMode = false;

void DebugTool::onCreate() {
    if (devOnly && !DevMode) gameObject().setActive(false);
}

void DebugTool::onFirstFrame() { startRoutine(MeasureFps()); }

eng::Routine DebugTool::MeasureFps() {
    for (;;) {
        if (showFps) {
            // Unscaled: the figure is the real frame rate whatever the time scale.
            _deltaTime = SmoothedDelta(_deltaTime, eng::Time::unscaledDelta());
            _fps = FpsFigure(_deltaTime);
        }
        co_await eng::waitUnscaledSeconds(kFpsInterval);
    }
}

void DebugTool::ChangeTimeScale(bool up, bool down) {
    if (up) {
        eng::Time::setScale(ScaleUp(eng::Time::scale()));
        PrintLog("TimeScale updated to [" + oneDecimal(eng::Time::scale()) + "]", LogType::Info);
    }
    if (down) {
        float before = eng::Time::scale();
        float after = ScaleDown(before);
        if (after != before) {
            eng::Time::setScale(after);
            PrintLog("TimeScale updated to [" + oneDecimal(after) + "]", LogType::Info);
        }
    }
}

void DebugTool::onFrame() {
    if (!showTimescale) return;
    eng::Input& input = eng::Input::get();
    ChangeTimeScale(input.keyWentDown(eng::Key::Up), input.keyWentDown(eng::Key::Down));
}

RS_COMPONENT(DebugTool) {
    t.field("debugger", &DebugTool::debugger);
    t.field("showFps", &DebugTool::showFps);
    t.field("_fps", &DebugTool::_fps);
    t.field("_deltaTime", &DebugTool::_deltaTime);
    t.field("showTimescale", &DebugTool::showTimescale);
    t.field("devOnly", &DebugTool::devOnly);
}

} // namespace game

// TEMPORARY until the render GUI hook lands on main.
namespace game {
void DebugTool::onGui() {}
} // namespace game
