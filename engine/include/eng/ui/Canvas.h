#pragma once
// The root of a UI: its children (with RectTransforms) are laid out in the canvas's rectangle and
// drawn in scene order, later siblings on top. Canvases draw in order of sortOrder (higher on top;
// equal ones in scene order).
//
// Canvas units: the layout is authored for `referenceSize` (1080 x 1920 portrait) and scaled
// to the screen: by the width (match 0), by the height (1), or in between
// (the scale blends the two logarithmically), so a layout keeps its proportions on other screens.
// With FixedPixels a canvas unit is `fixedScale` pixels.
//
// A canvas with `safeArea` keeps its layout inside the largest rectangle of the reference's
// shape (9:16 for the portrait reference) that the screen holds, centred: the scale fits by the
// shorter side, so a wide or square window shows the whole layout at its designed proportions with
// the 3D view filling the sides. A screen narrower than the reference shape keeps the full
// screen (the scale by the width, the layout taller than the reference).
//
// The canvas object's Transform is kept at the layout rectangle's top-left (the origin without a
// safe area) with the scale as its local scale, so world positions under a canvas are screen
// pixels (y down, from the top-left).
//
// Overlay canvases draw over the 3D scene. Camera canvases (with a `camera` object) fill the screen
// the same way but draw behind the 3D scene: they are backdrops.
#include "eng/ui/UiComponent.h"
#include "eng/ui/UiTypes.h"

namespace eng {

enum class CanvasMode : uint8_t { Overlay, Camera };
enum class CanvasScaleMode : uint8_t { FitReference, FixedPixels };

class Canvas : public UiComponent {
public:
    CanvasMode mode = CanvasMode::Overlay;
    Ref<GameObject> camera;
    int32_t sortOrder = 0;
    CanvasScaleMode scaling = CanvasScaleMode::FitReference;
    Vec2 referenceSize{1080, 1920};
    float match = 0;
    float fixedScale = 1;
    bool safeArea = false;

    UiKind uiKind() const override { return UiKind::Canvas; }

    // Pixels per canvas unit on a screen of the size given (0 when the screen is empty).
    float scaleFor(Vec2 screen) const;
    // Where the layout lies on a screen of the size given, in pixels: the whole screen, or the
    // safe area.
    UiRect rectFor(Vec2 screen) const;
    // For the current screen.
    float scale() const;
    // The canvas's size in canvas units.
    Vec2 size() const;
    // Whether another canvas lies above this one (then it is laid out as part of that one).
    bool nested() const;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;
};

} // namespace eng
