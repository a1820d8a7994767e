#pragma once
// Developer overlay: frame rate and time scale; the arrow keys change the time scale.
#include "eng/core/CallbackList.h"
#include "game/core/LoggedComponent.h"

namespace eng {
class Draw2D;
}

namespace game {

class DebugTool : public LoggedComponent {
public:
    bool showFps = true;
    float _fps = 0;
    float _deltaTime = 0;
    bool showTimescale = true;

    // The developer tools are in the gameplay scene behind the --dev flag: a tool marked devOnly
    // switches its whole object (and the tools on it and below it) off at creation without it.
    static bool DevMode;
    bool devOnly = false;

    // Before the other tools on its object, so that they never start without --dev.
    int executionPriority() const override { return -50; }
    void onCreate() override;
    void onFirstFrame() override;
    void onFrame() override;
    void onGui() override;

    // Colours of the two lines, for the overlay and its tests.
    static eng::Color FpsColor(float fps);
    static eng::Color TimeScaleColor(float scale);
    static std::string FpsText(float fps);
    static std::string TimeScaleText(float scale);
    // One step of the frame-rate measurement: the smoothed frame time, and the whole-number figure.
    static float SmoothedDelta(float previous, float frameTime);
    static float FpsFigure(float smoothedDelta);
    // The time scale after an up or down arrow: tenths, never below 0.1.
    static float ScaleUp(float scale);
    static float ScaleDown(float scale);
    // The arrow keys' effect (both may go down in one frame: up first).
    void ChangeTimeScale(bool up, bool down);

    // The overlay, drawn in the 2D pass over everything (so it shows in a window and in a
    // screenshot): the lines, each a text area with a 2-pixel margin stretched across the
    // screen, and under them the developer panel: a "Commands" button that opens one button per
    // developer command.
    struct OverlayLine {
        std::string text;
        eng::Color color;
    };
    std::vector<OverlayLine> Lines() const;
    static float LineHeight(const eng::Vec2& screen);
    static eng::Vec4 LineRect(int index, const eng::Vec2& screen); // x, y, w, h
    static eng::Vec4 PanelButtonRect(int index, int lines, const eng::Vec2& screen);
    static constexpr float kMargin = 2.0f;
    bool panelOpen() const { return _panelOpen; }
    // A press at a screen point (pixels, y down): the panel's buttons take it. True when taken.
    bool Press(const eng::Vec2& point);
    // Whether the overlay is drawn at a screen point (its lines and its shown buttons).
    bool Covers(const eng::Vec2& point) const;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    eng::Routine MeasureFps();
    void Draw(eng::Draw2D& d) const;
    eng::Connection _layer;
    int _shield = 0;
    bool _panelOpen = false;
};

} // namespace game
