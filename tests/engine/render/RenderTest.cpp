// Renders small scenes offscreen (SDL's offscreen driver, Mesa's software GL) and reads
// pixels back.
#include "eng/core/Log.h"
#include "eng/platform/Window.h"
#include "eng/render/Pictures.h"
#include "eng/render/Renderer.h"
#include "engine/render/UiPainter.h"
#include "eng/ui/UiDrawList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>

using namespace eng;

namespace {

constexpr int kW = 200, kH = 300;

struct Rgb {
    int r, g, b;
};

Rgb at(const Bitmap& img, int x, int y) {
    const uint8_t* p = img.pixel(x, y);
    return {p[0], p[1], p[2]};
}

::testing::AssertionResult near(Rgb got, Rgb want, int tol = 3) {
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r
                                         << "," << want.g << "," << want.b << ")";
}

Rgb to8(Color c) { return {int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)}; }

class RenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        window_ = new Window();
        WindowOptions o;
        o.mode = WindowMode::Offscreen;
        o.width = kW;
        o.height = kH;
        if (!window_->open(o)) return;
        renderer_ = new Renderer(*window_);
    }
    static void TearDownTestSuite() {
        delete renderer_;
        delete window_;
        renderer_ = nullptr;
        window_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(window_->hasGraphics()) << "no OpenGL 3.3 context offscreen: " << window_->error();
        ASSERT_FALSE(renderer_->isNull()) << "the renderer did not start: " << renderer_->error();
    }

    Renderer& r() { return *renderer_; }

    // A camera at the origin looking along +Z, light travelling along +Z too, so faces turned
    // to the camera get the full light.
    void begin(Color sky = Color(0.4f, 0.7f, 0.9f)) {
        r().beginFrame();
        CameraView cam;
        cam.position = {0, 0, 0};
        cam.fieldOfView = 60;
        r().setCamera(cam);
        Environment env;
        env.clearColor = sky;
        env.ambient = Color(0.25f, 0.25f, 0.25f);
        env.light.direction = {0, 0, 1};
        env.light.intensity = 0.75f;
        r().setEnvironment(env);
    }
    Bitmap grab(int factor = 1) {
        Bitmap img;
        EXPECT_TRUE(r().capture(img, factor));
        return img;
    }

    static Window* window_;
    static Renderer* renderer_;
};

Window* RenderTest::window_ = nullptr;
Renderer* RenderTest::renderer_ = nullptr;

TEST_F(RenderTest, SkyLitBoxAndLabelLandWhereExpected) {
    const Color sky(0.4f, 0.7f, 0.9f), boxColor(0.8f, 0.4f, 0.2f);
    MaterialId mat = r().addMaterial({boxColor, true});
    begin(sky);
    r().draw(r().findMesh("box"), mat, composeTrs({0, 0, 5}, Quat(1, 0, 0, 0), {2, 2, 2}));
    TextStyle label;
    label.size = 24;
    label.color = Color(1, 1, 1);
    r().draw2D().text("Level 7", Vec2(10, 10), label);
    r().endFrame();
    Bitmap img = grab();
    ASSERT_EQ(img.width, kW);
    ASSERT_EQ(img.height, kH);

    EXPECT_TRUE(near(at(img, 2, kH - 3), to8(sky)));
    // The face turned to the camera: ambient 0.25 + light 0.75 gives the colour itself.
    EXPECT_TRUE(near(at(img, kW / 2, kH / 2), to8(boxColor)));
    // A box of 2 at distance 4 (its near face) fills tan(30) * 4 = 2.31 half-heights: about
    // 43 % of the height, so rows a quarter down are sky again.
    EXPECT_TRUE(near(at(img, kW / 2, kH / 8), to8(sky)));

    // The label: white pixels in its box, and only there.
    int whiteInLabel = 0, whiteElsewhere = 0;
    Vec2 size = r().draw2D().measureText("Level 7", label);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            Rgb p = at(img, x, y);
            bool white = p.r > 240 && p.g > 240 && p.b > 240;
            bool inside = x >= 8 && x <= 12 + size.x && y >= 8 && y <= 12 + size.y;
            (inside ? whiteInLabel : whiteElsewhere) += white;
        }
    EXPECT_GT(whiteInLabel, 40);
    EXPECT_EQ(whiteElsewhere, 0);

    // At twice the size the same places have the same colours.
    Bitmap big = grab(2);
    ASSERT_EQ(big.width, 2 * kW);
    EXPECT_TRUE(near(at(big, kW, kH), to8(boxColor)));
    EXPECT_TRUE(near(at(big, 4, 2 * kH - 5), to8(sky)));
}

