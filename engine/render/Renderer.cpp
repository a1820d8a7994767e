/*
 * Collects the draws made between beginFrame and endFrame, then culls, sorts and groups them into
 * batches for the GL backend. Ids of meshes and materials are indices into vectors, so entries are
 * replaced in place and keep their ids. endFrame runs prepare, which fills the RenderFrame and
 * ends its mesh work with placeBatches, and then hands the frame to the backend. The frame is kept
 * afterwards, so capture and present can draw it again into an image. Without a backend, draws are
 * dropped but the frame calls can still be made.
 */
#include "eng/render/Renderer.h"

#include "eng/core/Log.h"
#include "eng/platform/OutputFiles.h"
#include "eng/platform/Window.h"
#include "engine/render/GlBackend.h"
#include "eng/render/Pictures.h"
#include "engine/render/RenderFrame.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <atomic>
#include <cerrno>
#include <unistd.h>
#include <mutex>
#include <type_traits>

namespace eng {

namespace {

// The matrix is copied as 16 consecutive floats, column by column, which is how glm stores it.
void toInstance(const Mat4& m, const Color& c, InstanceData& out) {
    std::memcpy(out.m, &m[0][0], sizeof(out.m));
    out.tint[0] = c.r;
    out.tint[1] = c.g;
    out.tint[2] = c.b;
    out.tint[3] = c.a;
}

// The mesh takes the high 32 bits and the material the low 32, so mesh 3 with material 5 gives
// 0x0000000300000005. Sorting by key groups by mesh first, and prepare recovers the mesh with a
// shift.
uint64_t batchKey(MeshId mesh, MaterialId material) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(mesh)) << 32) | static_cast<uint32_t>(material);
}

} // namespace

Renderer::Renderer() : frame_(std::make_unique<RenderFrame>()) { init(); }

Renderer::Renderer(Window& window) : window_(&window), frame_(std::make_unique<RenderFrame>()) {
    init();
    width_ = window.drawableWidth();
    height_ = window.drawableHeight();
    if (!window.hasGraphics()) {
        // A headless window is an expected case and sets no error; other windows without graphics
        // record why.
        if (!window.headless()) error_ = "the window has no GL context: " + window.error();
        return;
    }
    backend_ = GlBackend::create(error_, device_);
    // A failed start is logged, not fatal: backend_ stays null and the drawing methods return
    // early.
    if (!backend_) Log::error("cannot start the renderer: " + error_);
}

Renderer::~Renderer() = default;

void Renderer::init() {
    // Atomic, so renderers made on different threads still get different serials. RenderScene
    // relies on that to notice a new renderer.
    static std::atomic<uint64_t> next{1};
    serial_ = next++;
    // These entries take index 0 before anything is added, so mesh id 0 can mean "none". Material
    // 0 is a real default material.
    meshes_.emplace_back();
    materials_.push_back(Material{});
    textures_.emplace_back();
    addMesh("box", meshgen::box());
    MeshId sphere = addMesh("sphere", meshgen::sphere());
    MeshId capsule = addMesh("capsule", meshgen::capsule());
    MeshId cylinder = addMesh("cylinder", meshgen::cylinder());
    addMesh("plane", meshgen::plane());
    addMesh("quad", meshgen::quad());
    addMeshLod(sphere, addMesh("sphere.lod1", meshgen::sphere(0.5f, 10, 7)), 80);
    addMeshLod(sphere, addMesh("sphere.lod2", meshgen::sphere(0.5f, 6, 4)), 24);
    addMeshLod(capsule, addMesh("capsule.lod1", meshgen::capsule(0.5f, 2.0f, 8, 2)), 80);
    addMeshLod(capsule, addMesh("capsule.lod2", meshgen::capsule(0.5f, 2.0f, 5, 1)), 24);
    // A few pixels across: four sides are as round as it gets.
    addMeshLod(sphere, addMesh("sphere.lod3", meshgen::sphere(0.5f, 4, 3)), 10);
    addMeshLod(capsule, addMesh("capsule.lod3", meshgen::capsule(0.5f, 2.0f, 4, 1)), 10);
    // A far figure's parts, a few pixels across: a four-sided head and three-sided limbs (the
    // crowd's back rows are most of its triangles).
    addMeshLod(sphere, addMesh("sphere.lod4", meshgen::sphere(0.5f, 4, 2)), 6);
    addMeshLod(capsule, addMesh("capsule.lod4", meshgen::capsule(0.5f, 2.0f, 3, 1)), 6);
    addMeshLod(cylinder, addMesh("cylinder.lod1", meshgen::cylinder(0.5f, 2.0f, 8)), 40);
    // These lookups come after the built-in meshes are added, because findMesh returns 0 for a
    // name not yet registered.
    for (int i = 0; i < kFigurePartCount; ++i) figureParts_[i] = findMesh(figurePartMesh(static_cast<FigurePart>(i)));
    for (int i = 0; i < kFarFigurePieceCount; ++i)
        farFigurePieces_[i] = findMesh(farFigurePieceMesh(static_cast<FarFigurePiece>(i)));
}

