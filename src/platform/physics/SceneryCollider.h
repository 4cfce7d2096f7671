// Thousands of static shapes with no behaviour (the forest's trunks and rocks) held as data in
// one collider on one object, rather than one object and one component each. The world files
// each shape on its own (its pose, its layer) into the static groups; a hit names the collider
// and the shape's index.
#pragma once

#include <vector>

#include "platform/physics/Collider.h"

namespace vz::physics {

class SceneryCollider final : public Collider {
  public:
    /// Shapes are static and solid; they are placed once, when the collider enters the world.
    explicit SceneryCollider(std::vector<SceneryShape> shapes) : shapes_(std::move(shapes)) {
        isStatic = true;
    }

    const std::vector<SceneryShape>& shapes() const { return shapes_; }
    const std::vector<SceneryShape>* scenery() const override { return &shapes_; }
    /// Each shape describes itself; the collider as a whole has none.
    ShapeDesc Describe() const override { return {}; }

  private:
    std::vector<SceneryShape> shapes_;
};

}  // namespace vz::physics
