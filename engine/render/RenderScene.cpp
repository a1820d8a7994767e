/*
 * Turns the registered mesh renderers, figures and cameras, plus the current particles, into draw
 * calls for a Renderer. Components enter through add and leave through remove; submit then picks a
 * camera, passes on the environment and walks meshes, figures and particles in that order. A mesh
 * renderer stores its own slot in the list, so leaving needs no search, and stale entries stay
 * behind until compactMeshes runs. Material and texture ids belong to one renderer, so submit
 * calls bindRenderer before it uses them.
 */
#include "eng/render/RenderScene.h"

#include "eng/core/Engine.h"
#include "eng/core/Log.h"
#include "engine/fx/Effects.h"
#include "eng/render/Camera.h"
#include "engine/render/Figure.h"
#include "eng/render/MeshRenderer.h"
#include "eng/render/Pictures.h"
#include "eng/render/Renderer.h"

#include <algorithm>

namespace eng {

namespace {

template <class T>
void addRef(std::vector<Ref<T>>& list, T* c) {
    // A linear search keeps the list free of duplicates, so adding the same component twice has no
    // effect.
    for (const Ref<T>& r : list)
        if (r.get() == c) return;
    list.emplace_back(c);
}

template <class T>
void removeRef(std::vector<Ref<T>>& list, T* c) {
    // Dead references go in the same pass, and the survivors keep their order.
    list.erase(std::remove_if(list.begin(), list.end(), [c](const Ref<T>& r) { return !r.get() || r.get() == c; }),
               list.end());
}

template <class T>
void dropDead(std::vector<Ref<T>>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const Ref<T>& r) { return !r.get(); }), list.end());
}

} // namespace

RenderScene& RenderScene::get() { return Engine::get().ensureService<RenderScene>(); }

// Unlike get, this neither needs a running engine nor creates the service; the result is null when
// either is absent.
RenderScene* RenderScene::tryGet() {
    Engine* e = Engine::tryGet();
    return e ? e->service<RenderScene>() : nullptr;
}

RenderScene::RenderScene() {
    // When no engine exists at construction, no listener is registered and an unload does not
    // reset the environment.
    if (Engine* e = Engine::tryGet())
        sceneListener_ = e->addSceneListener([this](SceneEvent ev) {
            if (ev == SceneEvent::AfterUnload) resetEnvironment();
        });
}

RenderScene::~RenderScene() = default;

void RenderScene::add(MeshRenderer* m) {
    // A slot of -1 becomes a huge size_t here, so the sign of sceneSlot_ is tested separately
    // below.
    const auto slot = static_cast<size_t>(m->sceneSlot_);
    // A slot counts as registered only if the entry there points back to this renderer; otherwise
    // a new entry is appended.
    if (m->sceneSlot_ >= 0 && slot < meshes_.size() && meshes_[slot].get() == m) return;
    m->sceneSlot_ = static_cast<int32_t>(meshes_.size());
    meshes_.emplace_back(m);
    ++liveMeshes_;
}

void RenderScene::remove(MeshRenderer* m) {
    const auto slot = static_cast<size_t>(m->sceneSlot_);
    if (m->sceneSlot_ < 0 || slot >= meshes_.size()) return;
    // A renderer being destroyed reads as empty through its reference already.
    if (MeshRenderer* at = meshes_[slot].get(); at && at != m) return;
    // The entry itself stays in the vector. It is ignored from now on because the renderer's slot
    // no longer equals its index.
    m->sceneSlot_ = -1;
    --liveMeshes_;
    // Compacting waits until stale entries clearly outnumber live ones, which spreads its cost
    // over many removals. With 10 live renderers it runs once the list holds more than 36 entries.
    if (meshes_.size() > 2 * liveMeshes_ + 16) compactMeshes();
}

// Drops the entries of renderers that left or died, keeping the others in order.
void RenderScene::compactMeshes() {
    size_t kept = 0;
    for (size_t i = 0; i < meshes_.size(); ++i) {
        MeshRenderer* m = meshes_[i].get();
        // A renderer that left and came back can have two entries. Its slot names the newer one,
        // so the older fails this test and is dropped.
        if (!m || m->sceneSlot_ != static_cast<int32_t>(i)) continue;
        m->sceneSlot_ = static_cast<int32_t>(kept);
        if (kept != i) meshes_[kept] = meshes_[i];
        ++kept;
    }
    meshes_.resize(kept);
    liveMeshes_ = kept;
}
void RenderScene::add(Figure* f) { addRef(figures_, f); }
void RenderScene::remove(Figure* f) { removeRef(figures_, f); }
void RenderScene::add(Camera* c) { addRef(cameras_, c); }
void RenderScene::remove(Camera* c) { removeRef(cameras_, c); }
size_t RenderScene::meshRendererCount() const { return liveMeshes_; }
// Includes references to dead figures until a remove or a submit clears them out.
size_t RenderScene::figureCount() const { return figures_.size(); }

Camera* RenderScene::mainCamera() const {
    Camera* best = nullptr;
    for (const Ref<Camera>& r : cameras_) {
        Camera* c = r.get();
        if (!c || !c->isActiveAndEnabled()) continue;
        // The strict comparison means that of two cameras with equal depth, the one registered
        // first wins.
        if (!best || c->depth > best->depth) best = c;
    }
    return best;
}