TEST_F(RenderTest, OneInstancedCallPerMeshAndMaterial) {
    MaterialId a = r().addMaterial({Color(1, 0, 0), true});
    MaterialId b = r().addMaterial({Color(0, 1, 0), false});
    MeshId box = r().findMesh("box"), quad = r().findMesh("quad");
    begin();
    for (int i = 0; i < 500; ++i) {
        float x = static_cast<float>(i % 25 - 12) * 0.6f, y = static_cast<float>(i / 25 - 10) * 0.6f;
        r().draw(box, a, composeTrs({x, y, 20}, Quat(1, 0, 0, 0), {0.3f, 0.3f, 0.3f}));
        r().draw(quad, b, composeTrs({x, y, 21}, Quat(1, 0, 0, 0), {0.3f, 0.3f, 0.3f}));
        r().draw(box, b, composeTrs({x, y, 22}, Quat(1, 0, 0, 0), {0.3f, 0.3f, 0.3f}));
    }
    // Behind the camera: culled, not drawn.
    for (int i = 0; i < 50; ++i) r().draw(box, a, composeTrs({0, 0, -10.0f - i}, Quat(1, 0, 0, 0), {1, 1, 1}));
    // Handles that do not exist: skipped, and said once.
    LogCapture log;
    r().draw(999, a, Mat4(1.0f));
    r().draw(box, 999, Mat4(1.0f));
    r().endFrame();
    EXPECT_EQ(log.count(LogLevel::Error), 1);
    const RenderStats& s = r().stats();
    EXPECT_EQ(s.drawCalls, 3);
    EXPECT_EQ(s.instancesSubmitted, 1552);
    EXPECT_EQ(s.instancesDrawn, 1500);
    EXPECT_EQ(s.triangles, 1000 * 12 + 500 * 2);
}

// Several instances of a small mesh are placed and lit on the CPU and drawn in one call; the
// picture must be the one the instanced draw of each gives: turned, scaled (normals too),
// tinted, lit or not, one-sided or two-sided, textured, fogged.
TEST_F(RenderTest, PlacedBatchesLookLikeSingleDraws) {
    MeshId box = r().findMesh("box"), capsule = r().findMesh("capsule.lod1"), quad = r().findMesh("quad");
    TextureId tex = r().pictureTexture("circle");
    const Material looks[] = {{Color(0.9f, 0.5f, 0.2f), true},
                              {Color(0.3f, 0.8f, 0.6f), false},
                              {Color(1, 1, 1), true, false, true},
                              {Color(1, 1, 1), true, false, false, tex}};
    const MeshId meshes[] = {box, capsule, quad, box};
    struct Placement {
        Vec3 at, euler, scale;
        Color tint;
    };
    const Placement places[] = {{{-2, 1, 8}, {20, 35, 10}, {1.2f, 0.6f, 0.9f}, Color(1, 1, 1)},
                                {{1.5f, 1.2f, 9}, {-30, 120, 0}, {0.5f, 1.5f, 0.5f}, Color(0.5f, 1, 0.8f)},
                                {{-1, -1.5f, 7}, {0, 200, 45}, {1, 1, 1}, Color(1, 0.4f, 0.4f, 0.9f)},
                                {{2, -1, 25}, {60, 0, 0}, {3, 3, 3}, Color(0.8f, 0.8f, 1)}};
    auto frame = [&](bool together) {
        begin(Color(0.1f, 0.1f, 0.1f));
        Environment env = r().environment();
        env.fog = true;
        env.fogStart = 10;
        env.fogEnd = 40;
        env.light.direction = {0.4f, -0.6f, 0.7f};
        r().setEnvironment(env);
        for (size_t k = 0; k < std::size(looks); ++k) {
            // Apart, every instance has a material of its own (a batch of one is not placed).
            MaterialId shared = r().sharedMaterial(looks[k]);
            for (size_t i = 0; i < std::size(places); ++i) {
                const Placement& p = places[i];
                Vec3 at = p.at + Vec3(0, 0, static_cast<float>(k) * 0.01f);
                MaterialId m = together ? shared : r().addMaterial(looks[k]);
                Mat4 w = composeTrs(at + Vec3(static_cast<float>(k) - 1.5f, 0, 0), eulerToQuat(p.euler), p.scale);
                r().draw(meshes[k], m, w, p.tint);
            }
        }
        r().endFrame();
        return r().stats().drawCalls;
    };
    const int32_t apart = frame(false);
    Bitmap single = grab();
    const int32_t together = frame(true);
    Bitmap placed = grab();
    EXPECT_EQ(apart, 16);
    EXPECT_EQ(together, 4);
    ASSERT_EQ(single.rgba.size(), placed.rgba.size());
    int differing = 0, drawn = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            Rgb a = at(single, x, y), b = at(placed, x, y);
            drawn += a.r != 26 || a.g != 26 || a.b != 26;
            differing += !near(a, b, 2);
        }
    EXPECT_GT(drawn, kW * kH / 20);
    EXPECT_LE(differing, kW * kH / 1000) << "of " << drawn << " drawn pixels";
}

