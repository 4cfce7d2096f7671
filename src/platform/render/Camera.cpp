/*
 * Decides what is near enough to draw and builds the drawing matrices. An object is reduced to its
 * layer and position, the position to a distance through CullMeasure, and the last overload tests
 * mask and distance. The view's sides play no part.
 */
#include "platform/render/Camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/GameObject.h"

namespace vz::render {

float Camera::CullDistance(int layer) const {
    if (layer < 0 || layer >= kLayerCount) return 0;
    const float d = layerCullDistances[static_cast<size_t>(layer)];
    // With a far plane of 1000, an entry of 80 gives 80; 0 or 1500 gives 1000.
    return d > 0 && d < farClipPlane ? d : farClipPlane;
}

bool Camera::IsVisible(int layer, float distance) const {
    if (layer < 0 || layer >= kLayerCount) return false;
    if ((cullingMask & (1u << layer)) == 0) return false;
    return distance <= CullDistance(layer);
}

float Camera::CullMeasure(const Vector3& p) const {
    const Vector3 d = p - transform().position();
    // Along the axis, a point behind the camera measures negative.
    return layerCullSpherical ? glm::length(d) : glm::dot(d, transform().forward());
}

bool Camera::IsVisible(int layer, const Vector3& worldPoint) const {
    return IsVisible(layer, CullMeasure(worldPoint));
}

bool Camera::IsVisible(const GameObject& object) const {
    return IsVisible(object.layer(), object.transform().position());
}

glm::mat4 Camera::ViewMatrix() const {
    // The game's frame is left-handed (+x right, +y up, +z forward); clip space is right-handed
    // and looks down -z, so the view mirrors z.
    const glm::mat4 world = glm::translate(glm::mat4(1), transform().position()) *
                            glm::mat4_cast(transform().rotation());
    // The mirror applies last: a point 5 m ahead ends at z = -5.
    return glm::scale(glm::mat4(1), Vector3(1, 1, -1)) * glm::inverse(world);
}

glm::mat4 Camera::ProjectionMatrix(float aspect) const {
    return glm::perspective(fieldOfView * math::kDeg2Rad, aspect > 0 ? aspect : 1.0f, nearClipPlane,
                            farClipPlane);
}

}  // namespace vz::render
