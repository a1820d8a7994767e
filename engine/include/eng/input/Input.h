#pragma once
// The input service: keys, the pointer, the fingers and the screen size of this frame.
//
// The window pushes platform events (push) before the frame runs, or at FrameStep::WindowPump
// (Window::attach); at FrameStep::Input the events that arrived since the previous frame, the
// scripted events for the frame, or the events a replay holds for it, become this frame's input.
// Then, at FrameStep::Gestures, the touch-gesture handlers hear about the fingers, and at
// FrameStep::WorldPointer the pointer events on colliders are sent.
//
// Key names: see Keys.h. A key that goes down and up within one frame reads as went-down and
// went-up in that frame and not held. A press on the window that loses focus or is minimised ends:
// held keys go up, fingers lift, the pointer press is cancelled. Losing focus or being minimised
// pauses the engine (Engine::setPaused); getting both back resumes it. Quit asks the engine to quit.
//
// Gamepads (any number, plugged in and out at any time) give buttons and axes; the left stick,
// once out of its dead zone, is also a finger (Finger::gamepad) that moves as a drag would at the
// stick's speed, so the gesture handlers aim and steer with it exactly as with a mouse or a finger.
// The UI moves a focus with the d-pad and presses the focused button with A (UiSystem). Their events
// are platform events like any other: they are recorded and replayed with the rest.
#include "eng/core/CallbackList.h"
#include "eng/core/Handle.h"
#include "eng/core/Math.h"
#include "eng/input/Gamepad.h"
#include "eng/input/InputRecording.h"
#include "eng/input/Keys.h"
#include "eng/platform/PlatformEvent.h"
#include "eng/input/PointerEvent.h"
#include "eng/input/ScriptedInput.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class Engine;
class Window;
class Component;
class GameObject;

constexpr int64_t kMouseFingerId = -1;
constexpr int64_t kPadFingerId = -2;

// A finger on the screen (or the left mouse button held down).
struct Finger {
    int64_t id = 0; // the touch id; kMouseFingerId for the mouse
    bool mouse = false;
    bool gamepad = false; // the left stick of a gamepad, id kPadFingerId
    Vec2 position{0}; // pixels from the top-left, y down
    Vec2 previousPosition{0}; // at the end of the previous frame
    Vec2 startPosition{0}; // where it touched down
    // Movement since the previous frame in pixels, x to the right and y UP; (0, 0) in the frame it
    // touched down.
    Vec2 delta{0};
    bool began = false; // touched down in this frame
    bool ended = false; // lifted in this frame; it leaves the list in the next frame
    int32_t age = 0; // frames since it touched down (0 in its first frame)
};

// Presses and releases of the pointer within the frame, in order. The pointer is the mouse, or the
// first finger of a touch when no mouse button is held.
struct PointerAction {
    enum Type : uint8_t { Down, Up, Cancel } type = Down;
    Vec2 position{0};
};

class Input {
public:
    // The running engine's input, made (with its frame hooks) on first use.
    static Input& get();
    static Input* tryGet();

    Input();
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // --- the window's side -----------------------------------------------------------------
    // Queues an event for the next frame (the mouse wheel is dropped: nothing scrolls by it).
    void push(const PlatformEvent& e);
    void setScreenSize(int32_t width, int32_t height);
    // Takes the window's events from now on and, for a real window, its drawable size.
    void attachWindow(Window& window);

    // --- keys --------------------------------------------------------------------------------
    bool keyWentDown(Key k) const { return key(k).down; }
    bool keyHeld(Key k) const { return key(k).held; }
    bool keyWentUp(Key k) const { return key(k).up; }
    bool keyWentDown(std::string_view name) const { return keyByName(name).down; }
    bool keyHeld(std::string_view name) const { return keyByName(name).held; }
    bool keyWentUp(std::string_view name) const { return keyByName(name).up; }
    bool anyKeyWentDown() const { return anyKeyWentDown_; }

    // --- pointer -----------------------------------------------------------------------------
    Vec2 pointerPosition() const { return pointer_; }
    // Movement since the previous frame in pixels, y down.
    Vec2 pointerDelta() const { return pointer_ - previousPointer_; }
    bool pointerHeld() const { return pointerSource_ != Source::None; }
    bool pointerWentDown() const { return pointerWentDown_; }
    bool pointerWentUp() const { return pointerWentUp_; }
    const std::vector<PointerAction>& pointerActions() const { return pointerActions_; }
    // Mouse buttons 1 (left) to 5.
    bool mouseHeld(int button) const;
    bool mouseWentDown(int button) const;
    bool mouseWentUp(int button) const;

    // --- fingers -----------------------------------------------------------------------------
    // In touch-down order; includes fingers that lifted in this frame (ended).
    const std::vector<Finger>& fingers() const { return fingers_; }

    // --- gamepads ----------------------------------------------------------------------------
    // Every connected pad counts: a button went down when it went down on any pad; an axis reads
    // the pad that pushes it furthest.
    static constexpr float kStickDeadZone = 0.2f;
    // A stick pushed all the way moves its finger as a drag of this many screen widths (sideways)
    // or screen heights (up and down) a second.
    static constexpr float kStickDragScreensPerSecond = 0.75f;
    int32_t padCount() const;
    bool padButtonWentDown(PadButton b) const;
    bool padButtonHeld(PadButton b) const;
    bool padButtonWentUp(PadButton b) const;
    float padAxis(PadAxis a) const;
    // The left stick past its dead zone, rescaled to 0..1 from its edge, x right and y up.
    Vec2 leftStick() const;
    // The stick's reading (x right, y down as pads report it) with the dead zone applied.
    static Vec2 applyDeadZone(Vec2 stick, float deadZone);

