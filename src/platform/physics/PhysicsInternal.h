// The Bullet side of the physics module: records the world keeps per collider and per body.
// Included only by this module's .cpp files; nothing outside the module sees Bullet.
#pragma once

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/physics/BodyBroadphase.h"
#include "platform/physics/CellMap.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace vz::physics::detail {

inline btVector3 ToBt(const Vector3& v) { return {v.x, v.y, v.z}; }
inline Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion FromBt(const btQuaternion& q) { return Quaternion(q.w(), q.x(), q.y(), q.z()); }

/// What a btCollisionObject's user pointer points at (its user index says which).
enum ObjectKind : int { kColliderObject = 1, kBodyObject = 2, kGroupObject = 3 };

/// Broadphase groups. Solid scenery and triggers never pair with each other in the dynamics
/// world: triggers are tested on their own after each step, and static-static pairs are waste.
enum Group : int { kSolidGroup = 1, kTriggerGroup = 2, kDynamicGroup = 4 };

struct BodyRecord;
struct StaticGroup;
struct ColliderRecord;

/// A trigger's last answer for one standalone neighbour: touching or not, at this relative pose.
struct PairMemo {
    const ColliderRecord* other = nullptr;
    btTransform relative;
    bool touching = false;
};

/// Poses equal to well under the touch slop (1e-5 m, 1e-5 in each rotation entry).
inline bool SamePose(const btTransform& a, const btTransform& b) {
    const btVector3 d = a.getOrigin() - b.getOrigin();
    if (std::fabs(d.x()) > 1e-5f || std::fabs(d.y()) > 1e-5f || std::fabs(d.z()) > 1e-5f)
        return false;
    for (int i = 0; i < 3; ++i) {
        const btVector3 r = a.getBasis()[i] - b.getBasis()[i];
        if (std::fabs(r.x()) > 1e-5f || std::fabs(r.y()) > 1e-5f || std::fabs(r.z()) > 1e-5f)
            return false;
    }
    return true;
}

struct ColliderRecord {
    Collider* collider = nullptr;
    ShapeDesc desc;
    std::unique_ptr<btStridingMeshInterface> mesh;  // a mesh shape's view of the collider's arrays
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;  // the standalone object
    bool standaloneInWorld = false;
    BodyRecord* body = nullptr;    // part of this body's compound instead
    StaticGroup* group = nullptr;  // or part of the scenery of one ground cell
    int childIndex = -1;
    size_t slot = 0;      // index in the world's collider list
    int shapeIndex = -1;  // a SceneryCollider's shape: its index
    int layer = -1;       // and its layer (else the object's)
    bool concave = false;
    // A trigger's answers from its last step, valid while the world's shapes are unchanged
    // (`memoEpoch`): a pair whose relative pose has not moved (a trigger on an animal and the
    // animal's own body) touches or not as it did.
    std::vector<PairMemo> memo;
    uint64_t memoEpoch = 0;
    // A trigger's last word on the ground, for the same pose and epoch (0: none kept, as when a
    // height field may move): which height field it surely touches or keeps clear of (none:
    // Bullet decides), and whether it touches.
    btTransform groundPose;
    uint64_t groundEpoch = 0;
    ColliderRecord* ground = nullptr;
    bool groundTouches = false;
    // A trigger's contacts at its last test, at this pose and epoch: while neither it nor
    // anything near it moves, they are what a new test would find.
    std::vector<ColliderRecord*> lastFound;
    btTransform testedPose;
    uint64_t testedEpoch = 0;
    // A standalone mover's broadphase box when triggers were last delivered.
    btVector3 deliveredLo{0, 0, 0}, deliveredHi{0, 0, 0};

