// The UI's component types, as scene files name them and their fields.
#include "eng/core/Reflection.h"
#include "eng/ui/Joystick.h"
#include "eng/ui/Button.h"
#include "eng/ui/Canvas.h"
#include "eng/ui/Image.h"
#include "engine/ui/LayoutContainer.h"
#include "eng/ui/RectTransform.h"
#include "engine/ui/ScrollArea.h"
#include "eng/ui/Text.h"

namespace eng {

// One named type holds the two lists that bind members such as anchored_ and picture_, so a
// component class can grant access to both with a single friend declaration.
struct UiFields {
    static void rect(TypeBuilder<RectTransform>& t) {
        t.field("anchorMin", &RectTransform::anchorMin);
        t.field("anchorMax", &RectTransform::anchorMax);
        t.field("pivot", &RectTransform::pivot);
        // Binds the stored offset itself, without the setter. The value reaches the Transform when
        // place() next adds it to the reference point.
        t.field("anchoredPosition", &RectTransform::anchored_);
        t.field("sizeDelta", &RectTransform::sizeDelta);
        t.field("skipLayout", &RectTransform::skipLayout);
    }
    static void image(TypeBuilder<Image>& t) {
        t.field("color", &Image::color);
        t.field("picture", &Image::picture_);
        t.field("fillMode", &Image::fillMode);
        t.field("fillAmount", &Image::fill_);
        t.field("keepAspect", &Image::keepAspect);
        // Above 0 this replaces the radius that the "panel" and "rounded" pictures otherwise get
        // when they are drawn.
        t.field("cornerRadius", &Image::cornerRadius);
        // When off, the element can still catch the pointer through its text or through a pointer
        // target on the same object.
        t.field("blocksPointer", &Image::blocksPointer);
        // Spreads the picture over the whole clip area instead of the element's rectangle; text on
        // the same object keeps to the rectangle.
        t.field("fillsScreen", &Image::fillsScreen);
        // The methods go through the setters, whereas the fields of the same purpose above bind
        // the members directly.
        t.method("SetFillAmount", &Image::setFillAmount);
        t.method("SetPicture", &Image::setPicture);
    }
};

} // namespace eng

using namespace eng;

RS_RECORD(UiPadding) {
    r.field("left", &UiPadding::left);
    r.field("right", &UiPadding::right);
    r.field("top", &UiPadding::top);
    r.field("bottom", &UiPadding::bottom);
}

// The numbers in these tables are written by hand, not taken from the C++ enumerators, so a change
// to an enum's order or values has to be repeated here.
RS_ENUM(UiHAlign, {{"Left", 0}, {"Center", 1}, {"Right", 2}});
RS_ENUM(UiVAlign, {{"Top", 0}, {"Middle", 1}, {"Bottom", 2}});
// The number is the row times 3 plus the column, counted as in the two enums above: MiddleRight is
// 1 * 3 + 2 = 5.
RS_ENUM(UiAlignment, {{"TopLeft", 0},
                      {"TopCenter", 1},
                      {"TopRight", 2},
                      {"MiddleLeft", 3},
                      {"MiddleCenter", 4},
                      {"MiddleRight", 5},
                      {"BottomLeft", 6},
                      {"BottomCenter", 7},
                      {"BottomRight", 8}});
RS_ENUM(UiFillMode, {{"None", 0}, {"Horizontal", 1}, {"Radial", 2}});
// Camera canvases are drawn into the background list, and the others into the overlay list.
RS_ENUM(CanvasMode, {{"Overlay", 0}, {"Camera", 1}});
RS_ENUM(CanvasScaleMode, {{"FitReference", 0}, {"FixedPixels", 1}});

RS_COMPONENT(RectTransform) { UiFields::rect(t); }

