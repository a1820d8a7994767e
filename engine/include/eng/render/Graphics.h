#pragma once
// The game's window and renderer inside the running engine, and the frame steps that use them:
//   (the window pumps its own events at WindowPump; they set the scene's screen size on a resize
//   and go to the input service)
//   Render       the UI's background list, the scene (RenderScene), particles, the UI's overlay
//                list, then the 2D layers added here
//   Overlay      the developer overlay (Dear ImGui): gui hooks and every component's onGui
//   Present      requested screenshots are written, then the frame is shown
// A headless engine gets a headless window and a null renderer: nothing is drawn, events can
// still be queued, and screenshots fail with a log line.
#include "eng/core/CallbackList.h"
#include "eng/platform/Window.h"
#include "eng/render/Renderer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class Component;
class Engine;
class UiPainter;

struct GraphicsOptions {
    WindowOptions window;
    // The Dear ImGui pass for developer tools.
    bool developerOverlay = false;
};

class Graphics {
public:
    // Opens the window and renderer for the engine (once: later calls return the first) and
    // installs the frame hooks. For a headless engine the window is headless whatever is asked.
    static Graphics& start(Engine& engine, const GraphicsOptions& options = {});
    static Graphics* tryGet();

    Graphics(Engine& engine, const GraphicsOptions& options);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    // False when the window or GL could not be started (error() says why); the renderer is
    // then a null one.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    Window& window() { return *window_; }
    Renderer& renderer() { return *renderer_; }

    // 2D drawing each frame, in the order added: over the scene, or behind it. Each layer stays
    // while its connection is kept.
    using Draw2DFn = std::function<void(Draw2D&)>;
    Connection add2D(Draw2DFn fn);
    Connection addBackground2D(Draw2DFn fn);
    // Developer overlay windows (ImGui calls), after which every enabled component's onGui runs.
    Connection addGui(std::function<void()> fn);
    bool overlayActive() const { return imgui_; }

    // The frame captured into a PNG at the end of this frame, sizeFactor times the drawable size.
    void requestScreenshot(std::string path, int32_t sizeFactor = 1);

    // The frame steps (the hooks call them).
    void renderFrame();
    void drawOverlay();
    void finishFrame();

private:
    void startOverlay();
    void stopOverlay();

    Engine& engine_;
    GraphicsOptions options_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<Renderer> renderer_;
    std::string error_;
    Connection windowEvents_;
    CallbackList<void(Draw2D&)> overlay2D_, background2D_;
    CallbackList<void()> gui_;
    std::vector<Connection> hooks_;
    bool imgui_ = false;
    std::unique_ptr<UiPainter> ui_;
    std::vector<Component*> guiScratch_;
};

// Captures the screen to a PNG at the end of this frame (sizeFactor times the screen size).
// Without a window the failure is logged.
void requestScreenshot(const std::string& path, int32_t sizeFactor = 1);

} // namespace eng