void Renderer::addMeshLod(MeshId mesh, MeshId lower, float belowPixels) {
    if (mesh <= 0 || mesh >= static_cast<MeshId>(meshes_.size()) || lower <= 0 ||
        lower >= static_cast<MeshId>(meshes_.size()) || lower == mesh) {
        Log::error("addMeshLod: mesh " + std::to_string(mesh) + " or stand-in " + std::to_string(lower) +
                   " does not exist");
        return;
    }
    auto& lods = meshes_[mesh].lods;
    lods.erase(std::remove_if(lods.begin(), lods.end(), [&](const MeshEntry::Lod& l) { return l.mesh == lower; }),
               lods.end());
    lods.push_back({lower, belowPixels});
    // Largest threshold first: prepare keeps the last entry that matches, which in this order is
    // the one with the smallest fitting limit.
    std::sort(lods.begin(), lods.end(), [](const auto& a, const auto& b) { return a.belowPixels > b.belowPixels; });
}

int32_t Renderer::clampFactor(int32_t f) { return std::clamp(f, 1, 8); }

// --- meshes ---------------------------------------------------------------------------------

MeshId Renderer::addMesh(const std::string& name, MeshData data) {
    // Invalid data changes nothing, so an existing mesh of that name stays as it was and the
    // caller gets 0.
    if (std::string why = data.validate(); !why.empty()) {
        Log::error("mesh '" + name + "': " + why);
        return 0;
    }
    // Has to come before the mesh is stored, because placeBatches reads a normal, texture
    // coordinate and colour for a position without checking those arrays' lengths.
    data.fillMissing();
    MeshEntry e;
    e.name = name;
    e.data = std::move(data);
    e.data.bounds(e.boundsCentre, e.boundsRadius);
    auto it = meshByName_.find(name);
    if (it != meshByName_.end()) {
        e.version = meshes_[it->second].version + 1;
        e.lods = std::move(meshes_[it->second].lods);
        meshes_[it->second] = std::move(e);
        return it->second;
    }
    e.version = 1;
    meshes_.push_back(std::move(e));
    MeshId id = static_cast<MeshId>(meshes_.size() - 1);
    meshByName_[name] = id;
    return id;
}

MeshId Renderer::findMesh(std::string_view name) const {
    auto it = meshByName_.find(std::string(name));
    return it == meshByName_.end() ? 0 : it->second;
}

const MeshData* Renderer::meshData(MeshId id) const {
    // The pointer leads into the mesh vector, so adding another mesh may leave it dangling. Id 0
    // gives null.
    return id > 0 && id < static_cast<MeshId>(meshes_.size()) ? &meshes_[id].data : nullptr;
}

const std::string& Renderer::meshName(MeshId id) const {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string kNone;
    return id > 0 && id < static_cast<MeshId>(meshes_.size()) ? meshes_[id].name : kNone;
}

// --- materials ------------------------------------------------------------------------------

MaterialId Renderer::addMaterial(const Material& m) {
    materials_.push_back(m);
    return static_cast<MaterialId>(materials_.size() - 1);
}

