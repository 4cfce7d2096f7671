// NavObstacle: joins the scene's nav world while enabled; NavWorld carves it.
#include "platform/navigation/NavObstacle.h"

#include "platform/navigation/NavWorld.h"

namespace vz::nav {

void NavObstacle::Start() {
    if (!world_ && isActiveAndEnabled())
        if (NavWorld* w = NavWorld::Of(scene())) w->Attach(*this);
}

void NavObstacle::OnEnable() {
    if (NavWorld* w = NavWorld::Of(scene())) w->Attach(*this);
}

void NavObstacle::OnDisable() {
    if (world_) world_->Detach(*this);
}

}  // namespace vz::nav
