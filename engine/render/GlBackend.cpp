#include "engine/render/GlBackend.h"

#include "eng/core/Log.h"
#include "eng/render/Draw2D.h"
#include "engine/render/RenderFrame.h"
#include "eng/render/Renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace eng {

namespace {

// Shaders are written for GL 3.3 core and use nothing OpenGL ES 3.0 lacks, so a port only
// swaps the version line and adds precision statements.
const char* kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 iM0;
layout(location = 5) in vec4 iM1;
layout(location = 6) in vec4 iM2;
layout(location = 7) in vec4 iM3;
layout(location = 8) in vec4 iTint;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec3 uCamFwd;
uniform vec4 uColor;
uniform float uLit;
uniform float uTwoSided;
uniform vec3 uLightDir;
uniform vec3 uLight;
uniform vec3 uAmbient;
out vec4 vColor;
out vec2 vUv;
out float vDepth;
void main() {
    mat4 m = mat4(iM0, iM1, iM2, iM3);
    vec4 wp = m * vec4(aPos, 1.0);
    mat3 m3 = mat3(m);
    // Normals of a scaled and turned mesh: divide by the squared scale of each axis.
    vec3 s = vec3(dot(m3[0], m3[0]), dot(m3[1], m3[1]), dot(m3[2], m3[2]));
    vec3 n = normalize(m3 * (aNormal / max(s, vec3(1e-12))));
    vec4 c = uColor * aColor * iTint;
    // Lit and two-sided are mixed in, not branched on: a software renderer runs both sides
    // of a branch anyway.
    float d = dot(n, -uLightDir);
    d = mix(max(d, 0.0), abs(d), uTwoSided);
    c.rgb *= mix(vec3(1.0), uAmbient + uLight * d, uLit);
    vColor = c;
    vUv = aUv;
    vDepth = dot(wp.xyz - uCamPos, uCamFwd);
    gl_Position = uViewProj * wp;
}
)";

// Batches placed on the CPU (Renderer::placeBatches): world positions and lit colours.
const char* kPlacedVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec3 uCamFwd;
out vec4 vColor;
out vec2 vUv;
out float vDepth;
void main() {
    vColor = aColor;
    vUv = aUv;
    vDepth = dot(aPos - uCamPos, uCamFwd);
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Variants: TEXTURED, FOG.
const char* kMeshFs = R"(
in vec4 vColor;
in vec2 vUv;
in float vDepth;
uniform sampler2D uTex;
uniform vec3 uFogColor;
uniform vec3 uFog;
layout(location = 0) out vec4 oColor;
void main() {
    vec4 c = vColor;
#ifdef TEXTURED
    c *= texture(uTex, vUv);
#endif
#ifdef FOG
    c.rgb = mix(c.rgb, uFogColor, clamp((vDepth - uFog.x) * uFog.y, 0.0, 1.0));
#endif
    oColor = c;
}
)";


// Variant: FOG.
const char* kBillboardFs = R"(
in vec2 vUv;
in vec4 vColor;
in float vDepth;
uniform sampler2D uTex;
uniform vec3 uFogColor;
uniform vec3 uFog;
layout(location = 0) out vec4 oColor;
void main() {
    vec4 c = texture(uTex, vUv) * vColor;
    if (c.a < 0.004) discard;
#ifdef FOG
    c.rgb = mix(c.rgb, uFogColor, clamp((vDepth - uFog.x) * uFog.y, 0.0, 1.0));
#endif
    oColor = c;
}
)";

const char* k2dVs = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aColor2;
layout(location = 4) in vec4 aP0;
layout(location = 5) in vec4 aP1;
uniform vec2 uScreen;
uniform float uZ;
out vec2 vUv;
out vec4 vColor;
out vec4 vColor2;
out vec4 vP0;
flat out vec4 vP1;
void main() {
    vUv = aUv;
    vColor = aColor;
    vColor2 = aColor2;
    vP0 = aP0;
    vP1 = aP1;
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, uZ, 1.0);
}
)";

