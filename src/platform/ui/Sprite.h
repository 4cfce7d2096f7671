// A picture for an image: a texture and the part of it to show. Shared and immutable once
// built; an image holds it by shared pointer, so comparing pictures is comparing pointers.
#pragma once

#include <memory>
#include <string>

#include "platform/engine/Math.h"
#include "platform/render/Texture.h"

namespace vz::ui {

struct Sprite {
    std::string name;
    std::shared_ptr<const render::Texture> texture;
    /// The shown part in texture coordinates: x, y of the lower-left corner, then width, height.
    Vector4 uvRect{0, 0, 1, 1};
};

using SpriteRef = std::shared_ptr<const Sprite>;

}  // namespace vz::ui
