// Nav-mesh queries and dynamic obstacles.
#include <DetourCommon.h>

#include <algorithm>
#include <cmath>

#include "platform/navigation/NavMeshInternal.h"

namespace vz::nav {
namespace {

/// Metres the true ground may lie above or below the mesh's own polygon heights; the search
/// box grows by this much vertically so a surface-corrected nearest point is never missed.
constexpr float kSurfaceSlack = 1.0f;
/// First search box half-size; most samples land here and touch a handful of polygons.
constexpr float kFirstSearch = 2.0f;

/// Squared distance from `p` to the box [lo, hi].
float BoxDistSqr(const float* p, const float* lo, const float* hi) {
    float d2 = 0;
    for (int k = 0; k < 3; ++k) {
        // Only the amount by which p lies outside the box on an axis counts, so a point inside
        // gives 0. With p.x = 5 against the range 0 to 3, x adds 2 * 2 = 4.
        const float d = p[k] < lo[k] ? lo[k] - p[k] : (p[k] > hi[k] ? p[k] - hi[k] : 0.0f);
        d2 += d * d;
    }
    return d2;
}

/// Keeps the polygon point nearest to `centre`, measured on the corrected surface. Tiles and
/// polygons whose bounds lie farther than the best point so far are skipped, which keeps wide
/// searches (hide points hundreds of metres away) cheap once a first point is known.
class NearestPoint final : public dtPolyQuery {
  public:
    // Keeps the pointer to the centre, not a copy, so the caller's array must outlive the search.
    NearestPoint(const NavMesh::Impl& m, const float* centre, float slack)
        : m_(m), centre_(centre), slack_(slack) {}
    // Detour calls this once per batch of polygons, each batch from one tile. The best point
    // carries over between calls and between queries, so a second, wider search starts with the
    // bound the first one found.
    void process(const dtMeshTile* tile, dtPoly** polys, dtPolyRef* refs, int count) override {
        // The tile's box is stretched up and down because the corrected height of a point may lie
        // outside the bounds of the mesh itself.
        const float tlo[3] = {tile->header->bmin[0], tile->header->bmin[1] - slack_,
                              tile->header->bmin[2]};
        const float thi[3] = {tile->header->bmax[0], tile->header->bmax[1] + slack_,
                              tile->header->bmax[2]};
        if (BoxDistSqr(centre_, tlo, thi) >= bestD2) return;
        for (int i = 0; i < count; ++i) {
            const dtPoly& poly = *polys[i];
            float lo[3], hi[3];
            dtVcopy(lo, &tile->verts[poly.verts[0] * 3]);
            dtVcopy(hi, lo);
            for (int k = 1; k < poly.vertCount; ++k) {
                dtVmin(lo, &tile->verts[poly.verts[k] * 3]);
                dtVmax(hi, &tile->verts[poly.verts[k] * 3]);
            }
            lo[1] -= slack_;
            hi[1] += slack_;
            if (BoxDistSqr(centre_, lo, hi) >= bestD2) continue;
            float pt[3];
            bool over = false;
            if (dtStatusFailed(m_.query->closestPointOnPoly(refs[i], centre_, pt, &over))) continue;
            // Candidates are compared at the height that callers will get, not at the polygon's.
            // With a polygon at 10.4 over ground at 10.0, the distance is taken to 10.0.
            const float onSurface[3] = {pt[0], m_.Height(pt), pt[2]};
            const float d2 = dtVdistSqr(centre_, onSurface);
            if (d2 < bestD2) {
                bestD2 = d2;
                best = refs[i];
                dtVcopy(meshPoint, pt);
                dtVcopy(surfacePoint, onSurface);
            }
        }
    }
    // 0 means nothing found yet; the infinite distance lets the first candidate in. The mesh point
    // is kept beside the surface point because Detour's own queries need a position on the
    // polygon, while callers want the ground.
    dtPolyRef best = 0;
    float bestD2 = INFINITY;
    float meshPoint[3] = {0, 0, 0};
    float surfacePoint[3] = {0, 0, 0};

