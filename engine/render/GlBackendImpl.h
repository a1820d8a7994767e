/*
 * Keeps the GL objects that the backend draws with and refreshes the GPU copies of meshes and
 * textures when they are asked for. meshFor and textureFor compare the version stored beside a GPU
 * copy with the renderer's entry and rebuild the copy when the two differ, so drawing code can
 * call them for every batch. Vertices that change per frame pass through StreamBuffer rings:
 * upload moves to the next buffer, and the attribute pointers must then be set again from id().
 * Interface quads and billboards share one growing index buffer, which ensureUiIndices has to size
 * before they are drawn.
 */
#pragma once
// The GL backend's state: programs, the meshes and textures on the GPU, per-frame buffers
// (internal to the GL backend; GlBackend.cpp makes it, GlDraw.cpp draws with it).
#include "engine/render/GlBackend.h"

#include "eng/render/Draw2D.h"
#include "eng/render/Renderer.h"
#include "engine/render/MipChain.h"
#include "engine/render/RenderFrame.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace eng {

namespace gl {

// Interleaved layout read by attributes 0 to 3 of the mesh shader. The colour is kept as four
// bytes, which GL turns back into 0..1 floats when it fetches them.
struct MeshVertex {
    float pos[3];
    float normal[3];
    float uv[2];
    uint8_t color[4];
};
// Eight floats take 32 bytes and the colour 4 more. The check fails the build if padding or a new
// field makes a vertex larger.
static_assert(sizeof(MeshVertex) == 36);

// A linked program with its uniform locations. GL returns -1 for a name the program does not use
// and ignores glUniform calls on -1, so one struct serves all the shader kinds and the drawing
// code sets uniforms without testing for them.
struct Program {
    GLuint id = 0;
    GLint viewProj = -1, camPos = -1, camFwd = -1, camRight = -1, camUp = -1;
    GLint color = -1, lit = -1, twoSided = -1, lightDir = -1, light = -1, ambient = -1;
    GLint tex = -1, fogColor = -1, fog = -1, screen = -1, z = -1;
    // Needs id to name a program that has linked, and must run again if id changes, since
    // locations belong to one link. A variant without fog, for example, gets -1 for uFogColor.
    void locate() {
        viewProj = glGetUniformLocation(id, "uViewProj");
        camPos = glGetUniformLocation(id, "uCamPos");
        camFwd = glGetUniformLocation(id, "uCamFwd");
        camRight = glGetUniformLocation(id, "uCamRight");
        camUp = glGetUniformLocation(id, "uCamUp");
        color = glGetUniformLocation(id, "uColor");
        lit = glGetUniformLocation(id, "uLit");
        twoSided = glGetUniformLocation(id, "uTwoSided");
        lightDir = glGetUniformLocation(id, "uLightDir");
        light = glGetUniformLocation(id, "uLight");
        ambient = glGetUniformLocation(id, "uAmbient");
        tex = glGetUniformLocation(id, "uTex");
        fogColor = glGetUniformLocation(id, "uFogColor");
        fog = glGetUniformLocation(id, "uFog");
        screen = glGetUniformLocation(id, "uScreen");
        z = glGetUniformLocation(id, "uZ");
    }
};

// Version 0 stands for nothing uploaded yet. An entry whose own version is 0 therefore counts as
// current and stays empty, and draw passes over a mesh with indexCount 0.
struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indexCount = 0;
    uint32_t version = 0;
};

// An id of 0 beside a matching version means the entry had no live pixels when last looked at;
// textureFor then hands out white.
struct GpuTexture {
    GLuint id = 0;
    uint32_t version = 0;
};

// Per-frame data in a ring of buffers, each written in place: a frame writes the buffer that
// the frame before the one before used, so nothing waits for drawing still under way, and the
// storage is made anew only when it has to grow (a fresh store every frame costs the driver an
// allocation each time). The buffer of this frame is id() after upload.
struct StreamBuffer {
    // The first upload writes index 1, the next ones 2, 0 and 1 again.
    static constexpr int kRing = 3;
    GLuint ids[kRing] = {};
    // Bytes of storage behind each buffer. Zero means no storage yet, so the first upload that has
    // data allocates.
    size_t capacity[kRing] = {};
    int current = 0;
    void create() { glGenBuffers(kRing, ids); }
    void destroy() { glDeleteBuffers(kRing, ids); }
    GLuint id() const { return ids[current]; }
    // Leaves the new buffer bound to target. For GL_ELEMENT_ARRAY_BUFFER that binding is recorded
    // in the bound vertex array, so the caller must bind the right one first. The ring also
    // advances when bytes is 0, and id() then names a buffer that holds older data or none.
    void upload(GLenum target, const void* data, size_t bytes) {
        current = (current + 1) % kRing;
        glBindBuffer(target, ids[current]);
        size_t& cap = capacity[current];
        if (bytes > cap) {
            // Growing by at least half keeps a slowly rising size from reallocating each time:
            // with a capacity of 1000, a need of 1200 gives 1500, while a need of 4000 gives 4000.
            cap = std::max(bytes, cap * 3 / 2);
            glBufferData(target, static_cast<GLsizeiptr>(cap), nullptr, GL_STREAM_DRAW);
        }
        if (bytes) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
    }
};

} // namespace gl

