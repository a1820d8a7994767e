#include "engine/platform/Window.h"

#include "engine/core/Log.h"

#include <SDL.h>

#include <algorithm>

namespace eng {

namespace {

Key translateKey(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int32_t>(Key::A) + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(static_cast<int32_t>(Key::Num0) + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<Key>(static_cast<int32_t>(Key::F1) + (k - SDLK_F1));
    switch (k) {
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_SPACE: return Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return Key::Escape;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_TAB: return Key::Tab;
    case SDLK_LSHIFT: return Key::LeftShift;
    case SDLK_RSHIFT: return Key::RightShift;
    case SDLK_LCTRL: return Key::LeftCtrl;
    case SDLK_RCTRL: return Key::RightCtrl;
    case SDLK_LALT: return Key::LeftAlt;
    case SDLK_RALT: return Key::RightAlt;
    case SDLK_MINUS: return Key::Minus;
    case SDLK_EQUALS: return Key::Equals;
    case SDLK_COMMA: return Key::Comma;
    case SDLK_PERIOD: return Key::Period;
    case SDLK_SLASH: return Key::Slash;
    default: return Key::Unknown;
    }
}

MouseButton translateButton(uint8_t b) {
    switch (b) {
    case SDL_BUTTON_LEFT: return MouseButton::Left;
    case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
    case SDL_BUTTON_RIGHT: return MouseButton::Right;
    default: return MouseButton::None;
    }
}

const char* const kKeyNames[] = {
    "Unknown", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T",
    "U", "V", "W", "X", "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Up", "Down", "Left", "Right",
    "Space", "Enter", "Escape", "Backspace", "Tab", "LeftShift", "RightShift", "LeftCtrl", "RightCtrl", "LeftAlt",
    "RightAlt", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "Minus", "Equals",
    "Comma", "Period", "Slash"};
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == static_cast<size_t>(Key::Count));

} // namespace

const char* keyName(Key key) {
    auto i = static_cast<int32_t>(key);
    if (i < 0 || i >= static_cast<int32_t>(Key::Count)) return "Unknown";
    return kKeyNames[i];
}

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

    if (options.mode == WindowMode::Offscreen) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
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
            PlatformEvent e;
            e.type = PlatformEventType::Resize;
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
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        if (nativeListener_) nativeListener_(&ev);
        PlatformEvent e;
        e.timeMs = ev.common.timestamp;
        float sx = pixelRatio(), sy = height_ > 0 ? static_cast<float>(drawableH_) / static_cast<float>(height_) : 1.0f;
        switch (ev.type) {
        case SDL_QUIT:
            e.type = PlatformEventType::Quit;
            out.push_back(e);
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            minimised_ = true;
            e.type = PlatformEventType::Minimised;
            out.push_back(e);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            minimised_ = false;
            e.type = PlatformEventType::Restored;
            out.push_back(e);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            e.type = ev.type == SDL_KEYDOWN ? PlatformEventType::KeyDown : PlatformEventType::KeyUp;
            e.key = translateKey(ev.key.keysym.sym);
            e.repeat = ev.key.repeat != 0;
            if (e.key != Key::Unknown) out.push_back(e);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            e.type = ev.type == SDL_MOUSEBUTTONDOWN ? PlatformEventType::MouseDown : PlatformEventType::MouseUp;
            e.button = translateButton(ev.button.button);
            e.fromTouch = ev.button.which == SDL_TOUCH_MOUSEID;
            e.x = static_cast<float>(ev.button.x) * sx;
            e.y = static_cast<float>(ev.button.y) * sy;
            out.push_back(e);
            break;
        case SDL_MOUSEMOTION:
            e.type = PlatformEventType::MouseMove;
            e.fromTouch = ev.motion.which == SDL_TOUCH_MOUSEID;
            e.x = static_cast<float>(ev.motion.x) * sx;
            e.y = static_cast<float>(ev.motion.y) * sy;
            e.dx = static_cast<float>(ev.motion.xrel) * sx;
            e.dy = static_cast<float>(ev.motion.yrel) * sy;
            out.push_back(e);
            break;
        case SDL_MOUSEWHEEL:
            e.type = PlatformEventType::MouseWheel;
            e.fromTouch = ev.wheel.which == SDL_TOUCH_MOUSEID;
            e.dx = static_cast<float>(ev.wheel.x);
            e.dy = static_cast<float>(ev.wheel.y);
            if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                e.dx = -e.dx;
                e.dy = -e.dy;
            }
            out.push_back(e);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            e.type = ev.type == SDL_FINGERDOWN ? PlatformEventType::FingerDown
                     : ev.type == SDL_FINGERUP ? PlatformEventType::FingerUp
                                               : PlatformEventType::FingerMove;
            e.fingerId = static_cast<int64_t>(ev.tfinger.fingerId);
            // Finger positions are fractions of the window.
            e.x = ev.tfinger.x * static_cast<float>(drawableW_);
            e.y = ev.tfinger.y * static_cast<float>(drawableH_);
            e.dx = ev.tfinger.dx * static_cast<float>(drawableW_);
            e.dy = ev.tfinger.dy * static_cast<float>(drawableH_);
            e.pressure = ev.tfinger.pressure;
            out.push_back(e);
            break;
        case SDL_WINDOWEVENT:
            switch (ev.window.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST:
                focused_ = false;
                e.type = PlatformEventType::FocusLost;
                out.push_back(e);
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                focused_ = true;
                e.type = PlatformEventType::FocusGained;
                out.push_back(e);
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                minimised_ = true;
                e.type = PlatformEventType::Minimised;
                out.push_back(e);
                break;
            case SDL_WINDOWEVENT_RESTORED:
                if (minimised_) {
                    minimised_ = false;
                    e.type = PlatformEventType::Restored;
                    out.push_back(e);
                }
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
                refreshSizes();
                if (drawableW_ != lastW || drawableH_ != lastH) {
                    lastW = drawableW_;
                    lastH = drawableH_;
                    e.type = PlatformEventType::Resize;
                    e.width = drawableW_;
                    e.height = drawableH_;
                    out.push_back(e);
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
        PlatformEvent e;
        e.type = PlatformEventType::Resize;
        e.width = drawableW_;
        e.height = drawableH_;
        out.push_back(e);
    }
}

void Window::present() {
    if (window_ && context_) SDL_GL_SwapWindow(static_cast<SDL_Window*>(window_));
}

} // namespace eng
