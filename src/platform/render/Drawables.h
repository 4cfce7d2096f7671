// What a scene draws with: its enabled cameras, lights and renderers. Each files itself here
// when it is enabled (on an active object) and leaves when it is disabled or destroyed, so a
// frame visits only these instead of asking every component of the scene what it is. Each
// list keeps the order a walk of the scene's objects would meet them (object, then component):
// the order the renderer breaks ties by (two cameras of one depth, lights past the shader's
// count). One per scene, so two devices in one process draw their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/engine/SceneSystem.h"

namespace vz {
class Component;
class Scene;
}  // namespace vz

namespace vz::render {

class Camera;
class Light;
class MeshRenderer;
class InstancedRenderer;

class Drawables : public SceneSystem {
  public:
    /// The scene's lists, made empty on first use.
    static Drawables& Of(Scene& scene);
    /// nullptr while nothing of the scene was ever enabled.
    static Drawables* Find(const Scene& scene);

    /// Enabled ones on active objects, in scene order. An object whose Destroy was asked this
    /// frame is still listed until the end of the frame (it is still enabled): the renderer
    /// skips those itself.
    const std::vector<const Camera*>& cameras();
    const std::vector<const Light*>& lights();
    const std::vector<const MeshRenderer*>& meshRenderers();
    const std::vector<const InstancedRenderer*>& instancedRenderers();

    // Called by the components from OnEnable and OnDisable.
    void Add(const Camera& camera);
    void Remove(const Camera& camera);
    void Add(const Light& light);
    void Remove(const Light& light);
    void Add(const MeshRenderer& renderer);
    void Remove(const MeshRenderer& renderer);
    void Add(const InstancedRenderer& renderer);
    void Remove(const InstancedRenderer& renderer);

  private:
    // Where a component sorts among the scene's: its object's serial, then its own.
    struct Key {
        uint64_t object;
        uint64_t component;
        friend bool operator<(const Key& a, const Key& b) {
            return a.object != b.object ? a.object < b.object : a.component < b.component;
        }
    };
    static Key KeyOf(const Component& c);

    // Sorted by key. A removal leaves a hole (found by binary search, so a scene of thousands
    // unloading costs no quadratic shuffle); holes go when the list is next read, or once they
    // are half of it.
    template <class T>
    class List {
      public:
        void Add(const T& item);
        void Remove(const T& item);
        const std::vector<const T*>& Items();

      private:
        std::vector<Key> keys_;
        std::vector<const T*> slots_;  // nullptr: a hole
        std::size_t holes_ = 0;
    };

    List<Camera> cameras_;
    List<Light> lights_;
    List<MeshRenderer> meshes_;
    List<InstancedRenderer> instanced_;
};

}  // namespace vz::render
