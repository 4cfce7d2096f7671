// The world's broadphase: Bullet's two-tree broadphase with every pair search started from a body.
#pragma once

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/physics/CellMap.h"

namespace vz::physics::detail {

/// Only a body ever pairs with anything (solid colliders pair with bodies alone, triggers with
/// nothing), yet Bullet's own broadphase collides every proxy that moved against both of its
/// trees each step, and moves each such proxy into its moving tree and back out two steps later.
/// With a hundred animals carrying two colliders each about, that was most of a step.
///
/// Here the proxies of bodies (filter group in `seekers`) live in the moving tree and never
/// leave it; every other proxy lives in the fixed tree and is refitted there when it leaves its
/// leaf. A step collides the moving tree against both trees, so its cost follows the number of
/// bodies. Pairs whose boxes no longer overlap are all dropped at the end of the step. Queries
/// (rays, sweeps, contact tests) walk both trees as before and see every proxy.
struct BodyBroadphase : btDbvtBroadphase {
    explicit BodyBroadphase(int seekers) : seekers_(seekers) { m_deferedcollide = true; }

    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax,
                                   int shapeType, void* userPtr, int collisionFilterGroup,
                                   int collisionFilterMask, btDispatcher* dispatcher) override;
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;
    void calculateOverlappingPairs(btDispatcher* dispatcher) override;

    /// Metres a fixed proxy's leaf reaches past its box once the box has left the leaf.
    static constexpr btScalar kLeafPad = 0.25f;

    /// Calls `visit(proxy)` for every proxy whose own box overlaps [lo, hi] (and maybe a few
    /// more near it). Fixed proxies are found through a grid of the ground, filed by their
    /// boxes as they move, instead of a walk down the fixed tree: with a hundred animals
    /// refitting their leaves every step, that tree's walks visited ten nodes for every leaf
    /// they found. Not reentrant.
    template <class Visit>
    void ForEachLeafIn(const btVector3& lo, const btVector3& hi, Visit&& visit) {
        WalkTree(m_sets[DYNAMIC_SET], lo, hi, visit);
        for (int level = 0; level < kLevels; ++level) {
            const Cells q = CellsAt(level, lo, hi);
            if (q.level != level) {  // a query bigger than the grid's cells: the tree
                WalkTree(m_sets[FIXED_SET], lo, hi, visit);
                return;
            }
            const CellMap<Filed>& grid = grids_[level];
            for (int x = q.x0; x <= q.x1; ++x)
                for (int z = q.z0; z <= q.z1; ++z) {
                    const std::vector<Filed>* cell = grid.Find(CellKey(x, z));
                    if (!cell) continue;
                    for (const Filed& f : *cell) {
                        // A proxy in several cells is met in the first one the query shares.
                        if (x != std::max(q.x0, f.cells.x0) || z != std::max(q.z0, f.cells.z0))
                            continue;
                        if (TestAabbAgainstAabb2(lo, hi, f.proxy->m_aabbMin, f.proxy->m_aabbMax))
                            visit(static_cast<btBroadphaseProxy*>(f.proxy));
                    }
                }
        }
        for (btDbvtProxy* p : big_)
            if (TestAabbAgainstAabb2(lo, hi, p->m_aabbMin, p->m_aabbMax))
                visit(static_cast<btBroadphaseProxy*>(p));
    }

    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;

  private:
    int seekers_;
    bool fixedMoved_ = false;  // a fixed proxy was refitted since the last step
    std::vector<const btDbvtNode*> walk_;

    /// Two grids of the ground: cells of 4 m for animals, pickups and players, of 64 m for the
    /// groups of scenery; a box spanning more than kMaxSpan cells of a grid goes to the next,
    /// and one too big for both (the ground) to the list of big proxies.
    static constexpr int kLevels = 2;
    static constexpr btScalar kCell[kLevels] = {4, 64};
    static constexpr int kMaxSpan = 16;
    /// The cells a box covers on the ground (x and z) in grid `level`; kLevels: a big proxy.
    struct Cells {
        int level = kLevels;
        int x0 = 0, z0 = 0, x1 = -1, z1 = -1;
        bool operator==(const Cells&) const = default;
    };
    struct Filed {
        btDbvtProxy* proxy;
        Cells cells;
    };
    /// The cells of [lo, hi] in grid `level` if it spans few enough, else in the next grids.
    static Cells CellsAt(int level, const btVector3& lo, const btVector3& hi);
    static int64_t CellKey(int x, int z) {
        return (static_cast<int64_t>(x) << 32) | static_cast<uint32_t>(z);
    }
    void File(btDbvtProxy* proxy, const Cells& cells);
    void Unfile(btDbvtProxy* proxy, const Cells& cells);
    CellMap<Filed> grids_[kLevels];
    std::vector<btDbvtProxy*> big_;
    /// Every proxy of the fixed tree is one of these (made by createProxy), with its cells.
    struct FixedProxy : btDbvtProxy {
        using btDbvtProxy::btDbvtProxy;
        Cells cells;
    };

    template <class Visit>
    void WalkTree(btDbvt& tree, const btVector3& lo, const btVector3& hi, Visit& visit) {
        if (!tree.m_root) return;
        const btDbvtVolume box = btDbvtVolume::FromMM(lo, hi);
        walk_.clear();
        walk_.push_back(tree.m_root);
        while (!walk_.empty()) {
            const btDbvtNode* n = walk_.back();
            walk_.pop_back();
            if (!Intersect(n->volume, box)) continue;
            if (n->isleaf()) {
                visit(static_cast<btBroadphaseProxy*>(n->data));
            } else {
                walk_.push_back(n->childs[0]);
                walk_.push_back(n->childs[1]);
            }
        }
    }
};

}  // namespace vz::physics::detail
