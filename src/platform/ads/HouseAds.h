// The shipped advertising client: our own full-screen house adverts. Each kind counts as
// loaded a while after initialising (and again after each showing), as a network advert
// would; a shown card gets its close button after a few seconds. The UI draws view().
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ads/AdsClient.h"
#include "platform/engine/Math.h"

namespace vz::ads {

struct HouseAdCard {
    std::string title;
    std::string text;
    Color background{0.08f, 0.12f, 0.10f, 1};
};

struct HouseAdsConfig {
    /// Real seconds from initialising, and from each close, until an advert of a kind is loaded.
    float loadDelay = 3;
    /// Real seconds a card stays up before its close button appears.
    float closeDelay = 5;
    /// Shown in turn; must not be empty.
    std::vector<HouseAdCard> cards = DefaultCards();

    static std::vector<HouseAdCard> DefaultCards();
};

/// What the UI draws for the advert on screen.
struct HouseAdView {
    bool visible = false;
    AdKind kind = AdKind::Interstitial;
    const HouseAdCard* card = nullptr;  ///< valid while visible
    float shownFor = 0;                 ///< real seconds on screen
    float closeIn = 0;                  ///< seconds until the close button appears; 0 once it has
    bool closeAvailable = false;
};

class HouseAds : public AdsClient {
  public:
    HouseAds(Device& device, HouseAdsConfig config = {});

    bool IsLoaded(AdKind kind) const override;
    bool Show(AdKind kind, ClosedCallback onClosed = {}) override;
    bool showing() const override { return current_.has_value(); }

    HouseAdView view() const;
    /// The player pressed the close button: refused (false) until it is available. The card
    /// goes, its callback runs (completed), and the kind starts loading again.
    bool Close();

    /// Input phase: loading and on-screen times move on by the frame's real time.
    void OnPhase(Phase phase) override;

  protected:
    void OnInitialized() override;

  private:
    struct Loading {
        bool active = false;
        double waited = 0;
    };
    struct OnScreen {
        AdKind kind;
        size_t card;
        double shownFor = 0;
        ClosedCallback onClosed;
    };
    Loading& slot(AdKind kind) { return loading_[static_cast<int>(kind)]; }
    const Loading& slot(AdKind kind) const { return loading_[static_cast<int>(kind)]; }

    Device& device_;
    HouseAdsConfig config_;
    Loading loading_[2];
    std::optional<OnScreen> current_;
    size_t nextCard_ = 0;
};

}  // namespace vz::ads
