// NavMesh's insides, shared by this module's .cpp files only (never included from outside
// src/platform/navigation): the Detour mesh, its tile cache and the query object.
#pragma once

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourTileCache.h>
#include <DetourTileCacheBuilder.h>

#include <cstring>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/navigation/NavMesh.h"

namespace vz::nav {

/// Poly flags are one bit per area, so a query filter's include flags are an area mask.
inline unsigned short AreaFlags(int area) { return static_cast<unsigned short>(1u << area); }
inline unsigned short FilterFlags(int areaMask) {
    return static_cast<unsigned short>(areaMask & 0xffff);
}

/// No compressor ships with the tile cache; layers are small enough to keep as they are.
struct PassThroughCompressor final : dtTileCacheCompressor {
    int maxCompressedSize(const int bufferSize) override { return bufferSize; }
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                      const int maxCompressedSize, int* compressedSize) override {
        if (bufferSize > maxCompressedSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(compressed, buffer, static_cast<size_t>(bufferSize));
        *compressedSize = bufferSize;
        return DT_SUCCESS;
    }
    dtStatus decompress(const unsigned char* compressed, const int compressedSize,
                        unsigned char* buffer, const int maxBufferSize, int* bufferSize) override {
        if (compressedSize > maxBufferSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(buffer, compressed, static_cast<size_t>(compressedSize));
        *bufferSize = compressedSize;
        return DT_SUCCESS;
    }
};

/// Turns the tile cache's walkable area into ours, sets the flags the filters test, and asks
/// for a bounding-volume tree (the tile cache leaves it off, which makes queries linear).
struct AreaProcess final : dtTileCacheMeshProcess {
    void process(dtNavMeshCreateParams* params, unsigned char* polyAreas,
                 unsigned short* polyFlags) override;
};

/// Everything a build makes that obstacles never change: the tile cache's layers (read in place
/// by every mesh made from them) and the first nav-mesh tile of each layer (copied, because
/// Detour writes its links into a tile's data). Immutable once made.
struct NavTiles {
    NavMeshDesc desc;  ///< what it was built with; `threads` is not part of it
    float bmin[3] = {0, 0, 0};
    float bmax[3] = {0, 0, 0};
    float obstacleGrow = 0;
    float obstacleReachDown = 0;
    dtTileCacheParams cacheParams{};
    dtNavMeshParams meshParams{};
    struct Layer {
        std::vector<unsigned char> layer;  ///< a tile-cache layer as Detour lays it out
        std::vector<unsigned char> mesh;   ///< its nav-mesh tile; empty when it has no polygons
    };
    std::vector<Layer> layers;  ///< in the order they are added
    int polygons = 0;
};

struct NavMesh::Impl {
    struct MeshDeleter {
        void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
    };
    struct CacheDeleter {
        void operator()(dtTileCache* c) const { dtFreeTileCache(c); }
    };
    struct QueryDeleter {
        void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
    };

    NavMeshDesc desc;
    float bmin[3] = {0, 0, 0};
    float bmax[3] = {0, 0, 0};
    /// Metres an obstacle is grown by before it is carved.
    float obstacleGrow = 0;
    /// Metres an obstacle reaches below its base, so ground on a slope under its grown edge is
    /// still inside it.
    float obstacleReachDown = 0;
    std::unordered_set<NavObstacleId> live;  ///< obstacles added and not yet removed
    /// Obstacle requests or tile rebuilds wait (the tile cache's update walks every obstacle
    /// slot, thousands, even when there is nothing to do).
    bool obstaclesPending = false;
    std::function<float(float, float)> surface;

    // The tile cache keeps raw pointers to these four: they are declared first so they are
    // destroyed last.
    std::shared_ptr<const NavTiles> tiles;
    dtTileCacheAlloc alloc;
    PassThroughCompressor compressor;
    AreaProcess process;
    std::unique_ptr<dtNavMesh, MeshDeleter> mesh;
    std::unique_ptr<dtTileCache, CacheDeleter> cache;
    std::unique_ptr<dtNavMeshQuery, QueryDeleter> query;

    float Height(const float* p) const { return surface ? surface(p[0], p[2]) : p[1]; }
    /// The polygon nearest to `centre` within `maxDistance` (3D, measured to the corrected
    /// surface) among those with a flag in `includeFlags`; 0 when there is none. Fills the point
    /// on the polygon and the same point at the surface height.
    dtPolyRef Nearest(const float* centre, float maxDistance, unsigned short includeFlags,
                      float* meshPoint, float* surfacePoint) const;
};

}  // namespace vz::nav
