/*
 * Owns the SDL window, its OpenGL context and the opened gamepads, and turns SDL's events into
 * PlatformEvents. open() builds these in order and close() takes them down in reverse; close()
 * also serves as the clean-up after a failed open. Once a frame pump() gathers events through
 * pollEvents(), which also updates size, focus and minimised state, and hands them to the
 * listeners. In headless mode there is no SDL window at all: window_ stays null, sizes are just
 * numbers, and events come from the injected_ list.
 */
#include "eng/platform/Window.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/platform/QuickExit.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <thread>

namespace eng {

Window::~Window() { close(); }

// Loads the graphics libraries on a detached thread so that the slow disk work can overlap the
// rest of the start-up. Nothing waits for it and failures are ignored, since it only warms things
// up.
void Window::preloadDriver() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::thread([] {
            // The handles are kept: the libraries stay loaded, and SDL's and Mesa's own loading
            // of them finds them in place.
            void* gl = dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
            dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL);
            // Mesa's drivers are one library under many names, in dri/ beside libGL (or where
            // LIBGL_DRIVERS_PATH says).
            std::string dir;
            if (const char* env = std::getenv("LIBGL_DRIVERS_PATH"); env && *env) dir = env;
            else if (Dl_info info{}; gl && dladdr(dlsym(gl, "glGetString"), &info) && info.dli_fname) {
                // dladdr() names the file that glGetString was loaded from, so
                // "/usr/lib/libGL.so.1" leads to "/usr/lib/dri".
                dir = info.dli_fname;
                dir = dir.substr(0, dir.rfind('/') + 1) + "dri";
            }
            // A colon means a list of folders, which is not searched here.
            if (!dir.empty() && dir.find(':') == std::string::npos)
                dlopen((dir + "/swrast_dri.so").c_str(), RTLD_LAZY | RTLD_LOCAL);
        }).detach();
    });
}

