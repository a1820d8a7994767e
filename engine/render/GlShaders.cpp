/*
 * Holds the GLSL bodies for the mesh, placed, billboard and interface passes and builds programs
 * from them. The bodies carry no version line: link puts it in front together with the caller's
 * defines, so one body yields several variants. It then compiles both stages through compile and
 * joins them, and a failure comes back as 0 with a message in error. Attribute locations and
 * uniform names here must agree with the attribute pointers set by the drawing code and with
 * Program::locate, because a uniform name that does not match is silently ignored.
 */
#include "engine/render/GlShaders.h"

namespace eng::glsl {

// Shaders are written for GL 3.3 core and use nothing OpenGL ES 3.0 lacks, so a port only
// swaps the version line and adds precision statements.
const char* const kMeshVs = R"(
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
uniform vec3 uFog;
out vec4 vColor;
out vec2 vUv;
out float vFog;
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
    vFog = (dot(wp.xyz - uCamPos, uCamFwd) - uFog.x) * uFog.y;
    gl_Position = uViewProj * wp;
}
)";

// Batches placed on the CPU (Renderer::placeBatches): world positions and lit colours.
const char* const kPlacedVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec3 uCamFwd;
uniform vec3 uFog;
out vec4 vColor;
out vec2 vUv;
out float vFog;
void main() {
    vColor = aColor;
    vUv = aUv;
    vFog = (dot(aPos - uCamPos, uCamFwd) - uFog.x) * uFog.y;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Variants: TEXTURED, FOG.
const char* const kMeshFs = R"(
in vec4 vColor;
in vec2 vUv;
in float vFog;
uniform sampler2D uTex;
uniform vec3 uFogColor;
layout(location = 0) out vec4 oColor;
void main() {
    vec4 c = vColor;
#ifdef TEXTURED
    c *= texture(uTex, vUv);
#endif
#ifdef FOG
    c.rgb = mix(c.rgb, uFogColor, clamp(vFog, 0.0, 1.0));
#endif
    oColor = c;
}
)";

// Variant: FOG.
const char* const kBillboardFs = R"(
in vec2 vUv;
in vec4 vColor;
in float vFog;
uniform sampler2D uTex;
uniform vec3 uFogColor;
layout(location = 0) out vec4 oColor;
void main() {
    vec4 c = texture(uTex, vUv) * vColor;
    if (c.a < 0.004) discard;
#ifdef FOG
    c.rgb = mix(c.rgb, uFogColor, clamp(vFog, 0.0, 1.0));
#endif
    oColor = c;
}
)";

// Maps y-down layout coordinates to clip space: on a 1280 by 720 screen the point (320, 180)
// becomes (-0.5, 0.5). With w fixed at 1, uZ is the final depth before the viewport mapping, so 1
// lies on the far plane. vP0 is interpolated to give the fragment shader a position inside the
// quad, or for text two values that do not depend on place. vP1 is flat and comes from one vertex
// of each triangle, so all corners of a quad should carry the same values.
const char* const k2dVs = R"(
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
const char* const k2dFs = R"(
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

namespace {

// Returns the shader, which the caller must delete, or 0 with error replaced by the stage and the
// driver's log. On success error is left as it was.
GLuint compile(GLenum type, const char* src, std::string& error) {
    GLuint s = glCreateShader(type);
    // Passing no lengths makes GL read src up to its terminating zero.
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // GL cuts a longer log to fit and still ends it with a zero, so appending it as a C string
        // works.
        char log[2048];
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader does not compile: " + log;
        // The caller gets 0 and so could not delete the failed shader itself.
        glDeleteShader(s);
        return 0;
    }
    return s;
}

} // namespace

// Builds one program variant. The caller owns the result and must delete it; name just labels
// error messages. Several defines must stand on lines of their own, but the last needs no line
// end, because the bodies begin with one.
GLuint link(const char* vsBody, const char* fsBody, const std::string& defines, const char* name, std::string& error) {
    // GLSL wants the version directive before anything else but comments and blanks, so the
    // defines come after it.
    std::string head = "#version 330 core\n" + defines;
    std::string vsText = head + vsBody, fsText = head + fsBody;
    const char* vs = vsText.c_str();
    const char* fs = fsText.c_str();
    GLuint v = compile(GL_VERTEX_SHADER, vs, error);
    if (!v) {
        // compile has already filled error, and the program's name goes in front of its message.
        error = std::string(name) + ": " + error;
        return 0;
    }
    GLuint f = compile(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        // The vertex shader did compile and would leak on this early return.
        glDeleteShader(v);
        error = std::string(name) + ": " + error;
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // A shader still attached is just marked here and goes away along with the program, so callers
    // have a single object to manage. Doing it before the status check covers the failure path
    // too.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    // Stages that compile on their own can still fail here, for instance when an input of the
    // fragment shader has no matching output.
    if (!ok) {
        char log[2048];
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = std::string(name) + ": shaders do not link: " + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

} // namespace eng::glsl
