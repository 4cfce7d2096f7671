// Low-poly shapes put together on the CPU: every face flat-shaded with its own normal and a
// colour per vertex, so one mesh carries its whole look and any material tint over it is a
// plain multiply (white shows the model as made). Shapes go in through a placement matrix, so a
// model is written as parts at their places.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/render/Mesh.h"

namespace vz::render {

class MeshBuilder {
  public:
    /// Where the next shapes go (model space), until set again.
    void SetPlacement(const glm::mat4& m) { placement_ = m; }
    /// Translation, yaw/pitch/roll in degrees (engine order) and scale in one.
    void Place(const Vector3& at, const Vector3& eulerDegrees = {0, 0, 0},
               const Vector3& scale = {1, 1, 1});
    const glm::mat4& placement() const { return placement_; }

    /// One triangle; its normal follows the winding (counter-clockwise from the front).
    void Triangle(const Vector3& a, const Vector3& b, const Vector3& c, const Color& color);
    /// a, b, c, d in order round the face.
    void Quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
              const Color& color);
    /// A box of half extents `h` around `centre`.
    void Box(const Vector3& centre, const Vector3& h, const Color& color);
    /// A prism round the y axis from y0 to y1 with `sides` faces; a radius of 0 closes it to a
    /// point (a cone). Caps are drawn where a radius is above 0.
    void Cylinder(float y0, float r0, float y1, float r1, int sides, const Color& color);
    /// A low-poly ball (an octahedron split `detail` times, 0..3) of `radius` round `centre`;
    /// `roughness` (0..0.5) pushes each corner in or out by a seeded amount (rocks, crowns).
    void Ball(const Vector3& centre, float radius, int detail, const Color& color,
              float roughness = 0, uint32_t seed = 1);

    size_t triangleCount() const { return mesh_->indices.size() / 3; }
    /// The mesh so far; the builder starts empty again.
    std::shared_ptr<Mesh> Build();

  private:
    glm::mat4 placement_{1};
    std::shared_ptr<Mesh> mesh_ = std::make_shared<Mesh>();
};

}  // namespace vz::render
