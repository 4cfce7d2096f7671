/*
 * Creates, indexes, updates and destroys a scene's game objects and their components. New
 * components join the update lists through Register, but Update and LateUpdate skip them until
 * RunStarts has called their Start. Destruction has two steps: Destroy only queues, and
 * FlushDestroyed later runs the callbacks, then takes the dead out of the update and tag lists
 * before freeing them. That delay lets the passes above it hold raw pointers while callbacks
 * create and destroy things. The tag lists are kept in serial order, so tag lookups return objects
 * in creation order.
 */
#include "platform/engine/Scene.h"

#include <algorithm>

#include "platform/engine/Device.h"

namespace vz {

Scene::Scene(Device& device, std::string name)
    : device_(device), name_(std::move(name)), routines_(device.time()) {}

Scene::~Scene() {
    // Retag does nothing from here on, so a tag changed in a teardown callback cannot refill the
    // cleared index.
    tearingDown_ = true;
    tagIndex_.clear();
    for (const auto& o : objects_) {
        // Only roots are passed in, because DestroyNow walks down to their children itself.
        // Systems are cleared last, so OnDisable and OnDestroy can still reach them through
        // GetSystem.
        if (o->transform().parent() == nullptr) DestroyNow(*o);
    }
    updaters_.clear();
    lateUpdaters_.clear();
    // Children before parents keeps every transform's parent valid while it is destroyed.
    while (!objects_.empty()) objects_.pop_back();
    systemIndex_.clear();
    systems_.clear();
}

GameObject& Scene::CreateObject(std::string name, Transform* parent) {
    objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
    GameObject& o = *objects_.back();
    // Serials start at 1; Retag reads 0 as "not indexed yet" and leaves such an object alone. The
    // newest serial is also the highest, so the push_back below keeps the tag list sorted.
    o.serial_ = nextSerial_++;
    tagIndex_[o.tag.str()].push_back(&o);
    if (parent) o.transform().SetParent(parent, false);
    TrackBuilt(o);
    return o;
}

GameObject* Scene::Build(std::string_view templateName) {
    const auto* builder = device_.content().FindTemplate(templateName);
    if (!builder) {
        device_.log().Error("template '" + std::string(templateName) + "' does not exist");
        return nullptr;
    }
    GameObject& root = CreateObject(std::string(templateName));
    (*builder)(root);
    return &root;
}

GameObject* Scene::Instantiate(std::string_view templateName, const Vector3& position,
                               const Quaternion& rotation, Transform* parent) {
    // Declared first so that it ends last: components get their OnEnable only after the pose and
    // parent below are set. It also closes the build when the template is missing.
    BuildScope build(*this);
    GameObject* root = Build(templateName);
    if (!root) return nullptr;
    root->transform().SetPosition(position);
    root->transform().SetRotation(rotation);
    if (parent) root->transform().SetParent(parent, true);
    return root;
}

GameObject* Scene::Instantiate(std::string_view templateName, Transform& parent) {
    BuildScope build(*this);
    GameObject* root = Build(templateName);
    if (!root) return nullptr;
    root->transform().SetParent(&parent, false);
    return root;
}

// Only the outermost scope does the work: with two nested scopes the count goes 2, 1 and returns,
// then 1, 0 and enables everything built in both.
void Scene::EndBuild() {
    if (--building_ > 0) return;
    // Enabling can create objects of its own; those are outside the scope and enable at once.
    auto built = std::move(built_);
    built_.clear();
    for (GameObject* o : built) o->RefreshComponents();
}

void Scene::Register(Component& c) {
    ++componentCount_;
    c.serial_ = nextComponentSerial_++;
    if (c.updates_) updaters_.push_back(&c);
    if (c.lateUpdates_) lateUpdaters_.push_back(&c);
}

// Moves an object from its old tag's list to the new one. A list that becomes empty keeps its map
// entry, so FlushDestroyed can still find it by tag.
void Scene::Retag(GameObject& o, std::string_view oldTag) {
    if (tearingDown_ || o.serial_ == 0) return;
    if (auto it = tagIndex_.find(oldTag); it != tagIndex_.end()) {
        auto& list = it->second;
        // Tags are mostly set right after the object is made, at the back of its list.
        if (auto at = std::find(list.rbegin(), list.rend(), &o); at != list.rend())
            list.erase(std::next(at).base());
    }
    auto& list = tagIndex_[o.tag.str()];
    // Inserts by serial, not at the end, to keep creation order: object 5 joining a list of 3, 7,
    // 9 goes between 3 and 7.
    const auto at =
        std::lower_bound(list.begin(), list.end(), o.serial_,
                         [](const GameObject* a, uint64_t serial) { return a->serial_ < serial; });
    list.insert(at, &o);
}

void Scene::QueueStart(Component& c) {
    if (c.startQueued_) return;
    c.startQueued_ = true;
    startQueue_.emplace_back(&c);
}

// A delayed request leaves the object unmarked until it is due. An immediate one sets
// destroyPending_ at once, which also drops repeated requests, yet the object's components go on
// updating until the flush.
void Scene::Destroy(GameObject& object, float delay) {
    if (&object.scene() != this) return;
    if (delay > 0) {
        delayed_.push_back({Ref<GameObject>(object), device_.time().time + delay});
        return;
    }
    if (object.destroyPending_) return;
    object.destroyPending_ = true;
    destroyQueue_.emplace_back(object);
}

// The same component can be queued twice here; the flush skips the second entry because destroyed_
// is set by then.
void Scene::Destroy(Component& component) {
    if (&component.scene() != this || component.destroyed_) return;
    componentDestroyQueue_.emplace_back(component);
}

GameObject* Scene::FindWithTag(std::string_view tag) const {
    const auto it = tagIndex_.find(tag);
    if (it == tagIndex_.end()) return nullptr;
    for (GameObject* o : it->second)
        if (o->activeInHierarchy()) return o;
    return nullptr;
}

std::vector<GameObject*> Scene::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    const auto it = tagIndex_.find(tag);
    if (it == tagIndex_.end()) return out;
    for (GameObject* o : it->second)
        if (o->activeInHierarchy()) out.push_back(o);
    return out;
}

