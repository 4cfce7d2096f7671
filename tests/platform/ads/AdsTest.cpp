// Adverts: the application key check, the house adverts' load delay and close button, and
// the scripted client the game's tests drive.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "platform/ads/AdsBuildSettings.h"
#include "platform/ads/HouseAds.h"
#include "platform/ads/ScriptedAds.h"

namespace vz::ads {
namespace {

using test::TestDevice;

// Three runs of the sixteen hex digits give the 48 characters CheckAppKey wants; the cases below
// cut this key or swap in one character.
const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(AppKey, OnlyFortyEightLowercaseHexCharactersPass) {
    struct Case {
        std::string key;
        std::string error;
    };
    const std::string must = "advertising key must be 48 lowercase hexadecimal characters, ";
    // Positions in the messages count from 1: "0123A" puts the capital at index 4, reported as
    // character 5. Swapped keys stay 48 long, because a wrong length is reported by its count
    // instead. The newline is named by its byte value.
    const Case cases[] = {
        {kKey, ""},
        {"", must + "got 0"},
        {kKey.substr(1), must + "got 47"},
        {kKey + "0", must + "got 49"},
        {"0123A" + kKey.substr(5), must + "character 5 is 'A'"},
        {kKey.substr(0, 47) + "g", must + "character 48 is 'g'"},
        {" " + kKey.substr(1), must + "character 1 is ' '"},
        {kKey.substr(0, 10) + "\n" + kKey.substr(11), must + "character 11 is byte 10"},
    };
    for (const auto& c : cases) EXPECT_EQ(CheckAppKey(c.key), c.error) << c.key;
    EXPECT_EQ(CheckAppKey(BuildAppKey()), "") << "the build's own key";
}

// The device is declared before ads because ads is initialised from it, and members are set up in
// declaration order. With 0.1 s frames the default delays take 20 frames to load an advert and 30
// before it may be closed.
struct House {
    TestDevice t;
    HouseAds& ads;
    explicit House(HouseAdsConfig config = {.loadDelay = 2, .closeDelay = 3})
        : ads(t.device->AddServiceAs<HouseAds, AdsClient>(
              std::make_unique<HouseAds>(*t.device, config))) {}
};

TEST(HouseAds, MalformedKeyIsRefusedWithAClearErrorAndNothingEverLoads) {
    House h;
    EXPECT_FALSE(h.ads.Initialize("85460DCD", {AdKind::Interstitial, AdKind::RewardedVideo}));
    EXPECT_FALSE(h.ads.initialized());
    EXPECT_EQ(h.t.device->log().Count(
                  LogLevel::Error,
                  "ads: advertising key must be 48 lowercase hexadecimal characters, got 8"),
              1);
    // 500 frames of the default 0.02 s are 10 s, five times the load delay, so a load started
    // despite the refused key would have finished.
    h.t.Frames(500);
    EXPECT_FALSE(h.ads.IsLoaded(AdKind::Interstitial));
    EXPECT_FALSE(h.ads.Show(AdKind::Interstitial));
}

TEST(HouseAds, LoadedOnlyAfterItsDelayInRealTime) {
    House h;
    EXPECT_EQ(AdsClient::Of(*h.t.device), &h.ads);
    ASSERT_TRUE(h.ads.Initialize(kKey, {AdKind::Interstitial}));
    h.t.device->time().timeScale = 0;  // a stopped game does not stop adverts loading
    h.t.Frames(19, 0.1f);
    EXPECT_FALSE(h.ads.IsLoaded(AdKind::Interstitial)) << "1.9 s of 2";
    h.t.Frames(1, 0.1f);
    EXPECT_TRUE(h.ads.IsLoaded(AdKind::Interstitial));
    EXPECT_FALSE(h.ads.IsLoaded(AdKind::RewardedVideo)) << "not a kind it was initialised with";
    EXPECT_FALSE(h.ads.Show(AdKind::RewardedVideo));
}

TEST(HouseAds, CardGetsItsCloseButtonAfterTheDelayAndThenReloads) {
    House h;
    ASSERT_TRUE(h.ads.Initialize(kKey, {AdKind::Interstitial, AdKind::RewardedVideo}));
    h.t.Frames(20, 0.1f);
    EXPECT_FALSE(h.ads.view().visible);

    std::vector<AdResult> closed;
    ASSERT_TRUE(h.ads.Show(AdKind::RewardedVideo, [&](const AdResult& r) { closed.push_back(r); }));
    EXPECT_FALSE(h.ads.IsLoaded(AdKind::RewardedVideo)) << "used up while on screen";
    EXPECT_FALSE(h.ads.Show(AdKind::Interstitial)) << "one advert at a time";
    HouseAdView v = h.ads.view();
    ASSERT_TRUE(v.visible);
    EXPECT_EQ(v.kind, AdKind::RewardedVideo);
    ASSERT_NE(v.card, nullptr);
    EXPECT_EQ(v.card->title, HouseAdsConfig::DefaultCards()[0].title);
    EXPECT_FALSE(v.closeAvailable);

    // 29 frames are 2.9 s of the 3 s close delay, which leaves 0.1 s; the tolerance takes up float
    // rounding. Until the delay is over, Close refuses and must not run the callback.
    h.t.Frames(29, 0.1f);
    v = h.ads.view();
    EXPECT_FALSE(v.closeAvailable);
    EXPECT_NEAR(v.closeIn, 0.1f, 1e-4);
    EXPECT_FALSE(h.ads.Close());
    EXPECT_TRUE(closed.empty());
    h.t.Frames(1, 0.1f);
    EXPECT_TRUE(h.ads.view().closeAvailable);
    ASSERT_TRUE(h.ads.Close());
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].kind, AdKind::RewardedVideo);
    EXPECT_TRUE(closed[0].completed);
    EXPECT_FALSE(h.ads.view().visible);