// The backdrop layer lies behind the scene, opaque and transparent, and under the interface;
// its own layers blend over each other and over the clear colour.
TEST_F(RenderTest, BackdropShowsOnlyWhereTheSceneLeavesRoom) {
    const Color sky(0, 0, 0);
    MaterialId solid = r().addMaterial({Color(0, 1, 0), false});
    MaterialId glass = r().addMaterial({Color(0, 0, 1, 0.5f), false, true});
    begin(sky);
    // Backdrop: red over the whole screen, then half-transparent white over the top half.
    r().background2D().rect({0, 0, float(kW), float(kH)}, Color(1, 0, 0));
    r().background2D().rect({0, 0, float(kW), float(kH) / 2}, Color(1, 1, 1, 0.5f));
    // A green card in the middle, a blue glass on the right, a white label at the top left.
    MeshId quad = r().findMesh("quad");
    r().draw(quad, solid, composeTrs({0, 0, 5}, Quat(1, 0, 0, 0), {1, 1, 1}));
    r().draw(quad, glass, composeTrs({1.8f, 0, 5}, Quat(1, 0, 0, 0), {1, 1, 1}));
    r().draw2D().rect({4, 4, 20, 20}, Color(1, 1, 1));
    r().endFrame();
    Bitmap img = grab();
    Vec3 p;
    auto px = [&](Vec3 w) {
        EXPECT_TRUE(worldToScreen(r().camera(), {kW, kH}, w, p));
        return at(img, int(p.x), int(p.y));
    };
    EXPECT_TRUE(near(px({0, 0, 5}), {0, 255, 0}));
    EXPECT_TRUE(near(px({1.8f, -0.2f, 5}), {128, 0, 128}));
    EXPECT_TRUE(near(at(img, kW / 2, kH - 5), {255, 0, 0}));
    EXPECT_TRUE(near(at(img, kW / 2, 40), {255, 128, 128}));
    EXPECT_TRUE(near(at(img, 10, 10), {255, 255, 255}));
}

