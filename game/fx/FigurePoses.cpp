// The game's figure poses, registered by name with the engine's figure rig: what "run", "dive",
// "panic" and the others look like. Names match without regard to case; any name not listed here
// (a figure's own idle names such as "Idle2") is a standing idle, its sway set apart by the name.
#include "eng/render/FigurePose.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

constexpr float kTau = 2.0f * eng::kPi;

float smooth01(float a, float b, float x) {
    float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The phase that sets apart figures idling under different names.
float swayOf(uint32_t variant) { return static_cast<float>(variant % 97u) * 0.37f; }

// The slow breath of the standing poses, in [-1, 1], in the variant's phase.
float breath(float t, uint32_t variant) { return std::sin(kTau * 0.45f * t + swayOf(variant)); }

// Legs striding with s in [-1, 1] (the gait's phase): the body leans forward by `lean` degrees
// and bobs up to `bob` at each step; the legs swing `swing` degrees about the lean.
void stride(eng::FigurePose& p, float s, float lean, float bob, float swing) {
    p.body.x = lean;
    p.bodyOffset.y = bob * std::fabs(s);
    p.leg[0].x = swing * s - lean;
    p.leg[1].x = -swing * s - lean;
}

eng::FigurePose idle(float t, uint32_t variant) {
    eng::FigurePose p;
    float breathe = breath(t, variant);
    p.bodyOffset.y = 0.012f * breathe;
    p.arm[0] = p.arm[1] = {2.0f * breathe, 0, 7.0f + 2.0f * breathe};
    p.head.y = 6.0f * std::sin(kTau * 0.15f * t + swayOf(variant));
    return p;
}

eng::FigurePose run(float t, uint32_t) {
    eng::FigurePose p;
    float s = std::sin(kTau * 2.4f * t);
    stride(p, s, 12.0f, 0.06f, 45.0f);
    p.arm[0] = {-50.0f * s, 0, 10.0f};
    p.arm[1] = {50.0f * s, 0, 10.0f};
    return p;
}

eng::FigurePose jump(float t, uint32_t) {
    eng::FigurePose p;
    float flutter = std::sin(kTau * 2.0f * t);
    p.body.x = -5.0f;
    p.leg[0].x = p.leg[1].x = 40.0f;
    p.arm[0] = {-10.0f, 0, 145.0f + 10.0f * flutter};
    p.arm[1] = {-10.0f, 0, 145.0f - 10.0f * flutter};
    return p;
}

eng::FigurePose dance(float t, uint32_t) {
    eng::FigurePose p;
    float beat = std::sin(kTau * 1.0f * t);
    p.body.z = 10.0f * beat;
    p.bodyOffset.y = 0.08f * std::fabs(std::sin(kTau * 2.0f * t));
    p.arm[0] = {20.0f, 0, 100.0f + 60.0f * beat};
    p.arm[1] = {20.0f, 0, 100.0f - 60.0f * beat};
    p.leg[0].z = 8.0f + 8.0f * beat;
    p.leg[1].z = 8.0f - 8.0f * beat;
    p.head.z = -8.0f * beat;
    return p;
}

eng::FigurePose panic(float t, uint32_t) {
    eng::FigurePose p;
    float s = std::sin(kTau * 3.2f * t);
    stride(p, s, 6.0f, 0.05f, 50.0f);
    p.arm[0] = {10.0f * s, 0, 150.0f + 20.0f * std::sin(kTau * 4.0f * t)};
    p.arm[1] = {-10.0f * s, 0, 150.0f + 20.0f * std::sin(kTau * 4.0f * t + 1.7f)};
    p.head.y = 15.0f * std::sin(kTau * 3.0f * t);
    return p;
}

eng::FigurePose dive(float t, uint32_t) {
    eng::FigurePose p;
    float k = smooth01(0.0f, 0.3f, t);
    p.body.x = 80.0f * k;
    p.bodyOffset.y = -0.35f * k;
    p.arm[0] = p.arm[1] = {170.0f * k, 0, 5.0f};
    p.leg[0].x = p.leg[1].x = -10.0f * k;
    p.head.x = -40.0f * k;
    return p;
}

eng::FigurePose fall(float t, uint32_t) {
    eng::FigurePose p;
    float k = smooth01(0.0f, 0.8f, t);
    float flail = std::sin(kTau * 3.0f * t);
    p.body.x = -90.0f * k;
    p.bodyOffset.y = -0.75f * k;
    p.arm[0] = {30.0f * flail, 0, 60.0f + 40.0f * flail};
    p.arm[1] = {-30.0f * flail, 0, 60.0f - 40.0f * flail};
    p.leg[0].x = 35.0f * k + 10.0f * flail;
    p.leg[1].x = 35.0f * k - 10.0f * flail;
    return p;
}

eng::FigurePose pain(float t, uint32_t) {
    eng::FigurePose p;
    float shake = std::sin(kTau * 12.0f * t);
    p.body.x = 25.0f;
    p.bodyOffset.x = 0.02f * shake;
    p.head.x = 20.0f;
    p.arm[0] = p.arm[1] = {40.0f, 0, -8.0f};
    p.leg[0].x = p.leg[1].x = -20.0f;
    return p;
}

eng::FigurePose sit(float t, uint32_t variant) {
    eng::FigurePose p;
    p.bodyOffset.y = -0.5f + 0.01f * breath(t, variant);
    p.leg[0].x = p.leg[1].x = 90.0f;
    p.arm[0] = p.arm[1] = {30.0f, 0, 6.0f};
    return p;
}

eng::FigurePose wave(float t, uint32_t variant) {
    eng::FigurePose p;
    p.bodyOffset.y = 0.012f * breath(t, variant);
    p.arm[0] = {0, 0, 7.0f};
    p.arm[1] = {10.0f, 0, 150.0f + 25.0f * std::sin(kTau * 2.0f * t)};
    p.head.z = -6.0f;
    return p;
}

// Dive and fall play once and hold their end; the others loop.
[[maybe_unused]] const bool kRegistered = [] {
    eng::FigurePoses::setFallback(&idle);
    eng::FigurePoses::add("idle", &idle);
    eng::FigurePoses::add("run", &run);
    eng::FigurePoses::add("jump", &jump);
    eng::FigurePoses::add("dance", &dance);
    eng::FigurePoses::add("panic", &panic);
    eng::FigurePoses::add("panicrun", &panic);
    eng::FigurePoses::add("dive", &dive, false);
    eng::FigurePoses::add("fall", &fall, false);
    eng::FigurePoses::add("pain", &pain);
    eng::FigurePoses::add("sit", &sit);
    eng::FigurePoses::add("wave", &wave);
    return true;
}();

} // namespace

} // namespace game