// Returns false with the reason in error_. Once the video system is up, each failure goes through
// close(), so a failed call leaves nothing half open and may be tried again.
bool Window::open(const WindowOptions& options) {
    close();
    options_ = options;
    error_.clear();
    if (options.width <= 0 || options.height <= 0) {
        error_ =
            "window size " + std::to_string(options.width) + "x" + std::to_string(options.height) + " is not positive";
        return false;
    }
    // Provisional values: a real window replaces them in refreshSizes() below, while headless mode
    // keeps them or takes the remembered size.
    width_ = drawableW_ = options.width;
    height_ = drawableH_ = options.height;
    focused_ = true;
    minimised_ = false;
    fullscreen_ = false;
    vsyncActive_ = false;
    normal_ = WindowPlacement{};
    if (options.mode == WindowMode::Headless) {
        if (options.placement.hasSize) {
            width_ = drawableW_ = options.placement.width;
            height_ = drawableH_ = options.placement.height;
        }
        normal_.hasSize = true;
        normal_.width = width_;
        normal_.height = height_;
        fullscreen_ = options.placement.fullscreen;
        // Returning here leaves videoStarted_ false and window_ null, the two things the other
        // methods test to stay away from SDL.
        open_ = true;
        return true;
    }

    // Offscreen forces the offscreen driver; a window takes whatever SDL_VIDEODRIVER says again.
    if (options.mode == WindowMode::Offscreen)
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    else SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    // On a Wayland desktop the native driver first: through the X11 bridge a scaled display
    // stretches the window's pixels (blurred); natively the drawable gets the display's scale and
    // everything is drawn at full resolution. X11 stays the fallback; SDL_VIDEODRIVER still wins.
    const char* wanted = std::getenv("SDL_VIDEODRIVER");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (options.mode == WindowMode::Windowed && (!wanted || !*wanted) && wayland && *wayland)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
    // A mouse drag stands in for a finger on desktops; the input system decides, so keep the
    // two streams apart: touches do not turn into mouse events and the other way round.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // The hint disables, so its value is the reverse of the option. Like the driver hints, it has
    // to be set before the video system starts.
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, options.highDpi ? "0" : "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error_ = std::string("cannot start the video system: ") + SDL_GetError();
        return false;
    }
    // Set straight away, so that close() shuts the subsystem down again if a later step fails.
    videoStarted_ = true;
    driver_ = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";

    // SDL chooses the pixel format when it creates the window and the context version when it
    // creates the context, so the attributes have to be in place before both.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (options.highDpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.mode == WindowMode::Offscreen) flags |= SDL_WINDOW_HIDDEN;
    // A remembered place that no display can hold any more is dropped.
    WindowPlacement place = WindowState::fit(options.placement, displays());
    // Size and position fall back separately: a remembered size without a usable position gives a
    // centred window of that size.
    int ww = place.hasSize ? place.width : options.width, wh = place.hasSize ? place.height : options.height;
    int wx = place.hasPosition ? place.x : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    int wy = place.hasPosition ? place.y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    SDL_Window* w = SDL_CreateWindow(options.title.c_str(), wx, wy, ww, wh, flags);
    if (!w) {
        // The message is put together before close(), which clears driver_ and may change SDL's
        // last error. close() leaves error_ alone.
        error_ = "cannot create the window on video driver '" + driver_ + "': " + SDL_GetError();
        close();
        return false;
    }
    window_ = w;
    SDL_GLContext ctx = SDL_GL_CreateContext(w);
    if (!ctx) {
        error_ = "cannot create an OpenGL 3.3 core context on video driver '" + driver_ + "': " + SDL_GetError() +
                 " (software rendering needs Mesa: libgl1-mesa-dri, libegl-mesa0)";
        close();
        return false;
    }
    context_ = ctx;
    SDL_GL_MakeCurrent(w, ctx);
    // Sync is asked for only with a visible window; offscreen frames run freely. A driver that
    // refuses gets an explicit 0, so the interval is not left at an unknown setting.
    if (SDL_GL_SetSwapInterval(options.vsync && options.mode == WindowMode::Windowed ? 1 : 0) != 0 && options.vsync)
        SDL_GL_SetSwapInterval(0);
    // Some drivers take the interval and never wait (a virtual display): those report 0 here, or
    // the game's loop finds out from its first frames (VsyncCheck).
    vsyncActive_ = options.vsync && options.mode == WindowMode::Windowed && SDL_GL_GetSwapInterval() != 0;
    // The system may have given another size than the one asked for, and the drawable can be
    // larger than the window on a scaled display.
    refreshSizes();
    rememberNormalPlace();
    open_ = true;
    // Comes after the windowed place has been noted, so leaving full screen has a size and
    // position to return to.
    if (place.fullscreen) setFullscreen(true);
    // Missing gamepad support is only logged; the window still counts as open.
    if (options.gamepads && options.mode == WindowMode::Windowed) {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) gamepadsStarted_ = true; // pads arrive as added events
        else Log::warning(std::string("gamepads are not available: ") + SDL_GetError());
    }
    return true;
}

// Usable areas in desktop coordinates, without panels and docks. The offscreen driver has no real
// desktop, so the list is empty there.
std::vector<DisplayArea> Window::displays() const {
    std::vector<DisplayArea> out;
    if (!videoStarted_ || driver_ == "offscreen") return out;
    int n = SDL_GetNumVideoDisplays();
    for (int i = 0; i < n; ++i) {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(i, &r) == 0 && r.w > 0 && r.h > 0) out.push_back({r.x, r.y, r.w, r.h});
    }
    return out;
}

// In hertz, for the display the window is on now; 0 means unknown, so a caller must not divide by
// it unchecked.
int32_t Window::refreshRate() const {
    if (!window_) return 0;
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(static_cast<SDL_Window*>(window_));
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate > 0 ? mode.refresh_rate : 0;
}

// Keeps normal_ at the last windowed place by ignoring calls made in full screen. It copies width_
// and height_, so after a size change refreshSizes() has to run first.
void Window::rememberNormalPlace() {
    if (fullscreen_) return;
    normal_.hasSize = true;
    normal_.width = width_;
    normal_.height = height_;
    if (window_ && driver_ != "offscreen") {
        int x = 0, y = 0;
        SDL_GetWindowPosition(static_cast<SDL_Window*>(window_), &x, &y);
        normal_.hasPosition = true;
        normal_.x = x;
        normal_.y = y;
    }
}

// Joins the last windowed place with the current mode. A 1280x720 window switched to full screen
// on a larger display still reports 1280x720, with fullscreen set, so the next start can restore
// both.
WindowPlacement Window::placement() const {
    WindowPlacement p = normal_;
    p.fullscreen = fullscreen_;
    return p;
}

