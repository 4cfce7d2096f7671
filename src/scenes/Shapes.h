// The game's low-poly shapes, built on the CPU once and shared by every renderer that shows them.
#pragma once

#include <memory>

#include "platform/engine/Math.h"

namespace vz {
class GameObject;
}
namespace vz::render {
struct Mesh;
class Material;
}  // namespace vz::render

namespace vz::scenes {

/// A box of the given half extents around its centre.
std::shared_ptr<const render::Mesh> BoxMesh(const Vector3& halfExtents);
/// A flat-coloured material shared by every renderer given the same colour by the caller.
std::shared_ptr<render::Material> ColorMaterial(const Color& color);
/// A child "name" of `parent` drawing a box of `size` at `at` (the parent's space), its colour
/// in the vertices under a white material.
GameObject& AddBoxModel(GameObject& parent, const char* name, const Vector3& at,
                        const Vector3& size, const Color& color);

}  // namespace vz::scenes
