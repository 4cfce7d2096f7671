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
/// called. Subscribing while the event is being raised takes effect from the next Raise.
template <class... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;

    /// `listener` owns the subscription: once it is destroyed the handler is gone.
    void Subscribe(const Object& listener, Handler handler) {
        handlers_.push_back({listener.liveness(), &listener, std::move(handler)});
    }

    /// Drops every handler of `listener`.
    void Unsubscribe(const Object& listener) {
        std::erase_if(handlers_, [&](const Entry& e) { return e.listener == &listener; });
    }

    bool HasListener(const Object& listener) const {
        for (const Entry& e : handlers_)
            if (e.listener == &listener && e.life->alive) return true;
        return false;
    }

    void Raise(Args... args) {
        std::erase_if(handlers_, [](const Entry& e) { return !e.life->alive; });
        // A handler may subscribe or destroy listeners: walk a copy of this moment's list.
        const std::vector<Entry> now = handlers_;
        for (const Entry& e : now)
            if (e.life->alive) e.handler(args...);
    }

  private:
    struct Entry {
        std::shared_ptr<Liveness> life;
        const Object* listener;
        Handler handler;
    };
    std::vector<Entry> handlers_;
};

}  // namespace vz
