/*
 * Waits out `delay` in a routine begun at start, then has the scene destroy the object.
 */
#include "match/GarbageDestroyer.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"

namespace vz {

void GarbageDestroyer::Start() { StartRoutine(Remove()); }

Routine GarbageDestroyer::Remove() {
    co_await Seconds{delay};
    scene().Destroy(gameObject());
}

}  // namespace vz
