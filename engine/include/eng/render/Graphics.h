#pragma once
// The game's window and renderer inside the running engine, and the frame steps that use them:
//   Input phase (early)   the window's events become this frame's list (events()) and go to
//                         the input service, which turns them into keys, fingers, the pointer,
//                         the pause flag (focus, minimise) and quit
//   Render phase          the UI's background list, the scene (RenderScene), particles, the
//                         UI's overlay list, then the 2D layers added here
//   Gui phase             the developer overlay (Dear ImGui): gui hooks and every component's onGui
//   end of frame          requested screenshots are written, then the frame is shown
// A headless engine gets a headless window and a null renderer: nothing is drawn, events can
// still be queued, and screenshots fail with a log line.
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
    static Graphics* find();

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

    // This frame's window events (keys, pointer, fingers, resize, focus, quit).
    const std::vector<WindowEvent>& events() const { return events_; }
    // Also called with every event as it is pumped (after the input service has it).
    void setEventSink(std::function<void(const WindowEvent&)> fn) { sink_ = std::move(fn); }

    // 2D drawing each frame, by order then registration: over the scene, or behind it.
    using Draw2DFn = std::function<void(Draw2D&)>;
    int add2D(Draw2DFn fn, int order = 0);
    int addBackground2D(Draw2DFn fn, int order = 0);
    void remove2D(int id);
    // Developer overlay windows (ImGui calls), after which every enabled component's onGui runs.
    int addGui(std::function<void()> fn);
    void removeGui(int id);
    bool overlayActive() const { return imgui_; }

    // The frame captured into a PNG at the end of this frame, sizeFactor times the drawable size.
    void requestScreenshot(std::string path, int32_t sizeFactor = 1);

    // The frame steps (the hooks call them).
    void pumpEvents();
    void renderFrame();
    void drawOverlay();
    void finishFrame();

private:
    struct Layer {
        int id;
        int order;
        Draw2DFn fn;
    };
    void startOverlay();
    void stopOverlay();
    static void insert(std::vector<Layer>& v, Layer l);

    Engine& engine_;
    GraphicsOptions options_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<Renderer> renderer_;
    std::string error_;
    std::vector<WindowEvent> events_;
    std::function<void(const WindowEvent&)> sink_;
    std::vector<Layer> overlay2D_, background2D_;
    std::vector<std::pair<int, std::function<void()>>> gui_;
    int nextId_ = 1;
    std::vector<int> hooks_;
    bool imgui_ = false;
    std::unique_ptr<UiPainter> ui_;
    std::vector<Component*> guiScratch_;
};

// Captures the screen to a PNG at the end of this frame (sizeFactor times the screen size).
// Without a window the failure is logged.
void requestScreenshot(const std::string& path, int32_t sizeFactor = 1);

} // namespace eng
