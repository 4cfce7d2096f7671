// The scene's crowd and obstacles on top of the nav mesh.
#include "platform/navigation/NavWorld.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "platform/engine/Device.h"
#include "platform/engine/Scene.h"
#include "platform/navigation/NavAgent.h"
#include "platform/navigation/NavMeshInternal.h"
#include "platform/navigation/NavObstacle.h"

namespace vz::nav {
namespace {

/// Metres around an agent's object (or a requested point) searched for the mesh.
constexpr float kPlaceSearch = 5.0f;
/// Metres an object may be moved by something else before its agent is warped after it.
constexpr float kExternalMove = 1e-3f;
/// Degrees an obstacle may turn before it is carved again.
constexpr float kObstacleTurn = 10.0f;
constexpr int kMaxStraightPath = 256;
/// Agents a step needs before it goes to the worker.
constexpr size_t kWorkerAgents = 16;

unsigned char Flags() {
    return DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
           DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
}

bool Held(const NavAgent& a) { return a.isStopped || !(a.speed > 0); }

/// The sampling pattern of each NavAvoidance level but None, in the crowd's slots of the same
/// number: directions, rings, and how many times the best candidate is refined.
struct Pattern {
    unsigned char divs, rings, depth;
};
constexpr Pattern kPatterns[] = {{7, 2, 3}, {7, 2, 2}, {5, 2, 2}, {5, 2, 1}};
static_assert(std::size(kPatterns) == static_cast<size_t>(NavAvoidance::None));

/// `seen`: within sight of a viewpoint; else it steers the cheap way (see SetViewpoints).
dtCrowdAgentParams Params(NavAgent& a, float maxRadius, bool seen) {
    dtCrowdAgentParams p;
    std::memset(&p, 0, sizeof(p));
    p.radius = std::clamp(a.radius, 0.01f, maxRadius);
    p.height = std::max(a.height, 0.01f);
    p.maxAcceleration = std::max(a.acceleration, 0.0f);
    p.maxSpeed = Held(a) ? 0.0f : a.speed;
    p.collisionQueryRange = std::max(p.radius * 12.0f, 2.0f);
    p.pathOptimizationRange = std::max(p.radius * 30.0f, 10.0f);
    p.separationWeight = 2.0f;
    // A held agent skips the sampling too: its top speed is 0, so every velocity it could pick
    // is zero. Others still steer around it and push it.
    const bool samples =
        seen && !Held(a) && a.avoidance >= NavAvoidance::High && a.avoidance < NavAvoidance::None;
    p.updateFlags = samples ? Flags() : Flags() & ~DT_CROWD_OBSTACLE_AVOIDANCE;
    if (!seen) p.updateFlags &= ~DT_CROWD_OPTIMIZE_VIS;
    p.obstacleAvoidanceType = samples ? static_cast<unsigned char>(a.avoidance) : 0;
    p.queryFilterType = 0;
    p.userData = &a;
    return p;
}

void StopMoving(dtCrowdAgent& ag) {
    dtVset(ag.vel, 0, 0, 0);
    dtVset(ag.nvel, 0, 0, 0);
    dtVset(ag.dvel, 0, 0, 0);
}

Vector3 V(const float* p) { return {p[0], p[1], p[2]}; }

}  // namespace

struct NavWorld::Crowd {
    struct Deleter {
        void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
    };
    std::unique_ptr<dtCrowd, Deleter> crowd;
    float maxRadius = 2.0f;
    bool obstaclesUpToDate = true;

    // The step in flight: the agents it moves with where each stood when it started, and its
    // length. While it is in flight nothing but the step touches the crowd or the mesh.
    struct Before {
        NavAgent* agent;
        float pos[3];
    };
    std::vector<Before> moving;
    float dt = 0;
    bool inFlight = false;

    // The worker: one thread, woken for each step.
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake, done;
    bool work = false, finished = true, quit = false;

    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return work || quit; });
            if (quit) return;
            work = false;
            const float step = dt;
            lock.unlock();
            crowd->update(step, nullptr);
            lock.lock();
            finished = true;
            done.notify_one();
        }
    }
    void Start(float step) {
        inFlight = true;
        dt = step;
        if (!(step > 0)) return;  // nothing moves; Finish still writes the agents back
        // A handful of agents cost less than handing them over (the answer is the same).
        if (!thread.joinable() || moving.size() < kWorkerAgents) {
            crowd->update(step, nullptr);  // no worker: the same step, here
            return;
        }
        {
            const std::lock_guard lock(mutex);
            finished = false;
            work = true;
        }
        wake.notify_one();
    }
    void Wait() {
        if (!thread.joinable()) return;  // (a small step ran in Start, and `finished` stays)
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return finished; });
    }
    ~Crowd() {
        if (!thread.joinable()) return;
        {
            const std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_one();
        thread.join();
    }
};

