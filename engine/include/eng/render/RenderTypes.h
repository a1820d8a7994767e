#pragma once
// Plain types shared by the renderer, its 2D pass and the scene-side components.
// Nothing here depends on the graphics library.
#include "eng/core/Math.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// Handles into the renderer's tables; 0 is "none".
using MeshId = int32_t;
using MaterialId = int32_t;
using TextureId = int32_t;

struct Material {
    Color color{1, 1, 1, 1};
    // Lit by the directional light and the ambient colour; unlit draws the colour as it is.
    bool lit = true;
    // Blended with what lies behind it, drawn after every opaque object, far to near.
    bool transparent = false;
    // Both faces drawn (flat cards, leaves).
    bool doubleSided = false;
    // Sampled with the mesh's texture coordinates; 0 for none.
    TextureId texture = 0;
    bool operator==(const Material&) const = default;
};

struct DirectionalLight {
    // The way the light travels (from the sun towards the scene).
    Vec3 direction{0.3f, -1.0f, 0.5f};
    Color color{1, 1, 1, 1};
    float intensity = 1.0f;
};

// Scene-wide look: background, light and fog.
struct Environment {
    Color clearColor = Color::fromRgba8(120, 190, 235);
    Color ambient{0.45f, 0.45f, 0.5f, 1};
    DirectionalLight light;
    bool fog = false;
    Color fogColor{0.75f, 0.85f, 0.95f, 1};
    // Linear fog: no fog up to start, full fog colour from end on (distances along the view).
    float fogStart = 30.0f;
    float fogEnd = 120.0f;
};

// Where the 3D pass looks from. The camera looks along its +Z with +Y up.
struct CameraView {
    Vec3 position{0, 0, 0};
    Quat rotation{1, 0, 0, 0};
    // Vertical field of view in degrees.
    float fieldOfView = 60.0f;
    float nearPlane = 0.3f;
    float farPlane = 1000.0f;
};

// Counters of the last rendered frame (benchmarks, the developer overlay).
struct RenderStats {
    int32_t drawCalls = 0;
    int32_t triangles = 0;
    // 3D instances submitted and drawn (the rest were outside the view).
    int32_t instancesSubmitted = 0;
    int32_t instancesDrawn = 0;
    int32_t billboards = 0;
    int32_t quads2D = 0;
};

// A rectangle in pixels, origin top-left, y down.
struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
    Vec2 centre() const { return {x + w * 0.5f, y + h * 0.5f}; }
    bool contains(Vec2 p) const { return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h; }
    bool operator==(const Rect&) const = default;
};

// An RGBA image in memory, 8 bits per channel, rows top to bottom.
struct Bitmap {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    bool empty() const { return width <= 0 || height <= 0; }
    const uint8_t* pixel(int32_t x, int32_t y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    uint8_t* pixel(int32_t x, int32_t y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// A camera-facing quad of the particle pass.
struct Billboard {
    Vec3 position{0, 0, 0};
    // Width and height in world units.
    Vec2 size{1, 1};
    Color color{1, 1, 1, 1};
    // Turn in the screen plane, degrees anticlockwise as the camera sees it.
    float rotation = 0;
    // 0 draws a soft round spot.
    TextureId texture = 0;
};

} // namespace eng
