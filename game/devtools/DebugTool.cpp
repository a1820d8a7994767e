/*
 * Measures the frame rate in a routine and changes the time scale from the arrow keys, then shows
 * both above a panel of developer commands. Lines decides which rows exist, and their count sets
 * where the panel starts. Draw, Press and Covers take the button rectangles from PanelButtonRect,
 * so what is drawn, pressed and shielded stays in step. onEnable hooks the overlay into the
 * interface and the 2D pass, and onDisable takes it out again.
 */
#include "game/devtools/DebugTool.h"

#include "eng/core/Time.h"
#include "eng/core/DevCommands.h"
#include "eng/input/Input.h"
#include "eng/render/Draw2D.h"
#include "eng/render/Graphics.h"
#include "eng/ui/UiSystem.h"

#include <cmath>
#include <cstdio>

namespace game {

namespace {
constexpr float kFpsInterval = 0.08f;
// Each sample closes half the gap: from 0 with steady frames of 0.016 s the smoothed time goes
// 0.008, 0.012, 0.014.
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

// Exactly 30 is still yellow; a NaN fails the comparison and turns red.
eng::Color DebugTool::FpsColor(float fps) { return fps >= kFpsWarnBelow ? kYellow : kRed; }

// The exact comparison works because ScaleUp and ScaleDown return whole tenths, and ten tenths
// divide to exactly 1.
eng::Color DebugTool::TimeScaleColor(float scale) { return scale == 1.0f ? kGreen : kRed; }

std::string DebugTool::FpsText(float fps) {
    if (!std::isfinite(fps)) return "FPS : 0";
    char buf[48];
    std::snprintf(buf, sizeof buf, "FPS : %.0f", static_cast<double>(fps));
    return buf;
}

std::string DebugTool::TimeScaleText(float scale) { return "TimeScale : " + oneDecimal(scale); }

float DebugTool::SmoothedDelta(float previous, float frameTime) {
    return previous + (frameTime - previous) * kSmoothing;
}

float DebugTool::FpsFigure(float smoothedDelta) {
    // Rounded up, but not for the last bit of float noise: the smoothed time only ever comes
    // close to a steady frame time from one side, and a steady 60 must read 60, not 61.
    constexpr float kNoise = 1e-3f;
    // A figure of 59.2 shows as 60, while 60.00001 loses the noise allowance first and stays 60.
    // No time measured yet gives 0.
    return smoothedDelta > 0 ? std::ceil(1.0f / smoothedDelta - kNoise) : 0.0f;
}

float DebugTool::ScaleUp(float scale) {
    // Kept on whole tenths, so that going up and down again comes back to exactly 1.
    return static_cast<float>(std::lround(scale * 10.0f) + 1) / 10.0f;
}

float DebugTool::ScaleDown(float scale) {
    long tenths = std::lround(scale * 10.0f);
    // From 0.2 the result is 0.1; from 0.1 the same value comes back, which ChangeTimeScale takes
    // as no change.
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
        // With showFps off the loop keeps waiting rather than ending, so switching it on later
        // resumes the measurement.
        if (showFps) {
            // Unscaled: the figure is the real frame rate whatever the time scale.
            _deltaTime = SmoothedDelta(_deltaTime, eng::Time::unscaledDelta());
            _fps = FpsFigure(_deltaTime);
        }
        // A scaled wait would stretch the sampling interval as the time scale drops.
        co_await eng::waitUnscaledSeconds(kFpsInterval);
    }
}

void DebugTool::ChangeTimeScale(bool up, bool down) {
    if (up) {
        eng::Time::setScale(ScaleUp(eng::Time::scale()));
        PrintLog("TimeScale updated to [" + oneDecimal(eng::Time::scale()) + "]", LogType::Info);
    }
    if (down) {
        // Read after the up step, so both keys in one frame go from 1.0 to 1.1 and back to 1.0.
        float before = eng::Time::scale();
        float after = ScaleDown(before);
        if (after != before) {
            eng::Time::setScale(after);
            PrintLog("TimeScale updated to [" + oneDecimal(after) + "]", LogType::Info);
        }
    }
}

void DebugTool::onFrame() {
    eng::Input& input = eng::Input::get();
    if (showTimescale) ChangeTimeScale(input.keyWentDown(eng::Key::Up), input.keyWentDown(eng::Key::Down));
    for (const eng::PointerAction& a : input.pointerActions())
        if (a.type == eng::PointerAction::Down) Press(a.position);
}

std::vector<DebugTool::OverlayLine> DebugTool::Lines() const {
    std::vector<OverlayLine> lines;
    // The frame rate comes first when shown; without it the time scale moves up to row 0 and the
    // panel follows.
    if (showFps) lines.push_back({FpsText(_fps), FpsColor(_fps)});
    if (showTimescale) {
        float scale = eng::Time::scale();
        lines.push_back({TimeScaleText(scale), TimeScaleColor(scale)});
    }
    return lines;
}

float DebugTool::LineHeight(const eng::Vec2& screen) {
    // Readable on a phone-sized window and on a desktop one.
    return std::max(18.0f, std::round(std::min(screen.x, screen.y) / 24.0f));
}

eng::Vec4 DebugTool::LineRect(int index, const eng::Vec2& screen) {
    float h = LineHeight(screen) + 2 * kMargin;
    return {0.0f, static_cast<float>(index) * h, screen.x, h};
}

eng::Vec4 DebugTool::PanelButtonRect(int index, int lines, const eng::Vec2& screen) {
    float h = LineHeight(screen) * 1.6f;
    // Below all rows plus one margin. With a line height of 45 and two rows, top is 2 * 49 + 2 =
    // 100, each button is 72 high and the next one starts at 174.
    float top = static_cast<float>(lines) * (LineHeight(screen) + 2 * kMargin) + kMargin;
    float w = std::min(screen.x - 2 * kMargin, LineHeight(screen) * 8.5f);
    return {kMargin, top + static_cast<float>(index) * (h + kMargin), w, h};
}

static bool inside(const eng::Vec4& r, const eng::Vec2& p) {
    // The right and bottom edges are outside, so rectangles that touch do not both claim a point.
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.z && p.y < r.y + r.w;
}

bool DebugTool::Covers(const eng::Vec2& point) const {
    eng::Vec2 screen = eng::Input::get().screenSize();
    int lines = static_cast<int>(Lines().size());
    // The lines' text, as wide as the panel's buttons, and the buttons shown.
    eng::Vec4 first = PanelButtonRect(0, lines, screen);
    if (inside({0.0f, 0.0f, first.x + first.z, first.y}, point)) return true;
    // The extra one is the toggle at index 0, which is shown even when the panel is closed.
    int shown = _panelOpen ? static_cast<int>(eng::DevCommands::labels().size()) + 1 : 1;
    for (int i = 0; i < shown; ++i)
        if (inside(PanelButtonRect(i, lines, screen), point)) return true;
    return false;
}

bool DebugTool::Press(const eng::Vec2& point) {
    eng::Vec2 screen = eng::Input::get().screenSize();
    int lines = static_cast<int>(Lines().size());
    if (inside(PanelButtonRect(0, lines, screen), point)) {
        _panelOpen = !_panelOpen;
        return true;
    }
    if (!_panelOpen) return false;
    // A local list, so the label stays valid while the command runs, even if the command changes
    // what is registered.
    std::vector<std::string> labels = eng::DevCommands::labels();
    for (size_t i = 0; i < labels.size(); ++i)
        if (inside(PanelButtonRect(static_cast<int>(i) + 1, lines, screen), point)) {
            PrintLog("developer command " + labels[i], LogType::Info);
            eng::DevCommands::run(labels[i]);
            return true;
        }
    return false;
}

void DebugTool::onEnable() {
    // The overlay takes the pointer where it is drawn: a tap on its buttons reaches no control of
    // the interface underneath.
    eng::Ref<DebugTool> me(this);
    // The callback can be called while the tool is disabled or gone, so it checks both before
    // asking Covers. The returned number is needed to remove the shield.
    _shield = eng::UiSystem::get().addShield([me](eng::Vec2 p) {
        DebugTool* t = me.get();
        return t && t->isActiveAndEnabled() && t->Covers(p);
    });
    // Without graphics there is no layer to draw on, but the shield is still in place.
    if (eng::Graphics* g = eng::Graphics::tryGet()) {
        eng::Ref<DebugTool> self(this);
        _layer = g->add2D([self](eng::Draw2D& d) {
            if (DebugTool* t = self.get(); t && t->isActiveAndEnabled()) t->Draw(d);
        });
    }
}

void DebugTool::onDisable() {
    if (_shield != 0)
        if (eng::UiSystem* ui = eng::UiSystem::tryGet()) ui->removeShield(_shield);
    // 0 means no shield is held, so the second call through onDestroy does not remove it twice.
    _shield = 0;
    _layer.disconnect();
}

void DebugTool::onDestroy() { onDisable(); }

void DebugTool::Draw(eng::Draw2D& d) const {
    eng::Vec2 screen = d.screenSize();
    float size = LineHeight(screen);
    eng::TextStyle style;
    style.size = size;
    style.outlineWidth = 1.5f;
    std::vector<OverlayLine> lines = Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        eng::Vec4 r = LineRect(static_cast<int>(i), screen);
        style.color = lines[i].color;
        d.text(lines[i].text, eng::Rect{r.x + kMargin, r.y + kMargin, r.z - 2 * kMargin, r.w - 2 * kMargin}, style);
    }
    auto button = [&](int index, const std::string& label) {
        eng::Vec4 r = PanelButtonRect(index, static_cast<int>(lines.size()), screen);
        eng::Rect box{r.x, r.y, r.z, r.w};
        d.roundedRect(box, r.w * 0.1f, eng::Color(0.1f, 0.1f, 0.12f, 0.75f));
        // A copy, so white text and middle alignment stay with the buttons; size and outline are
        // those of the rows.
        eng::TextStyle s = style;
        s.color = eng::Color(1, 1, 1, 1);
        s.valign = eng::TextVAlign::Middle;
        d.text(label, eng::Rect{box.x + 3 * kMargin, box.y, box.w - 6 * kMargin, box.h}, s);
    };
    button(0, _panelOpen ? "Commands -" : "Commands +");
    if (!_panelOpen) return;
    std::vector<std::string> labels = eng::DevCommands::labels();
    // Command i sits at button i + 1, the same offset Press uses to find it.
    for (size_t i = 0; i < labels.size(); ++i) button(static_cast<int>(i) + 1, labels[i]);
}

// The overlay is drawn in the 2D pass (Draw), which shows in headless screenshots and needs no
// immediate-mode GUI context; nothing is added to the GUI pass.
void DebugTool::onGui() {}

RS_COMPONENT(DebugTool) {
    t.field("debugger", &DebugTool::debugger);
    t.field("showFps", &DebugTool::showFps);
    t.field("_fps", &DebugTool::_fps);
    t.field("_deltaTime", &DebugTool::_deltaTime);
    t.field("showTimescale", &DebugTool::showTimescale);
    t.field("devOnly", &DebugTool::devOnly);
}

} // namespace game