NavWorld::NavWorld(Scene& scene, std::unique_ptr<NavMesh> mesh, const NavCrowdDesc& desc)
    : scene_(scene), mesh_(std::move(mesh)), crowd_(std::make_unique<Crowd>()) {
    crowd_->maxRadius = desc.maxAgentRadius;
    crowd_->crowd.reset(dtAllocCrowd());
    capacity_ = std::max(desc.maxAgents, 1);
    if (capacity_ != desc.maxAgents)
        scene_.device().log().Warning("nav crowd: " + std::to_string(desc.maxAgents) +
                                      " agents at most raised to 1");
    if (!crowd_->crowd ||
        !crowd_->crowd->init(capacity_, desc.maxAgentRadius, mesh_->impl().mesh.get()))
        scene_.device().log().Error("nav crowd could not be set up (out of memory?)");
    dtObstacleAvoidanceParams oa = *crowd_->crowd->getObstacleAvoidanceParams(0);
    oa.velBias = 0.5f;
    for (size_t level = 0; level < std::size(kPatterns); ++level) {
        oa.adaptiveDivs = kPatterns[level].divs;
        oa.adaptiveRings = kPatterns[level].rings;
        oa.adaptiveDepth = kPatterns[level].depth;
        crowd_->crowd->setObstacleAvoidanceParams(static_cast<int>(level), &oa);
    }
    if (desc.stepOnWorker && crowd_->crowd && DefaultBuildThreads() > 1)
        crowd_->thread = std::thread([c = crowd_.get()] { c->Run(); });
}

NavWorld::~NavWorld() {
    Finish();
    for (NavAgent* a : agents_) {
        a->world_ = nullptr;
        a->crowdIndex_ = -1;
    }
    for (NavObstacle* o : obstacles_) {
        o->world_ = nullptr;
        o->id_ = 0;
    }
}

NavWorld* NavWorld::Of(const Scene& scene) { return scene.GetSystem<NavWorld>(); }

void NavWorld::OnPhase(Phase phase) {
    if (phase == Phase::Navigation) Step(scene_.device().time().deltaTime);
}

bool NavWorld::stepsOnWorker() const { return crowd_->thread.joinable(); }

// ---- agents ---------------------------------------------------------------------------------

void NavWorld::Attach(NavAgent& a) {
    if (a.world_) return;
    Finish();
    a.world_ = this;
    agents_.push_back(&a);
    Join(a);
}

void NavWorld::Detach(NavAgent& a) {
    if (a.world_ != this) return;
    Finish();
    Leave(a);
    a.request_ = NavAgent::Request::None;
    std::erase(agents_, &a);
    a.world_ = nullptr;
}

bool NavWorld::Join(NavAgent& a) {
    // A full crowd refuses at once: no mesh search for an agent that cannot get in.
    if (joined_ >= capacity_) {
        if (!fullReported_)
            scene_.device().log().Error("nav crowd is full (" + std::to_string(capacity_) +
                                        " agents); NavAgent on '" + a.gameObject().name +
                                        "' and any more stay put until one leaves");
        fullReported_ = true;
        return false;
    }
    const Vector3 p = a.transform().position();
    float onMesh[3], onSurface[3];
    if (!mesh_->impl().Nearest(&p.x, kPlaceSearch, 0xffff, onMesh, onSurface)) {
        if (!a.warnedOffMesh_) {
            scene_.device().log().Warning("NavAgent on '" + a.gameObject().name +
                                          "' is not close enough to the nav mesh");
            a.warnedOffMesh_ = true;
        }
        return false;
    }
    const dtCrowdAgentParams params = Params(a, crowd_->maxRadius, a.seen_);
    const int idx = crowd_->crowd->addAgent(onMesh, &params);
    if (idx < 0) return false;  // (only when full, which was answered above)
    a.warnedOffMesh_ = false;
    a.crowdIndex_ = idx;
    ++joined_;
    a.sentAcceleration_ = a.acceleration;
    a.sentRadius_ = a.radius;
    a.sentHeight_ = a.height;
    a.sentAvoidance_ = a.avoidance;
    a.sentSeen_ = a.seen_;
    a.written_ = V(onSurface);
    a.transform().SetPosition(a.written_);
    if (a.hasDestination_ && !a.arrived_) {
        float target[3], targetSurface[3];
        const dtPolyRef ref =
            mesh_->impl().Nearest(&a.destination_.x, kPlaceSearch, 0xffff, target, targetSurface);
        if (ref) crowd_->crowd->requestMoveTarget(idx, ref, target);
    }
    return true;
}

