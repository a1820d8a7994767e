#pragma once
// What the renderer draws for particles in a frame: one camera-facing quad per live particle.
// The list is plain data in world space; the renderer draws each batch as instanced quads.
#include "eng/core/Math.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

struct ParticleBillboard {
    Vec3 position{0}; // world centre of the quad
    float size = 1; // world height of the quad; word pictures keep their width-to-height ratio
    Color color; // RGBA 0..1, multiplied with the picture
    float rotation = 0; // degrees, counter-clockwise as the camera sees it
    int32_t material = 0; // index into ParticleDrawList::materials
};

// Billboards [first, first + count) come from one effect and share one material.
struct ParticleBatch {
    int32_t material = 0;
    int32_t first = 0;
    int32_t count = 0;
};

struct ParticleDrawList {
    std::vector<ParticleBillboard> billboards;
    std::vector<ParticleBatch> batches;
    // Material names by id. Ids stay valid for the life of the engine; the table only grows.
    std::vector<std::string> materials;

    const std::string& materialName(int32_t id) const { return materials[static_cast<size_t>(id)]; }
};

// A particle's picture is a particle picture of Pictures ("circle", or one the game registered) or a word
// picture, written "text:" followed by its text ("text:Oops!"); the renderer draws the text itself.
inline constexpr std::string_view kParticleWordPrefix = "text:";

// The text of a word picture ("text:Oops!" -> "Oops!"), empty for any other name.
inline std::string_view particleWordText(std::string_view material) {
    if (material.substr(0, kParticleWordPrefix.size()) != kParticleWordPrefix) return {};
    return material.substr(kParticleWordPrefix.size());
}

// A registered picture or a word picture with a text.
bool isParticleMaterial(std::string_view material);

} // namespace eng
