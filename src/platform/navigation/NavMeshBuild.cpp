// Nav-mesh build: triangles and solids bucketed per tile, tiles rasterised into tile-cache
// layers and meshed on worker threads, then added to the mesh on the calling thread (neither
// dtNavMesh::addTile nor dtTileCache::addTile is thread-safe).
#include <DetourCommon.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <span>
#include <thread>

#include "platform/navigation/NavMeshInternal.h"

namespace vz::nav {
namespace {

/// Layers one tile may hold (ground plus whatever stands over it); sizes the tile tables.
constexpr int kLayersPerTile = 4;
// Size of the node pool of each mesh's query. A path search that uses it up ends with a partial
// route.
constexpr int kQueryNodes = 4096;

// The build's settings turned into whole cells and tile counts. BuildTiles fills it in once,
// before any worker starts, and the workers only read it.
struct Config {
    float cs = 0, ch = 0;
    float slope = 0;
    int walkableHeight = 0;  // cells
    int walkableClimb = 0;   // cells
    int walkableRadius = 0;  // cells
    int border = 0;          // cells
    int tileSize = 0;        // cells
    int tileCells = 0;       // tileSize + 2 * border
    float tileWorld = 0;     // metres
    int tilesX = 0, tilesZ = 0;
    float grow = 0, reachDown = 0;
};

/// Indices of the items overlapping each tile (with its border), as one flat list.
struct Buckets {
    // Tile t owns the items from start[t] up to, but not including, start[t + 1]; the extra last
    // entry holds the total.
    std::vector<int> start;  // tilesX * tilesZ + 1
    std::vector<int> items;
    // The span points into `items`, so it is valid only as long as the Buckets object lives and is
    // not changed.
    std::span<const int> Of(int tile) const {
        return {items.data() + start[tile], static_cast<size_t>(start[tile + 1] - start[tile])};
    }
};

// Files items under tiles in two passes: count per tile, turn the counts into offsets, then write.
// Counts of 2, 0 and 1 give starts 0, 2, 2, 3. Within a tile the items keep their input order, so
// a tile's input does not depend on threads.
template <class Bounds>
Buckets Bucket(int count, const Config& c, const float* origin, Bounds bounds) {
    const int tiles = c.tilesX * c.tilesZ;
    const float pad = static_cast<float>(c.border) * c.cs;
    // The range is widened by the border because a tile also rasterises cells just outside its own
    // area. With 10 m tiles and a 1 m border, an item from 9.5 to 9.8 is filed under tiles 0 and
    // 1.
    auto range = [&](int i, int& x0, int& x1, int& z0, int& z1) {
        float minX, minZ, maxX, maxZ;
        bounds(i, minX, minZ, maxX, maxZ);
        // Clamping keeps the tile numbers valid for items that reach past the ground; one wholly
        // outside goes to the nearest edge tile.
        x0 = std::clamp(static_cast<int>(std::floor((minX - origin[0] - pad) / c.tileWorld)), 0,
                        c.tilesX - 1);
        x1 = std::clamp(static_cast<int>(std::floor((maxX - origin[0] + pad) / c.tileWorld)), 0,
                        c.tilesX - 1);
        z0 = std::clamp(static_cast<int>(std::floor((minZ - origin[2] - pad) / c.tileWorld)), 0,
                        c.tilesZ - 1);
        z1 = std::clamp(static_cast<int>(std::floor((maxZ - origin[2] + pad) / c.tileWorld)), 0,
                        c.tilesZ - 1);
    };
    Buckets b;
    b.start.assign(static_cast<size_t>(tiles) + 1, 0);
    // Each count goes one slot ahead of its tile, so the running sum below leaves every tile's
    // first position in its own slot.
    for (int i = 0; i < count; ++i) {
        int x0, x1, z0, z1;
        range(i, x0, x1, z0, z1);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) ++b.start[static_cast<size_t>(z * c.tilesX + x) + 1];
    }
    for (int t = 0; t < tiles; ++t) b.start[t + 1] += b.start[t];
    b.items.resize(static_cast<size_t>(b.start[tiles]));
    // A write position per tile that moves as items are stored; `start` must stay as it is for the
    // lookups.
    std::vector<int> fill(b.start.begin(), b.start.end() - 1);
    // Must visit the same ranges as the counting pass, or tiles would write into each other's part
    // of the list.
    for (int i = 0; i < count; ++i) {
        int x0, x1, z0, z1;
        range(i, x0, x1, z0, z1);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                b.items[static_cast<size_t>(fill[z * c.tilesX + x]++)] = i;
    }
    return b;
}

/// Footprint corners of a box turned by its yaw (clockwise seen from above), grown by `grow`.
void BoxCorners(const NavBox& box, float grow, float* out) {
    const float a = box.yawDegrees * math::kDeg2Rad;
    const float cs = std::cos(a), sn = std::sin(a);
    const float hx = box.halfExtents.x + grow, hz = box.halfExtents.z + grow;
    // The corners run around the rectangle in order, as the convex-polygon marking that receives
    // them requires.
    const float lx[4] = {-hx, hx, hx, -hx};
    const float lz[4] = {-hz, -hz, hz, hz};
    for (int k = 0; k < 4; ++k) {
        // At a yaw of 90 degrees the cosine is 0 and the sine 1, so the local offset (1, 0) in x
        // and z lands at (0, -1).
        out[k * 3 + 0] = box.centre.x + lx[k] * cs + lz[k] * sn;
        out[k * 3 + 1] = box.centre.y;
        out[k * 3 + 2] = box.centre.z - lx[k] * sn + lz[k] * cs;
    }
}

// A plain pointer and size for memory from Detour's allocator. Copying a Blob does not copy the
// bytes, and nothing is released until FreeResult.
struct Blob {
    unsigned char* data = nullptr;
    int size = 0;
};

// The two lists run in step: meshes[i] belongs to layers[i]. After a failure they may differ in
// length, and the whole result is then only freed.
struct TileResult {
    std::vector<Blob> layers;  // compressed tile-cache layers
    std::vector<Blob> meshes;  // nav-mesh tile data per layer (null when the layer has no polygons)
    int polygons = 0;
    bool failed = false;
};

// Clearing the lists afterwards makes a second call harmless.
void FreeResult(TileResult& r) {
    for (Blob& b : r.layers) dtFree(b.data);
    for (Blob& b : r.meshes) dtFree(b.data);
    r.layers.clear();
    r.meshes.clear();
}

/// What dtTileCache::buildNavMeshTile does for a layer without obstacles, callable from any
/// thread. Leaves `out` empty when the layer has no polygons.
bool MeshLayer(const Blob& layerBlob, const dtTileCacheParams& tp, dtTileCacheCompressor& comp,
               dtTileCacheMeshProcess& process, Blob& out, int& polygons) {
    // The allocator is local to the call, so workers meshing different layers share no scratch
    // memory.
    dtTileCacheAlloc alloc;
    dtTileCacheLayer* layer = nullptr;
    dtTileCacheContourSet* contours = nullptr;
    dtTileCachePolyMesh* poly = nullptr;
    // Holds references to the pointers, not their present null values, so at any return it frees
    // whatever has been allocated by then.
    struct Cleanup {
        dtTileCacheAlloc& a;
        dtTileCacheLayer*& l;
        dtTileCacheContourSet*& c;
        dtTileCachePolyMesh*& p;
        ~Cleanup() {
            dtFreeTileCacheLayer(&a, l);
            dtFreeTileCacheContourSet(&a, c);
            dtFreeTileCachePolyMesh(&a, p);
        }
    } cleanup{alloc, layer, contours, poly};

    if (dtStatusFailed(
            dtDecompressTileCacheLayer(&alloc, &comp, layerBlob.data, layerBlob.size, &layer)))
        return false;
    // Back from metres to cells. For 3 cells of 0.2 m the stored climb is 3.01 * 0.2, and the
    // division gives 3.01, cut to 3.
    const int climb = static_cast<int>(tp.walkableClimb / tp.ch);
    if (dtStatusFailed(dtBuildTileCacheRegions(&alloc, *layer, climb))) return false;
    contours = dtAllocTileCacheContourSet(&alloc);
    if (!contours || dtStatusFailed(dtBuildTileCacheContours(&alloc, *layer, climb,
                                                             tp.maxSimplificationError, *contours)))
        return false;
    poly = dtAllocTileCachePolyMesh(&alloc);
    if (!poly || dtStatusFailed(dtBuildTileCachePolyMesh(&alloc, *contours, *poly))) return false;
    // A layer that is blocked all over is a success with nothing to store; `out` keeps its null
    // pointer.
    if (poly->npolys == 0) return true;

    dtNavMeshCreateParams params;
    // Fields not set below, such as those for off-mesh connections and the detail mesh, must be
    // zero for Detour to treat them as absent.
    std::memset(&params, 0, sizeof(params));
    params.verts = poly->verts;
    params.vertCount = poly->nverts;
    params.polys = poly->polys;
    params.polyAreas = poly->areas;
    params.polyFlags = poly->flags;
    params.polyCount = poly->npolys;
    params.nvp = DT_VERTS_PER_POLYGON;
    params.walkableHeight = tp.walkableHeight;
    params.walkableRadius = tp.walkableRadius;
    params.walkableClimb = tp.walkableClimb;
    // Carries over the layer's grid position, so that a later rebuild around an obstacle replaces
    // this very tile.
    params.tileX = layer->header->tx;
    params.tileY = layer->header->ty;
    params.tileLayer = layer->header->tlayer;
    params.cs = tp.cs;
    params.ch = tp.ch;
    dtVcopy(params.bmin, layer->header->bmin);
    dtVcopy(params.bmax, layer->header->bmax);
    // Must run before the tile data is created, since that step copies the areas and flags this
    // call writes and reads its tree setting.
    process.process(&params, poly->areas, poly->flags);
    if (!dtCreateNavMeshData(&params, &out.data, &out.size)) return false;
    polygons += poly->npolys;
    return true;
}

/// Rasterises one tile's triangles, cuts the solids out, splits it into layers and meshes them.
void BuildTile(int tx, int tz, const NavGeometry& g, const Config& c, const float* origin,
               const float* top, const Buckets& tris, const Buckets& cylinders,
               const Buckets& boxes, const dtTileCacheParams& tp, dtTileCacheCompressor& comp,
               dtTileCacheMeshProcess& process, TileResult& result) {
    // Row by row, the same numbering that Bucket uses and that the worker loop takes apart again.
    const int tile = tz * c.tilesX + tx;
    const std::span<const int> mine = tris.Of(tile);
    // A tile without ground is an empty result, not a failure.
    if (mine.empty()) return;
    rcContext ctx(false);

    // Recast wants the triangles as one flat index list, so this tile's are gathered here; the
    // vertices are shared by all tiles and not copied.
    std::vector<int> indices;
    indices.reserve(mine.size() * 3);
    for (int t : mine)
        indices.insert(indices.end(), g.indices.begin() + t * 3, g.indices.begin() + t * 3 + 3);
    const int nt = static_cast<int>(mine.size());
    // Every triangle starts unwalkable and the call below raises only those within the slope
    // limit. The steep ones are still rasterised, so they block the space they fill.
    std::vector<unsigned char> areas(mine.size(), RC_NULL_AREA);
    const float* verts = &g.vertices[0].x;
    const int nv = static_cast<int>(g.vertices.size());
    rcMarkWalkableTriangles(&ctx, c.slope, verts, nv, indices.data(), nt, areas.data());

    const float pad = static_cast<float>(c.border) * c.cs;
    // The raster covers the tile plus its border on each side, so erosion and ledge checks at the
    // tile's edge see the ground beyond it.
    const float bmin[3] = {origin[0] + static_cast<float>(tx) * c.tileWorld - pad, origin[1],
                           origin[2] + static_cast<float>(tz) * c.tileWorld - pad};
    const float bmax[3] = {origin[0] + static_cast<float>(tx + 1) * c.tileWorld + pad, top[1],
                           origin[2] + static_cast<float>(tz + 1) * c.tileWorld + pad};

    // Frees the Recast objects at every return, including the early ones after a failed
    // allocation.
    struct Owned {
        rcHeightfield* solid = rcAllocHeightfield();
        rcCompactHeightfield* chf = rcAllocCompactHeightfield();
        rcHeightfieldLayerSet* layers = rcAllocHeightfieldLayerSet();
        ~Owned() {
            rcFreeHeightField(solid);
            rcFreeCompactHeightfield(chf);
            rcFreeHeightfieldLayerSet(layers);
        }
    } o;
    if (!o.solid || !o.chf || !o.layers ||
        !rcCreateHeightfield(&ctx, *o.solid, c.tileCells, c.tileCells, bmin, bmax, c.cs, c.ch) ||
        !rcRasterizeTriangles(&ctx, verts, nv, indices.data(), areas.data(), nt, *o.solid,
                              c.walkableClimb)) {
        result.failed = true;
        return;
    }
    // The order matters: this filter can make low steps walkable again, so it has to come before
    // the ledge and headroom filters, which would otherwise have their results undone.
    rcFilterLowHangingWalkableObstacles(&ctx, c.walkableClimb, *o.solid);
    rcFilterLedgeSpans(&ctx, c.walkableHeight, c.walkableClimb, *o.solid);
    rcFilterWalkableLowHeightSpans(&ctx, c.walkableHeight, *o.solid);
    // Erosion comes before the solids are cut out. The solids are already grown by the agent
    // radius, so eroding after them would take that margin twice.
    if (!rcBuildCompactHeightfield(&ctx, c.walkableHeight, c.walkableClimb, *o.solid, *o.chf) ||
        !rcErodeWalkableArea(&ctx, c.walkableRadius, *o.chf)) {
        result.failed = true;
        return;
    }
    // The heightfield is no longer needed once compacted, so its memory goes back early. The
    // pointer is cleared so that Owned does not free it again.
    rcFreeHeightField(o.solid);
    o.solid = nullptr;

    for (int i : cylinders.Of(tile)) {
        const NavCylinder& cy = g.cylinders[static_cast<size_t>(i)];
        // Lowered and lengthened just as AddObstacle does, so a trunk in the build and the same
        // cylinder added later reach equally far down.
        const float base[3] = {cy.base.x, cy.base.y - c.reachDown, cy.base.z};
        rcMarkCylinderArea(&ctx, base, cy.radius + c.grow, cy.height + c.reachDown, RC_NULL_AREA,
                           *o.chf);
    }
    for (int i : boxes.Of(tile)) {
        const NavBox& b = g.boxes[static_cast<size_t>(i)];
        float corners[12];
        BoxCorners(b, c.grow, corners);
        // Only the bottom is extended; the top stays at the box's own height. The polygon's y
        // values are not used, as the height range is passed separately.
        rcMarkConvexPolyArea(&ctx, corners, 4, b.centre.y - b.halfExtents.y - c.reachDown,
                             b.centre.y + b.halfExtents.y, RC_NULL_AREA, *o.chf);
    }

    // Splits ground that lies above other ground into separate layers and trims the border off,
    // leaving tiles that meet edge to edge.
    if (!rcBuildHeightfieldLayers(&ctx, *o.chf, c.border, c.walkableHeight, *o.layers)) {
        result.failed = true;
        return;
    }
    for (int i = 0; i < std::min(o.layers->nlayers, 255); ++i) {
        const rcHeightfieldLayer& l = o.layers->layers[i];
        // Zeroed whole: the header is stored as it lies in memory, padding and all, and the
        // cache compares tiles byte for byte.
        dtTileCacheLayerHeader header;
        std::memset(&header, 0, sizeof(header));
        header.magic = DT_TILECACHE_MAGIC;
        header.version = DT_TILECACHE_VERSION;
        header.tx = tx;
        // Detour calls the second grid axis y; here it is the world's z.
        header.ty = tz;
        header.tlayer = i;
        dtVcopy(header.bmin, l.bmin);
        dtVcopy(header.bmax, l.bmax);
        // One byte is enough because BuildTiles refuses tile sizes above 252.
        header.width = static_cast<unsigned char>(l.width);
        header.height = static_cast<unsigned char>(l.height);
        header.minx = static_cast<unsigned char>(l.minx);
        header.maxx = static_cast<unsigned char>(l.maxx);
        header.miny = static_cast<unsigned char>(l.miny);
        header.maxy = static_cast<unsigned char>(l.maxy);
        header.hmin = static_cast<unsigned short>(l.hmin);
        header.hmax = static_cast<unsigned short>(l.hmax);
        Blob layer;
        if (dtStatusFailed(dtBuildTileCacheLayer(&comp, &header, l.heights, l.areas, l.cons,
                                                 &layer.data, &layer.size))) {
            result.failed = true;
            return;
        }
        // Stored before meshing, so the memory is already in the result and gets freed if
        // MeshLayer fails.
        result.layers.push_back(layer);
        Blob mesh;
        if (!MeshLayer(layer, tp, comp, process, mesh, result.polygons)) {
            result.failed = true;
            return;
        }
        // Added even when it is null, to keep both lists in step.
        result.meshes.push_back(mesh);
    }
}

// Smallest power of two not below v: 400 gives 512, and 1 or less gives 1.
int NextPow2(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Rounds down: 512 gives 9, 600 gives 9 as well, and 1 gives 0.
int Log2(int v) {
    int r = 0;
    while ((1 << (r + 1)) <= v) ++r;
    return r;
}

}  // namespace

int DefaultBuildThreads() {
#ifdef __EMSCRIPTEN__
    return 1;  // the browser build has no threads
#else
    // May be 0 when the count is unknown; the affinity count below then decides alone, and the
    // last line guarantees one worker.
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        cores = std::min(cores > 0 ? cores : CPU_SETSIZE, CPU_COUNT(&set));
    // A container given two cores of a big machine sees every core but may use two: its cgroup
    // quota says so ("max" when there is none).
    long quota = -1, period = 0;
    // The newer cgroup layout keeps quota and period in one file; the older one has two files and
    // uses a negative quota for no limit, which the check further down ignores.
    if (std::ifstream v2("/sys/fs/cgroup/cpu.max"); v2) {
        std::string q;
        if (v2 >> q >> period && q != "max") quota = std::atol(q.c_str());
    } else if (std::ifstream v1q("/sys/fs/cgroup/cpu/cpu.cfs_quota_us"),
               v1p("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
               v1q && v1p) {
        v1q >> quota;
        v1p >> period;
    }
    // Rounded up, so a quota of 150000 per 100000 gives two workers rather than one.
    if (quota > 0 && period > 0)
        cores = std::min(cores, static_cast<int>((quota + period - 1) / period));
    return std::max(cores, 1);
#endif
}

// Runs for tiles of the first build and, through the tile cache, for tiles rebuilt around
// obstacles, so both get the same areas and flags.
void AreaProcess::process(dtNavMeshCreateParams* params, unsigned char* polyAreas,
                          unsigned short* polyFlags) {
    for (int i = 0; i < params->polyCount; ++i) {
        if (polyAreas[i] == DT_TILECACHE_WALKABLE_AREA) polyAreas[i] = kWalkableArea;
        // Masked to 0 to 15 before the area is turned into its flags.
        polyFlags[i] = AreaFlags(polyAreas[i] & 15);
    }
    // The bounding-volume tree lets box queries, such as those behind Nearest, skip most of a
    // tile's polygons.
    params->buildBvTree = true;
}

std::shared_ptr<const NavTiles> NavMesh::BuildTiles(const NavGeometry& g, const NavMeshDesc& d,
                                                    NavBuildReport* report) {
    const auto t0 = std::chrono::steady_clock::now();
    NavBuildReport local;
    // Without a caller's report the figures go to a local one, so the code below need not test for
    // null.
    NavBuildReport& r = report ? *report : local;
    r = {};
    auto fail = [&](std::string why) -> std::shared_ptr<const NavTiles> {
        r.error = std::move(why);
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return nullptr;
    };

    // ---- check the input ------------------------------------------------------------------
    if (g.vertices.empty() || g.indices.size() < 3) return fail("no ground triangles");
    if (g.indices.size() % 3 != 0) return fail("index count is not a multiple of 3");
    // Later steps index the vertices without checks, so a bad index has to be caught here.
    for (int32_t i : g.indices)
        if (i < 0 || static_cast<size_t>(i) >= g.vertices.size())
            return fail("triangle index out of range");
    // The negated comparisons also refuse NaN. The upper tile size keeps a layer's width within
    // the single byte its header has for it.
    if (!(d.cellSize > 0) || !(d.cellHeight > 0) || d.tileSize < 16 || d.tileSize > 252 ||
        !(d.agentRadius >= 0) || !(d.agentHeight > 0) || !(d.agentMaxClimb >= 0) ||
        d.maxObstacles < 1 || d.maxObstacles > 65535)
        return fail("nav-mesh settings out of range");

    auto tiles = std::make_shared<NavTiles>();
    tiles->desc = d;
    float* bmin = tiles->bmin;
    float* bmax = tiles->bmax;
    dtVcopy(bmin, &g.vertices[0].x);
    dtVcopy(bmax, &g.vertices[0].x);
    for (const Vector3& v : g.vertices) {
        dtVmin(bmin, &v.x);
        dtVmax(bmax, &v.x);
    }
    // Leaves headroom of one agent height above the highest ground. The raised value is also what
    // boundsMax returns.
    bmax[1] += d.agentHeight;

    Config c;
    c.cs = d.cellSize;
    c.ch = d.cellHeight;
    c.slope = d.agentMaxSlopeDegrees;
    // Height and radius round up and climb rounds down, so working in cells never makes the agent
    // smaller or a better climber. The small addition lets a quotient like 2.9999998 count as 3.
    c.walkableHeight = static_cast<int>(std::ceil(d.agentHeight / c.ch));
    c.walkableClimb = static_cast<int>(std::floor(d.agentMaxClimb / c.ch + 1e-3f));
    c.walkableRadius = static_cast<int>(std::ceil(d.agentRadius / c.cs));
    // Wide enough for erosion to see past the tile's edge, with three cells to spare. A radius of
    // 0.5 m at 0.2 m cells gives 3 and a border of 6, so a 48-cell tile rasterises 60 cells a
    // side.
    c.border = c.walkableRadius + 3;
    c.tileSize = d.tileSize;
    c.tileCells = c.tileSize + 2 * c.border;
    c.tileWorld = static_cast<float>(c.tileSize) * c.cs;
    const int gridX = static_cast<int>(std::ceil((bmax[0] - bmin[0]) / c.cs));
    const int gridZ = static_cast<int>(std::ceil((bmax[2] - bmin[2]) / c.cs));
    // Rounds up so the last, partly filled tile is kept: 100 cells at 48 per tile give 147 / 48 =
    // 3. At least one tile exists even for ground without width.
    c.tilesX = std::max(1, (gridX + c.tileSize - 1) / c.tileSize);
    c.tilesZ = std::max(1, (gridZ + c.tileSize - 1) / c.tileSize);
    c.grow = d.agentRadius + d.obstacleMargin;
    c.reachDown = d.agentHeight;
    tiles->obstacleGrow = c.grow;
    tiles->obstacleReachDown = c.reachDown;
    if (c.tilesX * c.tilesZ * kLayersPerTile > (1 << 20))
        return fail("too many tiles; raise cellSize or tileSize");

    dtTileCacheParams& tp = tiles->cacheParams;
    std::memset(&tp, 0, sizeof(tp));
    dtVcopy(tp.orig, bmin);
    tp.cs = c.cs;
    tp.ch = c.ch;
    tp.width = c.tileSize;
    tp.height = c.tileSize;
    // The tile cache takes agent sizes in metres, unlike Config, which holds them in cells.
    tp.walkableHeight = d.agentHeight;
    tp.walkableRadius = d.agentRadius;
    // Slightly above the whole cells so the tile cache's float division floors to the same count.
    tp.walkableClimb = (static_cast<float>(c.walkableClimb) + 0.01f) * c.ch;
    tp.maxSimplificationError = d.edgeMaxError;
    tp.maxTiles = c.tilesX * c.tilesZ * kLayersPerTile;
    tp.maxObstacles = d.maxObstacles;

    // ---- bucket the input per tile ---------------------------------------------------------
    const Buckets tris =
        Bucket(static_cast<int>(g.indices.size() / 3), c, bmin,
               [&](int t, float& x0, float& z0, float& x1, float& z1) {
                   const Vector3& a = g.vertices[static_cast<size_t>(g.indices[t * 3])];
                   const Vector3& b = g.vertices[static_cast<size_t>(g.indices[t * 3 + 1])];
                   const Vector3& e = g.vertices[static_cast<size_t>(g.indices[t * 3 + 2])];
                   // A triangle is filed by its bounding rectangle. A long diagonal one may be
                   // listed in a tile it never touches; that costs a little time and leaves no
                   // trace there.
                   x0 = std::min({a.x, b.x, e.x});
                   x1 = std::max({a.x, b.x, e.x});
                   z0 = std::min({a.z, b.z, e.z});
                   z1 = std::max({a.z, b.z, e.z});
               });
    const Buckets cylinders = Bucket(static_cast<int>(g.cylinders.size()), c, bmin,
                                     [&](int i, float& x0, float& z0, float& x1, float& z1) {
                                         const NavCylinder& cy =
                                             g.cylinders[static_cast<size_t>(i)];
                                         // Includes the growth, so a trunk standing in one tile
                                         // also cuts the neighbour its margin reaches into.
                                         const float rr = cy.radius + c.grow;
                                         x0 = cy.base.x - rr, x1 = cy.base.x + rr;
                                         z0 = cy.base.z - rr, z1 = cy.base.z + rr;
                                     });
    const Buckets boxes =
        Bucket(static_cast<int>(g.boxes.size()), c, bmin,
               [&](int i, float& x0, float& z0, float& x1, float& z1) {
                   const NavBox& b = g.boxes[static_cast<size_t>(i)];
                   // Radius of the circle around the grown footprint, which covers the box at any
                   // yaw: grown half sides of 3 and 4 give 5.
                   const float rr = std::hypot(b.halfExtents.x + c.grow, b.halfExtents.z + c.grow);
                   x0 = b.centre.x - rr, x1 = b.centre.x + rr;
                   z0 = b.centre.z - rr, z1 = b.centre.z + rr;
               });

    // ---- tiles on worker threads ----------------------------------------------------------
    const int tileCount = c.tilesX * c.tilesZ;
    int threads = d.threads > 0 ? d.threads : DefaultBuildThreads();
    // More workers than tiles would find nothing to do.
    threads = std::clamp(threads, 1, tileCount);
    r.threads = threads;
    // One slot per tile, sized before the workers start and written only by the worker that took
    // the tile, so no lock is needed.
    std::vector<TileResult> results(static_cast<size_t>(tileCount));
    std::atomic<int> next{0};
    PassThroughCompressor compressor;
    AreaProcess process;
    auto work = [&] {
        // The counter hands out each tile once. A worker that finishes early takes the next, which
        // evens out crowded and empty tiles.
        for (int t = next++; t < tileCount; t = next++)
            BuildTile(t % c.tilesX, t / c.tilesX, g, c, bmin, bmax, tris, cylinders, boxes, tp,
                      compressor, process, results[static_cast<size_t>(t)]);
    };
    {
        // The block ends the pool's life: jthread joins when destroyed, so every result is
        // complete before the code below reads it. The calling thread works too, so four workers
        // mean three new threads.
        std::vector<std::jthread> pool;
        for (int i = 1; i < threads; ++i) pool.emplace_back(work);
        work();
    }
    // Frees the workers' buffers on every way out, including the failures below; what is kept has
    // been copied by then.
    struct FreeAll {
        std::vector<TileResult>& rs;
        ~FreeAll() {
            for (TileResult& t : rs) FreeResult(t);
        }
    } freeAll{results};
    for (const TileResult& t : results)
        if (t.failed) return fail("a nav-mesh tile could not be built (out of memory?)");

    // ---- the mesh, the cache, and the tiles added in order --------------------------------
    const int tileBits = std::min(Log2(NextPow2(tileCount * kLayersPerTile)), 14);
    // Tile and polygon numbers share 22 bits of a polygon reference, leaving 10 of 32 for Detour's
    // salt. With 100 tiles, 400 slots round up to 512: 9 tile bits and 13 polygon bits, or 8192
    // polygons a tile.
    const int polyBits = 22 - tileBits;
    dtNavMeshParams& mp = tiles->meshParams;
    std::memset(&mp, 0, sizeof(mp));
    dtVcopy(mp.orig, bmin);
    mp.tileWidth = c.tileWorld;
    mp.tileHeight = c.tileWorld;
    mp.maxTiles = 1 << tileBits;
    mp.maxPolys = 1 << polyBits;

    // Walked in tile order, not in the order workers finished, so the same input gives the same
    // layer order with any number of threads.
    for (const TileResult& t : results) {
        for (size_t i = 0; i < t.layers.size(); ++i) {
            const Blob& layer = t.layers[i];
            const Blob& mesh = t.meshes[i];
            NavTiles::Layer& out = tiles->layers.emplace_back();
            out.layer.assign(layer.data, layer.data + layer.size);
            r.cacheBytes += static_cast<size_t>(layer.size);
            // The layer is kept even without polygons; its empty mesh tells FromTiles to add it to
            // the tile cache only.
            if (!mesh.data) continue;
            const auto* header = reinterpret_cast<const dtMeshHeader*>(mesh.data);
            if (header->polyCount > mp.maxPolys)
                return fail("too many polygons in one tile; lower tileSize");
            out.mesh.assign(mesh.data, mesh.data + mesh.size);
            r.meshBytes += static_cast<size_t>(mesh.size);
            // Counts layers that have polygons, so ground over ground in one grid square counts
            // twice.
            ++r.tiles;
        }
        r.polygons += t.polygons;
    }
    tiles->polygons = r.polygons;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return tiles;
}

std::unique_ptr<NavMesh> NavMesh::FromTiles(std::shared_ptr<const NavTiles> tiles) {
    // Lets Build pass on the result of BuildTiles without checking it first.
    if (!tiles) return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->desc = tiles->desc;
    dtVcopy(impl->bmin, tiles->bmin);
    dtVcopy(impl->bmax, tiles->bmax);
    impl->obstacleGrow = tiles->obstacleGrow;
    impl->obstacleReachDown = tiles->obstacleReachDown;
    impl->mesh.reset(dtAllocNavMesh());
    impl->cache.reset(dtAllocTileCache());
    impl->query.reset(dtAllocNavMeshQuery());
    // The tile cache keeps pointers to the allocator, compressor and process, so these live in
    // Impl. Impl sits on the heap and does not move when its owner does.
    if (!impl->mesh || !impl->cache || !impl->query ||
        dtStatusFailed(impl->mesh->init(&tiles->meshParams)) ||
        dtStatusFailed(impl->cache->init(&tiles->cacheParams, &impl->alloc, &impl->compressor,
                                         &impl->process)) ||
        dtStatusFailed(impl->query->init(impl->mesh.get(), kQueryNodes)))
        return nullptr;
    for (const NavTiles::Layer& l : tiles->layers) {
        // The cache only reads a layer (it decompresses a copy to rebuild a tile), so every
        // mesh made from these tiles reads the same bytes; flags 0: the cache does not own them.
        if (dtStatusFailed(impl->cache->addTile(const_cast<unsigned char*>(l.layer.data()),
                                                static_cast<int>(l.layer.size()), 0, nullptr)))
            return nullptr;
        if (l.mesh.empty()) continue;
        // Unlike the layers, this data needs a copy per mesh, because Detour writes polygon links
        // into it. It comes from dtAlloc because the mesh frees it with dtFree.
        auto* data =
            static_cast<unsigned char*>(dtAlloc(static_cast<int>(l.mesh.size()), DT_ALLOC_PERM));
        if (!data) return nullptr;
        std::memcpy(data, l.mesh.data(), l.mesh.size());
        if (dtStatusFailed(impl->mesh->addTile(data, static_cast<int>(l.mesh.size()),
                                               DT_TILE_FREE_DATA, 0, nullptr))) {
            // The mesh takes ownership only when addTile succeeds, so a refused copy is freed
            // here.
            dtFree(data);
            return nullptr;
        }
    }
    // Keeps the shared layer bytes alive for as long as this mesh's tile cache reads them.
    impl->tiles = std::move(tiles);
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<NavMesh>(new NavMesh(std::move(impl)));
}

std::unique_ptr<NavMesh> NavMesh::Build(const NavGeometry& g, const NavMeshDesc& d,
                                        NavBuildReport* report) {
    const auto t0 = std::chrono::steady_clock::now();
    NavBuildReport local;
    NavBuildReport& r = report ? *report : local;
    std::unique_ptr<NavMesh> mesh = FromTiles(BuildTiles(g, d, &r));
    // Fills in a reason only when BuildTiles gave none, so the more exact message is kept.
    if (!mesh && r.error.empty()) r.error = "could not set up the nav mesh (out of memory?)";
    // Replaces the time BuildTiles noted with one that also covers setting up the mesh.
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return mesh;
}

}  // namespace vz::nav