// Variants by the kind of quad (Draw2D::Paint): SDF rounded boxes and ellipses (vP0 = local
// position and half size, vP1.xyz = corner radius, border, ellipse), TEXTURED images, FILL
// (vP0.xy = 0..1 position in the rect, vP1.xyz = fill kind, amount, reverse), TEXT from a
// distance atlas (vP0.x = atlas value to pixels, vP0.y = outline width, vColor2 = outline).
const char* k2dFs = R"(
in vec2 vUv;
in vec4 vColor;
in vec4 vColor2;
in vec4 vP0;
flat in vec4 vP1;
uniform sampler2D uTex;
layout(location = 0) out vec4 oColor;
void main() {
    vec4 c = vColor;
#ifdef SDF
    vec2 q = abs(vP0.xy) - vP0.zw + vec2(vP1.x);
    float box = length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - vP1.x;
    float oval = (length(vP0.xy / vP0.zw) - 1.0) * min(vP0.z, vP0.w);
    float d = mix(box, oval, vP1.z);
    float w = max(fwidth(d), 1e-4);
    float cov = clamp(0.5 - d / w, 0.0, 1.0);
    cov *= mix(1.0, clamp(0.5 + (d + vP1.y) / w, 0.0, 1.0), step(1e-4, vP1.y));
    c.a *= cov;
#endif
#ifdef TEXTURED
    c *= texture(uTex, vUv);
#endif
#ifdef FILL
    float kind = vP1.x;
    bool rev = vP1.z > 0.5;
    float th = rev ? 1.0 - vP0.x : vP0.x;
    float tv = rev ? vP0.y : 1.0 - vP0.y;
    vec2 p = vP0.xy - vec2(0.5);
    float tr = atan(p.x, -p.y) / 6.2831853;
    tr = tr < 0.0 ? tr + 1.0 : tr;
    tr = rev ? 1.0 - tr : tr;
    float t = kind < 1.5 ? th : (kind < 2.5 ? tv : tr);
    if (t > vP1.y) discard;
#endif
#ifdef TEXT
    float dist = (texture(uTex, vUv).r - 0.50196) * vP0.x;
    float w = max(fwidth(dist), 1e-4);
    float cf = clamp(dist / w + 0.5, 0.0, 1.0);
    float co = clamp((dist + vP0.y) / w + 0.5, 0.0, 1.0);
    float fa = vColor.a * cf;
    float oa = vColor2.a * co * (1.0 - cf);
    float a = fa + oa;
    c = vec4(a > 0.0 ? (vColor.rgb * fa + vColor2.rgb * oa) / a : vColor.rgb, a);
    if (a <= 0.0) discard;
#endif
    oColor = c;
}
)";

struct MeshVertex {
    float pos[3];
    float normal[3];
    float uv[2];
    uint8_t color[4];
};
static_assert(sizeof(MeshVertex) == 36);

GLuint compile(GLenum type, const char* src, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader does not compile: " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint link(const char* vsBody, const char* fsBody, const std::string& defines, const char* name, std::string& error) {
    std::string head = "#version 330 core\n" + defines;
    std::string vsText = head + vsBody, fsText = head + fsBody;
    const char* vs = vsText.c_str();
    const char* fs = fsText.c_str();
    GLuint v = compile(GL_VERTEX_SHADER, vs, error);
    if (!v) {
        error = std::string(name) + ": " + error;
        return 0;
    }
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        error = std::string(name) + ": " + error;
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string(name) + ": shaders do not link: " + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

struct Program {
    GLuint id = 0;
    GLint viewProj = -1, camPos = -1, camFwd = -1, camRight = -1, camUp = -1;
    GLint color = -1, lit = -1, twoSided = -1, lightDir = -1, light = -1, ambient = -1;
    GLint tex = -1, fogColor = -1, fog = -1, screen = -1, z = -1;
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

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indexCount = 0;
    uint32_t version = 0;
};

struct GpuTexture {
    GLuint id = 0;
    uint32_t version = 0;
};

// Per-frame data in a ring of buffers, each written in place: a frame writes the buffer that
// the frame before the one before used, so nothing waits for drawing still under way, and the
// storage is made anew only when it has to grow (a fresh store every frame costs the driver an
// allocation each time). The buffer of this frame is id() after upload.
struct StreamBuffer {
    static constexpr int kRing = 3;
    GLuint ids[kRing] = {};
    size_t capacity[kRing] = {};
    int current = 0;
    void create() { glGenBuffers(kRing, ids); }
    void destroy() { glDeleteBuffers(kRing, ids); }
    GLuint id() const { return ids[current]; }
    void upload(GLenum target, const void* data, size_t bytes) {
        current = (current + 1) % kRing;
        glBindBuffer(target, ids[current]);
        size_t& cap = capacity[current];
        if (bytes > cap) {
            cap = std::max(bytes, cap * 3 / 2);
            glBufferData(target, static_cast<GLsizeiptr>(cap), nullptr, GL_STREAM_DRAW);
        }
        if (bytes) glBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), data);
    }
};

} // namespace