// A backdrop whose first quad paints the whole screen in one opaque colour gives the clear
// colour instead (the picture above stays the same); anything less stays a layer.
TEST_F(RenderTest, BackdropBaseColourBecomesTheClearOnlyWhenItCoversTheScreen) {
    const float w = float(kW), h = float(kH);
    struct Case {
        const char* what;
        std::function<void(Draw2D&)> paint;
        bool covers;
    };
    const Case cases[] = {
        {"opaque rect over the screen", [&](Draw2D& d) { d.rect({0, 0, w, h}, Color(1, 0.5f, 0)); }, true},
        {"larger than the screen", [&](Draw2D& d) { d.rect({-5, -5, w + 10, h + 10}, Color(1, 0.5f, 0)); }, true},
        {"half transparent", [&](Draw2D& d) { d.rect({0, 0, w, h}, Color(1, 0.5f, 0, 0.5f)); }, false},
        {"a pixel short", [&](Draw2D& d) { d.rect({0, 0, w - 1, h}, Color(1, 0.5f, 0)); }, false},
        {"rounded corners", [&](Draw2D& d) { d.roundedRect({0, 0, w, h}, 20, Color(1, 0.5f, 0)); }, false},
        {"clipped",
         [&](Draw2D& d) {
             d.pushClip({0, 0, w / 2, h});
             d.rect({0, 0, w, h}, Color(1, 0.5f, 0));
             d.popClip();
         },
         false},
        {"not the first quad",
         [&](Draw2D& d) {
             d.rect({0, 0, 10, 10}, Color(1, 1, 1));
             d.rect({0, 0, w, h}, Color(1, 0.5f, 0));
         },
         false},
    };
    for (const Case& c : cases) {
        begin();
        c.paint(r().background2D());
        Color got(0, 0, 0);
        EXPECT_EQ(r().background2D().coversScreen(got), c.covers) << c.what;
        if (c.covers) EXPECT_TRUE(near(to8(got), {255, 128, 0}, 1)) << c.what;
        r().endFrame();
    }
    // Drawn as the clear, the base colour still lies under the rest of the backdrop and under
    // glass in the scene.
    MaterialId glass = r().addMaterial({Color(0, 0, 1, 0.5f), false, true});
    begin(Color(0, 0, 0));
    r().background2D().rect({0, 0, w, h}, Color(1, 0.5f, 0));
    r().background2D().rect({0, 0, w, 20}, Color(1, 1, 1));
    r().draw(r().findMesh("quad"), glass, composeTrs({0, 0, 5}, Quat(1, 0, 0, 0), {1, 1, 1}));
    r().endFrame();
    Bitmap img = grab();
    EXPECT_TRUE(near(at(img, kW / 2, kH - 5), {255, 128, 0}));
    EXPECT_TRUE(near(at(img, kW / 2, 10), {255, 255, 255}));
    EXPECT_TRUE(near(at(img, kW / 2, kH / 2), {128, 64, 128}));
}

TEST_F(RenderTest, SmallInstancesUseTheSimplerMesh) {
    MaterialId a = r().addMaterial({Color(1, 1, 1), true});
    MeshId sphere = r().findMesh("sphere");
    // A sphere 1 m across straight ahead spans 300 / tan(30 degrees) / 2 / depth pixels here.
    const struct {
        float depth;
        const char* drawn;
    } cases[] = {
        {2, "sphere"},       // 130 pixels
        {5, "sphere.lod1"},  // 52
        {15, "sphere.lod2"}, // 17
        {35, "sphere.lod3"}, // 7.4
        {60, "sphere.lod4"}, // 4.3: a far figure's head
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drawn);
        MeshId drawn = r().findMesh(c.drawn);
        ASSERT_NE(drawn, 0);
        begin();
        r().draw(sphere, a, composeTrs({0, 0, c.depth}, Quat(1, 0, 0, 0), {1, 1, 1}));
        r().endFrame();
        EXPECT_EQ(r().stats().triangles, static_cast<int32_t>(r().meshData(drawn)->triangleCount()));
    }
    // Several instances, each judged on its own, still batch by the mesh drawn.
    MeshId far = r().findMesh("sphere.lod3");
    begin();
    r().draw(sphere, a, composeTrs({0, 0, 5}, Quat(1, 0, 0, 0), {2, 2, 2}));
    r().draw(sphere, a, composeTrs({3, 0, 35}, Quat(1, 0, 0, 0), {1, 1, 1}));
    r().endFrame();
    EXPECT_EQ(r().stats().drawCalls, 2);
    EXPECT_EQ(r().stats().triangles,
              static_cast<int32_t>(r().meshData(sphere)->triangleCount() + r().meshData(far)->triangleCount()));

    // Thickness counts, not length: at 5 m a capsule 2 m long spans about 100 pixels; drawn
    // 0.2 m thick it is a limb some 10 pixels wide and gets the stand-in for below 24 pixels.
    MeshId capsule = r().findMesh("capsule"), thin = r().findMesh("capsule.lod2");
    ASSERT_NE(thin, 0);
    begin();
    r().draw(capsule, a, composeTrs({-1, 0, 5}, Quat(1, 0, 0, 0), {1, 1, 1}));
    r().draw(capsule, a, composeTrs({1, 0, 5}, Quat(1, 0, 0, 0), {0.11f, 1, 0.11f}));
    r().endFrame();
    EXPECT_EQ(r().stats().triangles,
              static_cast<int32_t>(r().meshData(capsule)->triangleCount() + r().meshData(thin)->triangleCount()));
}

