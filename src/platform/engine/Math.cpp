/*
 * Builds rotations from angles or directions, turns them back into angles, and steps values toward
 * a target without overshooting. Angles cross the interface in degrees and become radians only
 * around the trigonometric calls. WrapAngle is the common normaliser: EulerAngles and DeltaAngle
 * both finish through it.
 */
#include "platform/engine/Math.h"

#include <algorithm>
#include <cmath>

namespace vz::math {

// The rightmost factor acts on a vector first, so the product order y, x, z gives roll, then
// pitch, then yaw.
Quaternion Euler(const Vector3& degrees) {
    const Vector3 r = degrees * kDeg2Rad;
    return glm::angleAxis(r.y, kUp) * glm::angleAxis(r.x, kRight) * glm::angleAxis(r.z, kForward);
}

float WrapAngle(float degrees) {
    float a = std::fmod(degrees, 360.0f);
    // fmod keeps the sign of its input: -30 stays -30 and becomes 330. A tiny negative such as
    // -1e-9 rounds to exactly 360 when added, which the next test turns into 0.
    if (a < 0) a += 360.0f;
    if (a >= 360.0f) a -= 360.0f;
    return a;
}

Vector3 EulerAngles(const Quaternion& q) {
    // R = Ry * Rx * Rz; glm matrices are column-major, so row r / column c is m[c][r].
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // This element equals -sin(pitch); near 1 in size, cos(pitch) vanishes and the atan2 arguments
    // below lose their meaning.
    const float r12 = m[2][1];
    float x, y, z;
    if (std::abs(r12) < 0.9999995f) {
        x = std::asin(std::clamp(-r12, -1.0f, 1.0f));
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Looking straight up or down: roll and yaw share an axis, put it all in yaw.
        x = r12 < 0 ? kPi / 2 : -kPi / 2;
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return {WrapAngle(x * kRad2Deg), WrapAngle(y * kRad2Deg), WrapAngle(z * kRad2Deg)};
}

Quaternion LookRotation(const Vector3& forward, const Vector3& up) {
    const float len = glm::length(forward);
    if (len < 1e-8f) return Identity();
    const Vector3 f = forward / len;
    Vector3 r = glm::cross(up, f);
    // When up is parallel to forward the cross product vanishes, so another axis stands in for up:
    // x, unless forward itself lies close to x, then z.
    if (glm::dot(r, r) < 1e-12f) r = glm::cross(std::abs(f.x) < 0.9f ? kRight : kForward, f);
    r = glm::normalize(r);
    const Vector3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: right, up, forward
    return glm::normalize(glm::quat_cast(m));
}

float Angle(const Quaternion& a, const Quaternion& b) {
    // q and -q are the same rotation, so the sign of the dot product is dropped; the cap keeps
    // rounding from pushing acos out of its domain.
    const float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
    return 2.0f * std::acos(d) * kRad2Deg;
}

float Angle(const Vector3& a, const Vector3& b) {
    const float la = glm::length(a), lb = glm::length(b);
    if (la < 1e-15f || lb < 1e-15f) return 0;
    return std::acos(std::clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f)) * kRad2Deg;
}

float MoveTowards(float current, float target, float maxDelta) {
    if (std::abs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDelta) {
    const Vector3 d = target - current;
    const float dist = glm::length(d);
    // The zero test matters when maxDelta is negative: it prevents a division by zero.
    if (dist <= maxDelta || dist == 0.0f) return target;
    return current + d / dist * maxDelta;
}

Color MoveTowards(const Color& current, const Color& target, float maxDelta) {
    const Color d = target - current;
    const float dist = glm::length(d);
    if (dist <= maxDelta || dist == 0.0f) return target;
    return current + d / dist * maxDelta;
}

Quaternion RotateTowards(const Quaternion& current, const Quaternion& target, float maxDegrees) {
    const float angle = Angle(current, target);
    if (angle <= maxDegrees || angle == 0.0f) return target;
    return glm::slerp(current, target, std::min(1.0f, maxDegrees / angle));
}

bool Approximately(const Vector3& a, const Vector3& b) {
    const Vector3 d = a - b;
    return glm::dot(d, d) < 1e-10f;
}

bool Approximately(const Color& a, const Color& b) {
    const Color d = a - b;
    return glm::dot(d, d) < 1e-10f;
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }

float DeltaAngle(float current, float target) {
    // From 350 to 10 the raw -340 wraps to 20; from 10 to 350, 340 becomes -20.
    float d = WrapAngle(target - current);
    if (d > 180.0f) d -= 360.0f;
    return d;
}

}  // namespace vz::math
