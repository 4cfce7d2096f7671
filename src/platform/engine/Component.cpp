/*
 * Gives a component its surroundings and its routines through the object that owns it: scene and
 * device are reached by way of owner_, and routines are handed to the scene's runner with the
 * component as their key. Named messages are looked up in the component's own list.
 */
#include "platform/engine/Component.h"

#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"

namespace vz {

Component::~Component() {
    // Routines are tied to this component, so they are stopped before it goes.
    if (!routines_.empty() && owner_) owner_->scene().routines().StopAll(*this);
}

// These shortcuts follow owner_ unchecked, so they need an attached component.
Transform& Component::transform() const { return owner_->transform(); }
Scene& Component::scene() const { return owner_->scene(); }
Device& Component::device() const { return owner_->scene().device(); }
const Time& Component::time() const { return device().time(); }
Random& Component::random() const { return device().random(); }
Log& Component::log() const { return device().log(); }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    // Stored before the refresh so the owner sees the new state.
    enabled_ = enabled;
    if (owner_) owner_->RefreshComponents();
}

RoutineId Component::StartRoutine(Routine routine) {
    // The object's activity counts here, not the component's own enabled flag.
    if (!owner_ || destroyed_ || !owner_->activeInHierarchy()) {
        log().Error("routine not started: '" + (owner_ ? owner_->name : std::string("?")) +
                    "' is inactive");
        return 0;
    }
    return scene().routines().Start(*this, std::move(routine));
}

void Component::StopRoutine(RoutineId id) {
    // 0 is what a refused StartRoutine returns, so it can be passed back harmlessly.
    if (owner_ && id != 0) scene().routines().Stop(*this, id);
}

void Component::StopAllRoutines() {
    if (owner_ && !routines_.empty()) scene().routines().StopAll(*this);
}

// The first handler with a matching name runs; later ones of that name are not reached.
bool Component::Receive(std::string_view method) {
    for (auto& [name, fn] : messages_) {
        if (name == method) {
            fn();
            return true;
        }
    }
    return false;
}

bool Component::HasMessage(std::string_view method) const {
    for (const auto& m : messages_)
        if (m.first == method) return true;
    return false;
}

}  // namespace vz
