#pragma once
// The game's window and its OpenGL context.
//
//   Headless   no window and no graphics at all (tests, benchmarks, bot runs)
//   Offscreen  a real GL context rendering into an invisible surface (screenshots without X)
//   Windowed   a desktop window (falls back to offscreen where there is no display)
//
// Sizes: the window size is in screen units, the drawable size in pixels. On a high-density
// display the drawable is larger than the window; the renderer and the events use pixels.
#include "eng/core/CallbackList.h"
#include "eng/platform/PlatformEvent.h"
#include "eng/platform/WindowState.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace eng {

class Engine;

enum class WindowMode { Headless, Offscreen, Windowed };

// Window units to drawable pixels: 1 each way on an ordinary display, 2 on a display scale of 2.
// The window reports mouse positions in pixels through it, so the pointer lands where the 2D
// pass (which works in pixels) drew.
struct PixelScale {
    float x = 1, y = 1;
    static PixelScale of(int32_t windowW, int32_t windowH, int32_t drawableW, int32_t drawableH) {
        PixelScale s;
        if (windowW > 0 && drawableW > 0) s.x = static_cast<float>(drawableW) / static_cast<float>(windowW);
        if (windowH > 0 && drawableH > 0) s.y = static_cast<float>(drawableH) / static_cast<float>(windowH);
        return s;
    }
};

struct WindowOptions {
    WindowMode mode = WindowMode::Windowed;
    std::string title = "Rallyshot";
    // Portrait, the shape of a phone.
    int32_t width = 540;
    int32_t height = 960;
    bool resizable = true;
    bool highDpi = true;
    bool vsync = true;
    // Where to open and whether full screen (a remembered placement): a size that fits no display
    // or a position on no display is dropped (WindowState::fit); without a size, width x height.
    WindowPlacement placement;
    // The key that switches full screen on and off (empty: none).
    std::string fullscreenKey = "F11";
    // Gamepads are opened (and their events reported) only by a desktop window.
    bool gamepads = true;
};

class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Opens the window and its GL 3.3 core context. Returns false with error() set when the
    // platform or GL cannot be started; a headless window always opens.
    bool open(const WindowOptions& options);
    // Loads the GL libraries and Mesa's driver on a worker thread, once per process, so that the
    // dynamic loader's relocation of them (tens of milliseconds) runs beside the start-up that
    // comes before open() instead of inside it. A library that is missing is skipped: open()
    // loads what it needs as it always does.
    static void preloadDriver();
    void close();
    bool isOpen() const { return open_; }
    const std::string& error() const { return error_; }

    WindowMode mode() const { return options_.mode; }
    bool headless() const { return options_.mode == WindowMode::Headless; }
    // True when a GL context exists and is current.
    bool hasGraphics() const { return context_ != nullptr; }
    // The video driver in use ("x11", "wayland", "offscreen"), empty when headless.
    const std::string& driver() const { return driver_; }

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t drawableWidth() const { return drawableW_; }
    int32_t drawableHeight() const { return drawableH_; }
    // Drawable pixels per window unit (1 on ordinary displays).
    float pixelRatio() const { return pixelScale().x; }
    PixelScale pixelScale() const { return PixelScale::of(width_, height_, drawableW_, drawableH_); }

    // Resizes the window (and the offscreen surface); a Resize event follows when the size changed.
    void setSize(int32_t width, int32_t height);
    void setTitle(const std::string& title);

    // Full screen is borderless, at the desktop's resolution; leaving it gives back the window's
    // size and place. A Resize event follows as for any size change.
    bool fullscreen() const { return fullscreen_; }
    void setFullscreen(bool on);
    void toggleFullscreen() { setFullscreen(!fullscreen_); }
    // The size and place the window has when not full screen, and whether it is full screen: what
    // the next run opens with (WindowState keeps it).
    WindowPlacement placement() const;
    // The displays' usable areas (empty when headless or offscreen).
    std::vector<DisplayArea> displays() const;

    // Whether presenting waits for the display (vsync is on and the driver honours it).
    bool vsyncActive() const { return vsyncActive_; }
    // The display's refresh rate in hertz; 0 when unknown (and when headless).
    int32_t refreshRate() const;

    // Gamepads connected now.
    int32_t gamepadCount() const { return static_cast<int32_t>(pads_.size()); }
    // A short rumble on every connected pad that has one (strength 0..1); returns how many rumbled.
    int32_t rumble(float strength, uint32_t milliseconds);

    // The window's step of the frame: attached to an engine, the window reads its events at
    // FrameStep::WindowPump into events() and hands each to the listeners in turn, in the order
    // the listeners were added.
    void attach(Engine& engine);
    void pump();
    const std::vector<PlatformEvent>& events() const { return events_; }
    Connection addEventListener(std::function<void(const PlatformEvent&)> fn);

    // Appends this frame's events to out (out is not cleared). Headless windows deliver the
    // events queued with pushEvent.
    void pollEvents(std::vector<PlatformEvent>& out);
    // Queues an event for the next pollEvents (scripted input, tests).
    void pushEvent(const PlatformEvent& e) { injected_.push_back(e); }
    bool focused() const { return focused_; }
    bool minimised() const { return minimised_; }

    // Shows the rendered frame.
    void present();

    // Every native event is handed here before it is translated (the developer overlay
    // reads them). The pointer is the library's own event record.
    void setNativeEventListener(std::function<void(const void* nativeEvent)> fn) { nativeListener_ = std::move(fn); }
    // Library handles for the renderer and the developer overlay, null when headless.
    void* nativeWindow() const { return window_; }
    void* nativeContext() const { return context_; }

private:
    void refreshSizes();
    void rememberNormalPlace();
    void openGamepad(int deviceIndex, std::vector<PlatformEvent>& out);
    void closeGamepads();

    WindowOptions options_;
    bool open_ = false;
    bool videoStarted_ = false;
    std::string error_;
    std::string driver_;
    void* window_ = nullptr;
    void* context_ = nullptr;
    int32_t width_ = 0, height_ = 0, drawableW_ = 0, drawableH_ = 0;
    bool focused_ = true, minimised_ = false;
    bool fullscreen_ = false, vsyncActive_ = false, gamepadsStarted_ = false;
    WindowPlacement normal_; // size and place while not full screen
    std::vector<void*> pads_;
    std::vector<PlatformEvent> injected_;
    std::vector<PlatformEvent> events_;
    CallbackList<void(const PlatformEvent&)> listeners_;
    Connection pumpHook_;
    std::function<void(const void*)> nativeListener_;
};

} // namespace eng
