#pragma once
// The UI service: once a frame (after the late steps) it lays out every active canvas, keeps the
// Transforms of UI elements in step with their rectangles, and builds the draw lists and the list
// of elements that catch the pointer; early in the next frame (the gesture phase, after the
// touch-gesture handlers) it hands the frame's presses and drags to the element under the pointer
// as it was drawn. A click is a press and a release on the same element.
//
// Gamepads: the UI keeps a focus on one of the buttons that can be clicked now (interactable,
// drawn, and not covered where its middle is). The d-pad moves it to the nearest button in that
// direction (within 45 degrees of it); A clicks it, as a tap would. While a pad is in use the
// focused button has a ring around it; a mouse press or a touch hides the ring until the pad is
// used again. When the focused button goes (its panel closes) the focus goes to the new panel's
// button marked focusFirst, else to the largest button. A focused button in a scroll area is
// scrolled fully into view.
#include "eng/core/CallbackList.h"
#include "eng/core/Handle.h"
#include "eng/ui/UiDrawList.h"
#include "eng/ui/UiPointerTarget.h"
#include "eng/ui/UiTypes.h"

#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

namespace eng {

class Button;
class Canvas;
class Component;
class Image;
class LayoutContainer;
class Text;
class UiComponent;
class Engine;
class GameObject;
class Input;
class RectTransform;
class ScrollArea;

class UiSystem {
public:
    // The running engine's, made (with its frame hooks) on first use.
    static UiSystem& get();
    static UiSystem* tryGet();

    UiSystem();
    ~UiSystem();
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    // Drawn over the 3D scene, and behind it (camera canvases).
    const UiDrawList& overlay() const { return overlay_; }
    const UiDrawList& background() const { return background_; }

    // The topmost element under a screen point that catches the pointer, as last drawn.
    GameObject* hitTest(Vec2 screenPoint) const;
    bool pointerOverUi() const;

    // Something drawn over every canvas (a developer overlay in the 2D pass) that takes the
    // pointer where it is drawn: a press at a point the shield claims reaches no UI element
    // underneath (the shield's owner handles it). Returns an id for removeShield.
    using PointerShield = std::function<bool(Vec2 screenPoint)>;
    int addShield(PointerShield shield);
    void removeShield(int id);
    bool shielded(Vec2 screenPoint) const;
    // Pixels the pointer may move from a press before a drag takes over.
    float dragThreshold = 12;

    // Lays out and builds the lists now (the Late hook calls it; tests call it directly).
    void update();
    // Hands this frame's pointer actions to the UI (the gesture-phase hook calls it).
    void dispatchPointer();
    uint64_t pass() const { return pass_; }

    // The focused button (null when none can be focused) and whether its ring shows.
    Button* focused() const;
    bool focusShown() const { return focusShown_; }
    // Moves the focus as the d-pad does (direction in screen space, y down); false when it stays.
    bool moveFocus(Vec2 direction);
    // Clicks the focused button as A does (focusing the first one when nothing is focused).
    bool pressFocused();
    // Hands this frame's gamepad buttons to the focus (the gesture-phase hook calls it).
    void dispatchPad();
    // The ring's colour and thickness in pixels.
    Color focusColor{1.0f, 0.85f, 0.2f, 1.0f};
    float focusThickness = 6;

    void addCanvas(Canvas* c);
    void removeCanvas(Canvas* c);
    void addButton(Component* b);

private:
    struct Hit {
        Ref<RectTransform> rect;
        Affine2 toLocal;
        UiRect local;
        UiRect clip;
    };
    // An object's UI components, found once and kept while its component list stays the same.
    struct Parts {
        uint32_t generation = 0;
        size_t count = SIZE_MAX;
        Ref<Component> last;
        RectTransform* rect = nullptr;
        LayoutContainer* layout = nullptr;
        ScrollArea* scroll = nullptr;
        Image* image = nullptr;
        Text* text = nullptr;
        Button* button = nullptr;
        UiComponent* target = nullptr;
    };
    struct Visit {
        Vec2 parentMin, parentSize;
        Affine2 parentTransform;
        UiRect clip;
        UiDrawList* list;
        ScrollArea* scroll; // the parent's scroll area, if any
        RectTransform* scrollView; // its rect
        RectTransform* scrollContent; // and what it scrolls
    };

    void install(Engine& e);
    void sortCanvases();
    void visit(GameObject& o, const Visit& v);
    void emit(Image* image, Text* text, const UiRect& local, const Affine2& m, UiDrawList& list);
    Parts partsOf(const GameObject& o);
    UiPointerTarget* targetFor(GameObject* hit, bool (UiPointerTarget::*wants)() const, Ref<Component>& owner) const;
    void warnOnce(const GameObject& o, const char* what);
    void collectFocusable();
    void drawFocus();
    void reveal();
    Button* defaultFocus() const;
    struct Focusable;
    // The focused button's entry among the focusable ones (null when it cannot be focused now).
    const Focusable* focusEntry() const;

    Engine* engine_ = nullptr;
    std::vector<Connection> hooks_;
    std::vector<Ref<Component>> canvases_;
    std::vector<Ref<Component>> buttons_;
    UiDrawList overlay_, background_;
    std::vector<Hit> hits_;
    std::vector<Parts> parts_; // by handle slot
    std::vector<RectTransform*> layoutChildren_;
    uint64_t pass_ = 0;
    float dt_ = 0;
    std::unordered_set<uint64_t> warned_;

    std::vector<std::pair<int, PointerShield>> shields_;
    int nextShield_ = 1;

    // The gamepad's focus: the buttons it can reach, as last drawn.
    struct Focusable {
        Ref<Component> button;
        UiRect bounds; // on screen: the button's rectangle within its clip
        UiRect whole, clip; // the button's whole rectangle and its clip, to scroll it into view
    };
    std::vector<Focusable> focusable_;
    Ref<Component> focus_;
    bool focusShown_ = false;

    // The pointer.
    Ref<Component> press_, drag_;
    bool held_ = false, dragging_ = false;
    Vec2 pressPos_{0}, lastPos_{0};
};

} // namespace eng
