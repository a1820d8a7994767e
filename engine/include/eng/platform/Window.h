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

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace eng {

class Engine;

enum class WindowMode { Headless, Offscreen, Windowed };

struct WindowOptions {
    WindowMode mode = WindowMode::Windowed;
    std::string title = "Rallyshot";
    // Portrait, the shape of a phone.
    int32_t width = 540;
    int32_t height = 960;
    bool resizable = true;
    bool highDpi = true;
    bool vsync = true;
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
    float pixelRatio() const { return width_ > 0 ? static_cast<float>(drawableW_) / static_cast<float>(width_) : 1.0f; }

    // Resizes the window (and the offscreen surface); a Resize event follows when the size changed.
    void setSize(int32_t width, int32_t height);
    void setTitle(const std::string& title);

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

    WindowOptions options_;
    bool open_ = false;
    bool videoStarted_ = false;
    std::string error_;
    std::string driver_;
    void* window_ = nullptr;
    void* context_ = nullptr;
    int32_t width_ = 0, height_ = 0, drawableW_ = 0, drawableH_ = 0;
    bool focused_ = true, minimised_ = false;
    std::vector<PlatformEvent> injected_;
    std::vector<PlatformEvent> events_;
    CallbackList<void(const PlatformEvent&)> listeners_;
    Connection pumpHook_;
    std::function<void(const void*)> nativeListener_;
};

} // namespace eng
