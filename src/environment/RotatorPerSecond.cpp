/*
 * Scales the three speeds by the frame's elapsed time before turning.
 */
#include "environment/RotatorPerSecond.h"

#include "platform/engine/Time.h"
#include "platform/engine/Transform.h"

namespace vz {

void rotator::Update() { transform().Rotate(Vector3(xSpeed, ySpeed, zSpeed) * time().deltaTime); }

}  // namespace vz
