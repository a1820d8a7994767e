#pragma once
// Draws a mesh at its object's placement: a built-in primitive ("box", "sphere", "capsule",
// "cylinder", "plane", "quad") or any mesh added to the renderer under a name. The colour,
// lit and transparent flags make its look; objects that look alike share one instanced draw.
// Disabling the component hides the mesh.
#include "eng/core/Component.h"
#include "eng/core/Math.h"

#include <cstdint>
#include <string>

namespace eng {

class Renderer;

class MeshRenderer : public Component {
public:
    std::string mesh = "box";
    Color color{1, 1, 1, 1};
    bool lit = true;
    bool transparent = false;
    bool doubleSided = false;

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    // The mesh's handle in the renderer (resolved once per name); 0 and logged once when
    // there is no mesh of that name.
    int32_t resolveMesh(Renderer& r, uint64_t rendererSerial);

private:
    friend class RenderScene;
    int32_t sceneSlot_ = -1; // its place in the render scene's list while it is in it
    std::string resolvedName_;
    uint64_t resolvedFor_ = 0;
    int32_t meshId_ = 0;
    bool warned_ = false;
};

} // namespace eng