    // The object's transform as of the last sync: while it reads the same, nothing moved.
    uint64_t syncedPoseVersion = ~uint64_t{0};
    // Object pose and scale last pushed to Bullet.
    Vector3 position{0, 0, 0};
    Quaternion rotation{1, 0, 0, 0};
    Vector3 scale{1, 1, 1};
    // Shape centre relative to the object origin, object axes, scale applied.
    Vector3 offset{0, 0, 0};
    // Dimensions with the scale applied, for ContainsPoint.
    Vector3 halfExtents{0, 0, 0};
    float radius = 0;
    float halfSegment = 0;  // capsule: half the distance between the cap centres

    GameObject& gameObject() const { return collider->gameObject(); }
    /// The layer queries see: the shape's own for scenery, else its object's.
    int Layer() const { return layer >= 0 ? layer : collider->gameObject().layer(); }
    /// World pose of the shape (where the standalone object sits).
    btTransform ShapeTransform() const;
    /// The shape's pose as the world knows it now (inside a body: the body's pose times the
    /// child's).
    btTransform CurrentShapeTransform() const;
    bool Contains(const Vector3& worldPoint) const;
};

/// Whether the surface of height field `ground` passes through `shape` under (or over) the
/// shape's centre, whichever way its grid cell is split into triangles. A sure sign the two
/// touch, far cheaper than testing every triangle under the shape; false says nothing.
bool SurfaceThrough(const ColliderRecord& ground, const ColliderRecord& shape);
/// The same for a sphere (an overlap query).
bool SurfaceThrough(const ColliderRecord& ground, const Vector3& centre, float radius);
/// The surface of a level height field `ground` under `point` (the higher of the two ways its
/// grid cell may be split), or nullopt off the grid or for a tilted or mirrored one.
std::optional<float> SurfaceHeightUnder(const ColliderRecord& ground, const Vector3& point);
/// Whether the bounds [lo, hi] lie wholly above or wholly below every corner of height field
/// `ground` under them: then nothing inside them touches its surface. False says nothing.
bool ClearOfSurface(const ColliderRecord& ground, const btVector3& lo, const btVector3& hi);
/// Whether a sphere keeps more than the touch slop off every triangle of height field `ground`
/// under it, whichever way each cell is split. False says nothing.
bool SphereClearOfSurface(const ColliderRecord& ground, const Vector3& centre, float radius);

/// Squared distance between the segments [p1, q1] and [p2, q2] (either may be a point).
float SegmentDistance2(const btVector3& p1, const btVector3& q1, const btVector3& p2,
                       const btVector3& q2);
/// Whether the shapes of `a` at `pa` and `b` at `pb` come within the touch slop of each other,
/// answered exactly for spheres and capsules with each other and a sphere with a box; nullopt
/// for every other pair (Bullet's to answer). The poses are the shapes' own (see ShapeTransform).
std::optional<bool> PrimitivesTouch(const ColliderRecord& a, const btTransform& pa,
                                    const ColliderRecord& b, const btTransform& pb);

struct BodyRecord {
    Rigidbody* rigidbody = nullptr;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    std::vector<ColliderRecord*> children;
    bool inWorld = false;  // wanted in the world (it leaves for a moment while its shape changes)
    // Object pose last written by (or read into) the body.
    Vector3 position{0, 0, 0};
    Quaternion rotation{1, 0, 0, 0};
    // Its broadphase box and shape bounds, together, when triggers were last delivered.
    btVector3 deliveredLo{0, 0, 0}, deliveredHi{0, 0, 0};
    // Metres a step must move it before its motion is swept (0: never), and the box it may
    // sweep through in the coming step.
    float ccdThreshold = 0;
    btVector3 sweepLo{0, 0, 0}, sweepHi{0, 0, 0};
};

/// Static, solid colliders of one square of ground, as one compound object. Bullet walks every
/// collision object of the world several times a step while anything moves; thousands of
/// trunks and rocks as a few dozen groups make a step cost what the moving bodies cost.
/// Queries see a group as one object and then filter its children (layer, self, origin inside).
struct StaticGroup {
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btCollisionObject> object;
    std::vector<ColliderRecord*> children;  // child i of the compound
    bool inWorld = false;

