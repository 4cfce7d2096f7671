// The handlers bound to a control (a button's click). A handler bound with an owner is dropped
// once that owner is destroyed, so a scene can bind a component's method without the button
// ever calling into a dead object.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine/Ref.h"

namespace vz::ui {

class UiEvent {
  public:
    using Handler = std::function<void()>;

    /// A handler that lives as long as the event.
    void AddListener(Handler fn) { listeners_.push_back({nullptr, std::move(fn)}); }
    /// A handler that is skipped (and forgotten) once `owner` is destroyed.
    void AddListener(const Object& owner, Handler fn) {
        listeners_.push_back({owner.liveness(), std::move(fn)});
    }
    void RemoveAllListeners() { listeners_.clear(); }
    size_t listenerCount() const { return listeners_.size(); }

    /// Calls every live handler in the order bound. A handler may bind or unbind others; the
    /// change applies from the next call.
    void Invoke() {
        std::erase_if(listeners_, [](const Listener& l) { return l.owner && !l.owner->alive; });
        const std::vector<Listener> now = listeners_;
        for (const Listener& l : now)
            if (!l.owner || l.owner->alive) l.fn();
    }

  private:
    struct Listener {
        std::shared_ptr<const Liveness> owner;  // null: no owner
        Handler fn;
    };
    std::vector<Listener> listeners_;
};

}  // namespace vz::ui