// Compares names across the whole object list, whereas the tag lookups above go straight to one
// list.
GameObject* Scene::Find(std::string_view name) const {
    for (const auto& o : objects_)
        if (o->name == name && o->activeInHierarchy()) return o.get();
    return nullptr;
}

void Scene::RunStarts() {
    // A Start may create objects whose Start then runs in the same pass; bounded so a chain of
    // spawners cannot hold the frame forever.
    for (int pass = 0; pass < 32 && !startQueue_.empty(); ++pass) {
        // Taken out of the member first, since a Start that queues more components would otherwise
        // grow the vector being looped over. What is left after 32 passes stays queued for the
        // next call.
        auto queue = std::move(startQueue_);
        startQueue_.clear();
        for (auto& ref : queue) {
            Component* c = ref.get();
            if (!c) continue;
            // Cleared before the checks, so a component that is not live now can be queued again
            // later.
            c->startQueued_ = false;
            if (c->started_ || !c->live_ || c->destroyed_) continue;
            // Set before the call, so a component queued again from inside its own Start is not
            // started twice.
            c->started_ = true;
            c->Start();
        }
    }
    started_ = true;
}

void Scene::FixedStep(float dt) {
    // Reads the size anew each turn and goes by index, so a system added during the step is safe
    // to append and runs in the same step.
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->FixedStep(dt);
}

void Scene::RunUpdates() {
    // Components added during the pass wait for the next frame (they have not started anyway).
    const size_t n = updaters_.size();
    // Goes by index because a callback that adds components can reallocate the list. Entries are
    // removed only in FlushDestroyed, so the first n stay in place during the pass.
    for (size_t i = 0; i < n; ++i) {
        Component* c = updaters_[i];
        if (c->live_ && c->started_ && !c->destroyed_) c->Update();
    }
}

void Scene::RunLateUpdates() {
    const size_t n = lateUpdaters_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = lateUpdaters_[i];
        if (c->live_ && c->started_ && !c->destroyed_) c->LateUpdate();
    }
}

void Scene::RunPhase(Phase phase) {
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->OnPhase(phase);
}