    /// Whether a child's bounds overlap [lo, hi] (world space: the group sits at the origin).
    bool AnyChildNear(const btVector3& lo, const btVector3& hi) const {
        const btDbvt* tree = compound->getDynamicAabbTree();
        if (!tree) return true;
        return tree->m_root && AnyLeafIn(*tree->m_root, btDbvtVolume::FromMM(lo, hi));
    }
    /// Calls `visit(i)` for every child i whose bounds overlap [lo, hi]; false (and nothing
    /// visited) if the compound keeps no tree of its children.
    template <class Visit>
    bool ForEachChildIn(const btVector3& lo, const btVector3& hi, Visit&& visit) const {
        const btDbvt* tree = compound->getDynamicAabbTree();
        if (!tree) return false;
        if (tree->m_root) VisitLeaves(*tree->m_root, btDbvtVolume::FromMM(lo, hi), visit);
        return true;
    }
    template <class Visit>
    static void VisitLeaves(const btDbvtNode& n, const btDbvtVolume& box, Visit& visit) {
        if (!Intersect(n.volume, box)) return;
        if (n.isleaf()) {
            visit(n.dataAsInt);
            return;
        }
        VisitLeaves(*n.childs[0], box, visit);
        VisitLeaves(*n.childs[1], box, visit);
    }
    /// Stops at the first child found, where Bullet's walk would visit every one.
    static bool AnyLeafIn(const btDbvtNode& n, const btDbvtVolume& box) {
        if (!Intersect(n.volume, box)) return false;
        if (n.isleaf()) return true;
        return AnyLeafIn(*n.childs[0], box) || AnyLeafIn(*n.childs[1], box);
    }
};

/// Metres per side of the ground square a static group gathers.
inline constexpr float kStaticGroupCell = 128;

inline StaticGroup* GroupOf(const btCollisionObject* o) {
    return o && o->getUserIndex() == kGroupObject ? static_cast<StaticGroup*>(o->getUserPointer())
                                                  : nullptr;
}

/// The collider a Bullet object and child/shape index stand for, or nullptr.
inline ColliderRecord* RecordOf(const btCollisionObject* o, int childIndex) {
    if (!o) return nullptr;
    if (o->getUserIndex() == kColliderObject)
        return static_cast<ColliderRecord*>(o->getUserPointer());
    if (StaticGroup* g = GroupOf(o)) {
        if (childIndex < 0 || childIndex >= static_cast<int>(g->children.size())) return nullptr;
        return g->children[static_cast<size_t>(childIndex)];
    }
    if (o->getUserIndex() == kBodyObject) {
        auto* b = static_cast<BodyRecord*>(o->getUserPointer());
        if (b->children.empty()) return nullptr;
        if (childIndex < 0 || childIndex >= static_cast<int>(b->children.size()))
            return b->children[0];
        return b->children[static_cast<size_t>(childIndex)];
    }
    return nullptr;
}

/// The game object a Bullet object belongs to; nullptr for a static group, whose children each
/// have their own.
inline GameObject* ObjectOf(const btCollisionObject* o) {
    if (!o) return nullptr;
    if (o->getUserIndex() == kColliderObject)
        return &static_cast<ColliderRecord*>(o->getUserPointer())->gameObject();
    if (o->getUserIndex() == kBodyObject)
        return &static_cast<BodyRecord*>(o->getUserPointer())->rigidbody->gameObject();
    return nullptr;
}

/// Shapes closer than this count as touching (contact normals and depths carry ~0.1 mm noise).
inline constexpr float kTouchSlop = 0.001f;

