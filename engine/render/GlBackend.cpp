/*
 * Sets up the OpenGL objects the renderer draws with, and runs its frames to the window or into an
 * image. create links the shader variants and makes the buffers, samplers and textures, or gives
 * up with a message. render and renderToImage pass their arguments to the same draw routine and
 * differ in target and scale. flush is meant to follow each frame and keeps the CPU from running
 * far ahead of the GPU.
 */
#include "engine/render/GlBackendImpl.h"

#include "eng/core/Log.h"
#include "engine/render/GlShaders.h"

#include <utility>

namespace eng {

using namespace glsl;

GlBackend::GlBackend() : impl_(std::make_unique<Impl>()) {}
GlBackend::~GlBackend() = default;

std::unique_ptr<GlBackend> GlBackend::create(std::string& error, std::string& device) {
    // epoxy gives ten times the major version plus the minor one, so 33 is 3.3 and the message
    // takes it apart again.
    if (epoxy_gl_version() < 33) {
        error = "OpenGL 3.3 is needed, the context offers " + std::to_string(epoxy_gl_version() / 10) + "." +
                std::to_string(epoxy_gl_version() % 10);
        return nullptr;
    }
    // Owned from here on, so the early returns below also drop what has been built so far.
    std::unique_ptr<GlBackend> b(new GlBackend());
    Impl& d = *b->impl_;
    // The index is a set of bits: 1 for a texture, 2 for fog, so 3 has both. Code picking a
    // program has to build the index the same way.
    for (int v = 0; v < 4; ++v) {
        std::string defs = std::string(v & 1 ? "#define TEXTURED 1\n" : "") + (v & 2 ? "#define FOG 1\n" : "");
        if (!(d.mesh[v].id = link(kMeshVs, kMeshFs, defs, "mesh", error))) return nullptr;
        d.mesh[v].locate();
        if (!(d.placed[v].id = link(kPlacedVs, kMeshFs, defs, "placed mesh", error))) return nullptr;
        d.placed[v].locate();
    }
    for (int v = 0; v < 2; ++v) {
        if (!(d.billboard[v].id = link(kPlacedVs, kBillboardFs, v ? "#define FOG 1\n" : "", "particles", error)))
            return nullptr;
        d.billboard[v].locate();
    }
    // The position in this list is the program's index in d.ui, so its order is part of what the
    // drawing code relies on. An entry missing at the end would be a null pointer.
    const char* uiDefs[kUiPrograms] = {"",
                                       "#define SDF 1\n",
                                       "#define TEXTURED 1\n",
                                       "#define TEXTURED 1\n#define FILL 1\n",
                                       "#define FILL 1\n",
                                       "#define TEXT 1\n"};
    for (int v = 0; v < kUiPrograms; ++v) {
        if (!(d.ui[v].id = link(k2dVs, k2dFs, uiDefs[v], "interface", error))) return nullptr;
        d.ui[v].locate();
    }
    // glGetString may return null, which a std::string can't be made from.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    device = renderer ? renderer : "";

    for (StreamBuffer* sb : {&d.instances, &d.billboardInstances, &d.uiVertices, &d.placedVertices, &d.placedIndices})
        sb->create();
    // Placed batches: attribute pointers are set each frame, to that frame's buffer.
    glGenVertexArrays(1, &d.placedVao);
    glBindVertexArray(d.placedVao);
    for (GLuint a = 0; a <= 2; ++a) glEnableVertexAttribArray(a);
    // Unbound so that later buffer or attribute calls don't change this array by accident.
    glBindVertexArray(0);

    // Particles: camera-facing quads made on the CPU each frame (an instanced draw would run the
    // software renderer's vertex pipeline once per particle), in the interface's quad order.
    glGenVertexArrays(1, &d.billboardVao);
    glBindVertexArray(d.billboardVao);
    for (GLuint a = 0; a <= 2; ++a) glEnableVertexAttribArray(a);
    glBindVertexArray(0);

    // Interface.
    glGenVertexArrays(1, &d.uiVao);
    glGenBuffers(1, &d.uiIndices);
    glBindVertexArray(d.uiVao);
    for (GLuint a = 0; a <= 5; ++a) glEnableVertexAttribArray(a);
    glBindVertexArray(0);
    d.ensureUiIndices(1024);

    // Particles sample the nearer of two levels: half the texel reads of blending two, and a
    // soft spot or a word on a particle looks the same either way.
    glGenSamplers(1, &d.particleSampler);
    glSamplerParameteri(d.particleSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(d.particleSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(d.particleSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(d.particleSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    // One opaque white texel: multiplying a colour by it leaves the colour as it was.
    glGenTextures(1, &d.white);
    glBindTexture(GL_TEXTURE_2D, d.white);
    const uint8_t px[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // GL keeps an error until it is read, so one check covers the setup calls above. An error left
    // over from before create would show up here too.
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = "GL error " + std::to_string(e) + " while setting up the renderer";
        return nullptr;
    }
    return b;
}

// Binds the window's framebuffer itself, so it doesn't depend on what was bound before.
void GlBackend::render(const Renderer& tables, const RenderFrame& frame, const Draw2D& background, const Draw2D& ui,
                       RenderStats& stats) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    impl_->draw(tables, frame, background, ui, 1, true, stats);
}

void GlBackend::finish() { glFinish(); }

// The list is swapped for an empty one, so an upload is reported once.
std::vector<TextureId> GlBackend::takeUploaded() { return std::exchange(impl_->uploaded, {}); }
// One frame may be drawing while the next one is made; the one before it must be done. Nothing
// else holds back a surface that is not shown on a screen, and every frame queued keeps its
// binned triangles in memory.
void GlBackend::flush() {
    // The fence goes in before glFlush so that it is sent along with the frame; the wait in the
    // next call passes no flush flag and relies on that.
    GLsync done = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    Impl& d = *impl_;
    if (d.lastFrame) {
        // Waits for the frame before this one: the flush of frame 3 waits for the fence of frame
        // 2. The limit is two seconds in nanoseconds, and the result is not looked at, so a
        // stalled GPU delays the program but doesn't hang it here.
        glClientWaitSync(static_cast<GLsync>(d.lastFrame), 0, GLuint64(2'000'000'000));
        glDeleteSync(static_cast<GLsync>(d.lastFrame));
    }
    d.lastFrame = done;
}

// Draws at factor times the frame's size, so 1280x720 with factor 2 gives 2560x1440. out is filled
// before the last error check, so go by the return value and not by its contents.
bool GlBackend::renderToImage(const Renderer& tables, const RenderFrame& frame, const Draw2D& background,
                              const Draw2D& ui, int32_t factor, Bitmap& out, std::string& error) {
    Impl& d = *impl_;
    int32_t W = frame.width * factor, H = frame.height * factor;
    if (W <= 0 || H <= 0) {
        error = "the frame has no size";
        return false;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (W > maxSize || H > maxSize) {
        error = "a capture of " + std::to_string(W) + "x" + std::to_string(H) + " exceeds the largest target (" +
                std::to_string(maxSize) + ")";
        return false;
    }
    // Made on the first capture and kept; storage is allocated again just when the size changes.
    if (!d.fbo) {
        glGenFramebuffers(1, &d.fbo);
        glGenRenderbuffers(1, &d.fboColor);
        glGenRenderbuffers(1, &d.fboDepth);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, d.fbo);
    if (d.fboW != W || d.fboH != H) {
        glBindRenderbuffer(GL_RENDERBUFFER, d.fboColor);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, W, H);
        glBindRenderbuffer(GL_RENDERBUFFER, d.fboDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, W, H);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d.fboColor);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, d.fboDepth);
        d.fboW = W;
        d.fboH = H;
    }
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // Forgetting the size makes the next capture allocate storage anew instead of reusing a
        // target that failed.
        d.fboW = d.fboH = 0;
        error = "the offscreen target of " + std::to_string(W) + "x" + std::to_string(H) + " is not complete";
        return false;
    }
    // Thrown away, so a capture doesn't alter the counts reported for the frame itself.
    RenderStats ignored;
    d.draw(tables, frame, background, ui, factor, false, ignored);
    out.width = W;
    out.height = H;
    // The cast comes first so that the product is worked out in size_t and a large capture doesn't
    // overflow 32 bits.
    out.rgba.resize(static_cast<size_t>(W) * H * 4);
    // Rows are written without padding whatever alignment was set earlier, which is what the
    // buffer's size assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL rows run bottom to top; images top to bottom. Captures are opaque.
    size_t row = static_cast<size_t>(W) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from the outside in: with 5 rows, 0 with 4 and 1 with 3, while the middle one
    // stays.
    for (int32_t y = 0; y < H / 2; ++y) {
        uint8_t* a = &out.rgba[static_cast<size_t>(y) * row];
        uint8_t* b = &out.rgba[static_cast<size_t>(H - 1 - y) * row];
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = "GL error " + std::to_string(e) + " while capturing";
        return false;
    }
    return true;
}

} // namespace eng
