// The scene's navigation: its nav mesh, the crowd that moves every enabled NavAgent, and the
// NavObstacles carved into the mesh. Runs in Phase::Navigation.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/engine/SceneSystem.h"
#include "platform/navigation/NavMesh.h"

namespace vz {
class Scene;
}

namespace vz::nav {

class NavAgent;
class NavObstacle;

/// A place the agents can be seen from, and how far (metres) anything shows from it.
struct NavViewpoint {
    Vector3 position{0, 0, 0};
    float range = 0;
};

struct NavCrowdDesc {
    /// Agents in the crowd at once [Limit: >= 1; less is raised to 1 with a warning line]. One
    /// more waits off the crowd, standing still, with one error line for all that wait, until
    /// an agent leaves.
    int maxAgents = 128;
    float maxAgentRadius = 2.0f;  ///< metres, the largest NavAgent::radius expected
    /// The crowd's steps run on a thread of their own while the frame goes on, when the process
    /// may use more than one core; else in the Navigation phase. Agents move the same either way.
    bool stepOnWorker = true;
};

class NavWorld : public SceneSystem {
  public:
    NavWorld(Scene& scene, std::unique_ptr<NavMesh> mesh, const NavCrowdDesc& desc = {});
    ~NavWorld() override;
    NavWorld(const NavWorld&) = delete;
    NavWorld& operator=(const NavWorld&) = delete;

    /// The scene's nav world, nullptr when the scene has none.
    static NavWorld* Of(const Scene& scene);

    /// The mesh to change (obstacles): waits for a step in flight, which reads it.
    NavMesh& mesh() {
        Finish();
        return *mesh_;
    }
    const NavMesh& mesh() const { return *mesh_; }
    [[nodiscard]] std::optional<Vector3> SamplePosition(const Vector3& point, float maxDistance,
                                                        int areaMask = kAllAreas) const {
        return mesh_->SamplePosition(point, maxDistance, areaMask);
    }

    void OnPhase(Phase phase) override;
    /// One navigation step of `dt` game seconds. The crowd moves one step behind the frame: the
    /// step started at the last Navigation phase (on the worker, while the rest of that frame and
    /// the start of this one ran) is finished and its positions and turns are written to the
    /// objects; then moved obstacles are carved again, the agents' new settings and destinations
    /// go to the crowd, and the next step starts. So an agent shows a decision's first step one
    /// frame after it was taken.
    void Step(float dt);
    /// Waits for the step in flight, if any, and writes its results to the objects. Everything
    /// that touches the crowd between two Navigation phases calls it first.
    void Finish();

    /// Where the agents can be seen from (a player's eyes, a camera) and how far (the fog's end).
    /// An agent out of range of every viewpoint steers the cheap way: no sampled dodging of its
    /// neighbours (separation still keeps them apart) and no shortening of its path by sight,
    /// a fraction of the crowd's work for a walk nobody watches. With no viewpoints (the
    /// default) every agent counts as seen.
    void SetViewpoints(std::span<const NavViewpoint> viewpoints);
    /// Whether the agent counted as seen at the last step.
    bool IsSeen(const NavAgent& agent) const;

    /// Agents in the crowd now, and the most it takes (NavCrowdDesc::maxAgents).
    int agentCount() const { return joined_; }
    int capacity() const { return capacity_; }
    /// Whether steps run on the worker thread (else in the Navigation phase).
    bool stepsOnWorker() const;

    // Used by NavAgent and NavObstacle as they are enabled and disabled.
    void Attach(NavAgent& agent);
    void Detach(NavAgent& agent);
    void Attach(NavObstacle& obstacle);
    void Detach(NavObstacle& obstacle);
    bool RequestDestination(NavAgent& agent, const Vector3& target);
    bool Warp(NavAgent& agent, const Vector3& position);
    void ResetPath(NavAgent& agent);
    bool PathPending(const NavAgent& agent) const;
    bool OnMesh(const NavAgent& agent) const;
    float RemainingDistance(const NavAgent& agent) const;
    Vector3 Velocity(const NavAgent& agent) const;

    struct Crowd;

  private:
    void Launch(float dt);
    bool Join(NavAgent& agent);
    void Leave(NavAgent& agent);
    void SyncObstacle(NavObstacle& obstacle);

    Scene& scene_;
    std::unique_ptr<NavMesh> mesh_;
    std::unique_ptr<Crowd> crowd_;
    std::vector<NavAgent*> agents_;
    std::vector<NavObstacle*> obstacles_;
    std::vector<NavViewpoint> viewpoints_;
    int joined_ = 0;
    int capacity_ = 1;
    bool fullReported_ = false;  // since the crowd last had room
};

}  // namespace vz::nav