/// Collects the colliders a query object touches (contactTest), each once.
struct TouchCallback : btCollisionWorld::ContactResultCallback {
    TouchCallback(const btCollisionObject* q, LayerMask m, QueryTriggers t, const GameObject* s)
        : query(q), mask(m), triggers(t), self(s) {
        q->getCollisionShape()->getAabb(q->getWorldTransform(), lo, hi);
    }
    btVector3 lo, hi;  // the query's bounds
    const btCollisionObject* query;
    LayerMask mask;
    QueryTriggers triggers;
    const GameObject* self;  // colliders of this object are not reported (a trigger's own body)
    const btCollisionObject* skip = nullptr;  // already known to touch: not tested again
    mutable std::vector<ColliderRecord*> found;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o == query || o == skip) return false;
        // The tree's leaves are padded; only what the query's bounds meet can touch it.
        if (!TestAabbAgainstAabb2(lo, hi, proxy->m_aabbMin, proxy->m_aabbMax)) return false;
        // A group's children are filtered one by one below; a group none of whose children
        // comes near is skipped before Bullet sets up its compound test.
        if (const StaticGroup* g = GroupOf(o)) return g->AnyChildNear(lo, hi);
        const GameObject* go = ObjectOf(o);
        if (!go || go == self) return false;
        if (!(mask & LayerBit(go->layer()))) return false;
        if (o->getUserIndex() == kColliderObject && triggers == QueryTriggers::Ignore &&
            static_cast<const ColliderRecord*>(o->getUserPointer())->collider->isTrigger())
            return false;
        return true;
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int,
                             int index0, const btCollisionObjectWrapper* w1, int,
                             int index1) override {
        if (cp.getDistance() > kTouchSlop) return 0;
        const bool firstIsQuery = w0->getCollisionObject() == query;
        const btCollisionObject* other =
            firstIsQuery ? w1->getCollisionObject() : w0->getCollisionObject();
        ColliderRecord* r = RecordOf(other, firstIsQuery ? index1 : index0);
        if (r && r->group && (&r->gameObject() == self || !(mask & LayerBit(r->Layer())))) return 0;
        if (r && std::find(found.begin(), found.end(), r) == found.end()) found.push_back(r);
        return 0;
    }
};

struct SweepHit {
    float fraction = 1;
    Vector3 normal{0, 1, 0};  // contact normal; at an edge it leans between the two faces
    Vector3 point{0, 0, 0};
    ColliderRecord* other = nullptr;
};

}  // namespace vz::physics::detail

namespace vz::physics {

struct PhysicsWorld::Impl {
    explicit Impl(Scene& s);
    ~Impl();

    Scene& scene;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    detail::BodyBroadphase broadphase{detail::kDynamicGroup};
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    // Registration order. A removed collider leaves a hole (its record's `slot` finds it at
    // once) and the holes are closed when they are half the list: a scene's teardown removes
    // thousands of colliders, and erasing each from the middle was quadratic.
    std::vector<std::unique_ptr<detail::ColliderRecord>> colliders;
    size_t colliderHoles = 0;
    std::vector<std::unique_ptr<detail::BodyRecord>> bodies;
    std::vector<detail::ColliderRecord*> movers;    // standalone, not static: synced each step
    std::vector<detail::ColliderRecord*> triggers;  // standalone triggers, by serial
    std::vector<detail::ColliderRecord*> grounds;  // height fields: rays walk their grid themselves
    std::unordered_map<int64_t, std::unique_ptr<detail::StaticGroup>> groups;  // by ground cell
    std::unordered_map<const Collider*, std::vector<detail::ColliderRecord*>>
        scenery;  // a record per shape
    bool listsDirty = false;
    uint32_t nextSerial = 1;
    size_t addsSinceOptimize = 0;
    /// Trigger pairs touching after the last step: (lower serial << 32) | higher serial.
    detail::PairSet touching;
    detail::PairSet touchingNext;  // the next step's, kept for its buffer
    // Buffers a trigger's contact test fills, kept from one trigger to the next so a step with a
    // hundred triggers does not allocate for each of them.
    std::vector<detail::ColliderRecord*> scratchFound;
    std::vector<detail::PairMemo> scratchMemo;
    /// Bumped whenever a collider or body comes, goes or changes shape: triggers' memos lapse.
    uint64_t epoch = 1;
    /// The epoch triggers were last delivered in (0: never).
    uint64_t deliveredEpoch = 0;
    /// Boxes swept by whatever moved since the last delivery (its box then and now, together).
    std::vector<std::pair<btVector3, btVector3>> movedSinceDelivery;
    struct TriggerContact {
        uint64_t key;
        detail::ColliderRecord* a;  // the trigger whose test found it
        detail::ColliderRecord* b;
    };
    std::vector<TriggerContact> contactsNow;  // kept between steps for its buffer
    std::vector<TriggerContact> contactsUnique, contactsStarted;  // the same

