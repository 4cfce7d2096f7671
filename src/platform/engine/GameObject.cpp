/*
 * Turns activation changes and new components into OnEnable and OnDisable calls. SetActive hands
 * the earlier state to HierarchyActivationChanged, which walks down the tree; both it and Attach
 * rely on RefreshComponents, which compares what each component should be with its live_ flag.
 * While the scene is building, nothing goes live.
 */
#include "platform/engine/GameObject.h"

#include "platform/engine/Device.h"
#include "platform/engine/Scene.h"

namespace vz {

GameObject::GameObject(Scene& scene, std::string n)
    : name(std::move(n)), scene_(scene), transform_(*this) {}

// Components go first, while the name, tag and transform still exist and references to this object
// still read as alive.
GameObject::~GameObject() { components_.clear(); }

Tag& Tag::operator=(std::string_view value) {
    if (value_ == value) return *this;
    // Retag needs the old tag passed in, as value_ already holds the new one by then.
    std::string old = std::move(value_);
    value_ = std::string(value);
    owner_.scene().Retag(owner_, old);
    return *this;
}

Device& GameObject::device() const { return scene_.device(); }

bool GameObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        device().log().Error("layer " + std::to_string(layer) + " refused for '" + name +
                             "': layers are 0 to 31");
        return false;
    }
    layer_ = layer;
    return true;
}

bool GameObject::activeInHierarchy() const {
    for (const Transform* t = &transform_; t; t = t->parent())
        if (!t->gameObject().activeSelf_) return false;
    return true;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    // Read before the flip: under an inactive parent both readings are false, so no handler runs.
    const bool was = activeInHierarchy();
    activeSelf_ = active;
    HierarchyActivationChanged(was);
}

void GameObject::HierarchyActivationChanged(bool wasActiveInHierarchy) {
    const bool now = activeInHierarchy();
    if (now == wasActiveInHierarchy) return;
    // Routines end before any OnDisable runs. This covers one object; children get theirs through
    // the recursion below.
    if (!now) DeactivateTree();
    // Children first would disable a parent's components last; the order here matches the
    // order objects appear in the hierarchy, parent before children.
    RefreshComponents();
    // Walks a copy, since a handler may change the child list.
    for (Transform* child : std::vector<Transform*>(transform_.children())) {
        GameObject& c = child->gameObject();
        // A child switched off itself was inactive before and stays so, with everything below it.
        if (c.activeSelf_) c.HierarchyActivationChanged(wasActiveInHierarchy);
    }
}

void GameObject::DeactivateTree() {
    for (auto& c : components_) c->StopAllRoutines();
}

void GameObject::RefreshComponents() {
    const bool active = activeInHierarchy() && !scene_.building();
    // By index, because OnEnable may attach a component and grow the list.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component& c = *components_[i];
        const bool want = active && c.enabled_ && !c.destroyed_;
        if (want && !c.live_) {
            // Set before the call, so a nested refresh does not enable it twice.
            c.live_ = true;
            c.OnEnable();
            if (!c.started_) scene_.QueueStart(c);
        } else if (!want && c.live_) {
            c.live_ = false;
            c.OnDisable();
        }
    }
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    c->owner_ = this;
    Component& ref = *c;
    components_.push_back(std::move(c));
    ++componentsVersion_;
    scene_.Register(ref);
    if (scene_.building()) {
        scene_.TrackBuilt(*this);
    } else {
        RefreshComponents();
    }
}

bool GameObject::SendMessage(std::string_view method) {
    bool any = false;
    for (size_t i = 0; i < components_.size(); ++i) {
        Component& c = *components_[i];
        if (!c.destroyed_ && c.Receive(method)) any = true;
    }
    return any;
}

}  // namespace vz
