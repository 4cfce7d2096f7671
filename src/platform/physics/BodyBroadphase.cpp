// Pair search from bodies only (see BodyBroadphase.h).
#include "platform/physics/BodyBroadphase.h"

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
    auto* proxy = new (btAlignedAlloc(sizeof(btDbvtProxy), 16))
        btDbvtProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
    proxy->stage = STAGECOUNT;
    proxy->m_uniqueId = ++m_gid;
    proxy->leaf = m_sets[FIXED_SET].insert(btDbvtVolume::FromMM(aabbMin, aabbMax), proxy);
    btDbvtProxy*& list = m_stageRoots[STAGECOUNT];
    proxy->links[0] = nullptr;
    proxy->links[1] = list;
    if (list) list->links[0] = proxy;
    list = proxy;
    fixedMoved_ = true;
    return proxy;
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