void Renderer::setMaterial(MaterialId id, const Material& m) {
    // Material 0, the default, cannot be changed through this call.
    if (id <= 0 || id >= static_cast<MaterialId>(materials_.size())) {
        Log::error("setMaterial: there is no material " + std::to_string(id));
        return;
    }
    materials_[id] = m;
    // A changed material no longer stands for its old look.
    shared_.erase(std::remove(shared_.begin(), shared_.end(), id), shared_.end());
}

const Material* Renderer::material(MaterialId id) const {
    return id >= 0 && id < static_cast<MaterialId>(materials_.size()) ? &materials_[id] : nullptr;
}

MaterialId Renderer::sharedMaterial(const Material& m) {
    // Looks only at materials made by sharedMaterial. Equal looks get one id, which lets prepare
    // put their draws in the same batch.
    for (MaterialId id : shared_)
        if (materials_[id] == m) return id;
    MaterialId id = addMaterial(m);
    shared_.push_back(id);
    return id;
}

// --- the frame ------------------------------------------------------------------------------

void Renderer::beginFrame() {
    // The size is read again at the start of a frame, so a resized window takes effect here.
    // Without a window the stored size stays.
    if (window_) {
        width_ = window_->drawableWidth();
        height_ = window_->drawableHeight();
    }
    RenderFrame& f = *frame_;
    // The camera and environment are not reset, so they carry over from the last frame unless set
    // again. Clearing the lists keeps their memory for reuse.
    f.items.clear();
    f.billboards.clear();
    f.width = width_;
    f.height = height_;
    draw2D_.reset({static_cast<float>(width_), static_cast<float>(height_)}, backend_ != nullptr);
    background2D_.reset({static_cast<float>(width_), static_cast<float>(height_)}, backend_ != nullptr);
    inFrame_ = true;
    // From here until endFrame has rendered, capture refuses, since the kept frame is being
    // refilled.
    rendered_ = false;
}

void Renderer::setCamera(const CameraView& camera) { frame_->camera = camera; }
const CameraView& Renderer::camera() const { return frame_->camera; }
void Renderer::setEnvironment(const Environment& env) { frame_->env = env; }
const Environment& Renderer::environment() const { return frame_->env; }

void Renderer::draw(MeshId mesh, MaterialId material, const Mat4& world, Color tint) {
    if (!backend_) return;
    // Ids are not checked here; prepare skips the bad ones.
    frame_->items.push_back({mesh, material, world, tint});
}

float Renderer::pixelsPerUnit() const {
    const CameraView& c = frame_->camera;
    // This is twice the pixels that one unit covers at distance 1. For 1080 pixels and a 90 degree
    // view it is 1080 / tan(45) = 1080. The clamp keeps the tangent above zero and finite.
    return static_cast<float>(height_) / std::tan(std::clamp(c.fieldOfView, 0.01f, 179.0f) * kDeg2Rad * 0.5f);
}

float Renderer::pixelsTall(const Vec3& centre, float height) const {
    const CameraView& c = frame_->camera;
    const float depth = glm::dot(centre - c.position, c.rotation * Vec3(0, 0, 1));
    // At or behind the camera the division makes no sense, so a huge size is returned and the
    // figure counts as near.
    if (depth <= 1e-3f) return 1e9f;
    // The half undoes the doubling in pixelsPerUnit. Two units tall at depth 10, with 1080 pixels
    // and 90 degrees, gives 0.5 * 2 * 1080 / 10 = 108 pixels.
    return 0.5f * height * pixelsPerUnit() / depth;
}