using namespace gl;

// One program for each paint, so a batch's paint value indexes ui directly. This relies on Count
// coming after the last paint.
constexpr int kUiPrograms = static_cast<int>(Draw2D::Paint::Count);

// Owns its GL objects through plain ids that start at 0. GL's delete calls ignore 0, so
// destruction also works when just some of them were made.
struct GlBackend::Impl {
    // mesh and placed[textured + 2 * fog], billboard[fog], ui[paint].
    gl::Program mesh[4], placed[4], billboard[2], ui[kUiPrograms];
    // Indexed by MeshId. Growing the vector moves its elements, so a reference from meshFor may
    // dangle after a later call.
    std::vector<gl::GpuMesh> meshes;
    std::vector<gl::MeshVertex> uploadScratch; // meshFor's packed vertices
    std::vector<gl::GpuTexture> textures;
    // textureFor appends an id each time it sends pixels, so a texture that changes version can
    // appear more than once.
    std::vector<TextureId> uploaded;
    gl::StreamBuffer instances, billboardInstances, uiVertices, placedVertices, placedIndices;
    GLuint placedVao = 0;
    // The fence of the frame last handed over (GlBackend::flush).
    void* lastFrame = nullptr;
    GLuint billboardVao = 0;
    // Four world-space corners per billboard, kept between frames so that its heap block is
    // reused.
    std::vector<WorldVertex> billboardScratch;
    GLuint uiVao = 0, uiIndices = 0;
    // How many quads the index buffer covers at present; it grows and does not shrink.
    size_t uiIndexQuads = 0;
    GLuint white = 0;
    // While bound to unit 0 it overrides the filters stored in the texture itself, so draw has to
    // unbind it after the particles.
    GLuint particleSampler = 0;
    GLuint fbo = 0, fboColor = 0, fboDepth = 0;
    int32_t fboW = 0, fboH = 0;

    // Makes GL calls, so the context that owns these objects must still be current here.
    ~Impl() {
        if (lastFrame) glDeleteSync(static_cast<GLsync>(lastFrame));
        for (GpuMesh& m : meshes) release(m);
        for (GpuTexture& t : textures)
            if (t.id) glDeleteTextures(1, &t.id);
        for (StreamBuffer* b : {&instances, &billboardInstances, &uiVertices, &placedVertices, &placedIndices})
            b->destroy();
        glDeleteBuffers(1, &uiIndices);
        GLuint vaos[] = {billboardVao, uiVao, placedVao};
        glDeleteVertexArrays(3, vaos);
        glDeleteTextures(1, &white);
        glDeleteSamplers(1, &particleSampler);
        if (fbo) glDeleteFramebuffers(1, &fbo);
        GLuint rbs[] = {fboColor, fboDepth};
        glDeleteRenderbuffers(2, rbs);
        for (Program& p : mesh) glDeleteProgram(p.id);
        for (Program& p : placed) glDeleteProgram(p.id);
        for (Program& p : billboard) glDeleteProgram(p.id);
        for (Program& p : ui) glDeleteProgram(p.id);
    }

    // Resetting to a default GpuMesh clears the ids, so a second release deletes nothing, and sets
    // the version to 0, so meshFor sees a mesh still to be uploaded.
    static void release(GpuMesh& m) {
        if (m.vao) glDeleteVertexArrays(1, &m.vao);
        if (m.vbo) glDeleteBuffers(1, &m.vbo);
        if (m.ebo) glDeleteBuffers(1, &m.ebo);
        m = GpuMesh{};
    }