constexpr int kUiPrograms = static_cast<int>(Draw2D::Paint::Count);

struct GlBackend::Impl {
    // mesh and placed[textured + 2 * fog], billboard[fog], ui[paint].
    Program mesh[4], placed[4], billboard[2], ui[kUiPrograms];
    std::vector<GpuMesh> meshes;
    std::vector<GpuTexture> textures;
    StreamBuffer instances, billboardInstances, uiVertices, placedVertices, placedIndices;
    GLuint placedVao = 0;
    // The fence of the frame last handed over (GlBackend::flush).
    void* lastFrame = nullptr;
    GLuint billboardVao = 0;
    std::vector<WorldVertex> billboardScratch;
    GLuint uiVao = 0, uiIndices = 0;
    size_t uiIndexQuads = 0;
    GLuint white = 0;
    GLuint fbo = 0, fboColor = 0, fboDepth = 0;
    int32_t fboW = 0, fboH = 0;

    ~Impl() {
        if (lastFrame) glDeleteSync(static_cast<GLsync>(lastFrame));
        for (GpuMesh& m : meshes) release(m);
        for (GpuTexture& t : textures)
            if (t.id) glDeleteTextures(1, &t.id);
        for (StreamBuffer* b : {&instances, &billboardInstances, &uiVertices, &placedVertices, &placedIndices}) b->destroy();
        glDeleteBuffers(1, &uiIndices);
        GLuint vaos[] = {billboardVao, uiVao, placedVao};
        glDeleteVertexArrays(3, vaos);
        glDeleteTextures(1, &white);
        if (fbo) glDeleteFramebuffers(1, &fbo);
        GLuint rbs[] = {fboColor, fboDepth};
        glDeleteRenderbuffers(2, rbs);
        for (Program& p : mesh) glDeleteProgram(p.id);
        for (Program& p : placed) glDeleteProgram(p.id);
        for (Program& p : billboard) glDeleteProgram(p.id);
        for (Program& p : ui) glDeleteProgram(p.id);
    }

    static void release(GpuMesh& m) {
        if (m.vao) glDeleteVertexArrays(1, &m.vao);
        if (m.vbo) glDeleteBuffers(1, &m.vbo);
        if (m.ebo) glDeleteBuffers(1, &m.ebo);
        m = GpuMesh{};
    }