void Renderer::drawFigure(const Mat4& root, const FigurePose& pose, const FigureLook& look) {
    if (!backend_) return;
    // The length of the root's y axis is its vertical scale, so an enlarged figure keeps its full
    // detail from further away.
    const float scale = glm::length(Vec3(root[1]));
    const Vec3 middle = Vec3(root * Vec4(0, kFigureHeight * 0.5f, 0, 1));
    // Far figures are drawn as three pieces instead of one mesh per limb, which cuts the number of
    // instances in a crowd.
    if (figureForm(pixelsTall(middle, kFigureHeight * scale)) == FigureForm::Far) {
        Mat4 pieces[kFarFigurePieceCount];
        figureFarPieces(pose, pieces);
        using P = FarFigurePiece;
        const auto at = [&](P p) { return static_cast<int>(p); };
        draw(farFigurePieces_[at(P::Head)], look.skin, root * pieces[at(P::Head)], look.skinTint);
        draw(farFigurePieces_[at(P::Body)], look.shirt, root * pieces[at(P::Body)], look.shirtTint);
        draw(farFigurePieces_[at(P::Legs)], look.legs, root * pieces[at(P::Legs)], look.legTint);
        return;
    }
    Mat4 limbs[kFigurePartCount];
    figureLimbs(pose, limbs);
    for (int i = 0; i < kFigurePartCount; ++i) {
        const auto part = static_cast<FigurePart>(i);
        // Head and arms take the skin look and the body takes the shirt; whatever part remains
        // counts as legs.
        const bool skin = part == FigurePart::Head || part == FigurePart::LeftArm || part == FigurePart::RightArm;
        const bool shirt = part == FigurePart::Body;
        draw(figureParts_[i], skin ? look.skin : shirt ? look.shirt : look.legs, root * limbs[i],
             skin ? look.skinTint : shirt ? look.shirtTint : look.legTint);
    }
}

void Renderer::drawBillboard(const Billboard& b) {
    if (!backend_) return;
    frame_->billboards.push_back(b);
    // The default texture goes into the stored copy, since the caller's billboard is const.
    // prepare can then group by texture with no special case for zero.
    if (!b.texture) frame_->billboards.back().texture = pictureTexture("softdot");
}

