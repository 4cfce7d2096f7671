// A loaded scene: its objects in creation order, its systems, and its routines. Also runs the
// component part of each frame for the device that owns it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Math.h"
#include "platform/engine/RoutineScheduler.h"
#include "platform/engine/SceneSystem.h"

namespace vz {

class Device;

class Scene {
  public:
    Scene(Device& device, std::string name);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    Device& device() const { return device_; }
    RoutineScheduler& routines() { return routines_; }

    /// A new empty object, active, optionally under `parent` (local pose = identity).
    GameObject& CreateObject(std::string name, Transform* parent = nullptr);
    /// A fresh copy of a template at a world pose, then put under `parent` keeping that pose.
    /// nullptr (and an error line) when no template has that name.
    GameObject* Instantiate(std::string_view templateName, const Vector3& position,
                            const Quaternion& rotation, Transform* parent = nullptr);
    /// A fresh copy of a template laid out in `parent`'s space (its own local pose kept).
    GameObject* Instantiate(std::string_view templateName, Transform& parent);

    /// Removes the object (and its children) at the end of this frame, or once `delay` seconds
    /// of game time have passed.
    void Destroy(GameObject& object, float delay = 0);
    /// Removes one component at the end of this frame.
    void Destroy(Component& component);

    /// The first object active in the hierarchy with this tag, in creation order.
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    /// The first active object with this name.
    GameObject* Find(std::string_view name) const;
    template <class T>
    T* FindObjectOfType() const {
        for (const auto& o : objects_)
            if (o->activeInHierarchy() && !o->destroyPending())
                if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

    template <class T>
    T* GetSystem() const {
        const auto it = systemIndex_.find(typeid(T));
        return it == systemIndex_.end() ? nullptr : static_cast<T*>(it->second);
    }
    template <class T, class... Args>
    T& AddSystem(Args&&... args) {
        if (T* existing = GetSystem<T>()) return *existing;
        auto s = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *s;
        systemIndex_[typeid(T)] = s.get();
        systems_.push_back(std::move(s));
        return ref;
    }

    /// While a builder runs, components added to objects wait for the build to end before
    /// their OnEnable, so a builder can set fields first. Nested scopes end together.
    class BuildScope {
      public:
        explicit BuildScope(Scene& s) : s_(s) { ++s_.building_; }
        ~BuildScope() { s_.EndBuild(); }
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

      private:
        Scene& s_;
    };
    bool building() const { return building_ > 0; }

    // ---- the frame, driven by the device --------------------------------------------------
    void RunStarts();
    void FixedStep(float dt);
    void RunUpdates();
    void RunLateUpdates();
    void RunPhase(Phase phase);
    void FlushDestroyed();
    /// The first Start pass after the scene was built has run.
    bool started() const { return started_; }
    /// Components alive (destroyed ones already removed at the last flush).
    size_t componentCount() const { return componentCount_; }
    /// Components visited for Update / LateUpdate each frame: those whose class overrides it.
    size_t updateCount() const { return updaters_.size(); }
    size_t lateUpdateCount() const { return lateUpdaters_.size(); }

    // Used by GameObject.
    void Register(Component& c);
    void Retag(GameObject& o, std::string_view oldTag);
    void QueueStart(Component& c);
    void TrackBuilt(GameObject& o) {
        if (building_ > 0) built_.push_back(&o);
    }

  private:
    void EndBuild();
    void DestroyNow(GameObject& o);
    GameObject* Build(std::string_view templateName);

    Device& device_;
    std::string name_;
    RoutineScheduler routines_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    // Creation order. Only components with per-frame work are listed: the scenery that makes
    // up most of a scene costs nothing a frame.
    std::vector<Component*> updaters_;
    std::vector<Component*> lateUpdaters_;
    size_t componentCount_ = 0;
    struct TagHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Objects by tag, each list in creation order (by serial).
    std::unordered_map<std::string, std::vector<GameObject*>, TagHash, std::equal_to<>> tagIndex_;
    uint64_t nextSerial_ = 1;
    uint64_t nextComponentSerial_ = 1;
    std::vector<Ref<Component>> startQueue_;
    std::vector<Ref<GameObject>> destroyQueue_;
    std::vector<Ref<Component>> componentDestroyQueue_;
    struct Delayed {
        Ref<GameObject> object;
        double due;
    };
    std::vector<Delayed> delayed_;
    std::vector<std::unique_ptr<SceneSystem>> systems_;
    std::unordered_map<std::type_index, SceneSystem*> systemIndex_;
    std::vector<GameObject*> built_;
    int building_ = 0;
    bool started_ = false;
    bool updateListDirty_ = false;
    bool tearingDown_ = false;
};

}  // namespace vz
