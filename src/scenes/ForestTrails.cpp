#include "scenes/ForestTrails.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/engine/Random.h"
#include "platform/navigation/NavMesh.h"
#include "platform/terrain/Forest.h"

namespace vz::scenes {

namespace {

float Flat(const Vector3& a, const Vector3& b) {
    return glm::length(Vector2(a.x - b.x, a.z - b.z));
}

}  // namespace

std::vector<PickupSpot> PickupSpots(const terrain::Forest& forest, std::span<const float> rings,
                                    size_t kinds) {
    std::vector<PickupSpot> spots;
    const Vector3 centre = forest.spawnPoint;
    const terrain::HeightField& g = forest.ground;
    for (size_t r = 0; r < rings.size(); ++r) {
        const float ring = rings[r];
        for (size_t k = 0; k < kinds; ++k) {
            const float angle =
                glm::two_pi<float>() * (static_cast<float>(k) + 0.37f * ring) / kinds;
            const float x = centre.x + ring * std::cos(angle);
            const float z = centre.z + ring * std::sin(angle);
            if (x < g.minX() + 5 || x > g.maxX() - 5 || z < g.minZ() + 5 || z > g.maxZ() - 5)
                continue;
            spots.push_back({{x, g.Height(x, z), z}, r, k});
        }
    }
    return spots;
}

std::vector<Trail> ForestTrails(const nav::NavMesh& mesh, const terrain::Forest& forest,
                                std::span<const PickupSpot> spots, int glades) {
    std::vector<Trail> trails;
    auto way = [&](const Vector3& from, const Vector3& to) {
        Trail t = mesh.FindPath(from, to, 6);
        if (t.size() >= 2) trails.push_back(std::move(t));
    };
    const Vector3 spawn = forest.spawnPoint;
    size_t rings = 0;
    for (const PickupSpot& s : spots) rings = std::max(rings, s.ring + 1);
    std::vector<std::vector<Vector3>> byRing(rings);
    for (const PickupSpot& s : spots) byRing[s.ring].push_back(s.position);
    auto nearestOf = [](const std::vector<Vector3>& among, const Vector3& p) {
        const Vector3* best = nullptr;
        float d = std::numeric_limits<float>::infinity();
        for (const Vector3& q : among)
            if (const float e = Flat(p, q); e < d) d = e, best = &q;
        return best;
    };
    // The spokes: out from the camp to the first ring, then each spot in to the nearest one of
    // the ring inside it (or the camp, when that ring has none).
    const std::vector<Vector3> camp{spawn};
    for (size_t r = 0; r < rings; ++r) {
        const std::vector<Vector3>* inner = &camp;
        for (size_t i = r; i-- > 0;)
            if (!byRing[i].empty()) {
                inner = &byRing[i];
                break;
            }
        for (const Vector3& p : byRing[r]) way(*nearestOf(*inner, p), p);
    }
    // Round each ring that lies out past the clearing, spot to spot by their bearing: the
    // clearing itself is open, trodden everywhere and nowhere.
    for (auto& ring : byRing) {
        if (ring.size() < 3 || Flat(ring.front(), spawn) < forest.desc.clearingRadius) continue;
        std::vector<Vector3> round = ring;
        std::sort(round.begin(), round.end(), [&](const Vector3& a, const Vector3& b) {
            return std::atan2(a.z - spawn.z, a.x - spawn.x) <
                   std::atan2(b.z - spawn.z, b.x - spawn.x);
        });
        for (size_t i = 0; i < round.size(); ++i) way(round[i], round[(i + 1) % round.size()]);
    }
    // Out to the glades: seeded far points on the walkable ground, each reached from the nearest
    // spot of the outermost ring (a long way ends where the search gives up, as a trail fades).
    Random rng(forest.desc.seed * 0x9e3779b97f4a7c15ull + 17);
    const std::vector<Vector3>* outer = &camp;
    for (const auto& ring : byRing)
        if (!ring.empty()) outer = &ring;
    const terrain::HeightField& g = forest.ground;
    const float half = 0.5f * std::min(g.maxX() - g.minX(), g.maxZ() - g.minZ());
    for (int i = 0; i < glades; ++i) {
        const float angle = (static_cast<float>(i) + rng.Range(0.1f, 0.9f)) * glm::two_pi<float>() /
                            static_cast<float>(glades);
        const float reach = rng.Range(0.45f, 0.75f) * half;
        const float x = spawn.x + reach * std::cos(angle), z = spawn.z + reach * std::sin(angle);
        if (!g.Contains(x, z)) continue;
        const std::optional<Vector3> glade = mesh.SamplePosition({x, g.Height(x, z), z}, 15);
        if (!glade) continue;
        way(*nearestOf(*outer, *glade), *glade);
    }
    return trails;
}

}  // namespace vz::scenes