    GpuMesh& meshFor(const Renderer& r, MeshId id) {
        if (meshes.size() < r.meshes().size()) meshes.resize(r.meshes().size());
        GpuMesh& g = meshes[static_cast<size_t>(id)];
        const Renderer::MeshEntry& e = r.meshes()[static_cast<size_t>(id)];
        if (g.version == e.version) return g;
        release(g);
        const MeshData& d = e.data;
        std::vector<MeshVertex> verts(d.positions.size());
        for (size_t i = 0; i < verts.size(); ++i) {
            MeshVertex& v = verts[i];
            std::memcpy(v.pos, &d.positions[i], sizeof v.pos);
            std::memcpy(v.normal, &d.normals[i], sizeof v.normal);
            std::memcpy(v.uv, &d.uvs[i], sizeof v.uv);
            const Color& c = d.colors[i];
            const float cc[4] = {c.r, c.g, c.b, c.a};
            for (int k = 0; k < 4; ++k) v.color[k] = static_cast<uint8_t>(std::lround(std::clamp(cc[k], 0.0f, 1.0f) * 255.0f));
        }
        glGenVertexArrays(1, &g.vao);
        glBindVertexArray(g.vao);
        glGenBuffers(1, &g.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(MeshVertex)), verts.data(),
                     GL_STATIC_DRAW);
        glGenBuffers(1, &g.ebo);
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
        glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(MeshVertex, color)));
        for (GLuint a = 4; a <= 8; ++a) {
            glEnableVertexAttribArray(a);
            glVertexAttribDivisor(a, 1);
        }
        glBindVertexArray(0);
        g.indexCount = static_cast<GLsizei>(d.indices.size());
        g.version = e.version;
        return g;
    }

    GLuint textureFor(const Renderer& r, TextureId id) {
        if (id <= 0 || static_cast<size_t>(id) >= r.textures().size()) return white;
        if (textures.size() < r.textures().size()) textures.resize(r.textures().size());
        GpuTexture& g = textures[static_cast<size_t>(id)];
        const Renderer::TextureEntry& e = r.textures()[static_cast<size_t>(id)];
        if (g.version != e.version) {
            if (g.id) glDeleteTextures(1, &g.id);
            g.id = 0;
            g.version = e.version;
            if (e.live && !e.pixels.empty()) {
                glGenTextures(1, &g.id);
                glBindTexture(GL_TEXTURE_2D, g.id);
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                bool one = e.channels == 1;
                glTexImage2D(GL_TEXTURE_2D, 0, one ? GL_R8 : GL_RGBA8, e.width, e.height, 0, one ? GL_RED : GL_RGBA,
                             GL_UNSIGNED_BYTE, e.pixels.data());
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                GLint mag = e.smooth ? GL_LINEAR : GL_NEAREST;
                GLint min = e.mipmaps ? GL_LINEAR_MIPMAP_LINEAR : mag;
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
                if (e.mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
            }
        }
        return g.id ? g.id : white;
    }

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
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIndices);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
                     GL_STATIC_DRAW);
        glBindVertexArray(0);
        uiIndexQuads = n;
    }

    // Points the interface's vertex layout at this frame's buffer (with uiVao bound).
    void pointUi() {
        glBindBuffer(GL_ARRAY_BUFFER, uiVertices.id());
        const GLsizei stride = sizeof(Draw2D::Vertex);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Draw2D::Vertex, x)));
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Draw2D::Vertex, u)));
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(Draw2D::Vertex, color)));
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

    std::vector<Draw2D::Vertex> uiScratch;
    void draw(const Renderer& r, const RenderFrame& f, const Draw2D& bg, const Draw2D& ui, int32_t factor, bool upload,
              RenderStats& s);
    // behind: the backdrop layer, drawn after the opaque scene on the far plane with the depth
    // test, so only the pixels the scene leaves free are painted.
    void drawUi(const Renderer& r, const RenderFrame& f, const Draw2D& ui, uint32_t baseQuad, int32_t factor,
                bool behind, RenderStats& s);
};

GlBackend::GlBackend() : impl_(std::make_unique<Impl>()) {}
GlBackend::~GlBackend() = default;