void RenderScene::bindRenderer(Renderer& r) {
    // The address alone is not enough, since a new renderer may be allocated where a destroyed one
    // was; the serial tells them apart.
    if (bound_ == &r && boundSerial_ == r.serial()) return;
    bound_ = &r;
    boundSerial_ = r.serial();
    // The index is a bit set: 1 lit, 2 transparent, 4 double-sided, so slot 5 is lit and
    // double-sided. submit builds its index with the same bits.
    for (int flags = 0; flags < 8; ++flags) {
        Material m;
        m.lit = (flags & 1) != 0;
        m.transparent = (flags & 2) != 0;
        m.doubleSided = (flags & 4) != 0;
        materials_[flags] = r.sharedMaterial(m);
    }
    particleTextures_.clear();
}

TextureId RenderScene::particleTexture(Renderer& r, int32_t material, const std::string& name, float& aspect) {
    // Negative material numbers share slot 0. The name matters only the first time a slot is
    // resolved; later calls return the cached texture.
    if (material < 0) material = 0;
    if (particleTextures_.size() <= static_cast<size_t>(material))
        particleTextures_.resize(static_cast<size_t>(material) + 1);
    ParticleTexture& p = particleTextures_[static_cast<size_t>(material)];
    if (!p.resolved) {
        // Set before the lookup, so a name without a picture falls back to the circle once and is
        // not searched for again.
        p.resolved = true;
        std::string_view word = particleWordText(name);
        if (!word.empty()) {
            TextStyle s;
            s.size = 48;
            s.bold = true;
            s.outlineWidth = 4;
            s.outlineColor = Color(0, 0, 0, 1);
            p.texture = r.textTexture(word, s);
            Vec2 size = r.textureSize(p.texture);
            // Width over height, so a 96 by 48 text gives 2 and submit draws it twice as wide as
            // tall. Zero height falls back to a square.
            p.aspect = size.y > 0 ? size.x / size.y : 1.0f;
        } else if (Pictures::has(name)) {
            p.texture = r.pictureTexture(name, true);
        } else {
            // The list of warned names survives a change of renderer, so a missing picture is
            // logged once per name.
            if (std::find(warnedParticles_.begin(), warnedParticles_.end(), name) == warnedParticles_.end()) {
                Log::warning("particles: no picture named \"" + name + "\"; drawing a circle");
                warnedParticles_.push_back(name);
            }
            p.texture = r.pictureTexture("circle", true);
        }
    }
    aspect = p.aspect;
    return p.texture;
}

void RenderScene::submit(Renderer& r) {
    bindRenderer(r);
    // A zero size, as from a renderer without a surface, leaves the last usable screen size in
    // place.
    if (r.width() > 0 && r.height() > 0) screen_ = {static_cast<float>(r.width()), static_cast<float>(r.height())};
    Camera* cam = mainCamera();
    Environment env = env_;
    // The camera's background replaces the clear colour in a copy, so the stored environment is
    // not changed.
    if (cam) env.clearColor = cam->backgroundColor;
    r.setEnvironment(env);
    // With no active camera the environment is still set, but nothing is drawn.
    if (!cam) return;
    r.setCamera(cam->view());

    bool dead = false;
    const uint64_t serial = r.serial();
    for (size_t i = 0; i < meshes_.size(); ++i) {
        MeshRenderer* m = meshes_[i].get();
        if (!m) {
            dead = true;
            continue;
        }
        if (m->sceneSlot_ != static_cast<int32_t>(i) || !m->isActiveAndEnabled()) continue;
        MeshId id = m->resolveMesh(r, serial);
        if (!id) continue;
        int flags = (m->lit ? 1 : 0) | (m->transparent ? 2 : 0) | (m->doubleSided ? 4 : 0);
        r.draw(id, materials_[flags], m->transform().localToWorld(), m->color);
    }
    // Compacting rewrites slots and moves entries, so it waits until the loop over them has ended.
    if (dead) compactMeshes();

    dead = false;
    for (const Ref<Figure>& ref : figures_) {
        Figure* f = ref.get();
        if (!f) {
            dead = true;
            continue;
        }
        if (!f->isActiveAndEnabled()) continue;
        // Slot 1 is lit, opaque and single-sided. Figures differ by tint alone, so their parts can
        // share batches.
        const MaterialId lit = materials_[1];
        r.drawFigure(f->transform().localToWorld(), f->currentFigurePose(),
                     {lit, lit, lit, f->skinColor, f->shirtColor, f->legColor});
    }
    if (dead) dropDead(figures_);

    if (Effects* fx = Effects::tryGet()) {
        const ParticleDrawList& list = fx->drawList();
        for (const ParticleBatch& batch : list.batches) {
            float aspect = 1;
            TextureId tex = particleTexture(r, batch.material, list.materialName(batch.material), aspect);
            for (int32_t i = batch.first; i < batch.first + batch.count; ++i) {
                const ParticleBillboard& p = list.billboards[static_cast<size_t>(i)];
                Billboard b;
                b.position = p.position;
                b.size = {p.size * aspect, p.size};
                b.color = p.color;
                b.rotation = p.rotation;
                b.texture = tex;
                r.drawBillboard(b);
            }
        }
    }
}

} // namespace eng
