// Build settings of the forest nav mesh. Defaults suit the match forest and agents of about
// human size; the creature's bigger radius is absorbed by crowd separation, not by the mesh.
#pragma once

namespace vz::nav {

/// Area ids are 0..15; a query's area mask has bit i set to accept area i.
inline constexpr int kWalkableArea = 0;
inline constexpr int kWalkableAreaMask = 1 << kWalkableArea;
inline constexpr int kAllAreas = -1;

struct NavMeshDesc {
    float agentRadius =
        0.5f;  ///< metres the walkable edge keeps off trunks, rocks, cliffs and obstacles
    float agentHeight = 2.0f;            ///< metres of headroom an agent needs
    float agentMaxClimb = 0.6f;          ///< metres of step; floored to whole cellHeight
    float agentMaxSlopeDegrees = 45.0f;  ///< steeper ground is not walkable
    float cellSize = 0.5f;               ///< metres; 0.3 m is ~2.6x slower to build
    float cellHeight = 0.2f;             ///< metres
    /// Cells per tile side [Limit: 16..252; the build refuses settings outside their limits
    /// with "nav-mesh settings out of range"].
    int tileSize = 64;
    float edgeMaxError = 1.3f;  ///< cells a simplified edge may stray from the raw outline
    /// Extra metres added around trunks, rocks and dynamic obstacles on top of agentRadius: cells
    /// are marked by their centres, so the walkable edge can sit up to ~0.7 cell nearer.
    float obstacleMargin = 0.35f;
    int maxObstacles = 256;  ///< dynamic obstacles alive at once
    int threads = 0;         ///< build workers; 0 = one per hardware thread
};

}  // namespace vz::nav
