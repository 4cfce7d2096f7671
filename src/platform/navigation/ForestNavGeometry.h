// The forest as nav-mesh input: ground triangles, trunks as cylinders, rocks as boxes; and the
// forest's nav mesh and scene system built from it when the "Game" scene loads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/navigation/NavGeometry.h"
#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavWorld.h"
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
[[nodiscard]] std::unique_ptr<NavMesh> BuildForestNavMesh(const terrain::Forest& forest,
                                                          const NavMeshDesc& desc = {},
                                                          NavBuildReport* report = nullptr);

/// Builds the forest's nav mesh and adds it to `scene` as its NavWorld; logs one line with the
/// build figures. nullptr (and an error line) when the build fails.
NavWorld* AddForestNavWorld(Scene& scene, const terrain::Forest& forest,
                            const NavMeshDesc& desc = {});

/// What the forest's tiles are filed under: the seed and every other forest setting, every nav
/// setting but the thread count, and the file format.
uint64_t ForestNavKey(const terrain::TerrainDesc& forest, const NavMeshDesc& desc);

/// The forest's tiles from `cacheFolder`, or built (and stored there) when they are missing,
/// stale or damaged. An empty folder builds and keeps nothing. nullptr when the build fails.
std::shared_ptr<const NavTiles> ForestNavTiles(const terrain::Forest& forest,
                                               const NavMeshDesc& desc,
                                               const std::filesystem::path& cacheFolder,
                                               NavBuildReport* report = nullptr);

/// Adds a NavWorld over tiles shared with other scenes (each keeps its own obstacles) and logs
/// one line: how the tiles were made when `made` is given, else that they were shared. nullptr
/// (and an error line) when there are no tiles or Detour refuses them.
NavWorld* AddForestNavWorld(Scene& scene, const terrain::Forest& forest,
                            std::shared_ptr<const NavTiles> tiles, const NavBuildReport* made,
                            const NavCrowdDesc& crowd = {});

}  // namespace vz::nav
