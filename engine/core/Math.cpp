#include "eng/core/Math.h"

#include <cmath>

namespace eng {

Quat eulerToQuat(const Vec3& e) {
    // A zero angle is the identity turn, which the products leave as they are: skipping it saves
    // the sine and cosine (a figure turning about +Y alone is the common case).
    Quat q(1, 0, 0, 0);
    bool any = false;
    if (e.y != 0.0f) q = glm::angleAxis(e.y * kDeg2Rad, Vec3(0, 1, 0)), any = true;
    if (e.x != 0.0f) {
        const Quat qx = glm::angleAxis(e.x * kDeg2Rad, Vec3(1, 0, 0));
        q = any ? q * qx : qx;
        any = true;
    }
    if (e.z != 0.0f) {
        const Quat qz = glm::angleAxis(e.z * kDeg2Rad, Vec3(0, 0, 1));
        q = any ? q * qz : qz;
    }
    return glm::normalize(q);
}

Vec3 quatToEuler(const Quat& qIn) {
    Mat3 m = glm::mat3_cast(glm::normalize(qIn));
    // glm is column-major: m[col][row]. Column 2 is the forward axis.
    Vec3 f = m[2];
    float sx = clampf(-f.y, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::fabs(sx) < 0.99999f) {
        y = std::atan2(f.x, f.z);
        z = std::atan2(m[0].y, m[1].y);
    } else {
        // Gimbal lock: pitch of +-90, put all the remaining turn into yaw.
        z = 0.0f;
        Vec3 r = m[0];
        y = std::atan2(-r.z, r.x);
    }
    Vec3 out(x * kRad2Deg, wrapAngle(y * kRad2Deg), wrapAngle(z * kRad2Deg));
    if (out.x == -0.0f) out.x = 0.0f;
    return out;
}

float wrapAngle(float deg) {
    float a = std::fmod(deg, 360.0f);
    if (a <= -180.0f) a += 360.0f;
    else if (a > 180.0f) a -= 360.0f;
    return a;
}

float shortestAngleTarget(float from, float to) { return from + wrapAngle(to - from); }

Vec3 rotate(const Quat& q, const Vec3& v) { return q * v; }

Quat lookRotation(const Vec3& dirIn, const Vec3& upIn) {
    float len = glm::length(dirIn);
    if (len < 1e-6f) return Quat(1, 0, 0, 0);
    Vec3 f = dirIn / len;
    Vec3 up = upIn;
    if (std::fabs(glm::dot(f, glm::normalize(up))) > 0.9999f) up = Vec3(0, 0, 1);
    // Left-handed basis: right = up x forward.
    Vec3 r = glm::normalize(glm::cross(up, f));
    Vec3 u = glm::cross(f, r);
    Mat3 m(r, u, f);
    return glm::normalize(glm::quat_cast(m));
}

int32_t roundHalfEven(float v) { return static_cast<int32_t>(std::nearbyint(v)); }

} // namespace eng
