#pragma once
// The scene side of rendering: the components that draw (mesh renderers, figures, cameras) and
// the scene's look (fog, ambient, sun). It is an engine service that exists headless too, so
// game code can set the fog and read cameras in tests; the render hook hands it a renderer
// once a frame (see Graphics.h).
#include "eng/core/CallbackList.h"
#include "eng/core/Handle.h"
#include "eng/render/RenderTypes.h"

#include <vector>

namespace eng {

class Camera;
class Figure;
class MeshRenderer;
class Renderer;

class RenderScene {
public:
    // The running engine's, made on first use; tryGet() gives null when there is none.
    static RenderScene& get();
    static RenderScene* tryGet();

    RenderScene();
    ~RenderScene();
    RenderScene(const RenderScene&) = delete;
    RenderScene& operator=(const RenderScene&) = delete;

    // The scene's light and fog, settable from code (a RenderSettings component in the scene
    // sets it when enabled). Back to the defaults whenever a scene is unloaded. The clear
    // colour is the main camera's background colour; this one shows when there is no camera.
    Environment& environment() { return env_; }
    const Environment& environment() const { return env_; }
    void resetEnvironment() { env_ = Environment{}; }

    // The camera the frame is seen through: the enabled camera with the highest depth (the
    // first enabled of equal ones); null when there is none.
    Camera* mainCamera() const;
    // Drawable size in pixels of the window (540 x 960 without one, or what was set).
    Vec2 screenSize() const { return screen_; }
    void setScreenSize(Vec2 s) { screen_ = s; }

    // Draws the scene into the renderer: camera, look, meshes, figures and particles. The
    // frame must have begun (beginFrame) and is not ended here.
    void submit(Renderer& r);

    size_t meshRendererCount() const;
    size_t figureCount() const;

    // Registration (the components call these).
    void add(MeshRenderer* m);
    void remove(MeshRenderer* m);
    void add(Figure* f);
    void remove(Figure* f);
    void add(Camera* c);
    void remove(Camera* c);

private:
    struct Materials;
    void bindRenderer(Renderer& r);
    TextureId particleTexture(Renderer& r, int32_t material, const std::string& name, float& aspect);

    Environment env_;
    Vec2 screen_{540, 960};
    void compactMeshes();
    // Mesh renderers in the order they were added; an entry whose renderer left (its slot no
    // longer points back at it) stays until the list is compacted, so that adding and removing
    // hundreds at once (a crowd's hidden parts switched on) costs their number, not its square.
    std::vector<Ref<MeshRenderer>> meshes_;
    size_t liveMeshes_ = 0;
    std::vector<Ref<Figure>> figures_;
    std::vector<Ref<Camera>> cameras_;
    Connection sceneListener_;

    // Handles into the renderer last drawn with (they belong to it).
    Renderer* bound_ = nullptr;
    uint64_t boundSerial_ = 0;
    MaterialId materials_[8] = {};
    struct ParticleTexture {
        TextureId texture = 0;
        float aspect = 1;
        bool resolved = false;
    };
    std::vector<ParticleTexture> particleTextures_;
    std::vector<std::string> warnedParticles_;
};

} // namespace eng
