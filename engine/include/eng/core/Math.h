#pragma once
// Shared math types and the engine's rotation conventions.
// Left-handed: +X right, +Y up, +Z forward. Angles in degrees.
// Euler (x, y, z) composes as R = Ry(y) * Rx(x) * Rz(z): roll first, then pitch, then yaw.
// Positive x tips +Z down, positive y turns +Z towards +X, positive z turns +Y towards -X.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>

namespace eng {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;
using Mat3 = glm::mat3;

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    static Color fromRgba8(int r, int g, int b, int a = 255) {
        return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
                static_cast<float>(a) / 255.0f};
    }
    Vec4 vec() const { return {r, g, b, a}; }
    bool operator==(const Color&) const = default;
};

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

// Quaternion of the Euler triple in degrees, R = Ry(y) Rx(x) Rz(z).
Quat eulerToQuat(const Vec3& eulerDeg);
// Decomposes a rotation into x in [-90, 90] and y, z in (-180, 180].
Vec3 quatToEuler(const Quat& q);
// An angle brought into (-180, 180].
float wrapAngle(float deg);
// The shorter way from one angle to another: from + wrap(to - from).
float shortestAngleTarget(float from, float to);

Vec3 rotate(const Quat& q, const Vec3& v);
// Rotation whose +Z points along dir with up as close to +Y as possible.
Quat lookRotation(const Vec3& dir, const Vec3& up = Vec3(0, 1, 0));

inline float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float lerpf(float a, float b, float t) { return a + (b - a) * t; }
// Round to the nearest integer, ties to even.
int32_t roundHalfEven(float v);

} // namespace eng