void NavWorld::Leave(NavAgent& a) {
    if (a.crowdIndex_ >= 0) {
        crowd_->crowd->removeAgent(a.crowdIndex_);
        --joined_;
    }
    a.crowdIndex_ = -1;
}

bool NavWorld::RequestDestination(NavAgent& a, const Vector3& target) {
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z))
        return false;
    float onMesh[3], onSurface[3];
    const dtPolyRef ref = mesh_->impl().Nearest(&target.x, kPlaceSearch, 0xffff, onMesh, onSurface);
    if (!ref) return false;
    a.destination_ = V(onSurface);
    a.hasDestination_ = true;
    a.arrived_ = false;
    if (a.crowdIndex_ < 0) return false;
    a.request_ = NavAgent::Request::Move;
    a.requestRef_ = ref;
    dtVcopy(a.requestPoint_, onMesh);
    return true;
}

void NavWorld::ResetPath(NavAgent& a) {
    a.hasDestination_ = false;
    a.arrived_ = false;
    a.request_ = a.crowdIndex_ >= 0 ? NavAgent::Request::Reset : NavAgent::Request::None;
}

bool NavWorld::Warp(NavAgent& a, const Vector3& position) {
    if (a.world_ != this) return false;
    Finish();
    float onMesh[3], onSurface[3];
    if (!mesh_->impl().Nearest(&position.x, kPlaceSearch, 0xffff, onMesh, onSurface)) return false;
    Leave(a);
    a.transform().SetPosition(V(onSurface));
    return Join(a);
}