  private:
    const NavMesh::Impl& m_;
    const float* centre_;
    float slack_;
};

// Keeps NaN and infinity out of Detour, where they would spoil the comparisons and the conversion
// to tile coordinates.
bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Obstacle handles are Detour's references passed through unchanged, so the two types must have
// the same size.
static_assert(sizeof(NavObstacleId) == sizeof(dtObstacleRef));

}  // namespace

// Returns the polygon nearest to `centre`, or 0. Both output points are written only on success,
// so callers must test the result before reading them.
dtPolyRef NavMesh::Impl::Nearest(const float* centre, float maxDistance,
                                 unsigned short includeFlags, float* meshPoint,
                                 float* surfacePoint) const {
    // Written as a negation so that a NaN distance is refused too. Without any flag the filter
    // would let no polygon through.
    if (!(maxDistance >= 0) || includeFlags == 0) return 0;
    dtQueryFilter filter;
    filter.setIncludeFlags(includeFlags);
    filter.setExcludeFlags(0);
    const float slack = surface ? kSurfaceSlack : 0.0f;
    NearestPoint nearest(*this, centre, slack);
    // A narrow column first: the ground straight below or above bounds the answer. Then widen
    // until the box holds the sphere through the best point: nothing nearer can lie outside it.
    float h = std::min(maxDistance, kFirstSearch);
    // Narrow in x and z but as tall as the whole search, so ground far below a point in the air is
    // found at the first try.
    const float column[3] = {h, maxDistance + slack, h};
    query->queryPolygons(centre, column, &filter, &nearest);
    for (;;) {
        if (nearest.best) {
            // A first hit is not yet the nearest: a closer polygon may lie just outside the box.
            // With h = 2 and a hit at 7 m, one more query with half-size 7 settles it; a hit at
            // 1.5 m needs none.
            const float d = std::sqrt(nearest.bestD2);
            if (d > h) {
                h = std::min(maxDistance, d);
                const float ext[3] = {h, h + slack, h};
                query->queryPolygons(centre, ext, &filter, &nearest);
            }
            break;
        }
        if (h >= maxDistance) break;
        // With a limit of 50 m the half-size goes 2, 8, 32, 50 and then the loop ends.
        h = std::min(maxDistance, h * 4);
        const float ext[3] = {h, maxDistance + slack, h};
        query->queryPolygons(centre, ext, &filter, &nearest);
    }
    // A box reaches farther at its corners than along its axes, so a hit may still be too far.
    // With a limit of 10 m, a corner point can be 14 m away horizontally.
    if (!nearest.best || nearest.bestD2 > maxDistance * maxDistance) return 0;
    dtVcopy(meshPoint, nearest.meshPoint);
    dtVcopy(surfacePoint, nearest.surfacePoint);
    return nearest.best;
}

std::vector<Vector3> NavMesh::FindPath(const Vector3& from, const Vector3& to, float snap,
                                       int areaMask) const {
    constexpr int kMaxPolys = 512, kMaxCorners = 128;
    std::vector<Vector3> corners;
    if (!Finite(from) || !Finite(to)) return corners;
    const Impl& m = *impl_;
    float startMesh[3], startSurface[3], endMesh[3], endSurface[3];
    const unsigned short flags = FilterFlags(areaMask);
    // Passing &from.x relies on x, y and z lying one after the other in Vector3. The mesh points
    // feed the Detour calls below; the surface points are not needed here.
    const dtPolyRef start = m.Nearest(&from.x, snap, flags, startMesh, startSurface);
    const dtPolyRef end = m.Nearest(&to.x, snap, flags, endMesh, endSurface);
    if (!start || !end) return corners;
    dtQueryFilter filter;
    filter.setIncludeFlags(flags);
    filter.setExcludeFlags(0);
    dtPolyRef polys[kMaxPolys];
    int polyCount = 0;
    if (dtStatusFailed(m.query->findPath(start, end, startMesh, endMesh, &filter, polys, &polyCount,
                                         kMaxPolys)) ||
        polyCount == 0)
        return corners;
    float target[3];
    dtVcopy(target, endMesh);
    // A partial route ends on its last polygon: aim at the point of it nearest the goal.
    if (polys[polyCount - 1] != end)
        m.query->closestPointOnPoly(polys[polyCount - 1], endMesh, target, nullptr);
    float points[kMaxCorners * 3];
    int count = 0;
    // Pulls the polygon corridor tight into corner points. The two null arguments decline the
    // per-corner flags and polygon references.
    if (dtStatusFailed(m.query->findStraightPath(startMesh, target, polys, polyCount, points,
                                                 nullptr, nullptr, &count, kMaxCorners)))
        return corners;
    corners.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float* p = &points[i * 3];
        // Detour's corners carry mesh heights; x and z stay and only the height is replaced, as in
        // SamplePosition.
        corners.emplace_back(p[0], m.Height(p), p[2]);
    }
    return corners;
}