std::unique_ptr<GlBackend> GlBackend::create(std::string& error, std::string& device) {
    if (epoxy_gl_version() < 33) {
        error = "OpenGL 3.3 is needed, the context offers " + std::to_string(epoxy_gl_version() / 10) + "." +
                std::to_string(epoxy_gl_version() % 10);
        return nullptr;
    }
    std::unique_ptr<GlBackend> b(new GlBackend());
    Impl& d = *b->impl_;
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
    const char* uiDefs[kUiPrograms] = {"", "#define SDF 1\n", "#define TEXTURED 1\n", "#define TEXTURED 1\n#define FILL 1\n",
                                       "#define FILL 1\n", "#define TEXT 1\n"};
    for (int v = 0; v < kUiPrograms; ++v) {
        if (!(d.ui[v].id = link(k2dVs, k2dFs, uiDefs[v], "interface", error))) return nullptr;
        d.ui[v].locate();
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    device = renderer ? renderer : "";

    for (StreamBuffer* sb : {&d.instances, &d.billboardInstances, &d.uiVertices, &d.placedVertices, &d.placedIndices})
        sb->create();
    // Placed batches: attribute pointers are set each frame, to that frame's buffer.
    glGenVertexArrays(1, &d.placedVao);
    glBindVertexArray(d.placedVao);
    for (GLuint a = 0; a <= 2; ++a) glEnableVertexAttribArray(a);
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

    glGenTextures(1, &d.white);
    glBindTexture(GL_TEXTURE_2D, d.white);
    const uint8_t px[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    if (GLenum e = glGetError(); e != GL_NO_ERROR) {
        error = "GL error " + std::to_string(e) + " while setting up the renderer";
        return nullptr;
    }
    return b;
}

void GlBackend::Impl::draw(const Renderer& r, const RenderFrame& f, const Draw2D& bg, const Draw2D& ui, int32_t factor,
                           bool upload, RenderStats& s) {
    const int32_t W = f.width * factor, H = f.height * factor;
    if (W <= 0 || H <= 0) return;
    glViewport(0, 0, W, H);
    const Environment& env = f.env;
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(env.clearColor.r, env.clearColor.g, env.clearColor.b, 1.0f);
    // Depth and stencil together: a packed depth-stencil buffer clears in one sweep, while a
    // depth-only clear has to keep the stencil bits of every pixel.
    glStencilMask(0xFF);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE0);

    float aspect = static_cast<float>(f.width) / static_cast<float>(f.height);
    Mat4 vp = projectionMatrix(f.camera, aspect) * viewMatrix(f.camera);
    Vec3 camPos = f.camera.position;
    Vec3 fwd = f.camera.rotation * Vec3(0, 0, 1), right = f.camera.rotation * Vec3(1, 0, 0),
         up = f.camera.rotation * Vec3(0, 1, 0);
    float fogRange = std::max(env.fogEnd - env.fogStart, 1e-4f);
    Vec3 fog(env.fogStart, 1.0f / fogRange, env.fog ? 1.0f : 0.0f);
    Vec3 lightDir = glm::length(env.light.direction) > 1e-6f ? glm::normalize(env.light.direction) : Vec3(0, -1, 0);
    Vec3 light = Vec3(env.light.color.r, env.light.color.g, env.light.color.b) * env.light.intensity;

    if (upload) {
        instances.upload(GL_ARRAY_BUFFER, f.instances.data(), f.instances.size() * sizeof(InstanceData));
        // Corners in the quad order of the interface's index buffer.
        static constexpr float kCorners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
        billboardScratch.resize(f.billboardInstances.size() * 4);
        for (size_t k = 0; k < f.billboardInstances.size(); ++k) {
            const BillboardInstance& b = f.billboardInstances[k];
            const float a = b.rotation * kDeg2Rad, cs = std::cos(a), sn = std::sin(a);
            for (int q = 0; q < 4; ++q) {
                const float cx = kCorners[q][0] * b.size[0], cy = kCorners[q][1] * b.size[1];
                const float rx = cx * cs - cy * sn, ry = cx * sn + cy * cs;
                const Vec3 wp = Vec3(b.pos[0], b.pos[1], b.pos[2]) + right * rx + up * ry;
                WorldVertex& v = billboardScratch[k * 4 + static_cast<size_t>(q)];
                v = {{wp.x, wp.y, wp.z}, {kCorners[q][0] + 0.5f, 0.5f - kCorners[q][1]}, {b.color[0], b.color[1], b.color[2], b.color[3]}};
            }
        }
        billboardInstances.upload(GL_ARRAY_BUFFER, billboardScratch.data(), billboardScratch.size() * sizeof(WorldVertex));
        // Both interface layers in one buffer: the background first.
        const std::vector<Draw2D::Vertex>* verts = &ui.vertices();
        if (!bg.vertices().empty()) {
            uiScratch.assign(bg.vertices().begin(), bg.vertices().end());
            uiScratch.insert(uiScratch.end(), ui.vertices().begin(), ui.vertices().end());
            verts = &uiScratch;
        }
        uiVertices.upload(GL_ARRAY_BUFFER, verts->data(), verts->size() * sizeof(Draw2D::Vertex));
        placedVertices.upload(GL_ARRAY_BUFFER, f.worldVertices.data(), f.worldVertices.size() * sizeof(WorldVertex));
        glBindVertexArray(placedVao);
        placedIndices.upload(GL_ELEMENT_ARRAY_BUFFER, f.worldIndices.data(), f.worldIndices.size() * sizeof(uint32_t));
        glBindVertexArray(0);
    }
    ensureUiIndices(std::max(bg.quadCount() + ui.quadCount(), f.billboardInstances.size()));

    // 3D: opaque, then transparent far to near.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    const int fogBit = env.fog ? 2 : 0;
    for (const Program* group : {mesh, placed})
    for (int v : {fogBit, fogBit + 1}) {
        const Program& p = group[v];
        glUseProgram(p.id);
        glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, &vp[0][0]);
        glUniform3fv(p.camPos, 1, &camPos[0]);
        glUniform3fv(p.camFwd, 1, &fwd[0]);
        glUniform3fv(p.lightDir, 1, &lightDir[0]);
        glUniform3fv(p.light, 1, &light[0]);
        glUniform3f(p.ambient, env.ambient.r, env.ambient.g, env.ambient.b);
        glUniform3f(p.fogColor, env.fogColor.r, env.fogColor.g, env.fogColor.b);
        glUniform3fv(p.fog, 1, &fog[0]);
        glUniform1i(p.tex, 0);
    }
    int current = -1;
    bool placedBound = false;
    auto drawBatches = [&](const std::vector<MeshBatch>& batches) {
        for (const MeshBatch& b : batches) {
            const Material& m = r.materials()[static_cast<size_t>(b.material)];
            if (b.placed) {
                // Colour and light are in the vertices.
                int v = 4 + fogBit + (m.texture ? 1 : 0);
                if (v != current) glUseProgram(placed[v - 4].id);
                current = v;
                if (m.doubleSided) glDisable(GL_CULL_FACE);
                else glEnable(GL_CULL_FACE);
                if (m.texture) glBindTexture(GL_TEXTURE_2D, textureFor(r, m.texture));
                glBindVertexArray(placedVao);
                if (!placedBound) pointPlaced();
                placedBound = true;
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.indexCount), GL_UNSIGNED_INT,
                               reinterpret_cast<void*>(static_cast<size_t>(b.firstIndex) * sizeof(uint32_t)));
                ++s.drawCalls;
                continue;
            }
            GpuMesh& g = meshFor(r, b.mesh);
            if (g.indexCount == 0) continue;
            int v = fogBit + (m.texture ? 1 : 0);
            if (v != current) glUseProgram(mesh[v].id);
            current = v;
            const Program& p = mesh[v];
            if (m.doubleSided) glDisable(GL_CULL_FACE);
            else glEnable(GL_CULL_FACE);
            glUniform4f(p.color, m.color.r, m.color.g, m.color.b, m.color.a);
            glUniform1f(p.lit, m.lit ? 1.0f : 0.0f);
            glUniform1f(p.twoSided, m.doubleSided ? 1.0f : 0.0f);
            if (m.texture) glBindTexture(GL_TEXTURE_2D, textureFor(r, m.texture));
            glBindVertexArray(g.vao);
            glBindBuffer(GL_ARRAY_BUFFER, instances.id());
            size_t base = static_cast<size_t>(b.first) * sizeof(InstanceData);
            for (GLuint c = 0; c < 4; ++c)
                glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                                      reinterpret_cast<void*>(base + c * 16));
            glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, sizeof(InstanceData),
                                  reinterpret_cast<void*>(base + offsetof(InstanceData, tint)));
            glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(b.count));
            ++s.drawCalls;
        }
    };
    drawBatches(f.opaque);
    // The backdrop shows only where the opaque scene left the clear colour: blended full-screen
    // layers cost the software renderer the most per pixel.
    if (!bg.batches().empty()) {
        glBindVertexArray(0);
        current = -1;
        drawUi(r, f, bg, 0, factor, true, s);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_TRUE);
        glFrontFace(GL_CW);
    }
    if (!f.transparent.empty()) {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        drawBatches(f.transparent);
        glDepthMask(GL_TRUE);
    }
    s.triangles += f.triangles;

    // Particles.
    if (!f.billboardBatches.empty()) {
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        const Program& bp = billboard[env.fog ? 1 : 0];
        glUseProgram(bp.id);
        glUniformMatrix4fv(bp.viewProj, 1, GL_FALSE, &vp[0][0]);
        glUniform3fv(bp.camPos, 1, &camPos[0]);
        glUniform3fv(bp.camFwd, 1, &fwd[0]);
        glUniform3f(bp.fogColor, env.fogColor.r, env.fogColor.g, env.fogColor.b);
        glUniform3fv(bp.fog, 1, &fog[0]);
        glUniform1i(bp.tex, 0);
        glBindVertexArray(billboardVao);
        glBindBuffer(GL_ARRAY_BUFFER, billboardInstances.id());
        const GLsizei stride = sizeof(WorldVertex);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(WorldVertex, pos)));
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(WorldVertex, uv)));
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(WorldVertex, color)));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIndices);
        for (const BillboardBatch& b : f.billboardBatches) {
            glBindTexture(GL_TEXTURE_2D, textureFor(r, b.texture));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.count * 6), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<size_t>(b.first) * 6 * sizeof(uint32_t)));
            ++s.drawCalls;
            s.triangles += 2 * static_cast<int32_t>(b.count);
        }
        glDepthMask(GL_TRUE);
    }

    drawUi(r, f, ui, static_cast<uint32_t>(bg.quadCount()), factor, false, s);
    glBindVertexArray(0);
    glUseProgram(0);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
}

