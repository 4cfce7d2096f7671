// Hooks for the parts of a frame that belong to a seam rather than to a component: a scene
// system lives and dies with its scene (physics world, nav mesh), a device service with the
// device (net client, input, audio mixer).
#pragma once

namespace vz {

class Scene;

/// The points of the frame at which systems and services run, in frame order.
enum class Phase {
    Input,       ///< 1: touches, keys, buttons
    Network,     ///< 2: connection and room events, remote calls
    Navigation,  ///< 7a: agents move
    Animation,   ///< 7b: animators advance and fire their events
    Render,      ///< 8: drawing (skipped headless)
    Send,        ///< 10: observed state goes out, the connection is flushed
};

class SceneSystem {
  public:
    virtual ~SceneSystem() = default;
    /// One fixed physics step (50 Hz), as many as the frame's game time needs.
    virtual void FixedStep(float /*dt*/) {}
    virtual void OnPhase(Phase /*phase*/) {}
};

class DeviceService {
  public:
    virtual ~DeviceService() = default;
    virtual void OnPhase(Phase /*phase*/) {}
    /// The current scene is about to be destroyed (a scene load is under way).
    virtual void OnSceneUnloading(Scene& /*scene*/) {}
    /// A new scene was built; its components' Start has not run yet.
    virtual void OnSceneLoaded(Scene& /*scene*/) {}
    /// The first frame of the new scene ran the Start of its objects.
    virtual void OnSceneStarted(Scene& /*scene*/) {}
};

}  // namespace vz