void Window::setFullscreen(bool on) {
    if (on == fullscreen_) return;
    if (!window_) {
        fullscreen_ = on;
        return;
    }
    // Must run while fullscreen_ is still false, or rememberNormalPlace() would return without
    // noting anything.
    if (on) rememberNormalPlace();
    auto* w = static_cast<SDL_Window*>(window_);
    // The desktop variant keeps the display's current mode and stretches the window over it, so no
    // mode switch takes place.
    if (SDL_SetWindowFullscreen(w, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::warning(std::string(on ? "cannot switch to full screen: " : "cannot leave full screen: ") +
                     SDL_GetError());
        return;
    }
    // Changed only after SDL agreed, so a refused switch leaves the flag matching the screen. The
    // new size is picked up by the next pollEvents().
    fullscreen_ = on;
    if (!on && normal_.hasSize) SDL_SetWindowSize(w, normal_.width, normal_.height);
    if (!on && normal_.hasPosition) SDL_SetWindowPosition(w, normal_.x, normal_.y);
}

// The index is SDL's device number, valid for opening only. Later events name the pad by its
// instance id, which is therefore what listeners are given.
void Window::openGamepad(int index, std::vector<PlatformEvent>& out) {
    if (!SDL_IsGameController(index)) return;
    SDL_GameController* pad = SDL_GameControllerOpen(index);
    if (!pad) {
        Log::warning(std::string("cannot open a gamepad: ") + SDL_GetError());
        return;
    }
    // A pad can be announced again while it is already open; comparing ids keeps one entry in
    // pads_ and one added event for each pad.
    int32_t id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    for (void* p : pads_)
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(static_cast<SDL_GameController*>(p))) == id) {
            SDL_GameControllerClose(pad); // opened twice: the count is kept by the library
            return;
        }
    pads_.push_back(pad);
    const char* name = SDL_GameControllerName(pad);
    Log::info(std::string("gamepad connected: ") + (name ? name : "(no name)"));
    out.push_back(PlatformEvent::padAdded(id));
}

void Window::closeGamepads() {
    // The pads have to be closed before their subsystem is shut down, as that makes the pointers
    // invalid.
    for (void* p : pads_) SDL_GameControllerClose(static_cast<SDL_GameController*>(p));
    pads_.clear();
    if (gamepadsStarted_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    gamepadsStarted_ = false;
}

// Drives both motors at the same level and returns how many pads accepted, so 0 means that nothing
// shook. The strength is clamped to 0 to 1; 0.5 becomes 32767 of 65535.
int32_t Window::rumble(float strength, uint32_t milliseconds) {
    float s = strength < 0 ? 0.0f : strength > 1 ? 1.0f : strength;
    auto level = static_cast<Uint16>(s * 65535.0f);
    int32_t n = 0;
    for (void* p : pads_)
        if (SDL_GameControllerRumble(static_cast<SDL_GameController*>(p), level, level, milliseconds) == 0) ++n;
    return n;
}

// May be called at any time and repeatedly, since each handle is forgotten once dealt with. The
// context goes before its window, and the window before the video system. Sizes and normal_ are
// left as they are, so placement() can still be asked afterwards.
void Window::close() {
    closeGamepads();
    // At the end of the run the context and the video system go with the process (the
    // driver's tear-down waits for its own threads).
    const bool keep = QuickExit::armed();
    if (context_ && !keep) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
    if (window_ && !keep) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    window_ = nullptr;
    if (videoStarted_ && !keep) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    videoStarted_ = false;
    open_ = false;
    driver_.clear();
    injected_.clear();
}

// Window size is in desktop units and drawable size in pixels: at a display scale of 2, a 1280x720
// window has a 2560x1440 drawable. If SDL reports no drawable size, the window size stands in.
void Window::refreshSizes() {
    if (!window_) return;
    auto* w = static_cast<SDL_Window*>(window_);
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    SDL_GL_GetDrawableSize(w, &dw, &dh);
    width_ = ww;
    height_ = wh;
    drawableW_ = dw > 0 ? dw : ww;
    drawableH_ = dh > 0 ? dh : wh;
}

void Window::setSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) {
        Log::error("window size " + std::to_string(width) + "x" + std::to_string(height) + " is not positive");
        return;
    }
    // Without a window the new size holds at once, and an injected event tells listeners at the
    // next poll, just as a real resize would. Setting the same size again sends nothing.
    if (!window_) {
        bool changed = width != width_ || height != height_;
        width_ = drawableW_ = width;
        height_ = drawableH_ = height;
        if (changed && open_) injected_.push_back(PlatformEvent::resize(width, height));
        return;
    }
    // Only a request: width_ and height_ follow in pollEvents(), once SDL shows the new size.
    SDL_SetWindowSize(static_cast<SDL_Window*>(window_), width, height);
}

