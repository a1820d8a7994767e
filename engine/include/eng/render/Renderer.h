#pragma once
// The renderer: meshes, materials and textures by handle, and a frame of instanced 3D draws,
// camera-facing particles and the 2D interface pass.
//
// A frame:
//   beginFrame()                       sizes come from the window's drawable
//   setCamera / setEnvironment
//   draw(mesh, material, world, tint)  collected; every draw of one mesh and material is one
//                                      instanced call, so a crowd costs a handful of calls
//   drawBillboard(...)                 particles
//   draw2D().rect / text / ...         the interface
//   endFrame()                         renders into the window
//   present()                          writes requested captures, then shows the frame
//
// A renderer without a window (or with a headless one) is a null renderer: it keeps its tables
// and measures text, and draws nothing.
#include "eng/render/CameraMath.h"
#include "eng/render/Draw2D.h"
#include "eng/render/FigurePose.h"
#include "eng/render/Font.h"
#include "eng/render/Mesh.h"
#include "eng/render/RenderTypes.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace eng {

class Window;
class GlBackend;
struct RenderFrame;

// A figure's materials and tints: the skin (head and arms), the shirt (body) and the legs.
struct FigureLook {
    MaterialId skin = 0, shirt = 0, legs = 0;
    Color skinTint, shirtTint, legTint;
};

class Renderer {
public:
    // A null renderer.
    Renderer();
    // Draws into the window's GL context; a headless window (or a failed GL start) gives a
    // null renderer, with the reason in error().
    explicit Renderer(Window& window);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool isNull() const { return !backend_; }
    // Unique per renderer made in this process (handles belong to one renderer).
    uint64_t serial() const { return serial_; }
    const std::string& error() const { return error_; }
    // "llvmpipe (LLVM 15...)", empty for a null renderer.
    const std::string& deviceName() const { return device_; }

    // --- meshes: "box", "sphere", "capsule", "cylinder", "plane" and "quad" are built in ----
    // Adds a mesh under a name (replacing one of the same name). Returns 0 and logs when the
    // mesh is broken.
    MeshId addMesh(const std::string& name, MeshData data);
    // 0 when there is none.
    MeshId findMesh(std::string_view name) const;
    const MeshData* meshData(MeshId id) const;
    const std::string& meshName(MeshId id) const;
    // A simpler mesh drawn in place of this one where an instance covers fewer than
    // belowPixels of screen height (its bounding sphere). Software rendering pays for every
    // triangle, and a far figure is a few pixels tall. The built-in round meshes have theirs.
    void addMeshLod(MeshId mesh, MeshId lower, float belowPixels);

    // --- materials ----------------------------------------------------------------------
    MaterialId addMaterial(const Material& m);
    void setMaterial(MaterialId id, const Material& m);
    const Material* material(MaterialId id) const;
    // The shared material equal to m, made on first use (scene objects with the same look
    // share one, so their draws batch together).
    MaterialId sharedMaterial(const Material& m);

    // --- textures -----------------------------------------------------------------------
    TextureId addTexture(Bitmap image, bool smooth = true);
    bool updateTexture(TextureId id, Bitmap image);
    void removeTexture(TextureId id);
    // Reads a PNG (or JPEG, BMP, TGA) file. Returns 0 with the reason in error.
    TextureId loadTexture(const std::string& path, std::string& error, bool smooth = true);
    Vec2 textureSize(TextureId id) const;
    // The picture in its own colours, or in shades of white for tinting (interface icons and
    // particles colour them).
    TextureId pictureTexture(std::string_view name, bool white = false);
    // A texture of the text drawn with the style (a word over a particle: "Oops!"); the same
    // text and style give the same texture.
    TextureId textTexture(std::string_view text, const TextStyle& style);
    // The text drawn into an image, tightly cropped around its glyphs and outline.
    Bitmap renderText(std::string_view text, const TextStyle& style) const;

    const Font& font(bool bold = false) const;

    // --- the frame ----------------------------------------------------------------------
    void beginFrame();
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    float aspect() const { return height_ > 0 ? static_cast<float>(width_) / static_cast<float>(height_) : 1.0f; }

    void setCamera(const CameraView& camera);
    const CameraView& camera() const;
    void setEnvironment(const Environment& env);
    const Environment& environment() const;

