/*
 * Owns the window, the renderer and the painter of the interface, and ties them to the engine's
 * frame. Hooks run the work of a frame: the render step draws the scene, the interface and the 2D
 * callbacks, the overlay step draws the ImGui windows over that, and the present step shows the
 * result. The window is opened before the renderer, which is built on it, and is released after
 * it. If it cannot be opened, a headless one takes its place and the reason stays in error_.
 */
#include "eng/render/Graphics.h"

#include "eng/audio/VibrationService.h"
#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "eng/input/Input.h"
#include "eng/render/RenderScene.h"
#include "engine/render/UiPainter.h"
#include "eng/ui/UiSystem.h"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>

namespace eng {

Graphics& Graphics::start(Engine& engine, const GraphicsOptions& options) {
    // A second call returns the running service and ignores its options.
    if (Graphics* g = engine.service<Graphics>()) return *g;
    return *engine.setService(std::make_shared<Graphics>(engine, options));
}

Graphics* Graphics::tryGet() {
    Engine* e = Engine::tryGet();
    return e ? e->service<Graphics>() : nullptr;
}

Graphics::Graphics(Engine& engine, const GraphicsOptions& options) : engine_(engine), options_(options) {
    WindowOptions w = options.window;
    if (engine.headless()) w.mode = WindowMode::Headless;
    window_ = std::make_unique<Window>();
    if (!window_->open(w)) {
        error_ = window_->error();
        Log::error("cannot open the window: " + error_);
        // The first fallback changes only the mode and keeps the requested size. If that fails
        // too, the size may be the cause, so the last attempt uses a fixed one.
        WindowOptions fallback = w;
        fallback.mode = WindowMode::Headless;
        if (!window_->open(fallback)) {
            fallback.width = 540;
            fallback.height = 960;
            window_->open(fallback);
        }
    }
    renderer_ = std::make_unique<Renderer>(*window_);
    // The window's error came first and is kept; the renderer's is stored only when there is none.
    if (!renderer_->error().empty() && error_.empty()) error_ = renderer_->error();
    RenderScene::get().setScreenSize(
        {static_cast<float>(window_->drawableWidth()), static_cast<float>(window_->drawableHeight())});
    // The window's events reach the scene's screen size, then the input service (which exists
    // before the first events are pumped, so that they count in the frame they arrive in).
    window_->attach(engine);
    windowEvents_ = window_->addEventListener([](const PlatformEvent& e) {
        if (e.type == PlatformEventType::Resize)
            RenderScene::get().setScreenSize({static_cast<float>(e.width), static_cast<float>(e.height)});
    });
    Input::get().attachWindow(*window_);
    ui_ = std::make_unique<UiPainter>();
    // The game's vibrations rumble the connected gamepads.
    if (!window_->headless())
        VibrationService::get().setRumble([w = window_.get()](float strength, float seconds) {
            // Seconds become whole milliseconds: 0.25 gives 250.
            w->rumble(strength, static_cast<uint32_t>(seconds * 1000.0f));
        });
    if (options.developerOverlay && !renderer_->isNull()) startOverlay();

    hooks_.push_back(engine.addHook(FrameStep::Render, [this] { renderFrame(); }));
    hooks_.push_back(engine.addHook(FrameStep::Overlay, [this] { drawOverlay(); }));
    // The frame is complete when it is captured and shown.
    hooks_.push_back(engine.addHook(FrameStep::Present, [this] { finishFrame(); }));
}

Graphics::~Graphics() {
    // The hooks go first, so that no frame step can run on a half-destroyed object. The rumble
    // callback holds a plain pointer to the window and must be cleared while the window still
    // exists. The overlay was started with the window's GL context, so it too is shut down before
    // the window goes.
    hooks_.clear();
    windowEvents_.disconnect();
    if (!window_->headless())
        if (auto* v = engine_.service<VibrationService>()) v->setRumble(nullptr);
    stopOverlay();
    renderer_.reset();
    window_.reset();
}

void Graphics::startOverlay() {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // No settings file in whatever folder the game runs from.
    io.IniFilename = nullptr;
    ImGui::StyleColorsDark();
    if (!ImGui_ImplSDL2_InitForOpenGL(static_cast<SDL_Window*>(window_->nativeWindow()), window_->nativeContext()) ||
        !ImGui_ImplOpenGL3_Init("#version 330 core")) {
        Log::error("the developer overlay could not start");
        ImGui::DestroyContext();
        return;
    }
    window_->setNativeEventListener(
        [](const void* ev) { ImGui_ImplSDL2_ProcessEvent(static_cast<const SDL_Event*>(ev)); });
    // Set only after both backends have started; until then drawOverlay and stopOverlay do
    // nothing.
    imgui_ = true;
}

void Graphics::stopOverlay() {
    if (!imgui_) return;
    window_->setNativeEventListener(nullptr);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    imgui_ = false;
}

Connection Graphics::add2D(Draw2DFn fn) { return overlay2D_.connect(std::move(fn)); }

Connection Graphics::addBackground2D(Draw2DFn fn) { return background2D_.connect(std::move(fn)); }

Connection Graphics::addGui(std::function<void()> fn) { return gui_.connect(std::move(fn)); }

void Graphics::requestScreenshot(std::string path, int32_t sizeFactor) {
    if (path.empty()) {
        Log::error("requestScreenshot: no file name given");
        return;
    }
    renderer_->requestCapture(std::move(path), sizeFactor);
}

void Graphics::renderFrame() {
    Renderer& r = *renderer_;
    if (r.isNull()) return;
    r.beginFrame();
    RenderScene::get().submit(r);
    if (UiSystem* ui = UiSystem::tryGet()) {
        ui_->paint(ui->background(), r.background2D(), r);
        ui_->paint(ui->overlay(), r.draw2D(), r);
    }
    // The callbacks are raised after the interface was painted into the same two lists, so their
    // drawing is added behind the interface's own entries in each.
    background2D_.raise(r.background2D());
    overlay2D_.raise(r.draw2D());
    r.endFrame();
}

void Graphics::drawOverlay() {
    if (!imgui_) return;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    gui_.raise();
    // The components are gathered before the first onGui runs, and each is tested just before its
    // turn, so one that an earlier onGui has disabled is skipped. The scratch list is a member so
    // that its storage is reused from frame to frame.
    guiScratch_.clear();
    engine_.findAll<Component>(guiScratch_);
    for (Component* c : guiScratch_)
        if (c->alive() && c->isActiveAndEnabled()) c->onGui();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

void Graphics::finishFrame() { renderer_->present(); }

void requestScreenshot(const std::string& path, int32_t sizeFactor) {
    if (Graphics* g = Graphics::tryGet()) {
        g->requestScreenshot(path, sizeFactor);
        return;
    }
    Log::error("cannot capture the screen to '" + path + "': nothing is rendered (the game has no window)");
}

} // namespace eng
