// A view into the scene. Besides the usual lens settings it keeps a distance per layer: the
// forest's small things (grass, bushes, rocks, trunks on layers 11–14) stop being drawn well
// before the far plane, which is what keeps a phone's frame rate up.
#pragma once

#include <array>
#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vz {
class GameObject;
}

namespace vz::render {

class Camera final : public Component {
  public:
    static constexpr int kLayerCount = 32;

    float fieldOfView = 60;              ///< vertical, degrees
    float nearClipPlane = 0.3f;          ///< metres
    float farClipPlane = 1000;           ///< metres
    uint32_t cullingMask = 0xffffffffu;  ///< bit L set: layer L is drawn
    float depth = 0;                     ///< among enabled cameras, higher draws later (on top)
    Color backgroundColor{0.19f, 0.30f, 0.47f, 1};
    /// Per layer, the distance beyond which its objects are not drawn; 0 (or less) means the
    /// far plane. Entry L is layer L.
    std::array<float, kLayerCount> layerCullDistances{};
    /// Measure the distance from the camera's position (true) or along its view axis (false).
    bool layerCullSpherical = false;

    /// How far objects on this layer are drawn: its table entry, capped by the far plane.
    /// 0 for a layer outside 0..31.
    float CullDistance(int layer) const;
    /// An object on `layer` at `distance` metres is drawn: the layer is in the culling mask
    /// and the distance is within CullDistance(layer).
    bool IsVisible(int layer, float distance) const;
    /// The same for a point in the world, measured the way layerCullSpherical says.
    bool IsVisible(int layer, const Vector3& worldPoint) const;
    /// An object's position against its own layer (its bounds are the renderer's business).
    bool IsVisible(const GameObject& object) const;
    /// Distance of a world point as the layer table measures it.
    float CullMeasure(const Vector3& worldPoint) const;

    /// World to camera space, looking down the camera's +z (forward) axis, for drawing.
    glm::mat4 ViewMatrix() const;
    /// Perspective projection for a width / height aspect ratio (right-handed clip space).
    glm::mat4 ProjectionMatrix(float aspect) const;

    /// Files it with the scene's Drawables while enabled.
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace vz::render
