// The generated world: ground heights and every tree, rock, bush and grass patch standing on
// it. Same description (seed included) -> the same Forest, bit for bit, on every device.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/terrain/HeightField.h"
#include "platform/terrain/TerrainDesc.h"

namespace vz::terrain {

struct Tree {
    Vector3 position;       ///< trunk base, on the ground (slightly sunk on slopes)
    float trunkRadius = 0;  ///< metres, 0.12..0.6; the collider and nav obstacle
    float height = 0;       ///< metres, base to crown top
    float crownRadius = 0;  ///< metres, for drawing only
    float yawDegrees = 0;   ///< [0, 360), for drawing only
    uint32_t variant = 0;   ///< random bits for the renderer's choice of shape and tint
    int layer = layers::kSmallTree;
};

/// A stone as a box turned about the vertical axis.
struct Rock {
    Vector3 centre;        ///< box centre; the lower part is buried
    Vector3 halfExtents;   ///< metres
    float yawDegrees = 0;  ///< [0, 360), positive clockwise seen from above
    int layer = layers::kSmallTree;
};

/// Undergrowth the players walk through: drawn, no collider, no nav obstacle.
struct Bush {
    Vector3 position;
    float radius = 0;
    float height = 0;
    float yawDegrees = 0;
    int layer = layers::kBush;
};

struct GrassPatch {
    Vector3 position;
    float radius = 0;
    float yawDegrees = 0;
    int layer = layers::kGrass;
};

/// Rocks with a half extent at least this big go on layer 14, smaller ones on 13.
inline constexpr float kBigRockHalfSize = 1.0f;

struct Forest {
    TerrainDesc desc;
    HeightField ground;
    Vector3 spawnPoint;  ///< centre of the clearing, on the ground
    std::vector<Tree> trees;
    std::vector<Rock> rocks;
    std::vector<Bush> bushes;
    std::vector<GrassPatch> grass;

    /// Every number of the world in a fixed order, as raw bytes (little-endian on every
    /// target we ship): compare two devices' worlds, or hash it.
    std::vector<uint8_t> Bytes() const;
    /// FNV-1a over Bytes().
    uint64_t Fingerprint() const;
};

}  // namespace vz::terrain