void Renderer::prepare() {
    RenderFrame& f = *frame_;
    f.instances.clear();
    f.opaque.clear();
    f.transparent.clear();
    f.billboardInstances.clear();
    f.billboardBatches.clear();
    f.instancesDrawn = 0;
    f.triangles = 0;

    Mat4 vp = projectionMatrix(f.camera, aspect()) * viewMatrix(f.camera);
    Vec4 planes[6];
    {
        // glm indexes columns first, so these gather the rows of the matrix. The clip test -w <= x
        // <= w then turns into the planes r3 + r0 and r3 - r0, and likewise for y and z.
        Vec4 r0(vp[0][0], vp[1][0], vp[2][0], vp[3][0]), r1(vp[0][1], vp[1][1], vp[2][1], vp[3][1]);
        Vec4 r2(vp[0][2], vp[1][2], vp[2][2], vp[3][2]), r3(vp[0][3], vp[1][3], vp[2][3], vp[3][3]);
        planes[0] = r3 + r0;
        planes[1] = r3 - r0;
        planes[2] = r3 + r1;
        planes[3] = r3 - r1;
        planes[4] = r3 + r2;
        planes[5] = r3 - r2;
        // With unit normals, a plane gives a distance in world units that can be compared with a
        // bounding radius.
        for (Vec4& p : planes) p /= glm::length(Vec3(p));
    }
    Vec3 camPos = f.camera.position;
    Vec3 camFwd = f.camera.rotation * Vec3(0, 0, 1);
    // Screen height in pixels of one world unit at distance 1, times two for the diameter.
    const float pixelsPerUnit = this->pixelsPerUnit();

    auto& order = f.order;
    order.clear();
    const MeshId meshCount = static_cast<MeshId>(meshes_.size());
    const MaterialId matCount = static_cast<MaterialId>(materials_.size());
    size_t firstTransparent = 0;
    // Opaque keys first, then the transparent ones, in the same scratch array.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) firstTransparent = order.size();
        for (uint32_t i = 0; i < f.items.size(); ++i) {
            const DrawItem& d = f.items[i];
            // A bad id is logged once for the life of the renderer, as the same draw would
            // otherwise fill the log frame after frame.
            if (d.mesh <= 0 || d.mesh >= meshCount || d.material < 0 || d.material >= matCount) {
                if (!badDrawReported_)
                    Log::error("draw: there is no mesh " + std::to_string(d.mesh) + " or no material " +
                               std::to_string(d.material) + "; such draws are skipped");
                badDrawReported_ = true;
                continue;
            }
            bool trans = materials_[d.material].transparent;
            if (trans != (pass == 1)) continue;
            const MeshEntry& m = meshes_[d.mesh];
            Vec3 c = Vec3(d.world * Vec4(m.boundsCentre, 1.0f));
            const float sx = glm::dot(Vec3(d.world[0]), Vec3(d.world[0])),
                        sy = glm::dot(Vec3(d.world[1]), Vec3(d.world[1])),
                        sz = glm::dot(Vec3(d.world[2]), Vec3(d.world[2]));
            // The squared scale of the longest axis, so the sphere still encloses the mesh when
            // scaled unevenly. Scales 1, 2 and 3 turn a radius of 0.5 into 1.5.
            const float s2 = std::max({sx, sy, sz});
            float r = m.boundsRadius * std::sqrt(s2);
            bool outside = false;
            // An instance is dropped only when its sphere lies wholly behind one plane; a sphere
            // touching the view is kept.
            for (const Vec4& p : planes)
                if (glm::dot(Vec3(p), c) + p.w < -r) {
                    outside = true;
                    break;
                }
            if (outside) continue;
            float depth = glm::dot(c - camPos, camFwd);
            MeshId drawn = d.mesh;
            // Requiring depth > r keeps full detail for a mesh around or behind the camera and
            // also rules out dividing by zero.
            if (!m.lods.empty() && depth > r) {
                // How round a shape looks depends on its thickness, not its length: a limb is
                // judged by its width (the middle one of its three scales).
                const float middle = sx + sy + sz - s2 - std::min({sx, sy, sz});
                // Gives a diameter in pixels: radius 0.5, scale 2, 1080 pixels per unit and depth
                // 20 make 54.
                float pixels = m.boundsRadius * std::sqrt(middle) * pixelsPerUnit / depth;
                for (const MeshEntry::Lod& l : m.lods)
                    if (pixels < l.belowPixels) drawn = l.mesh;
            }
            order.push_back({batchKey(drawn, d.material), depth, i});
        }
    }
    // std::sort is not stable, so the index breaks ties and keeps submission order within a batch.
    std::sort(order.begin(), order.begin() + static_cast<ptrdiff_t>(firstTransparent),
              [](const auto& a, const auto& b) { return a.key < b.key || (a.key == b.key && a.index < b.index); });
    // Blending needs the far ones first, so depth decides here instead of the key.
    std::sort(order.begin() + static_cast<ptrdiff_t>(firstTransparent), order.end(), [](const auto& a, const auto& b) {
        return a.depth > b.depth || (a.depth == b.depth && a.index < b.index);
    });
    f.instances.resize(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        const DrawItem& d = f.items[order[k].index];
        // Instances are written in sorted order, which makes a batch a contiguous range starting
        // at first.
        toInstance(d.world, d.tint, f.instances[k]);
        auto& list = k < firstTransparent ? f.opaque : f.transparent;
        // Only neighbours with equal keys merge, so the transparent order A, A, B, A becomes three
        // batches of 2, 1 and 1 and the depth order survives.
        bool startsRun = list.empty() || k == firstTransparent || order[k - 1].key != order[k].key;
        MeshId mesh = static_cast<MeshId>(order[k].key >> 32);
        if (startsRun) list.push_back({mesh, d.material, static_cast<uint32_t>(k), 1});
        else ++list.back().count;
        f.triangles += static_cast<int32_t>(meshes_[mesh].data.triangleCount());
    }
    f.instancesDrawn = static_cast<int32_t>(order.size());
    // Needs the finished instance list and batches, which it reads and marks.
    placeBatches();

    // Particles: by texture, then far to near.
    order.clear();
    for (uint32_t i = 0; i < f.billboards.size(); ++i) {
        const Billboard& b = f.billboards[i];
        // The scratch array is reused with the texture id as its key, so billboards sharing a
        // texture end up side by side and form one batch.
        order.push_back(
            {static_cast<uint64_t>(static_cast<uint32_t>(b.texture)), glm::dot(b.position - camPos, camFwd), i});
    }
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.key < b.key || (a.key == b.key && (a.depth > b.depth || (a.depth == b.depth && a.index < b.index)));
    });
    f.billboardInstances.resize(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        const Billboard& b = f.billboards[order[k].index];
        BillboardInstance& o = f.billboardInstances[k];
        o = {{b.position.x, b.position.y, b.position.z},
             b.rotation,
             {b.size.x, b.size.y},
             {0, 0},
             {b.color.r, b.color.g, b.color.b, b.color.a}};
        if (k == 0 || order[k - 1].key != order[k].key)
            f.billboardBatches.push_back({b.texture, static_cast<uint32_t>(k), 1});
        else ++f.billboardBatches.back().count;
    }
}

