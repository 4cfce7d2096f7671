// A tiled navigation mesh over the walkable ground: nearest-point queries and dynamic obstacles
// that carve it. Built once when a scene loads; tiles are rebuilt only where obstacles change.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/navigation/NavGeometry.h"
#include "platform/navigation/NavMeshDesc.h"

namespace vz::nav {

/// What a build did, for the load overlay's log line and the benchmarks.
struct NavBuildReport {
    double seconds = 0;      ///< wall time of the whole build (or load)
    bool fromCache = false;  ///< the tiles came from the cache folder, not a build
    std::string cacheNote;   ///< why the cache was not used or not written; empty when it was
    int threads = 0;         ///< workers used
    int tiles = 0;           ///< tiles holding at least one polygon
    int polygons = 0;
    size_t meshBytes = 0;   ///< nav-mesh tile data
    size_t cacheBytes = 0;  ///< tile-cache layers kept for obstacle rebuilds
    std::string error;      ///< empty on success
};

/// One convex polygon of the mesh, for debug drawing.
struct NavPolygon {
    std::vector<Vector3> vertices;  ///< in order around the polygon
    int area = kWalkableArea;
};

/// Handle of a dynamic obstacle; 0 is none.
using NavObstacleId = uint32_t;

/// The built tiles of a mesh, immutable: every NavMesh made from them shares one copy and keeps
/// only its own obstacles.
struct NavTiles;

/// Workers a build uses by default: the cores this process may run on (its CPU affinity and
/// its cgroup's CPU quota), not every core of the machine.
int DefaultBuildThreads();

class NavMesh {
  public:
    /// Builds every tile (in parallel: `desc.threads` workers). nullptr when the geometry is
    /// empty or a tile cannot be built; `report->error` then says why.
    [[nodiscard]] static std::unique_ptr<NavMesh> Build(const NavGeometry& geometry,
                                                        const NavMeshDesc& desc = {},
                                                        NavBuildReport* report = nullptr);
    /// The tiles alone, to share or to store. nullptr on failure, as Build.
    [[nodiscard]] static std::shared_ptr<const NavTiles> BuildTiles(
        const NavGeometry& geometry, const NavMeshDesc& desc = {},
        NavBuildReport* report = nullptr);
    /// A mesh over shared tiles, with no obstacles yet. nullptr when Detour refuses the tiles
    /// (out of memory).
    static std::unique_ptr<NavMesh> FromTiles(std::shared_ptr<const NavTiles> tiles);
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    const NavMeshDesc& desc() const;
    const std::shared_ptr<const NavTiles>& tiles() const;
    Vector3 boundsMin() const;
    Vector3 boundsMax() const;

    /// The nearest point of the mesh within `maxDistance` metres (straight-line, 3D) of `point`
    /// on a polygon whose area is in `areaMask` (bit i = area i); none when there is no such point.
    [[nodiscard]] std::optional<Vector3> SamplePosition(const Vector3& point, float maxDistance,
                                                        int areaMask = kAllAreas) const;

    /// The corners of a walkable route from `from` to `to` (both snapped to the mesh within
    /// `snap` metres), `from`'s point first and the reachable point nearest `to` last; empty when
    /// either end is off the mesh. A route longer than the search's 512 polygons ends where the
    /// search stopped (a partial route toward `to`).
    std::vector<Vector3> FindPath(const Vector3& from, const Vector3& to, float snap = 4,
                                  int areaMask = kAllAreas) const;

    /// Where the ground lies under (x, z). The mesh follows the terrain only at its polygon
    /// corners and rounds up to whole cells (up to one cellHeight above flat ground); with a
    /// surface set, every height the mesh hands out (samples, agents) comes from it instead, so
    /// agents stand exactly on the ground.
    void SetSurfaceHeight(std::function<float(float x, float z)> height);
    /// Height of the walkable surface at `p` (which must lie on the mesh, e.g. a sample).
    float SurfaceHeight(const Vector3& p) const;

    /// Carves an upright cylinder or a turned box out of the mesh (grown by the agent radius and
    /// the obstacle margin) once UpdateObstacles has rebuilt the tiles it touches. 0 when the
    /// obstacle table is full.
    NavObstacleId AddObstacle(const NavCylinder& cylinder);
    NavObstacleId AddObstacle(const NavBox& box);
    /// Gives the ground back; unknown or already removed ids are ignored.
    void RemoveObstacle(NavObstacleId id);
    /// Rebuilds up to `maxTiles` tiles touched by obstacle changes. Returns whether the mesh is
    /// now up to date with every change.
    bool UpdateObstacles(int maxTiles = 64);
    int obstacleCount() const;

    /// Every polygon of the mesh (debug drawing; allocates).
    std::vector<NavPolygon> Polygons() const;
    int polygonCount() const;

    struct Impl;
    Impl& impl() const { return *impl_; }

  private:
    explicit NavMesh(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vz::nav