TEST_F(RenderTest, AFigureFewPixelsTallIsDrawnAsAFarFigure) {
    MaterialId skin = r().addMaterial({Color(1, 0.8f, 0.7f), true});
    MaterialId shirt = r().addMaterial({Color(0.2f, 0.5f, 0.9f), true});
    const FigureLook look{skin, shirt, shirt, {}, {}, {}};
    // A figure 2.3 m tall at scale 1 spans 0.5 * 2.3 * 300 / tan(30 degrees) / depth pixels here.
    const struct {
        float depth, scale;
        int32_t parts;
    } cases[] = {
        {5, 1, kFigurePartCount},         // 120 pixels
        {28, 1, kFigurePartCount},        // 21.3
        {32, 1, kFarFigurePieceCount},    // 18.7
        {16, 0.5f, kFarFigurePieceCount}, // 18.7: the size on screen counts, not the distance
        {90, 1, kFarFigurePieceCount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", scale " << c.scale);
        begin();
        const Mat4 root = composeTrs({0, -1.1f * c.scale, c.depth}, Quat(1, 0, 0, 0), Vec3(c.scale));
        EXPECT_EQ(figureForm(r().pixelsTall({0, 0, c.depth}, kFigureHeight * c.scale)),
                  c.parts == kFigurePartCount ? FigureForm::Full : FigureForm::Far);
        r().drawFigure(root, FigurePoses::pose("Idle", 0), look);
        r().endFrame();
        EXPECT_EQ(r().stats().instancesDrawn, c.parts);
    }
}

TEST_F(RenderTest, FogTransparencyAndTint) {
    MaterialId unlit = r().addMaterial({Color(1, 1, 1), false});
    MaterialId glass = r().addMaterial({Color(0, 0, 1, 0.5f), false, true});
    begin(Color(0, 0, 0));
    Environment env = r().environment();
    env.fog = true;
    env.fogColor = Color(0.5f, 0.5f, 0.5f);
    env.fogStart = 10;
    env.fogEnd = 30;
    r().setEnvironment(env);
    MeshId quad = r().findMesh("quad");
    // Left: a red-tinted card close by (no fog); right: a white card past the fog's end.
    r().draw(quad, unlit, composeTrs({-1.5f, 0, 5}, Quat(1, 0, 0, 0), {2, 2, 1}), Color(1, 0, 0));
    r().draw(quad, unlit, composeTrs({12, 0, 40}, Quat(1, 0, 0, 0), {10, 10, 1}));
    // Halfway into the fog.
    r().draw(quad, unlit, composeTrs({0, -6, 20}, Quat(1, 0, 0, 0), {6, 3, 1}), Color(0, 0, 0));
    // Half-transparent blue over the red card.
    r().draw(quad, glass, composeTrs({-1.5f, 0.5f, 4}, Quat(1, 0, 0, 0), {1, 0.5f, 1}));
    r().endFrame();
    Bitmap img = grab();
    Vec3 p;
    auto screen = [&](Vec3 w) {
        EXPECT_TRUE(worldToScreen(r().camera(), {kW, kH}, w, p));
        return std::pair<int, int>(int(p.x), int(p.y));
    };
    auto [rx, ry] = screen({-1.5f, -0.6f, 5});
    EXPECT_TRUE(near(at(img, rx, ry), {255, 0, 0}));
    auto [gx, gy] = screen({-1.5f, 0.5f, 4});
    EXPECT_TRUE(near(at(img, gx, gy), {128, 0, 128}));
    auto [fx, fy] = screen({12, 0, 40});
    EXPECT_TRUE(near(at(img, fx, fy), {128, 128, 128}));
    auto [hx, hy] = screen({0, -6, 20});
    EXPECT_TRUE(near(at(img, hx, hy), {64, 64, 64}));
}

