// A one-off signal a component raises for whoever listens above it (a bite for the HUD's
// damage arrow), so the lower layer never names the one that listens.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine/Ref.h"

namespace vz {

/// Handlers run at once, in the order they subscribed, on the thread that raises. Each is held
/// with its listener's liveness: a handler whose listener was destroyed is dropped, never
/// called. A handler subscribed while the event is raised first runs at the next Raise; one
/// unsubscribed then is not called again, not even later in the same Raise.
template <class... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;

    /// `listener` owns the subscription: once it is destroyed the handler is gone.
    void Subscribe(const Object& listener, Handler handler) {
        handlers_.push_back(
            {listener.liveness(), &listener, std::make_shared<const Handler>(std::move(handler))});
    }

    /// Drops every handler of `listener`.
    void Unsubscribe(const Object& listener) {
        // Marked, not erased: this may run inside a Raise that is walking the list.
        for (Entry& e : handlers_)
            if (e.listener == &listener) e.dropped = true;
    }

    bool HasListener(const Object& listener) const {
        for (const Entry& e : handlers_)
            if (e.listener == &listener && e.life->alive && !e.dropped) return true;
        return false;
    }

    void Raise(Args... args) {
        std::erase_if(handlers_, [](const Entry& e) { return e.dropped || !e.life->alive; });
        // Only this moment's handlers run; one may subscribe more (appended, so the walk by
        // index stays valid and stops before them) and each is held for its own call, as the
        // list may grow under it. Most raises have one or two handlers and allocate nothing.
        const size_t count = handlers_.size();
        for (size_t i = 0; i < count && i < handlers_.size(); ++i) {
            if (handlers_[i].dropped || !handlers_[i].life->alive) continue;
            const std::shared_ptr<const Handler> call = handlers_[i].handler;
            (*call)(args...);
        }
    }

  private:
    struct Entry {
        std::shared_ptr<Liveness> life;
        const Object* listener;
        std::shared_ptr<const Handler> handler;
        bool dropped = false;
    };
    std::vector<Entry> handlers_;
};

}  // namespace vz
