#include "eng/platform/Window.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"

#include <SDL.h>

#include <algorithm>

namespace eng {

Window::~Window() { close(); }

bool Window::open(const WindowOptions& options) {
    close();
    options_ = options;
    error_.clear();
    if (options.width <= 0 || options.height <= 0) {
        error_ = "window size " + std::to_string(options.width) + "x" + std::to_string(options.height) +
                 " is not positive";
        return false;
    }
    width_ = drawableW_ = options.width;
    height_ = drawableH_ = options.height;
    focused_ = true;
    minimised_ = false;
    if (options.mode == WindowMode::Headless) {
        open_ = true;
        return true;
    }

    // Offscreen forces the offscreen driver; a window takes whatever SDL_VIDEODRIVER says again.
    if (options.mode == WindowMode::Offscreen) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    else SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    // A mouse drag stands in for a finger on desktops; the input system decides, so keep the
    // two streams apart: touches do not turn into mouse events and the other way round.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, options.highDpi ? "0" : "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error_ = std::string("cannot start the video system: ") + SDL_GetError();
        return false;
    }
    videoStarted_ = true;
    driver_ = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";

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
    SDL_Window* w = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     options.width, options.height, flags);
    if (!w) {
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
    if (SDL_GL_SetSwapInterval(options.vsync && options.mode == WindowMode::Windowed ? 1 : 0) != 0 && options.vsync)
        SDL_GL_SetSwapInterval(0);
    refreshSizes();
    open_ = true;
    return true;
}

void Window::close() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
    if (window_) SDL_DestroyWindow(static_cast<SDL_Window*>(window_));
    window_ = nullptr;
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    videoStarted_ = false;
    open_ = false;
    driver_.clear();
    injected_.clear();
}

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
    if (!window_) {
        bool changed = width != width_ || height != height_;
        width_ = drawableW_ = width;
        height_ = drawableH_ = height;
        if (changed && open_) {
            PlatformEvent e = PlatformEvent::of(PlatformEventType::Resize);
            e.width = width;
            e.height = height;
            injected_.push_back(e);
        }
        return;
    }
    SDL_SetWindowSize(static_cast<SDL_Window*>(window_), width, height);
}

void Window::setTitle(const std::string& title) {
    options_.title = title;
    if (window_) SDL_SetWindowTitle(static_cast<SDL_Window*>(window_), title.c_str());
}

void Window::attach(Engine& engine) {
    pumpHook_ = engine.addHook(FrameStep::WindowPump, [this] { pump(); });
}

Connection Window::addEventListener(std::function<void(const PlatformEvent&)> fn) { return listeners_.connect(std::move(fn)); }

void Window::pump() {
    events_.clear();
    pollEvents(events_);
    for (const PlatformEvent& e : events_) listeners_.raise(e);
}

void Window::pollEvents(std::vector<PlatformEvent>& out) {
    for (const PlatformEvent& e : injected_) {
        if (e.type == PlatformEventType::FocusLost) focused_ = false;
        if (e.type == PlatformEventType::FocusGained) focused_ = true;
        if (e.type == PlatformEventType::Minimised) minimised_ = true;
        if (e.type == PlatformEventType::Restored) minimised_ = false;
        out.push_back(e);
    }
    injected_.clear();
    if (!videoStarted_) return;

    int32_t lastW = drawableW_, lastH = drawableH_;
    auto push = [&](PlatformEventType t) -> PlatformEvent& {
        out.emplace_back();
        out.back().type = t;
        return out.back();
    };
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        if (nativeListener_) nativeListener_(&ev);
        float sx = pixelRatio(), sy = height_ > 0 ? static_cast<float>(drawableH_) / static_cast<float>(height_) : 1.0f;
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
            if (ev.key.repeat) break;
            const char* name = SDL_GetKeyName(ev.key.keysym.sym);
            if (!name || !*name) break;
            push(ev.type == SDL_KEYDOWN ? PlatformEventType::KeyDown : PlatformEventType::KeyUp).key = name;
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (ev.button.which == SDL_TOUCH_MOUSEID) break;
            PlatformEvent& e = push(ev.type == SDL_MOUSEBUTTONDOWN ? PlatformEventType::MouseDown : PlatformEventType::MouseUp);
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
                if (!minimised_) {
                    minimised_ = true;
                    push(PlatformEventType::Minimised);
                }
                break;
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED:
                if (minimised_) {
                    minimised_ = false;
                    push(PlatformEventType::Restored);
                }
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
                refreshSizes();
                if (drawableW_ != lastW || drawableH_ != lastH) {
                    lastW = drawableW_;
                    lastH = drawableH_;
                    PlatformEvent& e = push(PlatformEventType::Resize);
                    e.width = drawableW_;
                    e.height = drawableH_;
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
    if (drawableW_ != lastW || drawableH_ != lastH) {
        PlatformEvent& e = push(PlatformEventType::Resize);
        e.width = drawableW_;
        e.height = drawableH_;
    }
}

void Window::present() {
    if (window_ && context_) SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
}

} // namespace eng