// Software rendering pays a fixed price for every instance of an instanced draw (each one runs
// the whole vertex pipeline on its own), which is most of a crowd frame. So batches of several
// instances of a small mesh are placed here: the vertices are moved into the world and lit on
// the CPU, the same sums as the mesh shader, and the batch becomes one plain draw. Big meshes
// and single instances keep the instanced draw of the mesh kept on the GPU.
void Renderer::placeBatches() {
    RenderFrame& f = *frame_;
    f.worldVertices.clear();
    f.worldIndices.clear();
    const Environment& env = f.env;
    // A direction of nearly zero length cannot be normalised, so light then falls straight down.
    const Vec3 lightDir =
        glm::length(env.light.direction) > 1e-6f ? glm::normalize(env.light.direction) : Vec3(0, -1, 0);
    const Vec3 light = Vec3(env.light.color.r, env.light.color.g, env.light.color.b) * env.light.intensity;
    const Vec3 ambient(env.ambient.r, env.ambient.g, env.ambient.b);
    const Vec3 toLight = -lightDir;
    // One instance's vertices; lit and two-sided are known per batch, so the loop has no
    // branch on them.
    auto placeInstance = [&](const MeshData& d, const Material& m, const InstanceData& in, WorldVertex* out,
                             auto lit, auto twoSided) {
        Mat4 w;
        std::memcpy(&w[0][0], in.m, sizeof in.m);
        // Normals of a scaled and turned mesh: each axis divided by its squared scale.
        Vec3 n0(w[0]), n1(w[1]), n2(w[2]);
        // With perpendicular axes this equals the inverse transpose: an axis of length 2 becomes
        // one of length 1/2, which keeps normals upright on a stretched mesh. The floor avoids
        // dividing by zero for a flattened axis.
        n0 /= std::max(glm::dot(n0, n0), 1e-12f);
        n1 /= std::max(glm::dot(n1, n1), 1e-12f);
        n2 /= std::max(glm::dot(n2, n2), 1e-12f);
        const Vec3 a0(w[0]), a1(w[1]), a2(w[2]), t(w[3]);
        const Vec4 base(m.color.r * in.tint[0], m.color.g * in.tint[1], m.color.b * in.tint[2],
                        m.color.a * in.tint[3]);
        const size_t nv = d.positions.size();
        for (size_t i = 0; i < nv; ++i) {
            const Vec3& p = d.positions[i];
            const Vec3 wp = a0 * p.x + a1 * p.y + a2 * p.z + t;
            const Color& vc = d.colors[i];
            Vec3 c(base.x * vc.r, base.y * vc.g, base.z * vc.b);
            // lit and twoSided are types, not values, so this choice is settled at compile time
            // for each of the loop's variants.
            if constexpr (decltype(lit)::value) {
                const Vec3& pn = d.normals[i];
                const Vec3 n = n0 * pn.x + n1 * pn.y + n2 * pn.z;
                const float len = glm::length(n);
                // The normal was not brought back to unit length after the transform, so the
                // division does it here; a zero normal gets no direct light.
                float dl = len > 0 ? glm::dot(n, toLight) / len : 0.0f;
                // Two-sided surfaces are lit from behind too: a cosine of -0.5 counts as 0.5
                // there, but as 0 on a one-sided surface.
                dl = decltype(twoSided)::value ? std::abs(dl) : std::max(dl, 0.0f);
                c *= ambient + light * dl;
            }
            WorldVertex& v = out[i];
            v.pos[0] = wp.x;
            v.pos[1] = wp.y;
            v.pos[2] = wp.z;
            v.uv[0] = d.uvs[i].x;
            v.uv[1] = d.uvs[i].y;
            v.color[0] = c.x;
            v.color[1] = c.y;
            v.color[2] = c.z;
            // Light changes the colour but not the alpha.
            v.color[3] = base.w * vc.a;
        }
    };
    auto place = [&](MeshBatch& b) {
        const MeshData& d = meshes_[static_cast<size_t>(b.mesh)].data;
        const size_t nv = d.positions.size(), ni = d.indices.size();
        // A batch that returns here keeps placed false, so it stays an instanced draw.
        if (b.count < 2 || nv > kPlacedMeshVertices || ni == 0) return;
        const Material& m = materials_[static_cast<size_t>(b.material)];
        b.placed = true;
        b.firstIndex = static_cast<uint32_t>(f.worldIndices.size());
        b.indexCount = static_cast<uint32_t>(ni * b.count);
        // Room for the whole batch at once, then written in place.
        const size_t firstVertex = f.worldVertices.size();
        // Both lists grow before any pointer into them is taken, so the pointers stay valid
        // through the loop. The new elements are uninitialised, so the loop has to fill the whole
        // range.
        f.worldVertices.resize(firstVertex + nv * b.count);
        f.worldIndices.resize(b.firstIndex + ni * b.count);
        uint32_t* indexOut = f.worldIndices.data() + b.firstIndex;
        for (uint32_t k = 0; k < b.count; ++k) {
            const InstanceData& in = f.instances[b.first + k];
            const size_t at = firstVertex + nv * k;
            WorldVertex* out = f.worldVertices.data() + at;
            using Yes = std::true_type;
            using No = std::false_type;
            // An unlit material ignores doubleSided, since two-sidedness only affects the light
            // sum.
            if (!m.lit) placeInstance(d, m, in, out, No{}, No{});
            else if (m.doubleSided) placeInstance(d, m, in, out, Yes{}, Yes{});
            else placeInstance(d, m, in, out, Yes{}, No{});
            const uint32_t first = static_cast<uint32_t>(at);
            // Mesh indices count from the mesh's own first vertex, so they are shifted to this
            // instance's. With the batch starting at vertex 100 and 24 vertices per instance, the
            // third starts at 148 and index 3 becomes 151.
            for (size_t j = 0; j < ni; ++j) indexOut[j] = first + d.indices[j];
            indexOut += ni;
        }
    };
    // Batches are changed in place and never reordered, so transparent ones stay far to near.
    for (MeshBatch& b : f.opaque) place(b);
    for (MeshBatch& b : f.transparent) place(b);
}