void Window::setTitle(const std::string& title) {
    options_.title = title;
    if (window_) SDL_SetWindowTitle(static_cast<SDL_Window*>(window_), title.c_str());
}

void Window::attach(Engine& engine) {
    // The hook captures this, so the window must stay alive and in place for as long as the hook
    // can fire.
    pumpHook_ = engine.addHook(FrameStep::WindowPump, [this] { pump(); });
}

// Listeners hear what pump() gathers; a direct call of pollEvents() fills the caller's list and
// raises nothing.
Connection Window::addEventListener(std::function<void(const PlatformEvent&)> fn) {
    return listeners_.connect(std::move(fn));
}

void Window::pump() {
    events_.clear();
    // The whole batch is gathered before the first listener runs, so isolated state such as size
    // or focus already reflects the end of the batch. A listener must not call pump() itself, as
    // events_ is being walked.
    pollEvents(events_);
    for (const PlatformEvent& e : events_) listeners_.raise(e);
}

void Window::pollEvents(std::vector<PlatformEvent>& out) {
    // Injected events come first and update the same flags as real ones, so focus and minimised
    // state can be driven without a display.
    for (const PlatformEvent& e : injected_) {
        if (e.type == PlatformEventType::FocusLost) focused_ = false;
        if (e.type == PlatformEventType::FocusGained) focused_ = true;
        if (e.type == PlatformEventType::Minimised) minimised_ = true;
        if (e.type == PlatformEventType::Restored) minimised_ = false;
        out.push_back(e);
    }
    injected_.clear();
    if (!videoStarted_) return;

    // The size listeners were last told about. It moves along with each resize sent below, so the
    // check after the loop reports only what is still untold.
    int32_t lastW = drawableW_, lastH = drawableH_;
    // The reference points into the vector and is good only until something else is added to it.
    auto push = [&](PlatformEventType t) -> PlatformEvent& {
        out.emplace_back();
        out.back().type = t;
        return out.back();
    };
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        // Gets the raw event before any translation, including kinds that are dropped below.
        if (nativeListener_) nativeListener_(&ev);
        // Read again for each event, because a resize earlier in the same batch can change it.
        // Mouse positions arrive in window units and are multiplied into drawable pixels.
        const PixelScale scale = pixelScale();
        const float sx = scale.x, sy = scale.y;
        switch (ev.type) {
        case SDL_QUIT: push(PlatformEventType::Quit); break;
        case SDL_APP_WILLENTERBACKGROUND:
            minimised_ = true;
            push(PlatformEventType::Minimised);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            minimised_ = false;
            push(PlatformEventType::Restored);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // Repeats are dropped, so a held key gives one KeyDown and switches full screen only
            // once.
            if (ev.key.repeat) break;
            const char* name = SDL_GetKeyName(ev.key.keysym.sym);
            if (!name || !*name) break;
            // The key is matched by SDL's own name for it, and an empty setting turns the shortcut
            // off. The press is still passed on as an ordinary key event.
            if (ev.type == SDL_KEYDOWN && !options_.fullscreenKey.empty() && options_.fullscreenKey == name)
                toggleFullscreen();
            push(ev.type == SDL_KEYDOWN ? PlatformEventType::KeyDown : PlatformEventType::KeyUp).key = name;
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Mouse events made from touches are skipped, since the finger events report the same
            // touch.
            if (ev.button.which == SDL_TOUCH_MOUSEID) break;
            PlatformEvent& e =
                push(ev.type == SDL_MOUSEBUTTONDOWN ? PlatformEventType::MouseDown : PlatformEventType::MouseUp);
            e.button = ev.button.button;
            e.x = static_cast<float>(ev.button.x) * sx;
            e.y = static_cast<float>(ev.button.y) * sy;
            break;
        }
        case SDL_MOUSEMOTION: {
            if (ev.motion.which == SDL_TOUCH_MOUSEID) break;
            PlatformEvent& e = push(PlatformEventType::MouseMove);
            e.x = static_cast<float>(ev.motion.x) * sx;
            e.y = static_cast<float>(ev.motion.y) * sy;
            e.dx = static_cast<float>(ev.motion.xrel) * sx;
            e.dy = static_cast<float>(ev.motion.yrel) * sy;
            break;
        }
        case SDL_MOUSEWHEEL: {
            if (ev.wheel.which == SDL_TOUCH_MOUSEID) break;
            PlatformEvent& e = push(PlatformEventType::MouseWheel);
            // With reversed scrolling SDL flips the sign of both axes; flipping back makes the
            // direction the same on each system.
            float flip = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            e.dx = static_cast<float>(ev.wheel.x) * flip;
            e.dy = static_cast<float>(ev.wheel.y) * flip;
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            PlatformEvent& e = push(ev.type == SDL_FINGERDOWN ? PlatformEventType::FingerDown
                                    : ev.type == SDL_FINGERUP ? PlatformEventType::FingerUp
                                                              : PlatformEventType::FingerMove);
            e.finger = static_cast<int64_t>(ev.tfinger.fingerId);
            e.x = ev.tfinger.x;
            e.y = ev.tfinger.y;
            e.dx = ev.tfinger.dx;
            e.dy = ev.tfinger.dy;
            break;
        }
        case SDL_CONTROLLERDEVICEADDED: openGamepad(ev.cdevice.which, out); break;
        case SDL_CONTROLLERDEVICEREMOVED:
            // The event carries the instance id, not the device number used for adding. A pad that
            // was never opened matches nothing and sends no event. The loop stops right after the
            // erase, which shifts the later entries.
            for (size_t i = 0; i < pads_.size(); ++i) {
                auto* p = static_cast<SDL_GameController*>(pads_[i]);
                if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) != ev.cdevice.which) continue;
                SDL_GameControllerClose(p);
                pads_.erase(pads_.begin() + static_cast<std::ptrdiff_t>(i));
                Log::info("gamepad disconnected");
                out.push_back(PlatformEvent::padRemoved(ev.cdevice.which));
                break;
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const char* name =
                SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(ev.cbutton.button));
            // SDL returns null for a button it has no name for, and such a press is dropped.
            if (!name) break;
            out.push_back(ev.type == SDL_CONTROLLERBUTTONDOWN ? PlatformEvent::padButtonDown(ev.cbutton.which, name)
                                                              : PlatformEvent::padButtonUp(ev.cbutton.which, name));
            break;
        }
        case SDL_CONTROLLERAXISMOTION: {
            const char* name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(ev.caxis.axis));
            if (!name) break;
            // The raw range is lopsided, -32768 to 32767, so the lowest value divides to slightly
            // under -1 and is clamped.
            out.push_back(PlatformEvent::padAxis(
                ev.caxis.which, name, std::clamp(static_cast<float>(ev.caxis.value) / 32767.0f, -1.0f, 1.0f)));
            break;
        }
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST:
                focused_ = false;
                push(PlatformEventType::FocusLost);
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                focused_ = true;
                push(PlatformEventType::FocusGained);
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                minimised_ = true;
                push(PlatformEventType::Minimised);
                break;
            case SDL_WINDOWEVENT_HIDDEN: // a hidden window counts as minimised
                // Hiding can follow minimising; the test keeps it from being announced a second
                // time.
                if (!minimised_) {
                    minimised_ = true;
                    push(PlatformEventType::Minimised);
                }
                break;
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED:
                // Showing and restoring may both arrive for one change, and a new window is shown
                // without having been minimised, so only a real return is announced.
                if (minimised_) {
                    minimised_ = false;
                    push(PlatformEventType::Restored);
                }
                break;
            case SDL_WINDOWEVENT_MOVED: rememberNormalPlace(); break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
                refreshSizes();
                rememberNormalPlace();
                // SDL can send both kinds of size event for one change. The first updates lastW
                // and lastH, so the second finds no difference.
                if (drawableW_ != lastW || drawableH_ != lastH) {
                    lastW = drawableW_;
                    lastH = drawableH_;
                    out.push_back(PlatformEvent::resize(drawableW_, drawableH_));
                }
                break;
            default: break;
            }
            break;
        default: break;
        }
    }
    // Some drivers resize without an event (the offscreen surface): look once per frame.
    refreshSizes();
    if (drawableW_ != lastW || drawableH_ != lastH) out.push_back(PlatformEvent::resize(drawableW_, drawableH_));
}

// Does nothing without a context, so a headless loop can call it too. With sync active, this is
// where the frame may wait for the display.
void Window::present() {
    if (window_ && context_) SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
}

} // namespace eng
