/*
 * Runs house adverts on timers: OnInitialized starts a loading count for each enabled kind,
 * OnPhase advances it with real time, and Show puts a card up once the count reaches `loadDelay`.
 * Close ends the showing, restarts that kind's count and reports to whoever asked for the advert.
 * Both kinds share one screen and one card rotation, but their loading counts are separate.
 */
#include "platform/ads/HouseAds.h"

#include <algorithm>

#include "platform/engine/Device.h"

namespace vz::ads {
namespace {
constexpr double kEpsilon = 1e-6;  // frame times summed in floats must not miss the delay
}

std::vector<HouseAdCard> HouseAdsConfig::DefaultCards() {
    return {
        {"Hunt with a friend",
         "Create a room, copy its name and send it: two hunters see twice as far.",
         Color(0.08f, 0.12f, 0.10f, 1)},
        {"Light up the night",
         "A flare pushes the fog back. Keep one ready when the sun goes down.",
         Color(0.14f, 0.08f, 0.05f, 1)},
        {"Set a trap", "Meat lures it, a trap holds it. Then aim for the head.",
         Color(0.06f, 0.07f, 0.13f, 1)},
    };
}

HouseAds::HouseAds(Device& device, HouseAdsConfig config)
    : AdsClient(device.log()), device_(device), config_(std::move(config)) {
    // Show takes the card index modulo the number of cards, so an empty list would divide by zero.
    if (config_.cards.empty()) config_.cards = HouseAdsConfig::DefaultCards();
    config_.loadDelay = std::max(0.0f, config_.loadDelay);
    config_.closeDelay = std::max(0.0f, config_.closeDelay);
}

void HouseAds::OnInitialized() {
    for (AdKind kind : {AdKind::Interstitial, AdKind::RewardedVideo})
        slot(kind) = Loading{enabled(kind), 0};
}

bool HouseAds::IsLoaded(AdKind kind) const {
    const Loading& l = slot(kind);
    return enabled(kind) && l.active && l.waited + kEpsilon >= config_.loadDelay;
}

bool HouseAds::Show(AdKind kind, ClosedCallback onClosed) {
    if (current_ || !IsLoaded(kind)) return false;
    slot(kind).active = false;  // used up: the next one loads once this one closes
    current_ = OnScreen{kind, nextCard_, 0, std::move(onClosed)};
    nextCard_ = (nextCard_ + 1) % config_.cards.size();
    return true;
}

HouseAdView HouseAds::view() const {
    HouseAdView v;
    if (!current_) return v;
    v.visible = true;
    v.kind = current_->kind;
    v.card = &config_.cards[current_->card];
    v.shownFor = static_cast<float>(current_->shownFor);
    v.closeAvailable = current_->shownFor + kEpsilon >= config_.closeDelay;
    // With a `closeDelay` of 5 and 3.5 seconds shown, `closeIn` is 1.5.
    v.closeIn =
        v.closeAvailable ? 0.0f : static_cast<float>(config_.closeDelay - current_->shownFor);
    return v;
}

bool HouseAds::Close() {
    if (!current_ || !view().closeAvailable) return false;
    OnScreen closed = std::move(*current_);
    // Emptied before the callback runs, or a Show made inside it would be refused as if this card
    // were still up.
    current_.reset();
    slot(closed.kind) = Loading{true, 0};
    // Run last: the callback may show the next advert or load a scene.
    if (closed.onClosed) closed.onClosed(AdResult{closed.kind, true});
    return true;
}

void HouseAds::OnPhase(Phase phase) {
    if (phase != Phase::Input) return;
    const double dt = device_.time().unscaledDeltaTime;
    // The kind on screen is inactive, so its count stands still while its card is up; the other
    // kind's goes on.
    for (Loading& l : loading_)
        if (l.active) l.waited += dt;
    if (current_) current_->shownFor += dt;
}

}  // namespace vz::ads
