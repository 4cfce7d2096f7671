// What a camera can see: the six planes of its view volume, and the bounding-sphere tests the
// renderer makes against them for every renderer and instance.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/Math.h"
#include "platform/engine/Transform.h"

namespace vz::render::gl {

struct Plane {
    Vector3 normal;
    float d;
};
using Frustum = std::array<Plane, 6>;

inline Frustum FrustumOf(const glm::mat4& viewProjection) {
    const glm::mat4 t = glm::transpose(viewProjection);  // rows of the clip matrix
    const glm::vec4 rows[6] = {t[3] + t[0], t[3] - t[0], t[3] + t[1],
                               t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    Frustum f;
    for (int i = 0; i < 6; ++i) {
        const float len = glm::length(Vector3(rows[i]));
        f[static_cast<size_t>(i)] = {Vector3(rows[i]) / len, rows[i].w / len};
    }
    return f;
}

inline bool InFrustum(const Frustum& f, const Vector3& centre, float radius) {
    for (const Plane& p : f)
        if (glm::dot(p.normal, centre) + p.d < -radius) return false;
    return true;
}

inline float MaxScale(const glm::mat4& m) {
    const float s =
        std::max({glm::dot(Vector3(m[0]), Vector3(m[0])), glm::dot(Vector3(m[1]), Vector3(m[1])),
                  glm::dot(Vector3(m[2]), Vector3(m[2]))});
    return std::sqrt(s);
}

inline glm::mat4 WorldMatrix(const Transform& t) {
    return glm::scale(glm::translate(glm::mat4(1), t.position()) * glm::mat4_cast(t.rotation()),
                      t.lossyScale());
}

}  // namespace vz::render::gl
