/*
 * Starts a routine that, once `kSeconds` have passed, switches off the object's navigation
 * obstacle if it has one.
 */
#include "match/TrapDelay.h"

#include "platform/engine/GameObject.h"
#include "platform/navigation/NavObstacle.h"

namespace vz {

void TrapDelay::Start() { StartRoutine(Release()); }

Routine TrapDelay::Release() {
    co_await Seconds{kSeconds};
    if (auto* obstacle = gameObject().GetComponent<nav::NavObstacle>()) obstacle->SetEnabled(false);
}

}  // namespace vz