void Renderer::endFrame() {
    if (!inFrame_) {
        Log::warning("Renderer::endFrame without beginFrame");
        return;
    }
    inFrame_ = false;
    RenderStats s;
    // Counted before culling, so comparing it with instancesDrawn shows how many draws prepare
    // dropped.
    s.instancesSubmitted = static_cast<int32_t>(frame_->items.size());
    s.billboards = static_cast<int32_t>(frame_->billboards.size());
    s.quads2D = static_cast<int32_t>(draw2D_.quadCount() + background2D_.quadCount());
    if (backend_) {
        syncFontAtlases();
        prepare();
        s.instancesDrawn = frame_->instancesDrawn;
        backend_->render(*this, *frame_, background2D_, draw2D_, s);
        releaseUploadedPixels();
        // Set only when a backend has rendered, so without one there is never a frame for capture
        // to use.
        rendered_ = true;
    }
    stats_ = s;
}

bool Renderer::capture(Bitmap& out, int32_t sizeFactor) {
    if (!backend_) {
        out = Bitmap{};
        return false;
    }
    // Also true between beginFrame and endFrame. In this case the caller's bitmap is left
    // untouched.
    if (!rendered_) {
        Log::error("screen capture: no frame has been rendered yet");
        return false;
    }
    std::string error;
    // Draws the kept frame again at the chosen factor instead of reading back the window, so it
    // must run before the next beginFrame clears the lists.
    if (!backend_->renderToImage(*this, *frame_, background2D_, draw2D_, clampFactor(sizeFactor), out, error)) {
        Log::error("screen capture: " + error);
        return false;
    }
    return true;
}

