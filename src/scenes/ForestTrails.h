// The forest's main ways, worn into its floor: routes on the nav mesh from the spawn clearing to
// the pickups on their rings, from each ring in to the one inside it, round the rings that lie
// out in the trees, and out to a few seeded glades. The ground shows them as trodden earth and
// the grass field thins and lies pressed along them.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/engine/Math.h"

namespace vz::terrain {
struct Forest;
}
namespace vz::nav {
class NavMesh;
}

namespace vz::scenes {

/// Where one of the scene's pickups lies: on ring `ring` (in the order the rings are given),
/// of kind `kind` (its place in the list of kinds).
struct PickupSpot {
    Vector3 position{0, 0, 0};
    size_t ring = 0;
    size_t kind = 0;
};

/// One of each kind on every ring round the spawn point (`rings`: metres from it), each ring
/// turned a little against the last; spots within 5 m of the forest's edge are left out. In the
/// order the scene numbers its pickups.
std::vector<PickupSpot> PickupSpots(const terrain::Forest& forest, std::span<const float> rings,
                                    size_t kinds);

/// A worn way: its corners on the ground, in order.
using Trail = std::vector<Vector3>;

/// Seeded far ends the ways lead out to besides the pickups.
inline constexpr int kGlades = 6;

/// The ways between the spawn point, `spots` and `glades` seeded glades (from the forest's seed),
/// each a walkable route on `mesh`; a route the mesh cannot make is left out. The same forest,
/// mesh and spots give the same ways on every device.
std::vector<Trail> ForestTrails(const nav::NavMesh& mesh, const terrain::Forest& forest,
                                std::span<const PickupSpot> spots, int glades = kGlades);

}  // namespace vz::scenes