// Runs the teardown callbacks but frees nothing; the caller does that later. The pending flag is
// set here too because children reached by the recursion were never queued, and FlushDestroyed
// picks out the dead by it.
void Scene::DestroyNow(GameObject& o) {
    // Children go first: a parent's OnDestroy still finds a consistent subtree below it
    // being torn down, and no child outlives its parent.
    o.destroyPending_ = true;
    // Loops over a copy, as a callback may change the real child list.
    for (Transform* child : std::vector<Transform*>(o.transform().children()))
        DestroyNow(child->gameObject());
    // The size is read each turn, so a component added by one of these callbacks is torn down as
    // well.
    for (size_t i = 0; i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (c.destroyed_) continue;
        if (c.live_) {
            c.live_ = false;
            c.OnDisable();
        }
        c.StopAllRoutines();
        c.OnDestroy();
        c.destroyed_ = true;
        --componentCount_;
    }
}

void Scene::FlushDestroyed() {
    const double now = device_.time().time;
    // The index moves on only when nothing was erased, since erasing shifts the next entry into
    // this slot.
    for (size_t i = 0; i < delayed_.size();) {
        if (!delayed_[i].object) {
            // The small margin absorbs rounding in the summed frame times: with due at 1.5, a
            // clock at 1.4999995 already counts. Destroy without a delay puts the object in the
            // queue handled below, so it goes in this same flush.
            delayed_.erase(delayed_.begin() + static_cast<long>(i));
        } else if (now + 1e-6 >= delayed_[i].due) {
            Destroy(*delayed_[i].object);
            delayed_.erase(delayed_.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    if (destroyQueue_.empty() && componentDestroyQueue_.empty()) return;

    bool anyObject = false;
    bool anyComponent = false;
    // OnDestroy may ask for more destruction; keep going until nothing is queued (bounded).
    for (int pass = 0; pass < 16 && (!destroyQueue_.empty() || !componentDestroyQueue_.empty());
         ++pass) {
        auto comps = std::move(componentDestroyQueue_);
        componentDestroyQueue_.clear();
        for (auto& ref : comps) {
            Component* c = ref.get();
            if (!c || c->destroyed_) continue;
            if (c->live_) {
                c->live_ = false;
                c->OnDisable();
            }
            c->StopAllRoutines();
            c->OnDestroy();
            c->destroyed_ = true;
            --componentCount_;
            anyComponent = true;
        }
        auto objs = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& ref : objs) {
            if (GameObject* o = ref.get()) {
                DestroyNow(*o);
                anyObject = true;
            }
        }
    }

    // Drop the destroyed from the update order before anything is freed.
    const auto gone = [](Component* c) { return c->destroyed_; };
    updaters_.erase(std::remove_if(updaters_.begin(), updaters_.end(), gone), updaters_.end());
    lateUpdaters_.erase(std::remove_if(lateUpdaters_.begin(), lateUpdaters_.end(), gone),
                        lateUpdaters_.end());
    if (anyComponent) {
        for (auto& o : objects_) {
            // Objects about to be freed take their components with them, so only survivors need
            // their lists trimmed.
            if (o->destroyPending_) continue;
            auto& list = o->components_;
            const auto kept = std::remove_if(list.begin(), list.end(),
                                             [](const auto& c) { return c->destroyed_; });
            if (kept == list.end()) continue;
            list.erase(kept, list.end());
            ++o->componentsVersion_;
        }
    }
    if (anyObject) {
        // Each distinct tag is collected once, so many dead objects sharing a tag cost one pass
        // over its list. The views point into the objects' own tags and stay valid because nothing
        // is freed until the end.
        std::vector<std::string_view> tags;
        for (auto& o : objects_)
            if (o->destroyPending_ &&
                std::find(tags.begin(), tags.end(), o->tag.str()) == tags.end())
                tags.push_back(o->tag.str());
        for (std::string_view tag : tags) {
            auto& list = tagIndex_.find(tag)->second;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [](const GameObject* o) { return o->destroyPending_; }),
                       list.end());
        }
        // Free children before parents so each transform detaches from a live parent.
        std::vector<std::unique_ptr<GameObject>> dead;
        std::vector<std::unique_ptr<GameObject>> kept;
        kept.reserve(objects_.size());
        // Splits in order, so the survivors remain in creation order.
        for (auto& o : objects_) (o->destroyPending_ ? dead : kept).push_back(std::move(o));
        objects_ = std::move(kept);
        while (!dead.empty()) dead.pop_back();
    }
}

}  // namespace vz