TEST_F(RenderTest, InterfaceShapesFillsAndClipping) {
    begin(Color(0, 0, 0));
    Draw2D& d = r().draw2D();
    const Color red(1, 0, 0), green(0, 1, 0), blue(0, 0, 1);
    d.roundedRect({10, 10, 80, 60}, 20, red);
    // Radial fill of a quarter: clockwise from the top, the top-right quarter only.
    d.image(ImageDraw{{110, 10, 80, 80}, 0, green, {0, 0, 1, 1}, {FillMode::Radial, 0.25f}});
    // Horizontal fill of 0.3 from the left.
    d.image(ImageDraw{{10, 100, 100, 20}, 0, blue, {0, 0, 1, 1}, {FillMode::Horizontal, 0.3f}});
    // A scroll area: the big rect shows only inside the clip.
    d.pushClip({10, 150, 50, 50});
    d.rect({0, 130, 200, 100}, green);
    d.popClip();
    d.circle({150, 200}, 30, blue, 6);
    r().endFrame();
    Bitmap img = grab();
    const Rgb black{0, 0, 0};
    EXPECT_TRUE(near(at(img, 50, 40), {255, 0, 0}));
    EXPECT_TRUE(near(at(img, 11, 11), black)) << "corner of the rounded rect is cut off";
    EXPECT_TRUE(near(at(img, 170, 30), {0, 255, 0}));
    for (auto [x, y] : {std::pair{130, 30}, {130, 70}, {170, 70}})
        EXPECT_TRUE(near(at(img, x, y), black)) << x << "," << y;
    EXPECT_TRUE(near(at(img, 20, 110), {0, 0, 255}));
    EXPECT_TRUE(near(at(img, 60, 110), black));
    EXPECT_TRUE(near(at(img, 30, 170), {0, 255, 0}));
    EXPECT_TRUE(near(at(img, 80, 170), black));
    EXPECT_TRUE(near(at(img, 30, 140), black));
    // The ring: its border is blue, its middle is empty.
    EXPECT_TRUE(near(at(img, 150 + 27, 200), {0, 0, 255}));
    EXPECT_TRUE(near(at(img, 150, 200), black));
}

