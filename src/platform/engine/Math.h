// Vectors, rotations and colours for the whole game, with the shared move-toward and equality
// helpers. World convention: y up, +z forward, +x right; positive yaw turns clockwise seen from
// above. Euler angles are degrees, applied roll (z), then pitch (x), then yaw (y).
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace vz {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
/// Linear RGBA, each channel 0..1.
using Color = glm::vec4;

namespace colors {
inline constexpr Color white{1, 1, 1, 1};
inline constexpr Color black{0, 0, 0, 1};
inline constexpr Color red{1, 0, 0, 1};
inline constexpr Color green{0, 1, 0, 1};
inline constexpr Color clear{0, 0, 0, 0};
}  // namespace colors

namespace math {

inline constexpr float kPi = 3.14159265358979323846f;
inline constexpr float kDeg2Rad = kPi / 180.0f;
inline constexpr float kRad2Deg = 180.0f / kPi;

inline constexpr Vector3 kForward{0, 0, 1};
inline constexpr Vector3 kRight{1, 0, 0};
inline constexpr Vector3 kUp{0, 1, 0};

inline Quaternion Identity() { return Quaternion(1, 0, 0, 0); }

/// Rotation from Euler angles in degrees (z first, then x, then y about the world axes).
Quaternion Euler(const Vector3& degrees);
inline Quaternion Euler(float x, float y, float z) { return Euler(Vector3(x, y, z)); }
/// Euler angles in degrees, each in [0, 360).
Vector3 EulerAngles(const Quaternion& q);
/// Rotation that looks along `forward` with `up` as the up hint.
Quaternion LookRotation(const Vector3& forward, const Vector3& up = kUp);
/// Angle between two rotations, degrees 0..180.
float Angle(const Quaternion& a, const Quaternion& b);
/// Unsigned angle between two vectors, degrees 0..180.
float Angle(const Vector3& a, const Vector3& b);

/// Moves `current` toward `target` by at most `maxDelta`; lands exactly on the target.
float MoveTowards(float current, float target, float maxDelta);
Vector3 MoveTowards(const Vector3& current, const Vector3& target, float maxDelta);
/// Moves every channel of a colour, as a 4-vector, by at most `maxDelta` in distance.
Color MoveTowards(const Color& current, const Color& target, float maxDelta);
/// Turns `current` toward `target` by at most `maxDegrees`; lands exactly on the target.
Quaternion RotateTowards(const Quaternion& current, const Quaternion& target, float maxDegrees);

/// Two vectors or colours are equal when the square of their distance is below 1e-10.
bool Approximately(const Vector3& a, const Vector3& b);
bool Approximately(const Color& a, const Color& b);

float Clamp01(float v);
float Lerp(float a, float b, float t);
/// Shortest signed difference between two angles in degrees, in (-180, 180].
float DeltaAngle(float current, float target);
/// Wraps an angle in degrees into [0, 360).
float WrapAngle(float degrees);

}  // namespace math
}  // namespace vz
