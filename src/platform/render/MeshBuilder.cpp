/*
 * Builds shapes by breaking them down into calls to Triangle, Box by way of Quad, Cylinder and
 * Ball directly. Triangle alone applies placement_ and writes to the mesh, so a placement must be
 * set before the shape it is meant for. Build hands the mesh over and starts a new one but keeps
 * the placement.
 */
#include "platform/render/MeshBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <map>

namespace vz::render {

void MeshBuilder::Place(const Vector3& at, const Vector3& eulerDegrees, const Vector3& scale) {
    // A point is scaled first, then turned, then moved: with scale 2, no rotation and at (5, 0,
    // 0), the point (1, 0, 0) lands on (7, 0, 0).
    glm::mat4 m = glm::translate(glm::mat4(1), at) * glm::mat4_cast(math::Euler(eulerDegrees));
    placement_ = glm::scale(m, scale);
}

void MeshBuilder::Triangle(const Vector3& a0, const Vector3& b0, const Vector3& c0,
                           const Color& color) {
    const Vector3 a(placement_ * glm::vec4(a0, 1)), b(placement_ * glm::vec4(b0, 1)),
        c(placement_ * glm::vec4(c0, 1));
    // Taken from the placed corners, so an uneven scale still gives a normal square to the face.
    Vector3 n = glm::cross(b - a, c - a);
    const float len = glm::length(n);
    if (len < 1e-12f) return;  // a sliver shows nothing and has no normal
    n /= len;
    Mesh& m = *mesh_;
    // Read before the corners go in: with 6 vertices present the new indices are 6, 7 and 8.
    // Corners are never shared between triangles, because each face needs its own normal.
    const uint32_t base = static_cast<uint32_t>(m.positions.size());
    for (const Vector3& p : {a, b, c}) {
        m.positions.push_back(p);
        m.normals.push_back(n);
        m.colors.push_back(color);
    }
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
}

void MeshBuilder::Quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
                       const Color& color) {
    // Splits along the a-c diagonal; both halves keep the winding of the quad.
    Triangle(a, b, c, color);
    Triangle(a, c, d, color);
}

void MeshBuilder::Box(const Vector3& o, const Vector3& h, const Color& color) {
    // Turns a sign per axis into a corner: with o at zero and h = (1, 2, 3), p(1, -1, -1) is (1,
    // -2, -3).
    const auto p = [&](float x, float y, float z) {
        return o + Vector3(x * h.x, y * h.y, z * h.z);
    };
    Quad(p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), p(1, -1, 1), color);      // +x
    Quad(p(-1, -1, 1), p(-1, 1, 1), p(-1, 1, -1), p(-1, -1, -1), color);  // -x
    Quad(p(-1, 1, -1), p(-1, 1, 1), p(1, 1, 1), p(1, 1, -1), color);      // +y
    Quad(p(-1, -1, 1), p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), color);  // -y
    Quad(p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1), p(-1, -1, 1), color);      // +z
    Quad(p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1), p(1, -1, -1), color);  // -z
}

// The winding faces outward when y1 is above y0. Each side adds four triangles, or two when one
// radius is 0, so 6 sides make 24 for a prism and 12 for a cone.
void MeshBuilder::Cylinder(float y0, float r0, float y1, float r1, int sides, const Color& color) {
    sides = std::max(sides, 3);
    const auto at = [&](int i, float y, float r) {
        const float a = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(sides);
        return Vector3(std::cos(a) * r, y, std::sin(a) * r);
    };
    for (int i = 0; i < sides; ++i) {
        const Vector3 a0 = at(i, y0, r0), b0 = at(i + 1, y0, r0), a1 = at(i, y1, r1),
                      b1 = at(i + 1, y1, r1);
        // Outward faces: seen from outside the ring runs clockwise in x/z, so wind accordingly.
        if (r0 > 0) Triangle(a0, a1, b0, color);
        // With r1 at 0, a1 and b1 meet in one point and this half of the side would have no area.
        if (r1 > 0) Triangle(b0, a1, b1, color);
        if (r0 > 0) Triangle(Vector3(0, y0, 0), a0, b0, color);
        if (r1 > 0) Triangle(Vector3(0, y1, 0), b1, a1, color);
    }
}

namespace {

// Scrambles the bits so that neighbouring inputs give unlike results, and the same input the same
// one every time.
uint32_t Mix(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

}  // namespace

void MeshBuilder::Ball(const Vector3& centre, float radius, int detail, const Color& color,
                       float roughness, uint32_t seed) {
    std::vector<Vector3> v = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    std::vector<std::array<uint32_t, 3>> f = {{0, 2, 4}, {4, 2, 1}, {1, 2, 5}, {5, 2, 0},
                                              {4, 3, 0}, {1, 3, 4}, {5, 3, 1}, {0, 3, 5}};
    // Each pass turns one triangle into four: 8, 32, 128 and 512 faces for detail 0 to 3.
    for (int d = 0; d < std::clamp(detail, 0, 3); ++d) {
        // Remembers the midpoint of each edge, so the two faces beside it share one vertex. The
        // jitter below goes by vertex index; separate midpoints would be pushed differently and
        // tear the surface open.
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> mid;
        auto middle = [&](uint32_t a, uint32_t b) {
            // Sorted, so edge 2-4 and edge 4-2 find the same entry.
            const std::pair<uint32_t, uint32_t> key = std::minmax(a, b);
            auto [it, added] = mid.try_emplace(key, static_cast<uint32_t>(v.size()));
            // Normalizing lifts the midpoint from the flat edge onto the unit sphere.
            if (added) v.push_back(glm::normalize(v[a] + v[b]));
            return it->second;
        };
        std::vector<std::array<uint32_t, 3>> next;
        for (const auto& t : f) {
            const uint32_t ab = middle(t[0], t[1]), bc = middle(t[1], t[2]),
                           ca = middle(t[2], t[0]);
            next.push_back({t[0], ab, ca});
            next.push_back({ab, t[1], bc});
            next.push_back({ca, bc, t[2]});
            next.push_back({ab, bc, ca});
        }
        f = std::move(next);
    }
    // At most 0.5, so a corner stays between half and one and a half times the radius and never
    // reaches the centre.
    roughness = std::clamp(roughness, 0.0f, 0.5f);
    for (size_t i = 0; i < v.size(); ++i) {
        const float jitter =
            static_cast<float>(Mix(seed * 2654435761u + static_cast<uint32_t>(i)) % 1000) / 999.0f;
        // Maps jitter 0..1 to a factor of 1 - roughness to 1 + roughness: radius 2 with roughness
        // 0.25 gives 1.5 to 2.5.
        v[i] = centre + v[i] * radius * (1 + roughness * (2 * jitter - 1));
    }
    for (const auto& t : f) {
        // Wound so the normal points away from the centre, whatever the jitter did.
        const Vector3 n = glm::cross(v[t[1]] - v[t[0]], v[t[2]] - v[t[0]]);
        if (glm::dot(n, (v[t[0]] + v[t[1]] + v[t[2]]) / 3.0f - centre) >= 0)
            Triangle(v[t[0]], v[t[1]], v[t[2]], color);
        else
            Triangle(v[t[0]], v[t[2]], v[t[1]], color);
    }
}

std::shared_ptr<Mesh> MeshBuilder::Build() {
    auto m = std::move(mesh_);
    // A fresh mesh, so later shapes never change the one handed out.
    mesh_ = std::make_shared<Mesh>();
    return m;
}

}  // namespace vz::render
