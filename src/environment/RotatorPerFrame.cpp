/*
 * Applies the whole angle on each Update, without using the elapsed time.
 */
#include "environment/RotatorPerFrame.h"

#include "platform/engine/Transform.h"

namespace vz {

void Rotator::Update() { transform().Rotate(angle); }

}  // namespace vz
