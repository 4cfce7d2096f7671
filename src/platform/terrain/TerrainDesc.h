// What the forest generator is asked for. The defaults are the match forest; tests shrink
// `size` and the counts. Everything is plain numbers so both devices build the same world.
#pragma once

#include <cstdint>

#include "platform/engine/Math.h"

namespace vz::terrain {

/// Render layers of forest objects, chosen so the cameras' per-layer cull distances
/// (11: 25 m, 12: 45 m, 13: 65 m, 14: 85 m) drop small things first.
namespace layers {
inline constexpr int kGrass = 11;
inline constexpr int kBush = 12;
inline constexpr int kSmallTree = 13;  ///< also rocks under kBigRockHalfSize
inline constexpr int kBigTree = 14;    ///< also the big rocks
}  // namespace layers

struct TerrainDesc {
    uint64_t seed = 1;

    // Ground.
    float size = 1024;  ///< metres per side, square, centred on the origin
    /// Height samples per side [Limit: >= 2; fewer is a programmer error (VZ_ASSERT where the
    /// forest is generated)]; spacing = size / (resolution - 1).
    int resolution = 513;
    float hillHeight = 22;  ///< metres, amplitude of the largest hills (smaller octaves add ~60 %)
    float hillWavelength = 300;  ///< metres between the largest hill tops
    int octaves = 5;             ///< each halves the wavelength and scales the amplitude by 0.45

    // Spawn clearing.
    Vector2 clearingCentre{0, 0};  ///< (x, z) of the spawn point
    float clearingRadius = 25;     ///< metres of flat ground without trees, rocks or bushes
    float clearingBlend = 20;      ///< metres over which the flat ground eases into the hills

    // Trees.
    int treeCount = 6000;  ///< wanted; fewer when the ground has no room left
    float treeSpacing =
        3.0f;  ///< metres, minimum between trunk centres (keeps gaps agents fit through)
    float maxTreeSlope =
        0.6f;  ///< rise over run (0.6 is about 31 degrees); steeper ground stays bare
    float bigTreeFraction =
        0.35f;  ///< share of big trees (layer 14); the rest are small (layer 13)

    // Undergrowth and stones.
    int rockCount = 300;
    int bushCount = 2500;
    int grassCount = 5000;

    float edgeMargin = 4;  ///< metres along the border kept free of objects
};

}  // namespace vz::terrain