    // Returns the GPU copy, building it on first use or after a version change. The id is not
    // range checked and must index the renderer's meshes. An upload ends with no vertex array
    // bound, while a hit leaves the binding alone, so callers bind g.vao after this call.
    GpuMesh& meshFor(const Renderer& r, MeshId id) {
        if (meshes.size() < r.meshes().size()) meshes.resize(r.meshes().size());
        GpuMesh& g = meshes[static_cast<size_t>(id)];
        const Renderer::MeshEntry& e = r.meshes()[static_cast<size_t>(id)];
        if (g.version == e.version) return g;
        release(g);
        const MeshData& d = e.data;
        // The vertices are packed into a list kept between uploads: a mesh first drawn during
        // play (a stage's piece after a restart) takes no heap unless it is the largest yet.
        std::vector<MeshVertex>& verts = uploadScratch;
        // Normals, uvs and colours are read with the same index as positions, so they must be at
        // least as long.
        verts.resize(d.positions.size());
        for (size_t i = 0; i < verts.size(); ++i) {
            MeshVertex& v = verts[i];
            std::memcpy(v.pos, &d.positions[i], sizeof v.pos);
            std::memcpy(v.normal, &d.normals[i], sizeof v.normal);
            std::memcpy(v.uv, &d.uvs[i], sizeof v.uv);
            const Color& c = d.colors[i];
            // Colours outside 0..1 are clamped before packing, so 1.2 becomes 255 and does not
            // wrap; 0.5 gives 127.5, which rounds to 128.
            const float cc[4] = {c.r, c.g, c.b, c.a};
            for (int k = 0; k < 4; ++k)
                v.color[k] = static_cast<uint8_t>(std::lround(std::clamp(cc[k], 0.0f, 1.0f) * 255.0f));
        }
        glGenVertexArrays(1, &g.vao);
        glBindVertexArray(g.vao);
        glGenBuffers(1, &g.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(MeshVertex)), verts.data(),
                     GL_STATIC_DRAW);
        glGenBuffers(1, &g.ebo);
        // The element buffer binding is stored in the bound vertex array, so drawing needs just
        // g.vao to find the indices.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.indices.size() * sizeof(uint32_t)),
                     d.indices.data(), GL_STATIC_DRAW);
        const GLsizei stride = sizeof(MeshVertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, pos)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<void*>(offsetof(MeshVertex, color)));
        // Attributes 4 to 7 take the columns of the instance matrix and 8 the tint, advancing once
        // per instance. Their pointers are set at draw time, because the instance buffer and the
        // offset into it change.
        for (GLuint a = 4; a <= 8; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
        // Unbinding keeps a later element buffer bind from replacing this mesh's indices.
        glBindVertexArray(0);
        g.indexCount = static_cast<GLsizei>(d.indices.size());
        g.version = e.version;
        return g;
    }

    // Gives a texture name to bind, with white for ids that are zero, negative, past the end or
    // without pixels. An upload changes the GL_TEXTURE_2D binding of the active unit, so callers
    // bind the result afterwards.
    GLuint textureFor(const Renderer& r, TextureId id) {
        if (id <= 0 || static_cast<size_t>(id) >= r.textures().size()) return white;
        if (textures.size() < r.textures().size()) textures.resize(r.textures().size());
        GpuTexture& g = textures[static_cast<size_t>(id)];
        const Renderer::TextureEntry& e = r.textures()[static_cast<size_t>(id)];
        if (g.version != e.version) {
            if (g.id) glDeleteTextures(1, &g.id);
            g.id = 0;
            // Recorded even if the entry turns out to have no pixels, so an empty or dead texture
            // is not tried again until its version changes.
            g.version = e.version;
            if (e.live && !e.pixels.empty()) {
                glGenTextures(1, &g.id);
                glBindTexture(GL_TEXTURE_2D, g.id);
                // Rows are tightly packed. With GL's default alignment of 4, a one-channel row 5
                // pixels wide would be read as 8 bytes and the image would shear.
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                // One channel is stored as red, which is the component the text shader samples.
                // Other channel counts are read as four bytes per pixel.
                const bool one = e.channels == 1;
                const GLint inner = one ? GL_R8 : GL_RGBA8;
                const GLenum format = one ? GL_RED : GL_RGBA;
                const size_t row = static_cast<size_t>(e.width) * static_cast<size_t>(e.channels);
                // Counts the whole rows present, up to the height: 51200 bytes at 512 bytes per
                // row are 100 rows, so a 512-row texture takes the partial path.
                const GLsizei rows = static_cast<GLsizei>(std::min<size_t>(e.pixels.size() / row, e.height));
                if (rows == e.height)
                    glTexImage2D(GL_TEXTURE_2D, 0, inner, e.width, e.height, 0, format, GL_UNSIGNED_BYTE,
                                 e.pixels.data());
                else {
                    // Rows no draw reaches stay unwritten, so the driver's pages for them are
                    // never touched (a large glyph atlas is mostly empty).
                    glTexImage2D(GL_TEXTURE_2D, 0, inner, e.width, e.height, 0, format, GL_UNSIGNED_BYTE, nullptr);
                    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, e.width, rows, format, GL_UNSIGNED_BYTE, e.pixels.data());
                }
                // The smaller levels are made here: the driver would draw each with a blit
                // shader of its own, compiled on first use.
                GLint levels = 1;
                // Halving reads the full height, so a texture with missing rows gets no smaller
                // levels.
                if (e.mipmaps && rows == e.height) {
                    std::vector<uint8_t> level, next;
                    const uint8_t* src = e.pixels.data();
                    // A complete chain halves both sides, rounding down and stopping at 1: 8x4 is
                    // followed by 4x2, 2x1 and 1x1, which leaves levels at 4.
                    for (int32_t w = e.width, h = e.height; w > 1 || h > 1; ++levels) {
                        int32_t nw = 0, nh = 0;
                        next = halveLevel(src, w, h, e.channels, nw, nh);
                        glTexImage2D(GL_TEXTURE_2D, levels, inner, nw, nh, 0, format, GL_UNSIGNED_BYTE, next.data());
                        // After the swap, level holds the image that src points to, and the next
                        // pass can overwrite next without destroying its own input.
                        level.swap(next);
                        src = level.data();
                        w = nw;
                        h = nh;
                    }
                }
                // GL otherwise expects levels down to 1x1 and treats a texture with a mipmap
                // filter and missing levels as incomplete.
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                GLint mag = e.smooth ? GL_LINEAR : GL_NEAREST;
                GLint min = levels > 1 ? GL_LINEAR_MIPMAP_LINEAR : mag;
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
                uploaded.push_back(id);
            }
        }
        return g.id ? g.id : white;
    }

    // Makes the index buffer cover at least this many quads. Quad 1 starts at vertex 4 and gets 4,
    // 5, 6 and 4, 6, 7. Capacity at least doubles and starts at 1024, so a need of 1500 after that
    // gives 2048.
    void ensureUiIndices(size_t quads) {
        if (quads <= uiIndexQuads) return;
        size_t n = std::max<size_t>(quads, uiIndexQuads * 2);
        n = std::max<size_t>(n, 1024);
        std::vector<uint32_t> idx(n * 6);
        for (size_t q = 0; q < n; ++q) {
            uint32_t b = static_cast<uint32_t>(q * 4);
            uint32_t* o = &idx[q * 6];
            o[0] = b;
            o[1] = b + 1;
            o[2] = b + 2;
            o[3] = b;
            o[4] = b + 2;
            o[5] = b + 3;
        }
        glBindVertexArray(uiVao);
        // The buffer name stays the same when its storage grows, so other vertex arrays that refer
        // to it remain valid.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIndices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                     GL_STATIC_DRAW);
        glBindVertexArray(0);
        uiIndexQuads = n;
    }

    // Points the interface's vertex layout at this frame's buffer (with uiVao bound).
    void pointUi() {
        // glVertexAttribPointer captures the buffer bound at the time of the call, so the bind
        // must come first. These pointers go stale whenever the ring advances.
        glBindBuffer(GL_ARRAY_BUFFER, uiVertices.id());
        const GLsizei stride = sizeof(Draw2D::Vertex);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Draw2D::Vertex, x)));
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Draw2D::Vertex, u)));
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<void*>(offsetof(Draw2D::Vertex, color)));
        glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              reinterpret_cast<void*>(offsetof(Draw2D::Vertex, color2)));
        glVertexAttribPointer(4, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Draw2D::Vertex, p0)));
        glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Draw2D::Vertex, p1)));
    }
    // The same for the placed batches (placedVao bound); the index buffer goes with the VAO.
    void pointPlaced() {
        glBindBuffer(GL_ARRAY_BUFFER, placedVertices.id());
        const GLsizei stride = sizeof(WorldVertex);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(WorldVertex, pos)));
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(WorldVertex, uv)));
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(WorldVertex, color)));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, placedIndices.id());
    }

    // Background and interface vertices joined for one upload, used when the background has any.
    std::vector<Draw2D::Vertex> uiScratch;
    void draw(const Renderer& r, const RenderFrame& f, const Draw2D& bg, const Draw2D& ui, int32_t factor, bool upload,
              RenderStats& s);
    // behind: the backdrop layer, drawn after the opaque scene on the far plane with the depth
    // test, so only the pixels the scene leaves free are painted. The layer's first skip quads
    // are left out.
    void drawUi(const Renderer& r, const RenderFrame& f, const Draw2D& ui, uint32_t baseQuad, uint32_t skip,
                int32_t factor, bool behind, RenderStats& s);
};

} // namespace eng