void Renderer::requestCapture(std::string path, int32_t sizeFactor) {
    // The picture is taken in present, once the frame is complete; here the request is just
    // queued.
    captures_.push_back({std::move(path), clampFactor(sizeFactor)});
}

void Renderer::present() {
    if (!captures_.empty()) {
        std::vector<CaptureRequest> todo;
        // The queue is emptied first, so a request is tried once and a failed capture is not
        // repeated in the next frame.
        todo.swap(captures_);
        for (const CaptureRequest& c : todo) {
            if (!backend_) {
                Log::error("cannot capture the screen to '" + c.path +
                           "': nothing is rendered without a window (headless)");
                ++captureFailures_;
                continue;
            }
            Bitmap img;
            std::string error;
            if (!capture(img, c.factor)) {
                Log::error("cannot capture the screen to '" + c.path + "'");
                ++captureFailures_;
                continue;
            }
            if (!writePng(c.path, img, error)) {
                Log::error(error);
                ++captureFailures_;
            } else
                Log::info("screen captured to '" + c.path + "' (" + std::to_string(img.width) + "x" +
                          std::to_string(img.height) + ")");
        }
    }
    // Showing an offscreen surface does not flush: without this the software renderer keeps
    // collecting frame after frame into its bins (hundreds of megabytes) before it draws any.
    if (backend_) backend_->flush();
    if (window_ && backend_) window_->present();
}

void Renderer::finish() {
    if (backend_) backend_->finish();
}

bool writePng(const std::string& path, const Bitmap& image, std::string& error) {
    // Four bytes per pixel are expected, so a 2 by 3 image must hold 24. A mismatch would let the
    // encoder read past the buffer.
    if (image.empty() || image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        error = "cannot write '" + path + "': the image is empty";
        return false;
    }
    // Opened here, not by the encoder: a kept save file is refused and a symbolic link at the
    // last step is not followed; a short write (a full disk) is an error, not a cut picture.
    int fd = OutputFiles::openForWrite(path, error);
    if (fd < 0) return false;
    // Carries the descriptor and the first error through the encoder's callback, which has no
    // other way to report a failure.
    struct Sink {
        int fd;
        int err = 0;
    } sink{fd};
    int encoded = stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            auto* s = static_cast<Sink*>(ctx);
            const char* p = static_cast<const char*>(data);
            // write may accept fewer bytes than asked, so the loop goes on with the rest. After an
            // error, later callbacks skip their data.
            while (size > 0 && !s->err) {
                ssize_t n = ::write(s->fd, p, static_cast<size_t>(size));
                // A signal interrupted the call before anything was written, so the same bytes are
                // tried again.
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    // A write that accepts nothing sets no errno, so it is reported as a full
                    // disk.
                    s->err = n < 0 ? errno : ENOSPC;
                    break;
                }
                p += n;
                size -= static_cast<int>(n);
            }
        },
        &sink, image.width, image.height, 4, image.rgba.data(), image.width * 4);
    // Some file systems report a failed write only on close. An earlier error is kept, as it is
    // closer to the cause.
    if (::close(fd) != 0 && !sink.err) sink.err = errno;
    // On failure the partly written file is removed, so a broken picture is not left at the path.
    if (!encoded || sink.err) {
        error =
            "cannot write the PNG file '" + path + "': " + (sink.err ? std::strerror(sink.err) : "the encoder failed");
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

} // namespace eng
