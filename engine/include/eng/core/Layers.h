#pragma once
// The 32 named layers of the project. Index 0 is "Default"; the content names the rest.
#include <cstdint>
#include <initializer_list>
#include <string>

namespace eng {

// A set of layers, written in scene files as a list of layer names (["Ground", "Obstacle"]) or a bit mask.
struct LayerMask {
    uint32_t bits = 0;
    bool contains(int layer) const { return layer >= 0 && layer < 32 && (bits >> layer) & 1u; }
    bool operator==(const LayerMask&) const = default;
};

class Layers {
public:
    static constexpr int kCount = 32;
    // Index of a layer name, or -1.
    static int nameToLayer(const std::string& name);
    static const std::string& layerToName(int index);
    // Bit mask of the named layers; unknown names add nothing.
    static uint32_t getMask(std::initializer_list<const char*> names);
    static uint32_t getMask(const std::string& name);
    static void setName(int index, const std::string& name);
    // Which layers' colliders meet in the physics world: every pair does unless the content
    // says otherwise ("ignoreCollisions" in build.json). Symmetric.
    static void setCollision(int a, int b, bool collide);
    static bool collide(int a, int b);
    // The layers that `layer` meets, as a mask.
    static uint32_t collisionMask(int layer);
    // Moves on with every change of the collision table (for whoever applies it).
    static uint32_t collisionVersion();
    // Every pair of layers meeting again (names kept).
    static void resetCollisions();
    // Names back to "Default" only, every pair of layers meeting again.
    static void reset();
};

} // namespace eng