TEST_F(RenderTest, InterfaceDrawListsArePainted) {
    UiDrawList list;
    auto rect = [&](const char* picture, UiRect r, Color c) -> UiDrawCommand& {
        UiDrawCommand& cmd = list.push(UiDrawKind::Rect);
        cmd.picture = picture;
        cmd.rect = r;
        cmd.color = c;
        return cmd;
    };
    rect("panel", {10, 10, 80, 40}, Color(1, 0, 0)).cornerRadius = 15;
    // A white picture tinted blue: the circle's middle is pure blue.
    rect("circle", {110, 10, 80, 80}, Color(0, 0, 1));
    // A rounded bar filled to 40 %: its left part shows, its round end is cut off.
    UiDrawCommand& bar = rect("rounded", {10, 100, 180, 20}, Color(0, 1, 0));
    bar.fill = UiFillMode::Horizontal;
    bar.fillAmount = 0.4f;
    list.push(UiDrawKind::PushClip).rect = {10, 150, 40, 40};
    rect("", {0, 140, 200, 60}, Color(1, 1, 0));
    list.push(UiDrawKind::PopClip);
    UiDrawCommand& text = list.push(UiDrawKind::Text);
    text.text = "99";
    text.rect = {100, 200, 100, 80};
    text.fontSize = 60;
    text.color = Color(1, 1, 1);
    // A picture that is not there is reported and skipped.
    rect("missing.png", {0, 0, 200, 300}, Color(1, 1, 1));
    LogCapture log;
    begin(Color(0, 0, 0));
    UiPainter painter;
    painter.paint(list, r().draw2D(), r());
    r().endFrame();
    Bitmap img = grab();
    const Rgb black{0, 0, 0};
    EXPECT_TRUE(near(at(img, 50, 30), {255, 0, 0}));
    EXPECT_TRUE(near(at(img, 11, 11), black));
    EXPECT_TRUE(near(at(img, 150, 55), {0, 0, 255}, 12));
    EXPECT_TRUE(near(at(img, 60, 110), {0, 255, 0}));
    EXPECT_TRUE(near(at(img, 100, 110), black));
    EXPECT_TRUE(near(at(img, 30, 170), {255, 255, 0}));
    EXPECT_TRUE(near(at(img, 120, 170), black));
    int white = 0;
    for (int y = 200; y < 280; ++y)
        for (int x = 100; x < 200; ++x) white += at(img, x, y).r > 240 && at(img, x, y).b > 240;
    EXPECT_GT(white, 200);
    EXPECT_TRUE(log.contains(LogLevel::Error, "missing.png"));
}

TEST_F(RenderTest, ParticlesFaceTheCameraWithTheirColour) {
    MaterialId wall = r().addMaterial({Color(1, 1, 1), false});
    begin(Color(0, 0, 0));
    r().draw(r().findMesh("quad"), wall, composeTrs({0, 0, 12}, Quat(1, 0, 0, 0), {30, 30, 1}));
    // A picture of the test's own: opaque gold at its centre.
    Pictures::add(
        "test-gold",
        [](int32_t size, bool white) {
            const Color gold(1.0f, 0.78f, 0.12f);
            return shapes::paint(size, {{[](Vec2 p) { return shapes::circle(p, {0, 0}, 0.9f); }, gold}}, gold, white);
        },
        PictureUse::Particles);
    TextureId coin = r().pictureTexture("test-gold");
    r().drawBillboard({{-1, 0, 6}, {1, 1}, Color(1, 1, 1), 0, coin});
    // A soft dot in red, in front of the wall.
    r().drawBillboard({{1.5f, 0, 6}, {1.5f, 1.5f}, Color(1, 0, 0)});
    // Hidden behind the wall.
    r().drawBillboard({{0, 2, 20}, {3, 3}, Color(0, 0, 1)});
    r().endFrame();
    Bitmap img = grab();
    Vec3 p;
    ASSERT_TRUE(worldToScreen(r().camera(), {kW, kH}, {1.5f, 0, 6}, p));
    EXPECT_TRUE(near(at(img, int(p.x), int(p.y)), {255, 0, 0}, 8));
    ASSERT_TRUE(worldToScreen(r().camera(), {kW, kH}, {-1, 0, 6}, p));
    Rgb c = at(img, int(p.x), int(p.y));
    EXPECT_GT(c.r, 150);
    EXPECT_LT(c.b, 100) << "the coin is gold";
    ASSERT_TRUE(worldToScreen(r().camera(), {kW, kH}, {0, 2, 20}, p));
    EXPECT_TRUE(near(at(img, int(p.x), int(p.y)), {255, 255, 255}));
    EXPECT_EQ(r().stats().billboards, 3);
}