NavMesh::NavMesh(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here, where Impl is a complete type, because unique_ptr needs that to delete it.
NavMesh::~NavMesh() = default;

const NavMeshDesc& NavMesh::desc() const { return impl_->desc; }
const std::shared_ptr<const NavTiles>& NavMesh::tiles() const { return impl_->tiles; }
Vector3 NavMesh::boundsMin() const { return {impl_->bmin[0], impl_->bmin[1], impl_->bmin[2]}; }
Vector3 NavMesh::boundsMax() const { return {impl_->bmax[0], impl_->bmax[1], impl_->bmax[2]}; }

std::optional<Vector3> NavMesh::SamplePosition(const Vector3& point, float maxDistance,
                                               int areaMask) const {
    if (!Finite(point)) return std::nullopt;
    float meshPoint[3], surfacePoint[3];
    if (!impl_->Nearest(&point.x, maxDistance, FilterFlags(areaMask), meshPoint, surfacePoint))
        return std::nullopt;
    return Vector3(surfacePoint[0], surfacePoint[1], surfacePoint[2]);
}

void NavMesh::SetSurfaceHeight(std::function<float(float, float)> height) {
    impl_->surface = std::move(height);
}

float NavMesh::SurfaceHeight(const Vector3& p) const { return impl_->Height(&p.x); }

NavObstacleId NavMesh::AddObstacle(const NavCylinder& c) {
    Impl& m = *impl_;
    if (!Finite(c.base) || !(c.radius >= 0) || !(c.height >= 0)) return 0;
    // The bottom goes down by the reach and the height grows by as much, so the top stays put. A
    // base at 10 with height 3 and reach 2 cuts from 8 to 13, which also catches ground a little
    // below the base.
    const float pos[3] = {c.base.x, c.base.y - m.obstacleReachDown, c.base.z};
    dtObstacleRef ref = 0;
    dtStatus s =
        m.cache->addObstacle(pos, c.radius + m.obstacleGrow, c.height + m.obstacleReachDown, &ref);
    if (dtStatusDetail(s, DT_BUFFER_TOO_SMALL)) {
        m.cache->update(0, m.mesh.get());  // drains the request queue
        s = m.cache->addObstacle(pos, c.radius + m.obstacleGrow, c.height + m.obstacleReachDown,
                                 &ref);
    }
    if (dtStatusFailed(s) || ref == 0) return 0;
    // The id is remembered so that RemoveObstacle can tell known handles from stale ones. The mesh
    // itself changes only when UpdateObstacles runs.
    m.live.insert(ref);
    m.obstaclesPending = true;
    return ref;
}

NavObstacleId NavMesh::AddObstacle(const NavBox& b) {
    Impl& m = *impl_;
    if (!Finite(b.centre) || !Finite(b.halfExtents) || !std::isfinite(b.yawDegrees)) return 0;
    // Half the reach comes off the centre and goes onto the half height, so only the bottom moves.
    // Centre 5, half height 1 and reach 2 become centre 4 and half height 2: the box spans 2 to 6
    // instead of 4 to 6.
    const float centre[3] = {b.centre.x, b.centre.y - m.obstacleReachDown * 0.5f, b.centre.z};
    const float half[3] = {std::abs(b.halfExtents.x) + m.obstacleGrow,
                           std::abs(b.halfExtents.y) + m.obstacleReachDown * 0.5f,
                           std::abs(b.halfExtents.z) + m.obstacleGrow};
    // Detour's box yaw turns the same way as ours (clockwise seen from above).
    const float yRadians = b.yawDegrees * math::kDeg2Rad;
    dtObstacleRef ref = 0;
    dtStatus s = m.cache->addBoxObstacle(centre, half, yRadians, &ref);
    if (dtStatusDetail(s, DT_BUFFER_TOO_SMALL)) {
        m.cache->update(0, m.mesh.get());
        s = m.cache->addBoxObstacle(centre, half, yRadians, &ref);
    }
    if (dtStatusFailed(s) || ref == 0) return 0;
    m.live.insert(ref);
    m.obstaclesPending = true;
    return ref;
}

void NavMesh::RemoveObstacle(NavObstacleId id) {
    Impl& m = *impl_;
    auto& live = m.live;
    // Filters out repeated removals before they take a place in the request queue.
    if (id == 0 || !live.contains(id)) return;
    dtStatus s = m.cache->removeObstacle(id);
    if (dtStatusDetail(s, DT_BUFFER_TOO_SMALL)) {
        m.cache->update(0, m.mesh.get());
        s = m.cache->removeObstacle(id);
    }
    // The id is dropped only once Detour has accepted the request; after a failure it stays known,
    // so the caller can ask again.
    if (dtStatusSucceed(s)) live.erase(id);
    m.obstaclesPending = true;
}

bool NavMesh::UpdateObstacles(int maxTiles) {
    Impl& m = *impl_;
    if (!m.obstaclesPending) return true;
    bool upToDate = false;
    // One call rebuilds one tile (the first also takes the queued requests).
    for (int i = 0; i <= maxTiles; ++i) {
        m.cache->update(0, m.mesh.get(), &upToDate);
        if (upToDate) break;
    }
    // Work left over when the limit is reached keeps the flag set, and the next call goes on from
    // there.
    m.obstaclesPending = !upToDate;
    return upToDate;
}

int NavMesh::obstacleCount() const { return static_cast<int>(impl_->live.size()); }

std::vector<NavPolygon> NavMesh::Polygons() const {
    std::vector<NavPolygon> out;
    const dtNavMesh& mesh = *impl_->mesh;
    for (int i = 0; i < mesh.getMaxTiles(); ++i) {
        const dtMeshTile* tile = mesh.getTile(i);
        // Slots without a tile have no header.
        if (!tile || !tile->header) continue;
        for (int p = 0; p < tile->header->polyCount; ++p) {
            const dtPoly& poly = tile->polys[p];
            if (poly.getType() != DT_POLYTYPE_GROUND) continue;
            NavPolygon np;
            np.area = poly.getArea();
            for (int k = 0; k < poly.vertCount; ++k) {
                const float* v = &tile->verts[poly.verts[k] * 3];
                // These are the mesh's own heights, without the surface correction that samples
                // and path corners get.
                np.vertices.emplace_back(v[0], v[1], v[2]);
            }
            out.push_back(std::move(np));
        }
    }
    return out;
}

int NavMesh::polygonCount() const {
    int n = 0;
    const dtNavMesh& mesh = *impl_->mesh;
    for (int i = 0; i < mesh.getMaxTiles(); ++i)
        if (const dtMeshTile* tile = mesh.getTile(i); tile && tile->header)
            n += tile->header->polyCount;
    return n;
}

}  // namespace vz::nav
