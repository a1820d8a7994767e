/*
 * Registers a drawable component with the render scene while it is enabled, and turns its mesh
 * name into the renderer's id.
 */
#include "eng/render/MeshRenderer.h"

#include "eng/core/Log.h"
#include "eng/core/Reflection.h"
#include "eng/render/RenderScene.h"
#include "eng/render/Renderer.h"

namespace eng {

RS_COMPONENT(MeshRenderer) {
    t.field("mesh", &MeshRenderer::mesh);
    t.field("color", &MeshRenderer::color);
    t.field("lit", &MeshRenderer::lit);
    t.field("transparent", &MeshRenderer::transparent);
    t.field("doubleSided", &MeshRenderer::doubleSided);
}

void MeshRenderer::onEnable() { RenderScene::get().add(this); }

void MeshRenderer::onDisable() {
    // Uses tryGet because the scene may already be gone when a component is disabled.
    if (RenderScene* s = RenderScene::tryGet()) s->remove(this);
}

void MeshRenderer::onDestroy() { onDisable(); }

int32_t MeshRenderer::resolveMesh(Renderer& r, uint64_t rendererSerial) {
    // The id is looked up again only when the name or the renderer's serial changes, since an id
    // belongs to one renderer. A failed lookup is remembered too, and warned_ limits the log to
    // one message per component.
    if (resolvedFor_ != rendererSerial || resolvedName_ != mesh) {
        resolvedFor_ = rendererSerial;
        resolvedName_ = mesh;
        meshId_ = r.findMesh(mesh);
        if (!meshId_ && !warned_) {
            Log::error("MeshRenderer on \"" + gameObject().path() + "\": there is no mesh named \"" + mesh + "\"");
            warned_ = true;
        }
    }
    return meshId_;
}

} // namespace eng