TEST_F(RenderTest, RequestedCaptureIsWrittenAtPresent) {
    auto dir = std::filesystem::temp_directory_path() / "rs_render_test";
    std::filesystem::create_directories(dir);
    std::string path = (dir / "shot.png").string();
    std::filesystem::remove(path);
    begin(Color(1, 0, 0));
    r().endFrame();
    r().requestCapture(path, 2);
    r().requestCapture((dir / "missing" / "folder" / "shot.png").string());
    LogCapture log;
    r().present();
    EXPECT_EQ(r().pendingCaptures(), 0u);
    std::string error;
    TextureId t = r().loadTexture(path, error);
    ASSERT_NE(t, 0) << error;
    EXPECT_EQ(r().textureSize(t), Vec2(2 * kW, 2 * kH));
    r().removeTexture(t);
    EXPECT_TRUE(log.contains(LogLevel::Error, "missing/folder/shot.png"));
}

// A texture on the GPU: the renderer lets go of its pixels once they are uploaded, a new image
// still reaches the screen, and a picture drawn at an eighth of its size shows its smaller
// level (a 2 x 2 white spot in every 8 x 8 block averages to a sixteenth of white).
TEST_F(RenderTest, UploadedTexturesKeepNoCopyAndSampleTheirSmallerLevels) {
    auto solid = [](uint8_t r, uint8_t g, uint8_t b) {
        Bitmap img;
        img.width = img.height = 2;
        img.rgba.assign(16, 255);
        for (size_t i = 0; i < 16; i += 4) {
            img.rgba[i] = r;
            img.rgba[i + 1] = g;
            img.rgba[i + 2] = b;
        }
        return img;
    };
    Bitmap spots;
    spots.width = spots.height = 64;
    spots.rgba.assign(64 * 64 * 4, 0);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = spots.pixel(x, y);
            const uint8_t v = (x % 8 < 2 && y % 8 < 2) ? 255 : 0;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    const TextureId flat = r().addTexture(solid(255, 0, 0), false);
    const TextureId dots = r().addTexture(std::move(spots), true);
    auto frame = [&] {
        begin(Color(0, 0, 0));
        r().draw2D().image({10, 10, 40, 40}, flat);
        r().draw2D().image({100, 100, 8, 8}, dots);
        r().endFrame();
        return grab();
    };
    Bitmap img = frame();
    EXPECT_TRUE(near(at(img, 30, 30), {255, 0, 0}));
    for (auto [x, y] : {std::pair{101, 101}, {104, 103}, {106, 106}})
        EXPECT_TRUE(near(at(img, x, y), {16, 16, 16})) << x << "," << y;
    for (TextureId t : {flat, dots}) EXPECT_TRUE(r().textures()[static_cast<size_t>(t)].pixels.empty()) << t;
    ASSERT_TRUE(r().updateTexture(flat, solid(0, 255, 0)));
    img = frame();
    EXPECT_TRUE(near(at(img, 30, 30), {0, 255, 0}));
    EXPECT_TRUE(r().textures()[static_cast<size_t>(flat)].pixels.empty());
    r().removeTexture(flat);
    r().removeTexture(dots);
}

TEST(NullRenderer, DrawsNothingAndReportsCaptures) {
    Window w;
    WindowOptions o;
    o.mode = WindowMode::Headless;
    ASSERT_TRUE(w.open(o));
    EXPECT_FALSE(w.hasGraphics());
    Renderer r(w);
    EXPECT_TRUE(r.isNull());
    EXPECT_EQ(r.width(), 540);
    EXPECT_EQ(r.height(), 960);
    r.beginFrame();
    r.draw(r.findMesh("box"), 0, Mat4(1.0f));
    r.draw2D().rect({0, 0, 10, 10}, Color(1, 0, 0));
    r.endFrame();
    EXPECT_EQ(r.stats().drawCalls, 0);
    EXPECT_EQ(r.draw2D().quadCount(), 0u);
    // Text still measures, for layouts computed headless.
    TextStyle s;
    s.size = 20;
    EXPECT_GT(r.draw2D().measureText("Coins", s).x, 20.0f);
    Bitmap img;
    EXPECT_FALSE(r.capture(img));
    r.requestCapture("/tmp/never.png");
    LogCapture log;
    r.present();
    EXPECT_TRUE(log.contains(LogLevel::Error, "/tmp/never.png"));
}

} // namespace
