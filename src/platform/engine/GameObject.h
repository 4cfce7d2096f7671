// A scene object: name, tag, layer, activation, a transform, and the components that give it
// behaviour. Objects are owned by their scene; hold a Ref<GameObject> to keep a reference.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Transform.h"

namespace vz {

class Scene;
class Device;
class GameObject;

/// An object's tag. Reads and compares as a string; assigning it re-files the object in its
/// scene's tag index, which is what keeps FindWithTag from walking every object.
class Tag {
  public:
    explicit Tag(GameObject& owner) : owner_(owner) {}
    Tag(const Tag&) = delete;
    Tag& operator=(const Tag& other) { return *this = std::string_view(other.value_); }
    Tag& operator=(std::string_view value);

    const std::string& str() const { return value_; }
    operator const std::string&() const { return value_; }
    bool empty() const { return value_.empty(); }
    friend bool operator==(const Tag& a, std::string_view b) { return a.value_ == b; }
    friend std::ostream& operator<<(std::ostream& os, const Tag& t) { return os << t.value_; }

  private:
    GameObject& owner_;
    std::string value_ = "Untagged";
};

class GameObject : public Object {
  public:
    GameObject(Scene& scene, std::string name);
    ~GameObject() override;

    std::string name;
    Tag tag{*this};

    Scene& scene() const { return scene_; }
    Device& device() const;
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    /// Layer [Limit: 0..31; a layer outside is refused with an error line, the layer stays as it
    /// was, and false comes back].
    int layer() const { return layer_; }
    bool SetLayer(int layer);

    bool activeSelf() const { return activeSelf_; }
    /// Active itself and every parent is active.
    bool activeInHierarchy() const;
    /// Calls OnEnable/OnDisable of the components whose activation changes (this object and
    /// its children); deactivation also ends their routines.
    void SetActive(bool active);
    /// Set by the scene once Destroy has been asked for this object.
    bool destroyPending() const { return destroyPending_; }
    /// Creation order in the scene, from 1: earlier objects have smaller serials.
    uint64_t serial() const { return serial_; }
    /// Goes up whenever a component is attached to or removed from this object, so a cache
    /// of what its components offer (a view's remote-call handlers) knows when it is stale.
    uint32_t componentsVersion() const { return componentsVersion_; }

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        Component& base = *c;
        base.kind_ = &detail::kComponentKind<T>;
        base.updates_ = detail::OverridesUpdate<T>();
        base.lateUpdates_ = detail::OverridesLateUpdate<T>();
        Attach(std::move(c));
        return ref;
    }

    /// The first component that is a T. For a final T a pointer compare; otherwise a cast
    /// (a base class or an interface: a Graphic, a Collider, a PointerHandler).
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = As<T>(c.get()); t && !c->destroyed_) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_)
            if (auto* t = As<T>(c.get()); t && !c->destroyed_) out.push_back(t);
        return out;
    }
    /// This object first, then its children depth-first; inactive ones only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (Transform* child : transform_.children())
            if (T* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    /// This object first, then each parent up to the root.
    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->parent())
            if (T* c = t->gameObject().GetComponent<T>()) return c;
        return nullptr;
    }

    /// Calls `method` on every component of this object that binds it. Returns whether any did.
    bool SendMessage(std::string_view method);

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Used by the scene and the transform.
    void HierarchyActivationChanged(bool wasActiveInHierarchy);
    void RefreshComponents();

  private:
    friend class Scene;
    template <class T>
    static T* As(Component* c) {
        using Plain = std::remove_cv_t<T>;
        if constexpr (std::is_final_v<Plain> && std::is_base_of_v<Component, Plain>)
            return c->kind_ == &detail::kComponentKind<Plain> ? static_cast<Plain*>(c) : nullptr;
        else
            return dynamic_cast<T*>(c);
    }
    void Attach(std::unique_ptr<Component> c);
    void DeactivateTree();
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) {
        if (!includeInactive && !activeInHierarchy()) return;
        for (T* t : GetComponents<T>()) out.push_back(t);
        for (Transform* child : transform_.children())
            child->gameObject().CollectInChildren<T>(out, includeInactive);
    }

    Scene& scene_;
    uint64_t serial_ = 0;  // creation order in the scene, 1-based: the tag index keeps it
    Transform transform_;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool destroyPending_ = false;
    uint32_t componentsVersion_ = 0;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace vz
