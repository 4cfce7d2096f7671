// A character that walks the nav mesh: give it a destination and the scene's NavWorld steers it
// there each frame (Navigation phase), around other agents and carved obstacles, and keeps its
// object on the ground.
#pragma once

#include <cstdint>

#include "platform/engine/Component.h"
#include "platform/engine/Math.h"

namespace vz::nav {

class NavWorld;

/// How carefully an agent picks its way around other agents and walls each frame, best first.
/// Each step down tries fewer velocities (45, 30, 22, 11) and so costs less; None walks its
/// route as it is, leaving the dodging to the others (contacts still push it apart).
enum class NavAvoidance { High, Good, Medium, Low, None };

class NavAgent final : public Component {
  public:
    // Settings, read every Navigation phase.
    float speed = 3.5f;  ///< metres per second at most; 0 holds the agent where it is
    float acceleration =
        8.0f;  ///< metres per second², how fast it speeds up and turns its velocity
    float angularSpeed = 360.0f;  ///< degrees per second the object turns toward its velocity
    float radius = 0.5f;          ///< metres, for steering around other agents
    float height = 2.0f;          ///< metres
    float stoppingDistance =
        0.1f;  ///< metres from the destination at which the agent stops and arrives
    /// Turn the object (about the vertical axis only) toward the direction it travels.
    bool updateRotation = true;
    /// Holds the agent where it is; the destination stays and is walked to once cleared.
    bool isStopped = false;
    NavAvoidance avoidance = NavAvoidance::High;

    /// Walks to the mesh point nearest `target` (within 5 m). False, and the old destination
    /// kept, when there is no mesh near the target or the agent is not on the mesh.
    bool SetDestination(const Vector3& target);
    /// The mesh point being walked to (the last accepted one, also after arrival).
    const Vector3& destination() const { return destination_; }
    /// Drops the destination; the agent slows to a halt.
    void ResetPath();
    /// Puts the agent on the mesh point nearest `position` (within 5 m); the destination stays.
    bool Warp(const Vector3& position);

    /// In the crowd and standing on the mesh.
    bool isOnNavMesh() const;
    /// A destination is set and not yet reached.
    bool hasPath() const { return hasDestination_ && !arrived_; }
    /// The route is still being searched for.
    bool pathPending() const;
    /// Metres left along the route to the destination; straight-line while the route is pending;
    /// 0 without a destination.
    float remainingDistance() const;
    /// Metres per second the crowd moved the agent with in the last step; 0 when not in the crowd.
    Vector3 velocity() const;

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class NavWorld;

    NavWorld* world_ = nullptr;  // set while enabled in a scene with a nav world
    int crowdIndex_ = -1;        // -1: not in the crowd (disabled, or off the mesh)
    bool warnedOffMesh_ = false;
    Vector3 destination_{0, 0, 0};
    bool hasDestination_ = false;
    bool arrived_ = false;
    Vector3 written_{0, 0, 0};  // where the world last put the object
    // A destination or a reset asked for since the crowd's last step started; it reaches the
    // crowd at the next Navigation phase, before the next step.
    enum class Request : uint8_t { None, Move, Reset };
    Request request_ = Request::None;
    uint64_t requestRef_ = 0;
    float requestPoint_[3] = {0, 0, 0};
    float sentAcceleration_ = -1;  // settings last handed to the crowd
    float sentRadius_ = -1;
    float sentHeight_ = -1;
    NavAvoidance sentAvoidance_ = NavAvoidance::High;
    bool sentSeen_ = true;
    bool seen_ = true;  // at the last step: within sight of a viewpoint
};

}  // namespace vz::nav