    // --- actions shared by keys and pads -----------------------------------------------------
    // Back: Escape, the system's back key ("AC Back") or a pad's B (east) button.
    bool backWentDown() const;
    // Pause: a pad's Start button or the Pause key.
    bool pauseWentDown() const;

    // --- screen and window -------------------------------------------------------------------
    // May be 0 while the window is minimised.
    int32_t screenWidth() const { return screenW_; }
    int32_t screenHeight() const { return screenH_; }
    Vec2 screenSize() const { return {static_cast<float>(screenW_), static_cast<float>(screenH_)}; }
    bool focused() const { return focused_; }
    // Whether losing the focus or being minimised pauses the engine (on by default). A run that
    // plays itself (the bot) keeps going in the background.
    void setPauseWithWindow(bool on);
    bool pauseWithWindow() const { return pauseWithWindow_; }
    bool minimised() const { return minimised_; }

    // The events applied in this frame, in order.
    const std::vector<PlatformEvent>& frameEvents() const { return frameEvents_; }

    // --- headless runs, recording and replay -------------------------------------------------
    ScriptedInput& script() { return script_; }
    // Records every frame's events from the next frame on. Throws std::runtime_error when the
    // file cannot be written.
    // `player` names a bot that makes the input ("autoplay", "monkey"; empty: a person). A write
    // that fails ends the run (Engine::failRun) and leaves the file without its end line.
    void startRecording(const std::string& path, const std::string& player = {});
    // Finishes the file; returns what could not be written, or an empty text.
    std::string stopRecording();
    bool recording() const { return recorder_ != nullptr; }
    // Replays a recording from the next frame on: the screen size is set as recorded, the frame
    // times are those of the recording, and live events are ignored (all but quit) until it has
    // been played through. Throws LoadError on a broken file.
    void startReplay(const std::string& path);
    void startReplay(InputRecording recording);
    bool replaying() const { return replayer_ != nullptr; }

    // --- pointer events on colliders ---------------------------------------------------------
    void setPointerRaycaster(PointerRaycaster raycaster) { raycaster_ = std::move(raycaster); }
    bool hasPointerRaycaster() const { return static_cast<bool>(raycaster_); }

    // Frame steps (the hooks call these).
    void applyFrame();
    void deliverGestures();
    void dispatchColliderPointer();

private:
    struct KeyState {
        bool held = false, down = false, up = false;
    };
    struct NamedKey {
        std::string name; // normalised
        KeyState state;
    };
    enum class Source : uint8_t { None, Mouse, Touch };
    struct Pad {
        int32_t id = 0;
        bool gone = false; // unplugged in this frame: its buttons read went-up, then it leaves
        std::array<KeyState, static_cast<size_t>(PadButton::Count)> buttons{};
        std::array<float, static_cast<size_t>(PadAxis::Count)> axes{};
    };

    const KeyState& key(Key k) const;
    const KeyState& keyByName(std::string_view name) const;
    KeyState& keySlot(const std::string& name);
    void apply(const PlatformEvent& e);
    void pressKey(KeyState& s);
    void releaseKey(KeyState& s);
    Finger* findFinger(int64_t id, bool mouse);
    void addFinger(int64_t id, bool mouse, Vec2 pos);
    void pointerPress(Source source, int64_t finger, Vec2 pos);
    void pointerRelease(Source source, int64_t finger, Vec2 pos, bool cancel);
    void releaseEverything();
    Pad& padSlot(int32_t id);
    // Whether the button's flag (down, held, up) is set on any pad.
    bool anyPadButton(PadButton b, bool KeyState::*flag) const;
    void applyPad(const PlatformEvent& e);
    void releasePad(Pad& p);
    void beginPadFrame();
    void moveStickFinger(float dt);
    void updatePause();
    void install(Engine& engine);
    void sendPointer(GameObject* o, void (Component::*fn)(const PointerEvent&), const PointerEvent& e);
    void hover(const PointerHit& hit, Vec2 pos);

    Engine* engine_ = nullptr;
    std::vector<Connection> hooks_;
    Connection windowEvents_;

    std::vector<PlatformEvent> pending_;
    std::vector<PlatformEvent> frameEvents_;
    ScriptedInput script_;
    std::unique_ptr<InputRecorder> recorder_;
    uint64_t recordStart_ = 0;
    std::unique_ptr<InputReplayer> replayer_;
    uint64_t replayStart_ = 0;

    std::array<KeyState, static_cast<size_t>(Key::Count)> keys_{};
    std::vector<NamedKey> namedKeys_;
    bool anyKeyWentDown_ = false;

    Vec2 pointer_{0}, previousPointer_{0};
    bool pointerKnown_ = false, touchDriven_ = false;
    Source pointerSource_ = Source::None;
    int64_t pointerFinger_ = 0;
    bool pointerWentDown_ = false, pointerWentUp_ = false;
    std::vector<PointerAction> pointerActions_;
    std::array<KeyState, 6> mouse_{};

    std::vector<Finger> fingers_;
    std::vector<Pad> pads_;

    int32_t screenW_ = 540, screenH_ = 960;
    bool focused_ = true, minimised_ = false;
    bool pauseWithWindow_ = true;

    PointerRaycaster raycaster_;
    Ref<GameObject> hovered_, pressed_;
    std::vector<Ref<Component>> scratch_;
};

} // namespace eng
