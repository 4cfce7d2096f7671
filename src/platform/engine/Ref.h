// Weak references to scene objects and components: they read as none once the object is gone.
#pragma once

#include <memory>
#include <vector>

namespace vz {

/// Shared by an object and every reference to it; cleared when the object is destroyed.
struct Liveness {
    bool alive = true;
};

/// Base of everything a reference can name (game objects and components).
class Object {
  public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { life_->alive = false; }

    const std::shared_ptr<Liveness>& liveness() const { return life_; }

  private:
    std::shared_ptr<Liveness> life_ = std::make_shared<Liveness>();
};

/// A reference that knows when its object is gone: get() is nullptr once the object is
/// destroyed, never a dangling pointer. Cheap to copy; the empty Ref is none.
template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p) {
        if (p) {
            object_ = static_cast<const Object*>(p);
            life_ = object_->liveness();
        }
    }
    Ref(T& p) : Ref(&p) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other)
        : Ref(static_cast<T*>(other.get())) {}

    T* get() const { return (life_ && life_->alive) ? ptr_ : nullptr; }
    /// The same object as the engine's base, for code that may not know T (a lower layer
    /// holding a reference a higher one set); nullptr once it is gone.
    const Object* object() const { return (life_ && life_->alive) ? object_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() {
        ptr_ = nullptr;
        object_ = nullptr;
        life_.reset();
    }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

  private:
    T* ptr_ = nullptr;
    const Object* object_ = nullptr;
    std::shared_ptr<const Liveness> life_;
};

/// Element i of a list of references: nullptr when i is out of range or that object is gone.
template <class T>
T* At(const std::vector<Ref<T>>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)].get()
                                                       : nullptr;
}

}  // namespace vz
