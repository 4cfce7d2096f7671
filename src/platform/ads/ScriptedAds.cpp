/*
 * Lets a test drive adverts by hand: Show logs each request, accepted or refused, and holds an
 * accepted one until Finish clears it and runs its callback.
 */
#include "platform/ads/ScriptedAds.h"

#include <algorithm>

namespace vz::ads {

bool ScriptedAds::Show(AdKind kind, ClosedCallback onClosed) {
    const bool shown = !current_ && IsLoaded(kind);
    requests_.push_back(ShowRequest{kind, shown});
    if (!shown) return false;
    if (consumeOnShow) SetLoaded(kind, false);
    current_ = OnScreen{kind, std::move(onClosed)};
    // `current_` must be filled first, since Finish acts on it; the callback then runs before Show
    // returns.
    if (closeAtOnce) Finish(true);
    return true;
}

bool ScriptedAds::Finish(bool completed) {
    if (!current_) return false;
    OnScreen closed = std::move(*current_);
    current_.reset();
    if (closed.onClosed) closed.onClosed(AdResult{closed.kind, completed});
    return true;
}

int ScriptedAds::ShownCount(AdKind kind) const {
    return static_cast<int>(
        std::count_if(requests_.begin(), requests_.end(),
                      [&](const ShowRequest& r) { return r.shown && r.kind == kind; }));
}

}  // namespace vz::ads