bool NavWorld::PathPending(const NavAgent& a) const {
    if (a.crowdIndex_ < 0 || !a.hasDestination_ || a.arrived_) return false;
    if (a.request_ == NavAgent::Request::Move) return true;
    const_cast<NavWorld*>(this)->Finish();
    const dtCrowdAgent* ag = crowd_->crowd->getAgent(a.crowdIndex_);
    return ag->targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
           ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           ag->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

bool NavWorld::OnMesh(const NavAgent& a) const {
    if (a.crowdIndex_ < 0) return false;
    const_cast<NavWorld*>(this)->Finish();
    return a.crowdIndex_ >= 0 &&
           crowd_->crowd->getAgent(a.crowdIndex_)->state != DT_CROWDAGENT_STATE_INVALID;
}

float NavWorld::RemainingDistance(const NavAgent& a) const {
    if (!a.hasDestination_) return 0;
    const Vector3 here = a.transform().position();
    if (a.arrived_ || a.crowdIndex_ < 0 || a.request_ != NavAgent::Request::None)
        return glm::distance(here, a.destination_);
    const_cast<NavWorld*>(this)->Finish();
    const dtCrowdAgent* ag = crowd_->crowd->getAgent(a.crowdIndex_);
    if (ag->targetState != DT_CROWDAGENT_TARGET_VALID || ag->corridor.getPathCount() == 0)
        return glm::distance(here, a.destination_);
    float straight[kMaxStraightPath * 3];
    int count = 0;
    const NavMesh::Impl& m = mesh_->impl();
    if (dtStatusFailed(m.query->findStraightPath(
            ag->npos, ag->corridor.getTarget(), ag->corridor.getPath(), ag->corridor.getPathCount(),
            straight, nullptr, nullptr, &count, kMaxStraightPath, 0)) ||
        count == 0)
        return glm::distance(here, a.destination_);
    float length = 0;
    for (int i = 1; i < count; ++i) length += dtVdist(&straight[(i - 1) * 3], &straight[i * 3]);
    // A partial route ends short of the destination; the rest is at least the straight gap.
    if (ag->partial) length += glm::distance(V(ag->corridor.getTarget()), a.destination_);
    return length;
}

Vector3 NavWorld::Velocity(const NavAgent& a) const {
    if (a.crowdIndex_ < 0) return Vector3(0);
    const_cast<NavWorld*>(this)->Finish();
    return V(crowd_->crowd->getAgent(a.crowdIndex_)->vel);
}

void NavWorld::SetViewpoints(std::span<const NavViewpoint> viewpoints) {
    viewpoints_.assign(viewpoints.begin(), viewpoints.end());
}

bool NavWorld::IsSeen(const NavAgent& a) const { return a.seen_; }

// ---- obstacles ------------------------------------------------------------------------------

void NavWorld::Attach(NavObstacle& o) {
    if (o.world_) return;
    o.world_ = this;
    obstacles_.push_back(&o);
}

void NavWorld::Detach(NavObstacle& o) {
    if (o.world_ != this) return;
    Finish();  // the step in flight reads the mesh this changes
    if (o.id_) mesh_->RemoveObstacle(o.id_);
    o.id_ = 0;
    o.carvedValid_ = false;
    std::erase(obstacles_, &o);
    o.world_ = nullptr;
}

void NavWorld::SyncObstacle(NavObstacle& o) {
    const Transform& t = o.transform();
    const Vector3 pos = t.position();
    const Quaternion rot = t.rotation();
    const Vector3 centre = t.TransformPoint(o.center);
    if (o.id_) {
        // The carved cylinder stands upright whatever the object's turn (a fallen camera
        // tumbling under the herd): only its middle moving changes the ground it takes.
        const bool moved = o.shape == NavObstacleShape::Cylinder
                               ? glm::distance(centre, o.carvedCentre_) > o.moveThreshold
                               : glm::distance(pos, o.carvedPosition_) > o.moveThreshold ||
                                     math::Angle(rot, o.carvedRotation_) > kObstacleTurn;
        if (!moved) return;
        mesh_->RemoveObstacle(o.id_);
        o.id_ = 0;
    }
    const Vector3 s = glm::abs(t.lossyScale());
    if (o.shape == NavObstacleShape::Cylinder) {
        const float h = o.height * s.y;
        o.id_ = mesh_->AddObstacle(
            NavCylinder{centre - Vector3(0, h * 0.5f, 0), o.radius * std::max(s.x, s.z), h});
    } else {
        const Vector3 half = glm::abs(o.size) * s * 0.5f;
        const Vector3 up = rot * math::kUp;
        if (up.y > std::cos(5.0f * math::kDeg2Rad)) {
            o.id_ = mesh_->AddObstacle(NavBox{centre, half, t.eulerAngles().y});
        } else {
            // Tumbled (a dropped camera): carve the upright box around its corners.
            Vector3 extent(0);
            for (int k = 0; k < 8; ++k) {
                const Vector3 corner((k & 1) ? half.x : -half.x, (k & 2) ? half.y : -half.y,
                                     (k & 4) ? half.z : -half.z);
                extent = glm::max(extent, glm::abs(rot * corner));
            }
            o.id_ = mesh_->AddObstacle(NavBox{centre, extent, 0});
        }
    }
    if (!o.id_)
        scene_.device().log().Warning("NavObstacle on '" + o.gameObject().name +
                                      "' was not carved: too many obstacles");
    o.carvedPosition_ = pos;
    o.carvedRotation_ = rot;
    o.carvedCentre_ = centre;
}

// ---- the step -------------------------------------------------------------------------------

void NavWorld::Step(float dt) {
    Finish();
    dtCrowd& crowd = *crowd_->crowd;

    // Obstacles first, so this step's agents already steer around their new shapes.
    for (NavObstacle* o : obstacles_) SyncObstacle(*o);
    const bool upToDate = mesh_->UpdateObstacles();
    for (NavObstacle* o : obstacles_) o->carvedValid_ = upToDate && o->id_ != 0;

    std::vector<Crowd::Before>& moving = crowd_->moving;
    moving.clear();
    moving.reserve(agents_.size());
    for (NavAgent* a : agents_) {
        if (a->crowdIndex_ < 0 && !Join(*a)) continue;
        // Moved by something else (a teleport, the network): the agent follows its object.
        const Vector3 here = a->transform().position();
        if (glm::distance(here, a->written_) > kExternalMove) {
            float onMesh[3], onSurface[3];
            if (mesh_->impl().Nearest(&here.x, kPlaceSearch, 0xffff, onMesh, onSurface)) {
                Leave(*a);
                Join(*a);
                a->transform().SetPosition(
                    here);  // Join snapped it; the mover decides where it stands
                a->written_ = here;
                if (a->crowdIndex_ < 0) continue;
            }
        }
        dtCrowdAgent* ag = crowd.getEditableAgent(a->crowdIndex_);
        if (ag->state == DT_CROWDAGENT_STATE_INVALID) {
            // The mesh under it was carved away or rebuilt: put it back on the nearest ground.
            Leave(*a);
            if (!Join(*a)) continue;
            ag = crowd.getEditableAgent(a->crowdIndex_);
        }
        // What was asked for since the last step started.
        if (a->request_ == NavAgent::Request::Move)
            crowd.requestMoveTarget(a->crowdIndex_, static_cast<dtPolyRef>(a->requestRef_),
                                    a->requestPoint_);
        else if (a->request_ == NavAgent::Request::Reset)
            crowd.resetMoveTarget(a->crowdIndex_);
        a->request_ = NavAgent::Request::None;
        a->seen_ = viewpoints_.empty() ||
                   std::any_of(viewpoints_.begin(), viewpoints_.end(), [&](const NavViewpoint& v) {
                       const Vector3 d = here - v.position;
                       return glm::dot(d, d) <= v.range * v.range;
                   });
        // Held and released agents always pass here: exactly the held ones have top speed 0.
        const float wantSpeed = Held(*a) ? 0.0f : a->speed;
        if (wantSpeed != ag->params.maxSpeed || a->acceleration != a->sentAcceleration_ ||
            a->radius != a->sentRadius_ || a->height != a->sentHeight_ ||
            a->avoidance != a->sentAvoidance_ || a->seen_ != a->sentSeen_) {
            const dtCrowdAgentParams p = Params(*a, crowd_->maxRadius, a->seen_);
            crowd.updateAgentParameters(a->crowdIndex_, &p);
            a->sentAcceleration_ = a->acceleration;
            a->sentRadius_ = a->radius;
            a->sentHeight_ = a->height;
            a->sentAvoidance_ = a->avoidance;
            a->sentSeen_ = a->seen_;
        }
        if (Held(*a)) StopMoving(*ag);
        Crowd::Before b{a, {}};
        dtVcopy(b.pos, ag->npos);
        moving.push_back(b);
    }
    // Room again once everyone waiting got in: a crowd that fills up later says so anew.
    if (joined_ < capacity_) fullReported_ = false;
    crowd_->Start(dt);
}

void NavWorld::Finish() {
    Crowd& c = *crowd_;
    if (!c.inFlight) return;
    c.Wait();
    c.inFlight = false;
    dtCrowd& crowd = *c.crowd;
    const float dt = c.dt;
    for (const Crowd::Before& b : c.moving) {
        NavAgent& a = *b.agent;
        if (a.crowdIndex_ < 0) continue;
        dtCrowdAgent* ag = crowd.getEditableAgent(a.crowdIndex_);
        if (Held(a)) {
            StopMoving(*ag);
            dtVcopy(ag->npos, b.pos);  // not even pushed by neighbours while held
        }
        // A destination asked for since the step started is not the one it walked to.
        if (a.hasDestination_ && !a.arrived_ && a.request_ == NavAgent::Request::None &&
            ag->targetState == DT_CROWDAGENT_TARGET_VALID && !ag->partial &&
            dtVdist2D(ag->npos, ag->targetPos) <= std::max(a.stoppingDistance, 0.01f)) {
            crowd.resetMoveTarget(a.crowdIndex_);
            StopMoving(*ag);
            a.arrived_ = true;
        }
        // Moved by something else while the step ran (a teleport): that move stands, and the
        // next step takes the agent from there.
        const bool movedMeanwhile =
            glm::distance(a.transform().position(), a.written_) > kExternalMove;
        if (!movedMeanwhile && dtVdistSqr(ag->npos, b.pos) > 1e-10f) {
            a.written_ = Vector3(ag->npos[0], mesh_->SurfaceHeight(V(ag->npos)), ag->npos[2]);
            a.transform().SetPosition(a.written_);
        }
        if (a.updateRotation && dt > 0) {
            const Vector3 flat(ag->vel[0], 0, ag->vel[2]);
            if (glm::length(flat) > 0.05f) {
                const Quaternion want = math::LookRotation(glm::normalize(flat));
                a.transform().SetRotation(
                    math::RotateTowards(a.transform().rotation(), want, a.angularSpeed * dt));
            }
        }
    }
    c.moving.clear();
}

}  // namespace vz::nav