RS_COMPONENT(Canvas) {
    t.field("mode", &Canvas::mode);
    t.field("camera", &Canvas::camera);
    t.field("sortOrder", &Canvas::sortOrder);
    t.field("scaling", &Canvas::scaling);
    t.field("referenceSize", &Canvas::referenceSize);
    t.field("match", &Canvas::match);
    t.field("fixedScale", &Canvas::fixedScale);
    t.field("safeArea", &Canvas::safeArea);
}

RS_COMPONENT(Image) { UiFields::image(t); }

RS_COMPONENT(Text) {
    t.field("text", &Text::text);
    t.field("fontSize", &Text::fontSize);
    t.field("color", &Text::color);
    t.field("horizontalAlignment", &Text::horizontalAlignment);
    t.field("verticalAlignment", &Text::verticalAlignment);
    t.field("outlineColor", &Text::outlineColor);
    // Scaled by the smaller of the two axis scales when drawn, while fontSize follows the vertical
    // scale.
    t.field("outlineWidth", &Text::outlineWidth);
    t.field("bold", &Text::bold);
    t.field("wrap", &Text::wrap);
    t.field("blocksPointer", &Text::blocksPointer);
    t.method("SetText", &Text::setText);
}

RS_COMPONENT(Button) {
    t.field("onClick", &Button::onClick);
    // When false, the gamepad focus leaves this button out.
    t.field("interactable", &Button::interactable);
    t.field("targetImage", &Button::targetImage);
    t.field("idleTint", &Button::idleTint);
    t.field("pressedTint", &Button::pressedTint);
    t.field("disabledTint", &Button::disabledTint);
    t.field("pressedPicture", &Button::pressedPicture);
    t.field("disabledPicture", &Button::disabledPicture);
    // Adds 1e12 to the button's area when the default focus is picked by size, which puts it ahead
    // of buttons of ordinary size.
    t.field("focusFirst", &Button::focusFirst);
    t.field("pressedScale", &Button::pressedScale);
    t.method("SetInteractable", &Button::setInteractable);
    t.method("Click", &Button::click);
}

// The four fields of the LayoutContainer base are listed here and again for GridLayout, so a new
// base field needs a line in both.
RS_COMPONENT(HorizontalLayout) {
    t.field("padding", &LayoutContainer::padding);
    t.field("align", &LayoutContainer::align);
    t.field("fitWidth", &LayoutContainer::fitWidth);
    t.field("fitHeight", &LayoutContainer::fitHeight);
    t.field("spacing", &HorizontalLayout::spacing);
    t.field("childSize", &HorizontalLayout::childSize);
}

RS_COMPONENT(GridLayout) {
    t.field("padding", &LayoutContainer::padding);
    t.field("align", &LayoutContainer::align);
    t.field("fitWidth", &LayoutContainer::fitWidth);
    t.field("fitHeight", &LayoutContainer::fitHeight);
    t.field("cellSize", &GridLayout::cellSize);
    t.field("spacing", &GridLayout::spacing);
    t.field("columns", &GridLayout::columns);
    t.field("rows", &GridLayout::rows);
}

// Speed, drag state and pixels per unit are left out, being run-time state; the UI pass rewrites
// the last one when it visits the area.
RS_COMPONENT(ScrollArea) {
    t.field("content", &ScrollArea::content);
    t.field("alongX", &ScrollArea::alongX);
    t.field("alongY", &ScrollArea::alongY);
    t.field("clip", &ScrollArea::clip);
    t.field("glide", &ScrollArea::glide);
    // Clamped to 0 to 1 when used. At 1 the glide does not slow down by itself and runs until the
    // content meets an end or is stopped.
    t.field("glideKeep", &ScrollArea::glideKeep);
}

RS_COMPONENT(Joystick) {
    t.field("reach", &Joystick::reach);
    t.field("deadZone", &Joystick::deadZone);
    t.field("useX", &Joystick::useX);
    t.field("useY", &Joystick::useY);
    t.field("knob", &Joystick::knob);
}
