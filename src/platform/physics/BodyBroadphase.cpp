// Pair search from bodies only (see BodyBroadphase.h).
#include "platform/physics/BodyBroadphase.h"

#include <cmath>
#include <new>

namespace vz::physics::detail {

namespace {

/// Adds the pair of two leaves; the pair cache's filter turns away what may not pair.
struct PairAdder : btDbvt::ICollide {
    explicit PairAdder(btOverlappingPairCache& c) : cache(c) {}
    btOverlappingPairCache& cache;
    void Process(const btDbvtNode* a, const btDbvtNode* b) override {
        if (a == b) return;
        auto* pa = static_cast<btDbvtProxy*>(a->data);
        auto* pb = static_cast<btDbvtProxy*>(b->data);
        if (pa->m_uniqueId > pb->m_uniqueId) std::swap(pa, pb);
        cache.addOverlappingPair(pa, pb);
    }
};

}  // namespace

btBroadphaseProxy* BodyBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax,
                                               int shapeType, void* userPtr,
                                               int collisionFilterGroup, int collisionFilterMask,
                                               btDispatcher* dispatcher) {
    if (collisionFilterGroup & seekers_)
        return btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr,
                                             collisionFilterGroup, collisionFilterMask, dispatcher);
    // Straight into the fixed tree and its stage list, as Bullet's own demotion leaves a proxy
    // (the base class's destroyProxy then takes it out of both).
    auto* proxy = new (btAlignedAlloc(sizeof(FixedProxy), 16))
        FixedProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
    proxy->stage = STAGECOUNT;
    proxy->m_uniqueId = ++m_gid;
    proxy->leaf = m_sets[FIXED_SET].insert(btDbvtVolume::FromMM(aabbMin, aabbMax), proxy);
    btDbvtProxy*& list = m_stageRoots[STAGECOUNT];
    proxy->links[0] = nullptr;
    proxy->links[1] = list;
    if (list) list->links[0] = proxy;
    list = proxy;
    fixedMoved_ = true;
    proxy->cells = CellsAt(0, aabbMin, aabbMax);
    File(proxy, proxy->cells);
    return proxy;
}

void BodyBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    if (static_cast<btDbvtProxy*>(proxy)->stage == STAGECOUNT) {
        auto* fixed = static_cast<FixedProxy*>(proxy);
        Unfile(fixed, fixed->cells);
    }
    btDbvtBroadphase::destroyProxy(proxy, dispatcher);
}

BodyBroadphase::Cells BodyBroadphase::CellsAt(int level, const btVector3& lo, const btVector3& hi) {
    Cells c;
    // Far beyond any ground (or not a number): the tree still finds it.
    constexpr btScalar kFar = 1e6f;
    if (!(lo.x() > -kFar && lo.z() > -kFar && hi.x() < kFar && hi.z() < kFar)) return c;
    for (; level < kLevels; ++level) {
        const btScalar cell = kCell[level];
        c.x0 = static_cast<int>(std::floor(lo.x() / cell));
        c.z0 = static_cast<int>(std::floor(lo.z() / cell));
        c.x1 = static_cast<int>(std::floor(hi.x() / cell));
        c.z1 = static_cast<int>(std::floor(hi.z() / cell));
        if (c.x1 - c.x0 < kMaxSpan && c.z1 - c.z0 < kMaxSpan) {
            c.level = level;
            return c;
        }
    }
    return Cells{};
}

void BodyBroadphase::File(btDbvtProxy* proxy, const Cells& cells) {
    if (cells.level >= kLevels) {
        big_.push_back(proxy);
        return;
    }
    CellMap<Filed>& grid = grids_[cells.level];
    for (int x = cells.x0; x <= cells.x1; ++x)
        for (int z = cells.z0; z <= cells.z1; ++z)
            grid.Get(CellKey(x, z)).push_back({proxy, cells});
}

void BodyBroadphase::Unfile(btDbvtProxy* proxy, const Cells& cells) {
    if (cells.level >= kLevels) {
        big_.erase(std::remove(big_.begin(), big_.end(), proxy), big_.end());
        return;
    }
    CellMap<Filed>& grid = grids_[cells.level];
    for (int x = cells.x0; x <= cells.x1; ++x)
        for (int z = cells.z0; z <= cells.z1; ++z) {
            std::vector<Filed>* v = grid.Find(CellKey(x, z));
            if (!v) continue;
            const auto at = std::find_if(v->begin(), v->end(),
                                         [proxy](const Filed& f) { return f.proxy == proxy; });
            if (at != v->end()) {
                *at = v->back();
                v->pop_back();
            }
            if (v->empty()) grid.Erase(CellKey(x, z));
        }
}

void BodyBroadphase::setAabb(btBroadphaseProxy* absproxy, const btVector3& aabbMin,
                             const btVector3& aabbMax, btDispatcher* dispatcher) {
    auto* proxy = static_cast<btDbvtProxy*>(absproxy);
    if (proxy->stage != STAGECOUNT) {
        btDbvtBroadphase::setAabb(absproxy, aabbMin, aabbMax, dispatcher);
        return;
    }
    proxy->m_aabbMin = aabbMin;
    proxy->m_aabbMax = aabbMax;
    auto* fixed = static_cast<FixedProxy*>(proxy);
    if (const Cells cells = CellsAt(0, aabbMin, aabbMax); !(cells == fixed->cells)) {
        Unfile(fixed, fixed->cells);
        File(fixed, cells);
        fixed->cells = cells;
    }
    // A walking animal moves a few centimetres a frame: its leaf, padded, is refitted only
    // every few frames. Queries that must not see the padding test the proxy's own box.
    btDbvtVolume box = btDbvtVolume::FromMM(aabbMin, aabbMax);
    if (m_sets[FIXED_SET].update(proxy->leaf, box, kLeafPad)) fixedMoved_ = true;
}

void BodyBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    // A little rebalancing each step, as the base class does for its trees.
    m_sets[DYNAMIC_SET].optimizeIncremental(1 + (m_sets[DYNAMIC_SET].m_leaves * m_dupdates) / 100);
    if (fixedMoved_) {
        m_sets[FIXED_SET].optimizeIncremental(1 + (m_sets[FIXED_SET].m_leaves * m_fupdates) / 100);
        fixedMoved_ = false;
    }
    PairAdder adder(*m_paircache);
    btDbvt& bodies = m_sets[DYNAMIC_SET];
    bodies.collideTTpersistentStack(bodies.m_root, m_sets[FIXED_SET].m_root, adder);
    bodies.collideTTpersistentStack(bodies.m_root, bodies.m_root, adder);

    // Every pair involves a body and there are few of them: each is checked every step.
    btBroadphasePairArray& pairs = m_paircache->getOverlappingPairArray();
    for (int i = 0; i < pairs.size();) {
        auto* a = static_cast<btDbvtProxy*>(pairs[i].m_pProxy0);
        auto* b = static_cast<btDbvtProxy*>(pairs[i].m_pProxy1);
        if (Intersect(a->leaf->volume, b->leaf->volume)) {
            ++i;
            continue;
        }
        m_paircache->removeOverlappingPair(a, b, dispatcher);  // the last pair takes slot i
    }
    ++m_pid;
    m_needcleanup = false;
    performDeferredRemoval(dispatcher);
}

}  // namespace vz::physics::detail