    void RefreshLists();
    void MaybeOptimize();
    void BuildShape(detail::ColliderRecord& r);
    void BuildShape(detail::ColliderRecord& r, const ShapeDesc& desc, const Vector3& center);
    void AddScenery(Collider& c, const std::vector<SceneryShape>& shapes);
    void RemoveScenery(Collider& c);
    void DropRecord(detail::ColliderRecord& r);
    void ReadPose(detail::ColliderRecord& r);
    void AddStandalone(detail::ColliderRecord& r);
    void AddToGroup(detail::ColliderRecord& r);
    void RemoveFromGroup(detail::ColliderRecord& r);
    void RemoveStandalone(detail::ColliderRecord& r);
    void PlaceStandalone(detail::ColliderRecord& r);
    /// Pushes a standalone collider's object pose to Bullet if it changed; true if it moved.
    bool SyncCollider(detail::ColliderRecord& r);
    void SyncBody(detail::BodyRecord& b);
    /// The ground is solid under its surface: a body whose middle was driven under a height
    /// field (pressed there by a collider game code moved into it) is put back on top, its fall
    /// stopped, instead of falling out of the world.
    void KeepAboveGround(detail::BodyRecord& b);
    /// Sweeps a fast body's motion only where the sweep could meet something: a flare in open
    /// air, its whole path this step clear of the ground and of every other collider, moves
    /// as Bullet's sweep would have let it, without the sweep.
    void SweepOnlyNearColliders(float dt);
    void RebuildBody(detail::BodyRecord& b);
    void DetachBodyShapes(detail::BodyRecord& b);
    void Absorb(detail::BodyRecord& b, detail::ColliderRecord& r);
    void WakeBodiesNear(const btVector3& aabbMin, const btVector3& aabbMax);
    void ForgetPairs(uint32_t serial);
    void SyncAll();
    /// Fills `movedSinceDelivery` from the movers' and bodies' boxes against the last delivery.
    void NoteMovesSinceDelivery();
    void DeliverTriggers();
    /// Adds to `cb.found` what trigger `t` touches, its own object and `cb.skip` left out:
    /// simple pairs answered here, the rest by Bullet (or by the trigger's memo of Bullet).
    void FindTriggerContacts(detail::ColliderRecord& t, detail::TouchCallback& cb);

    /// First solid, non-self surface met by `shape` moving from `from` to `to` (upright), facing
    /// against the motion.
    std::optional<detail::SweepHit> Sweep(const detail::ColliderRecord& self, const Vector3& from,
                                          const Vector3& to) const;
    /// Normal of the solid surface straight below `from` within `depth` metres, leaving out
    /// `self`'s object and triggers (the face under an edge contact).
    std::optional<Vector3> SurfaceBelow(const detail::ColliderRecord& self, const Vector3& from,
                                        float depth) const;
    /// Push that takes `shape` at `centre` out of the solid colliders it overlaps (zero if none).
    Vector3 Penetration(const detail::ColliderRecord& self, const Vector3& centre);
};

}  // namespace vz::physics
