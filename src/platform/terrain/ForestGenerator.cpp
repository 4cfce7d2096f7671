// Forest generation. Every random draw comes from Rng streams split per object kind, and every
// number is plain float arithmetic, so two phones build the same world from the same seed.
#include "platform/terrain/ForestGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/engine/Assert.h"
#include "platform/terrain/Rng.h"

namespace vz::terrain {
namespace {

// Stream ids: one per kind of object, never reordered (that would change every world).
enum Stream : uint64_t { kHills = 1, kTrees = 2, kRocks = 3, kBushes = 4, kGrass = 5 };

uint32_t Hash(int32_t x, int32_t z, uint32_t salt) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(z) * 0xD8163841u ^
                 salt * 0xCB1AB31Fu;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

/// Lattice value in [-1, 1).
float Lattice(int32_t x, int32_t z, uint32_t salt) {
    return static_cast<float>(Hash(x, z, salt) >> 8) * (2.0f / 16777216.0f) - 1.0f;
}

/// Quintic fade: flat first and second derivative at the lattice points, so hills have no
/// creases along the grid.
float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

float Smoothstep(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

/// Value noise in [-1, 1) with one lattice point per unit.
float ValueNoise(float x, float z, uint32_t salt) {
    const float fx = std::floor(x), fz = std::floor(z);
    const int32_t ix = static_cast<int32_t>(fx), iz = static_cast<int32_t>(fz);
    const float tx = Fade(x - fx), tz = Fade(z - fz);
    const float a = Lattice(ix, iz, salt), b = Lattice(ix + 1, iz, salt);
    const float c = Lattice(ix, iz + 1, salt), d = Lattice(ix + 1, iz + 1, salt);
    const float ab = a + (b - a) * tx;
    const float cd = c + (d - c) * tx;
    return ab + (cd - ab) * tz;
}

struct Hills {
    float wavelength, amplitude;
    int octaves;
    uint32_t salts[16];
    float offsetX, offsetZ;  // moves the lattice so the seed picks another patch of noise

    Hills(const TerrainDesc& desc, Rng& rng)
        : wavelength(desc.hillWavelength),
          amplitude(desc.hillHeight),
          octaves(std::clamp(desc.octaves, 1, 16)) {
        for (uint32_t& s : salts) s = static_cast<uint32_t>(rng.Next() >> 32);
        offsetX = rng.Range(-1000.0f, 1000.0f);
        offsetZ = rng.Range(-1000.0f, 1000.0f);
    }

    float At(float x, float z) const {
        float sum = 0, amp = amplitude, inv = 1.0f / wavelength;
        for (int o = 0; o < octaves; ++o) {
            sum += amp * ValueNoise((x + offsetX) * inv, (z + offsetZ) * inv, salts[o]);
            amp *= 0.45f;
            inv *= 2.0f;
        }
        return sum;
    }
};

/// Points with a radius in a uniform grid, for "is anything within d of here" tests.
class ScatterGrid {
  public:
    ScatterGrid(float minX, float minZ, float size, float cell)
        : minX_(minX),
          minZ_(minZ),
          cell_(cell),
          n_(std::max(1, static_cast<int>(size / cell) + 1)),
          head_(static_cast<size_t>(n_) * n_, -1) {}

    void Add(float x, float z, float radius) {
        const int idx = static_cast<int>(items_.size());
        const size_t c = CellOf(x, z);
        items_.push_back({x, z, radius, head_[c]});
        head_[c] = idx;
        maxRadius_ = std::max(maxRadius_, radius);
    }

    /// Whether some item's disc comes nearer than `gap` to the disc (x, z, radius).
    bool Blocked(float x, float z, float radius, float gap) const {
        const float reach = radius + maxRadius_ + gap;
        const int r = static_cast<int>(reach / cell_) + 1;
        const int ci = Coord(x, minX_), cj = Coord(z, minZ_);
        for (int j = std::max(0, cj - r); j <= std::min(n_ - 1, cj + r); ++j) {
            for (int i = std::max(0, ci - r); i <= std::min(n_ - 1, ci + r); ++i) {
                for (int k = head_[static_cast<size_t>(j) * n_ + i]; k >= 0; k = items_[k].next) {
                    const Item& it = items_[k];
                    const float dx = it.x - x, dz = it.z - z;
                    const float need = it.radius + radius + gap;
                    if (dx * dx + dz * dz < need * need) return true;
                }
            }
        }
        return false;
    }

  private:
    struct Item {
        float x, z, radius;
        int next;
    };
    int Coord(float v, float min) const {
        return std::clamp(static_cast<int>((v - min) / cell_), 0, n_ - 1);
    }
    size_t CellOf(float x, float z) const {
        return static_cast<size_t>(Coord(z, minZ_)) * n_ + Coord(x, minX_);
    }

    float minX_, minZ_, cell_;
    int n_;
    float maxRadius_ = 0;
    std::vector<int> head_;
    std::vector<Item> items_;
};

float DistanceTo(const Vector2& c, float x, float z) {
    const float dx = x - c.x, dz = z - c.y;
    return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

Forest Generate(const TerrainDesc& desc) {
    VZ_ASSERT(desc.resolution >= 2 && desc.size > 0 && desc.hillWavelength > 0);
    const float half = desc.size * 0.5f;
    Forest f{desc, HeightField(desc.resolution, desc.size, -half, -half), {}, {}, {}, {}, {}};
    HeightField& g = f.ground;

    // Ground: hills, flattened to the clearing's centre height near the spawn point.
    Rng hillRng(desc.seed, kHills);
    const Hills hills(desc, hillRng);
    const Vector2 cc = desc.clearingCentre;
    const float flat = hills.At(cc.x, cc.y);
    for (int j = 0; j < desc.resolution; ++j) {
        for (int i = 0; i < desc.resolution; ++i) {
            const float x = g.minX() + static_cast<float>(i) * g.spacing();
            const float z = g.minZ() + static_cast<float>(j) * g.spacing();
            float h = hills.At(x, z);
            const float d = DistanceTo(cc, x, z);
            const float t = desc.clearingBlend > 0
                                ? Smoothstep((d - desc.clearingRadius) / desc.clearingBlend)
                                : (d < desc.clearingRadius ? 0.0f : 1.0f);
            h = flat + (h - flat) * t;
            g.SetSample(i, j, h);
        }
    }
    f.spawnPoint = {cc.x, g.Height(cc.x, cc.y), cc.y};

    const float lo = -half + desc.edgeMargin, hi = half - desc.edgeMargin;
    if (hi <= lo) return f;
    auto inClearing = [&](float x, float z, float radius) {
        return DistanceTo(cc, x, z) < desc.clearingRadius + radius;
    };

    // Trees: rejection sampling; a slow density noise clusters them into groves and glades.
    ScatterGrid trunks(-half, -half, desc.size, std::max(desc.treeSpacing, 1.0f));
    {
        Rng rng(desc.seed, kTrees);
        const uint32_t densitySalt = static_cast<uint32_t>(rng.Next() >> 32);
        const int64_t maxAttempts = static_cast<int64_t>(std::max(desc.treeCount, 0)) * 40;
        f.trees.reserve(static_cast<size_t>(std::max(desc.treeCount, 0)));
        for (int64_t a = 0; a < maxAttempts && static_cast<int>(f.trees.size()) < desc.treeCount;
             ++a) {
            Tree t;
            const float x = rng.Range(lo, hi), z = rng.Range(lo, hi);
            const bool big = rng.Unit() < desc.bigTreeFraction;
            t.trunkRadius = big ? rng.Range(0.35f, 0.6f) : rng.Range(0.12f, 0.3f);
            t.height = big ? rng.Range(18.0f, 28.0f) : rng.Range(6.0f, 14.0f);
            t.crownRadius = big ? rng.Range(3.0f, 5.0f) : rng.Range(1.5f, 3.0f);
            t.yawDegrees = rng.Range(0.0f, 360.0f);
            t.variant = static_cast<uint32_t>(rng.Next() >> 32);
            t.layer = big ? layers::kBigTree : layers::kSmallTree;
            const float keep = rng.Unit();
            const float density =
                0.5f + 0.5f * ValueNoise(x * (1.0f / 90.0f), z * (1.0f / 90.0f), densitySalt);
            if (keep > 0.25f + 0.75f * density) continue;
            // One metre of extra room keeps the clearing's edge open too.
            if (inClearing(x, z, t.trunkRadius + 1.0f)) continue;
            const float slope = g.Slope(x, z);
            if (slope > desc.maxTreeSlope) continue;
            if (trunks.Blocked(x, z, 0.0f, desc.treeSpacing)) continue;
            // Sink the base so the downhill side of the trunk does not float.
            t.position = {x, g.Height(x, z) - (0.1f + t.trunkRadius * slope), z};
            trunks.Add(x, z, 0.0f);
            f.trees.push_back(t);
        }
    }
    // The grid above holds trunk centres only (spacing test); this one holds trunk discs.
    ScatterGrid solids(-half, -half, desc.size, 4.0f);
    for (const Tree& t : f.trees) solids.Add(t.position.x, t.position.z, t.trunkRadius);

    // Rocks: boxes turned about y, kept a metre off trunks and each other.
    {
        Rng rng(desc.seed, kRocks);
        const int64_t maxAttempts = static_cast<int64_t>(std::max(desc.rockCount, 0)) * 40;
        for (int64_t a = 0; a < maxAttempts && static_cast<int>(f.rocks.size()) < desc.rockCount;
             ++a) {
            Rock r;
            const float x = rng.Range(lo, hi), z = rng.Range(lo, hi);
            r.halfExtents = {rng.Range(0.4f, 2.0f), rng.Range(0.3f, 1.2f), rng.Range(0.4f, 2.0f)};
            r.yawDegrees = rng.Range(0.0f, 360.0f);
            const float footprint =
                std::sqrt(r.halfExtents.x * r.halfExtents.x + r.halfExtents.z * r.halfExtents.z);
            if (inClearing(x, z, footprint + 1.0f)) continue;
            if (solids.Blocked(x, z, footprint, 1.0f)) continue;
            // Rest on the lowest ground under the footprint, 60 % of the height buried there.
            float ground = g.Height(x, z);
            ground = std::min({ground, g.Height(x - footprint, z), g.Height(x + footprint, z),
                               g.Height(x, z - footprint), g.Height(x, z + footprint)});
            r.centre = {x, ground + 0.4f * r.halfExtents.y, z};
            r.layer = std::max(r.halfExtents.x, r.halfExtents.z) >= kBigRockHalfSize
                          ? layers::kBigTree
                          : layers::kSmallTree;
            solids.Add(x, z, footprint);
            f.rocks.push_back(r);
        }
    }

    // Bushes: not in the clearing, not inside a trunk or a rock.
    {
        Rng rng(desc.seed, kBushes);
        const int64_t maxAttempts = static_cast<int64_t>(std::max(desc.bushCount, 0)) * 20;
        for (int64_t a = 0; a < maxAttempts && static_cast<int>(f.bushes.size()) < desc.bushCount;
             ++a) {
            Bush b;
            const float x = rng.Range(lo, hi), z = rng.Range(lo, hi);
            b.radius = rng.Range(0.5f, 1.4f);
            b.height = rng.Range(0.6f, 1.6f);
            b.yawDegrees = rng.Range(0.0f, 360.0f);
            if (inClearing(x, z, b.radius)) continue;
            if (solids.Blocked(x, z, b.radius * 0.5f, 0.1f)) continue;
            b.position = {x, g.Height(x, z), z};
            f.bushes.push_back(b);
        }
    }

    // Grass: anywhere, the clearing included, but not through a rock.
    {
        Rng rng(desc.seed, kGrass);
        const int64_t maxAttempts = static_cast<int64_t>(std::max(desc.grassCount, 0)) * 20;
        for (int64_t a = 0; a < maxAttempts && static_cast<int>(f.grass.size()) < desc.grassCount;
             ++a) {
            GrassPatch p;
            const float x = rng.Range(lo, hi), z = rng.Range(lo, hi);
            p.radius = rng.Range(1.0f, 3.0f);
            p.yawDegrees = rng.Range(0.0f, 360.0f);
            if (solids.Blocked(x, z, 0.3f, 0.0f)) continue;
            p.position = {x, g.Height(x, z), z};
            f.grass.push_back(p);
        }
    }
    return f;
}

}  // namespace vz::terrain