void GlBackend::Impl::drawUi(const Renderer& r, const RenderFrame& f, const Draw2D& ui, uint32_t baseQuad,
                             int32_t factor, bool behind, RenderStats& s) {
    const int32_t H = f.height * factor;
    // Interface: y-down quads reverse their winding, so no culling here.
    if (!ui.batches().empty()) {
        if (behind) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            glDepthMask(GL_FALSE);
        } else glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        for (const Program& p : this->ui) {
            glUseProgram(p.id);
            glUniform2f(p.screen, static_cast<float>(f.width), static_cast<float>(f.height));
            glUniform1f(p.z, behind ? 1.0f : 0.0f);
            glUniform1i(p.tex, 0);
        }
        glBindVertexArray(uiVao);
        pointUi();
        int32_t lastClip = -2;
        int lastPaint = -1;
        for (const Draw2D::Batch& b : ui.batches()) {
            if (static_cast<int>(b.paint) != lastPaint) {
                lastPaint = static_cast<int>(b.paint);
                glUseProgram(this->ui[lastPaint].id);
            }
            if (b.clip != lastClip) {
                lastClip = b.clip;
                if (b.clip < 0) glDisable(GL_SCISSOR_TEST);
                else {
                    const Rect& c = ui.clips()[static_cast<size_t>(b.clip)];
                    float fx = static_cast<float>(factor);
                    GLint x0 = static_cast<GLint>(std::floor(c.x * fx));
                    GLint x1 = static_cast<GLint>(std::ceil((c.x + c.w) * fx));
                    GLint y0 = static_cast<GLint>(std::floor(c.y * fx));
                    GLint y1 = static_cast<GLint>(std::ceil((c.y + c.h) * fx));
                    glEnable(GL_SCISSOR_TEST);
                    glScissor(x0, H - y1, std::max(0, x1 - x0), std::max(0, y1 - y0));
                }
            }
            if (b.texture) glBindTexture(GL_TEXTURE_2D, textureFor(r, b.texture));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.quadCount * 6), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<size_t>(baseQuad + b.firstQuad) * 6 * sizeof(uint32_t)));
            ++s.drawCalls;
            s.triangles += 2 * static_cast<int32_t>(b.quadCount);
        }
        glDisable(GL_SCISSOR_TEST);
        glBindVertexArray(0);
        glEnable(GL_DEPTH_TEST);
    }
}

