// NavAgent: the component side; the crowd work is NavWorld's.
#include "platform/navigation/NavAgent.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/navigation/NavWorld.h"

namespace vz::nav {

// Runs after OnEnable; the world_ test keeps an agent that OnEnable already attached from being
// attached twice.
void NavAgent::Start() {
    // A nav world added after this object was enabled (scene builders may do either first).
    if (!world_ && isActiveAndEnabled())
        if (NavWorld* w = NavWorld::Of(scene())) w->Attach(*this);
}

// When the scene has no nav world yet this does nothing and leaves world_ null; Start tries again.
void NavAgent::OnEnable() {
    if (NavWorld* w = NavWorld::Of(scene())) w->Attach(*this);
}

void NavAgent::OnDisable() {
    if (world_) world_->Detach(*this);
}

// Without a world the request is refused and not remembered, so the caller has to ask again later.
bool NavAgent::SetDestination(const Vector3& target) {
    return world_ && world_->RequestDestination(*this, target);
}

void NavAgent::ResetPath() {
    if (world_) {
        world_->ResetPath(*this);
    } else {
        // No world means no crowd request to withdraw, so clearing the component's own flags is
        // enough.
        hasDestination_ = false;
        arrived_ = false;
    }
}

bool NavAgent::Warp(const Vector3& position) { return world_ && world_->Warp(*this, position); }

bool NavAgent::isOnNavMesh() const { return world_ && world_->OnMesh(*this); }

bool NavAgent::pathPending() const { return world_ && world_->PathPending(*this); }

float NavAgent::remainingDistance() const {
    if (world_) return world_->RemainingDistance(*this);
    // With no route to measure, the straight line to the last accepted destination stands in.
    return hasDestination_ ? glm::distance(transform().position(), destination_) : 0.0f;
}

Vector3 NavAgent::velocity() const { return world_ ? world_->Velocity(*this) : Vector3(0); }

}  // namespace vz::nav
