// An advertising client for tests and the headless match: adverts are loaded or not as the
// test says, every show request is recorded, and the test closes what is on screen.
#pragma once

#include <optional>
#include <vector>

#include "platform/ads/AdsClient.h"

namespace vz::ads {

struct ShowRequest {
    AdKind kind = AdKind::Interstitial;
    bool shown = false;  ///< false: refused (nothing loaded, or another advert on screen)
};

class ScriptedAds : public AdsClient {
  public:
    explicit ScriptedAds(Log& log) : AdsClient(log) {}

    /// Loaded or not from now on (only counts for kinds the client was initialised with).
    void SetLoaded(AdKind kind, bool loaded) { loaded_[static_cast<int>(kind)] = loaded; }
    /// A shown advert is used up until SetLoaded again, as network adverts are.
    bool consumeOnShow = true;
    /// Close each advert as soon as it shows, completed, as a player tapping straight through.
    bool closeAtOnce = false;

    bool IsLoaded(AdKind kind) const override {
        return enabled(kind) && loaded_[static_cast<int>(kind)];
    }
    bool Show(AdKind kind, ClosedCallback onClosed = {}) override;
    bool showing() const override { return current_.has_value(); }

    /// Closes the advert on screen, running its callback. False when none is on screen.
    bool Finish(bool completed = true);

    const std::vector<ShowRequest>& requests() const { return requests_; }
    /// Adverts of the kind actually shown.
    int ShownCount(AdKind kind) const;

  private:
    struct OnScreen {
        AdKind kind;
        ClosedCallback onClosed;
    };
    bool loaded_[2] = {false, false};
    std::optional<OnScreen> current_;
    std::vector<ShowRequest> requests_;
};

}  // namespace vz::ads