    void draw(MeshId mesh, MaterialId material, const Mat4& world, Color tint = {});
    // A figure standing on root (its feet at the origin, scale included) in the pose: its six
    // parts, or the far figure's three pieces when it stands fewer than kFarFigurePixels tall on
    // screen (figureForm). Set the camera first.
    void drawFigure(const Mat4& root, const FigurePose& pose, const FigureLook& look);
    // How many pixels tall a thing of this height standing at centre shows through the frame's
    // camera (its depth along the view; very large at or behind the camera).
    float pixelsTall(const Vec3& centre, float height) const;
    void drawBillboard(const Billboard& b);
    // The interface over the scene, and a layer drawn behind it (backdrops).
    Draw2D& draw2D() { return draw2D_; }
    Draw2D& background2D() { return background2D_; }

    void endFrame();
    // Re-renders the last frame at sizeFactor times the drawable size into an image.
    bool capture(Bitmap& out, int32_t sizeFactor = 1);
    // Captured at the end of the frame (in present); a failure is logged with the path.
    void requestCapture(std::string path, int32_t sizeFactor = 1);
    size_t pendingCaptures() const { return captures_.size(); }
    // Captures asked for that wrote no file (each one is logged).
    int captureFailures() const { return captureFailures_; }
    void present();
    // Waits until the GPU has finished the frame (benchmarks measure whole frames with it).
    void finish();

    // Counters of the last frame rendered by endFrame.
    const RenderStats& stats() const { return stats_; }

    // A GL context is current between endFrame and present: the developer overlay draws
    // over the frame there.
    bool hasGraphics() const { return backend_ != nullptr; }
    Window* window() const { return window_; }

    struct MeshEntry {
        std::string name;
        MeshData data;
        Vec3 boundsCentre{0};
        float boundsRadius = 0;
        uint32_t version = 0;
        // Simpler stand-ins, largest threshold first.
        struct Lod {
            MeshId mesh;
            float belowPixels;
        };
        std::vector<Lod> lods;
    };
    struct TextureEntry {
        int32_t width = 0, height = 0;
        // 4 (RGBA) or 1 (a font's distance atlas).
        int32_t channels = 4;
        // Whole rows from the top; an atlas holds only the rows in use, the rest are 0.
        std::vector<uint8_t> pixels;
        bool smooth = true;
        bool mipmaps = false;
        uint32_t version = 0;
        bool live = false;
    };
    // Tables for the backend.
    const std::vector<MeshEntry>& meshes() const { return meshes_; }
    const std::vector<Material>& materials() const { return materials_; }
    const std::vector<TextureEntry>& textures() const { return textures_; }
    // The font atlas texture for Draw2D (baked and registered on first use).
    TextureId fontAtlasTexture(bool bold, int bucket);

private:
    void init();
    void prepare();
    // Screen pixels of one world unit at distance 1, from the frame's camera and height.
    float pixelsPerUnit() const;
    void placeBatches();
    // Meshes up to this many vertices are placed on the CPU when a batch draws several.
    static constexpr size_t kPlacedMeshVertices = 1024;
    void syncFontAtlases();
    // Textures on the GPU keep no copy of their pixels here (a font atlas is copied again when
    // glyphs are added).
    void releaseUploadedPixels();
    TextureId addTextureEntry(TextureEntry e);
    static int32_t clampFactor(int32_t f);

    Window* window_ = nullptr;
    uint64_t serial_ = 0;
    std::unique_ptr<GlBackend> backend_;
    std::string error_, device_;
    int32_t width_ = 0, height_ = 0;
    std::vector<MeshEntry> meshes_;
    std::unordered_map<std::string, MeshId> meshByName_;
    std::vector<Material> materials_;
    std::vector<MaterialId> shared_;
    std::vector<TextureEntry> textures_;
    std::vector<TextureId> freeTextures_;
    std::vector<std::pair<std::string, TextureId>> pictures_[2]; // by name, plain and white
    TextureId atlases_[2][Font::kBucketCount] = {};
    uint32_t atlasVersions_[2][Font::kBucketCount] = {};
    std::unordered_map<std::string, TextureId> textTextures_;
    std::unique_ptr<RenderFrame> frame_;
    Draw2D draw2D_{*this};
    Draw2D background2D_{*this};
    bool inFrame_ = false;
    bool rendered_ = false;
    bool badDrawReported_ = false;
    MeshId figureParts_[kFigurePartCount] = {};
    MeshId farFigurePieces_[kFarFigurePieceCount] = {};
    struct CaptureRequest {
        std::string path;
        int32_t factor;
    };
    std::vector<CaptureRequest> captures_;
    int captureFailures_ = 0;
    RenderStats stats_;
};

// Writes an RGBA image as PNG. Returns false with the reason in error.
bool writePng(const std::string& path, const Bitmap& image, std::string& error);

} // namespace eng
