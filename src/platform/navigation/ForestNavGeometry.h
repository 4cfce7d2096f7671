// The forest as nav-mesh input: ground triangles, trunks as cylinders, rocks as boxes; and the
// forest's nav mesh and scene system built from it when the "Game" scene loads.
#pragma once

#include <memory>

#include "platform/navigation/NavGeometry.h"
#include "platform/navigation/NavMesh.h"
#include "platform/terrain/Forest.h"

namespace vz {
class Scene;
}

namespace vz::nav {

class NavWorld;

/// Bushes and grass are left out: agents walk through them.
NavGeometry ForestNavGeometry(const terrain::Forest& forest);

/// The forest's nav mesh, with the ground's own heights as its surface (agents stand on the
/// terrain, not on the coarser polygons). nullptr on failure, `report->error` says why.
std::unique_ptr<NavMesh> BuildForestNavMesh(const terrain::Forest& forest, const NavMeshDesc& desc = {},
                                            NavBuildReport* report = nullptr);

/// Builds the forest's nav mesh and adds it to `scene` as its NavWorld; logs one line with the
/// build figures. nullptr (and an error line) when the build fails.
NavWorld* AddForestNavWorld(Scene& scene, const terrain::Forest& forest, const NavMeshDesc& desc = {});

}  // namespace vz::nav