void GlBackend::render(const Renderer& tables, const RenderFrame& frame, const Draw2D& background, const Draw2D& ui,
                       RenderStats& stats) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    impl_->draw(tables, frame, background, ui, 1, true, stats);
}

void GlBackend::finish() { glFinish(); }
// One frame may be drawing while the next one is made; the one before it must be done. Nothing
// else holds back a surface that is not shown on a screen, and every frame queued keeps its
// binned triangles in memory.
void GlBackend::flush() {
    GLsync done = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    Impl& d = *impl_;
    if (d.lastFrame) {
        glClientWaitSync(static_cast<GLsync>(d.lastFrame), 0, GLuint64(2'000'000'000));
        glDeleteSync(static_cast<GLsync>(d.lastFrame));
    }
    d.lastFrame = done;
}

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
        d.fboW = d.fboH = 0;
        error = "the offscreen target of " + std::to_string(W) + "x" + std::to_string(H) + " is not complete";
        return false;
    }
    RenderStats ignored;
    d.draw(tables, frame, background, ui, factor, false, ignored);
    out.width = W;
    out.height = H;
    out.rgba.resize(static_cast<size_t>(W) * H * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // GL rows run bottom to top; images top to bottom. Captures are opaque.
    size_t row = static_cast<size_t>(W) * 4;
    std::vector<uint8_t> tmp(row);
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
