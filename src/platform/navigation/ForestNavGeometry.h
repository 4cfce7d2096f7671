// The forest as nav-mesh input: ground triangles, trunks as cylinders, rocks as boxes.
#pragma once

#include "platform/navigation/NavGeometry.h"
#include "platform/terrain/Forest.h"

namespace vz::nav {

/// Bushes and grass are left out: agents walk through them.
NavGeometry ForestNavGeometry(const terrain::Forest& forest);

}  // namespace vz::nav
