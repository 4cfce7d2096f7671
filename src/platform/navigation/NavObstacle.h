// Something agents must go around while this component is enabled (a freshly placed trap, a
// fallen player's camera). It is carved out of the nav mesh where its object stands, and carved
// again when the object has moved.
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"
#include "platform/navigation/NavMesh.h"

namespace vz::nav {

class NavWorld;

enum class NavObstacleShape { Cylinder, Box };

class NavObstacle final : public Component {
  public:
    NavObstacleShape shape = NavObstacleShape::Cylinder;
    Vector3 center{0, 0, 0};  ///< middle of the shape, in the object's space
    float radius = 0.5f;      ///< metres, cylinder; scaled by the object's larger horizontal scale
    float height = 2.0f;      ///< metres, cylinder
    Vector3 size{1, 1, 1};    ///< metres, box edges; scaled by the object's scale
    /// Metres the shape's middle may move (a box: or 10 degrees of turn) before the mesh is
    /// carved again. An upright cylinder turning about its middle carves the same ground.
    float moveThreshold = 0.2f;

    /// The mesh has been rebuilt around the obstacle where it last stood.
    bool carved() const { return id_ != 0 && carvedValid_; }

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class NavWorld;

    NavWorld* world_ = nullptr;
    NavObstacleId id_ = 0;
    bool carvedValid_ = false;
    Vector3 carvedPosition_{0, 0, 0};
    Quaternion carvedRotation_{1, 0, 0, 0};
    Vector3 carvedCentre_{0, 0, 0};  // the shape's middle, world space
};

}  // namespace vz::nav