    // Loading starts over when the advert closes, not when it is shown: its 3 s on screen are
    // longer than the 2 s load delay, yet the kind is still not loaded here.
    EXPECT_FALSE(h.ads.IsLoaded(AdKind::RewardedVideo));
    h.t.Frames(20, 0.1f);
    EXPECT_TRUE(h.ads.IsLoaded(AdKind::RewardedVideo)) << "the next one loads after the same delay";
    // The interstitial loaded together with the video and was not used up by it. Both kinds share
    // the card turns, so it gets card 1 after the video had card 0.
    ASSERT_TRUE(h.ads.Show(AdKind::Interstitial));
    EXPECT_EQ(h.ads.view().card->title, HouseAdsConfig::DefaultCards()[1].title)
        << "cards take turns";
}

TEST(HouseAds, AdvertStaysUpAcrossASceneLoad) {
    House h;
    h.t.content.AddScene("Menu", [](Scene&) {});
    ASSERT_TRUE(h.ads.Initialize(kKey, {AdKind::Interstitial}));
    h.t.Frames(20, 0.1f);
    ASSERT_TRUE(h.ads.Show(AdKind::Interstitial));
    h.t.device->LoadScene("Menu");
    // 40 frames are 4 s, past the 3 s close delay, so the Close below also shows that the
    // countdown ran on through the scene load.
    h.t.Frames(40, 0.1f);
    EXPECT_EQ(h.t.device->scene()->name(), "Menu");
    EXPECT_TRUE(h.ads.view().visible);
    EXPECT_TRUE(h.ads.Close());
}

TEST(ScriptedAds, LoadsOnDemandAndRecordsEveryRequest) {
    TestDevice t;
    auto& ads = t.device->AddServiceAs<ScriptedAds, AdsClient>(
        std::make_unique<ScriptedAds>(t.device->log()));
    // The setting is kept although the client is not initialised yet: after the successful
    // Initialize below the interstitial is loaded without a second SetLoaded.
    ads.SetLoaded(AdKind::Interstitial, true);
    EXPECT_FALSE(ads.IsLoaded(AdKind::Interstitial)) << "nothing loads before initialising";
    EXPECT_FALSE(ads.Initialize("nope", {AdKind::Interstitial}));
    ASSERT_TRUE(ads.Initialize(kKey, {AdKind::Interstitial, AdKind::RewardedVideo}));
    EXPECT_TRUE(ads.IsLoaded(AdKind::Interstitial));
    EXPECT_FALSE(ads.IsLoaded(AdKind::RewardedVideo));

    std::optional<AdResult> result;
    EXPECT_FALSE(ads.Show(AdKind::RewardedVideo));
    EXPECT_TRUE(ads.Show(AdKind::Interstitial, [&](const AdResult& r) { result = r; }));
    EXPECT_FALSE(ads.IsLoaded(AdKind::Interstitial)) << "used up";
    EXPECT_TRUE(ads.showing());
    EXPECT_TRUE(ads.Finish(false));
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->completed);
    EXPECT_FALSE(ads.Finish());

    // With closeAtOnce the callback runs inside Show, so showing() is already false on return and
    // result holds a completed view. With consumeOnShow off the kind stays loaded.
    ads.closeAtOnce = true;
    ads.consumeOnShow = false;
    ads.SetLoaded(AdKind::RewardedVideo, true);
    EXPECT_TRUE(ads.Show(AdKind::RewardedVideo, [&](const AdResult& r) { result = r; }));
    EXPECT_FALSE(ads.showing());
    EXPECT_TRUE(result->completed);
    EXPECT_EQ(result->kind, AdKind::RewardedVideo);
    EXPECT_TRUE(ads.IsLoaded(AdKind::RewardedVideo));

    ASSERT_EQ(ads.requests().size(), 3u);
    EXPECT_FALSE(ads.requests()[0].shown);
    EXPECT_EQ(ads.ShownCount(AdKind::Interstitial), 1);
    EXPECT_EQ(ads.ShownCount(AdKind::RewardedVideo), 1);
}

}  // namespace
}  // namespace vz::ads
