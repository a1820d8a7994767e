// A gameplay frame rendered offscreen at 540 x 960 under Mesa's software renderer with four
// threads: a crowd of figures (six primitives each), obstacles, particles and the HUD.
// Frames are timed as the game runs them: one frame in flight (present hands the frame over and
// waits for the one before), so a frame's time runs from one present to the next.
// RS_ALLOC_TRACE=N prints the call stacks of the first N heap allocations in the measured frames.
#include "support/AllocationCounter.h"

#include "eng/platform/Window.h"
#include "eng/render/FigurePose.h"
#include "eng/render/Renderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <sys/resource.h>

using namespace eng;

namespace {

// Processor time of every thread of the process (the renderer's worker threads included), ms.
double processCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct Scene {
    MeshId box, cylinder, plane;
    MaterialId skin, shirt, ground, obstacle, hammer;
    TextureId oops;
};

Scene makeScene(Renderer& r) {
    Scene s;
    s.box = r.findMesh("box");
    s.cylinder = r.findMesh("cylinder");
    s.plane = r.findMesh("plane");
    s.skin = r.addMaterial({Color(1.0f, 0.8f, 0.65f), true});
    s.shirt = r.addMaterial({Color(0.2f, 0.5f, 0.95f), true});
    s.ground = r.addMaterial({Color(0.55f, 0.75f, 0.4f), true});
    s.obstacle = r.addMaterial({Color(0.9f, 0.3f, 0.2f), true});
    s.hammer = r.addMaterial({Color(0.5f, 0.5f, 0.55f), true});
    TextStyle ts;
    ts.size = 48;
    ts.outlineWidth = 3;
    s.oops = r.textTexture("Oops!", ts);
    return s;
}

void submitFrame(Renderer& r, const Scene& s, float t) {
    r.beginFrame();
    CameraView cam;
    cam.position = {0, 9, -9};
    cam.rotation = eulerToQuat({32, 0, 0});
    cam.fieldOfView = 70;
    r.setCamera(cam);
    Environment env;
    env.fog = true;
    env.fogStart = 30;
    env.fogEnd = 90;
    r.setEnvironment(env);
    r.draw(s.plane, s.ground, composeTrs({0, 0, 45}, Quat(1, 0, 0, 0), {1.2f, 1, 11}));
    // 300 figures (six primitives each, posed like the game's crowd; the far ones three) in a
    // running crowd and standing groups along the track.
    const FigureLook look{s.skin, s.shirt, s.shirt, {}, {}, {}};
    for (int i = 0; i < 300; ++i) {
        float x = static_cast<float>(i % 12) * 0.9f - 5.0f;
        float z = static_cast<float>(i / 12) * 3.2f + 2.0f;
        Quat face = eulerToQuat({0, static_cast<float>(i * 37 % 360), 0});
        Mat4 root = composeTrs({x, 0, z}, face, {0.5f, 0.5f, 0.5f});
        r.drawFigure(root, FigurePoses::find(i % 3 ? "run" : "idle").fn(t + static_cast<float>(i) * 0.13f, 0), look);
    }
    // 50 obstacles: walls, posts and swinging hammers.
    for (int i = 0; i < 50; ++i) {
        float z = static_cast<float>(i) * 2.0f + 4.0f;
        float x = static_cast<float>((i * 7) % 11) - 5.0f;
        if (i % 3 == 0) r.draw(s.box, s.obstacle, composeTrs({x, 0.5f, z}, Quat(1, 0, 0, 0), {2, 1, 0.4f}));
        else if (i % 3 == 1) r.draw(s.cylinder, s.obstacle, composeTrs({x, 1, z}, Quat(1, 0, 0, 0), {0.5f, 1, 0.5f}));
        else
            r.draw(s.box, s.hammer,
                   composeTrs({x, 1.5f, z}, eulerToQuat({0, 0, std::sin(t + i) * 60}), {0.4f, 3, 0.4f}));
    }
    // 200 particles: bursts and a few words.
    for (int i = 0; i < 200; ++i) {
        float a = static_cast<float>(i) * 0.7f + t;
        Billboard b;
        b.position = {std::cos(a) * 2.0f + static_cast<float>(i % 5) * 2 - 4, 1.0f + static_cast<float>(i % 7) * 0.3f,
                      static_cast<float>(i % 20) * 3.0f + 3};
        b.size = {0.35f, 0.35f};
        b.color = Color(1, 0.4f + 0.003f * static_cast<float>(i), 0.2f, 0.8f);
        if (i % 50 == 0) {
            b.texture = s.oops;
            b.size = {2.0f, 0.7f};
            b.color = Color(1, 1, 1);
        }
        r.drawBillboard(b);
    }
    // HUD: level bar, counters, coin, rage bar, a message.
    Draw2D& d = r.draw2D();
    TextStyle big;
    big.size = 36;
    big.bold = true;
    big.outlineWidth = 2;
    big.align = TextAlign::Center;
    TextStyle small;
    small.size = 22;
    d.roundedRect({20, 20, 500, 44}, 22, Color(0, 0, 0, 0.45f));
    d.image(ImageDraw{{26, 26, 488, 32}, 0, Color(0.3f, 0.85f, 0.3f), {0, 0, 1, 1}, {FillMode::Horizontal, 0.6f}});
    d.text("Level 12", Rect{20, 20, 500, 44}, [&] {
        TextStyle s2 = big;
        s2.size = 28;
        s2.valign = TextVAlign::Middle;
        return s2;
    }());
    d.picture({20, 80, 48, 48}, "coin");
    d.text("1250", Vec2(76, 88), small);
    d.picture({460, 80, 48, 48}, "heart");
    d.roundedRect({40, 860, 460, 30}, 15, Color(0, 0, 0, 0.5f));
    d.image(ImageDraw{{44, 864, 452, 22}, 0, Color(1, 0.3f, 0.2f), {0, 0, 1, 1}, {FillMode::Horizontal, 0.35f}});
    d.text("x 24", Vec2(270, 780), big);
    d.picture({240, 680, 60, 60}, "hand", Color(1, 1, 1), {}, std::sin(t) * 10);
    r.endFrame();
}

// One measured frame, out of line so that a profiler can collect exactly these (the main thread's
// work on a frame):
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*measuredFrame*' bench_render
__attribute__((noinline)) void measuredFrame(Renderer& r, const Scene& s, float t) {
    submitFrame(r, s, t);
    r.present();
}

void BM_RenderGameplayFrame(benchmark::State& state) {
    setenv("LP_NUM_THREADS", "4", 0);
    Window window;
    WindowOptions o;
    o.mode = WindowMode::Offscreen;
    o.width = 540;
    o.height = 960;
    if (!window.open(o)) {
        state.SkipWithError(("no GL context offscreen: " + window.error()).c_str());
        return;
    }
    Renderer r(window);
    if (r.isNull()) {
        state.SkipWithError(("the renderer did not start: " + r.error()).c_str());
        return;
    }
    Scene s = makeScene(r);
    float t = 0;
    // Warm up: shader compilation, glyph baking, buffer growth.
    for (int i = 0; i < 5; ++i) {
        submitFrame(r, s, t += 1.0f / 60);
        r.present();
        r.finish();
    }
    std::vector<double> ms;
    ms.reserve(1 << 16);
    bench::FrameAllocations allocs(4); // the median frame is one not classified
    if (const char* n = std::getenv("RS_ALLOC_TRACE")) bench::traceAllocations(std::atoi(n));
    const double cpu0 = processCpuMs();
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        allocs.begin();
        measuredFrame(r, s, t += 1.0f / 60);
        allocs.end();
        const auto t1 = std::chrono::steady_clock::now();
        if (ms.size() < ms.capacity()) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        t0 = t1;
    }
    r.finish();
    bench::traceAllocations(0);
    allocs.report(state.counters);
    const double frames = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    // Busy time of all threads per frame: what the frame costs whatever else the machine runs.
    state.counters["all_threads_cpu_ms"] = (processCpuMs() - cpu0) / frames;
    // RS_BENCH_SHOT=path.png keeps a picture of the measured frame.
    if (const char* shot = std::getenv("RS_BENCH_SHOT")) {
        r.requestCapture(shot);
        r.present();
    }
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
    state.counters["draw_calls"] = r.stats().drawCalls;
    state.counters["triangles"] = r.stats().triangles;
    state.counters["instances"] = r.stats().instancesDrawn;
}
BENCHMARK(BM_RenderGameplayFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
