#pragma once
// The OpenGL 3.3 core backend of the renderer (internal). Shaders stay within what
// OpenGL ES 3.0 also accepts.
#include "eng/render/RenderTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {

class Renderer;
class Draw2D;
struct RenderFrame;

class GlBackend {
public:
    // Needs a current GL context. Returns null with the reason in error.
    static std::unique_ptr<GlBackend> create(std::string& error, std::string& device);
    ~GlBackend();

    // Draws the frame into the window's framebuffer (width x height pixels).
    // background is drawn before the scene, ui after it.
    void render(const Renderer& tables, const RenderFrame& frame, const Draw2D& background, const Draw2D& ui,
                RenderStats& stats);
    // Draws the frame again into an offscreen target factor times the size and reads it back.
    bool renderToImage(const Renderer& tables, const RenderFrame& frame, const Draw2D& background, const Draw2D& ui,
                       int32_t factor, Bitmap& out, std::string& error);

    // The textures whose pixels went to the GPU since the last call (the renderer then lets go
    // of its own copy).
    std::vector<TextureId> takeUploaded();

    void finish();
    // Hands the frame's drawing to the GPU now.
    void flush();

private:
    GlBackend();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace eng
