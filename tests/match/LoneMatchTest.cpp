// The match controller on one device without a partner (`st` set by the scene): the advert
// timer, its countdown label, the fog a flare pushes back at night, the pickup registry, and
// the small world behaviours (trap delay, self-removal, banner, camera distances).
#include <gtest/gtest.h>

#include <memory>

#include "TempDir.h"
#include "environment/MobileSkySystem.h"
#include "hud/CanvasController.h"
#include "match/Banner.h"
#include "match/CamSetting.h"
#include "match/GameController.h"
#include "match/GarbageDestroyer.h"
#include "match/PickupController.h"
#include "platform/ads/AdsBuildSettings.h"
#include "platform/ads/ScriptedAds.h"
#include "platform/engine/Device.h"
#include "platform/engine/Scene.h"
#include "platform/navigation/NavObstacle.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/system/BuildInfo.h"
#include "platform/system/SystemServices.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "player/PlayerController.h"
#include "scenes/GameContent.h"

namespace vz {
namespace {

class LoneMatch : public ::testing::Test {
  protected:
    LoneMatch() {
        scenes::RegisterTemplates(content_);
        content_.AddScene("Lone", [this](Scene& s) {
            GameObject& hudObject = s.CreateObject("Hud");
            auto& hud = hudObject.AddComponent<CanvasController>();
            hud.bigfootBar =
                &s.CreateObject("Bar", &hudObject.transform()).AddComponent<ui::Image>();
            hud.bigfootBar->SetFillAmount(barFill_);
            GameObject& o = s.CreateObject("GameController");
            o.tag = "GameController";
            game_ = &o.AddComponent<GameController>();
            game_->st = true;
            game_->cController = &hud;
            game_->adTime = &s.CreateObject("AdTime").AddComponent<ui::Text>();
            GameObject& skyObject = s.CreateObject("Sky");
            sky_ = &skyObject.AddComponent<MobileSkySystem>();
            GameObject& moon = s.CreateObject("Moon");
            moon_ = &moon.AddComponent<render::Light>();
            sky_->moonDirectLight = &moon;
            game_->skyController = sky_;
            hud.cameraLayer = &s.CreateObject("CameraLayer");
            hud.cameraLayer->SetActive(false);
            player_ = &s.CreateObject("Me");
            player_->AddComponent<PlayerController>();
        });
        DeviceConfig config;
        config.preferenceFolder = prefs_.path();
        device_ = std::make_unique<Device>(content_, config);
        ads_ = &device_->AddServiceAs<ads::ScriptedAds, ads::AdsClient>(
            std::make_unique<ads::ScriptedAds>(device_->log()));
        ads_->Initialize(ads::BuildAppKey(),
                         {ads::AdKind::Interstitial, ads::AdKind::RewardedVideo});
        system_ = &device_->AddServiceAs<sys::RecordingSystem, sys::SystemServices>(
            std::make_unique<sys::RecordingSystem>(*device_));
    }
    void Open() { ASSERT_TRUE(device_->LoadSceneNow("Lone")); }
    /// Whole seconds of game time in steps of 0.25 s, the label seen after each second.
    std::vector<std::string> Run(int seconds) {
        std::vector<std::string> labels;
        for (int s = 0; s < seconds; ++s) {
            device_->Run(4, 0.25f);
            labels.push_back(game_->adTime->text);
        }
        return labels;
    }

    test::TempDir prefs_;
    Content content_;
    std::unique_ptr<Device> device_;
    ads::ScriptedAds* ads_ = nullptr;
    sys::RecordingSystem* system_ = nullptr;
    GameController* game_ = nullptr;
    MobileSkySystem* sky_ = nullptr;
    render::Light* moon_ = nullptr;
    GameObject* player_ = nullptr;
    float barFill_ = 1;
};

TEST_F(LoneMatch, WithTheCreaturesBarFullTheCountdownStartsAfter120SecondsAndReadsFiveToOne) {
    ads_->SetLoaded(ads::AdKind::Interstitial, true);
    Open();
    device_->Step(0.001f);  // the start routine runs and starts the timer
    auto quiet = Run(119);
    EXPECT_EQ(quiet.back(), " ");
    EXPECT_FALSE(game_->adReady);
    const auto countdown = Run(6);
    EXPECT_EQ(countdown, (std::vector<std::string>{
                             "Advertisement after 5 seconds", "Advertisement after 4 seconds",
                             "Advertisement after 3 seconds", "Advertisement after 2 seconds",
                             "Advertisement after 1 seconds", " "}));
    EXPECT_EQ(ads_->ShownCount(ads::AdKind::Interstitial), 1);
    EXPECT_EQ(device_->log().Count(LogLevel::Debug, "+"), 1);
    EXPECT_FALSE(game_->adReady) << "a new cycle clears it";
}

TEST_F(LoneMatch, AnAdvertThatNeverLoadsKeepsTheTimerPollingWithoutACountdown) {
    barFill_ = 0.8f;  // the creature is hurt: 220 seconds
    Open();
    device_->Step(0.001f);
    const auto labels = Run(400);
    for (const auto& l : labels) EXPECT_EQ(l, " ");
    EXPECT_FALSE(game_->adReady);
    // It loads at last: the countdown follows within the next poll.
    ads_->SetLoaded(ads::AdKind::Interstitial, true);
    const auto after = Run(2);
    EXPECT_TRUE(game_->adReady);
    EXPECT_EQ(after.back(), "Advertisement after 4 seconds");
}

TEST_F(LoneMatch, AFlareAtNightPushesTheFogBackAndTheOffsetFallsAtFivePerSecondWhenItIsGone) {
    Open();
    device_->Step(0.01f);
    ASSERT_EQ(game_->myPlayer.get(), player_->GetComponent<PlayerController>());
    GameObject& flare = device_->scene()->CreateObject("flare");
    flare.transform().SetPosition(player_->transform().position() +
                                  Vector3(60, 0, 80));  // 100 m away
    game_->flare = &flare;
    device_->Step(0.01f);
    EXPECT_FLOAT_EQ(sky_->fogAdder, 30) << "at once, not eased in";

    // The moon sets: the offset falls back at 5 per second.
    moon_->SetEnabled(false);
    device_->Run(4, 0.25f);
    EXPECT_NEAR(sky_->fogAdder, 25, 1e-4);
    moon_->SetEnabled(true);
    device_->Step(0.01f);
    EXPECT_FLOAT_EQ(sky_->fogAdder, 30);

    // The flare burns out; further than 250 m counts as none too.
    device_->scene()->Destroy(flare);
    device_->Step(0.0f);  // it goes at the end of this frame
    device_->Run(8, 0.25f);
    EXPECT_NEAR(sky_->fogAdder, 20, 1e-4);
    device_->Run(40, 0.25f);
    EXPECT_EQ(sky_->fogAdder, 0);
}

// Taking a watched camera moves the viewer off it; the index keeps naming the camera on screen.
TEST_F(LoneMatch, RemovingCamerasMovesTheViewerOffTheWatchedOneAndKeepsItsIndexTrue) {
    Open();
    device_->Step(0.01f);
    Scene& scene = *device_->scene();
    CanvasController& hud = *game_->cController;
    std::vector<GameObject*> cams;
    for (int32_t id : {-10, -11, -12}) {
        GameObject* cam = scene.Instantiate("pickupCamera", {0, 0, 0}, math::Identity());
        cam->GetComponent<PickupController>()->pickupId = id;
        game_->pickups.emplace_back(cam->GetComponent<PickupController>());
        game_->cams.emplace_back(cam);
        cams.push_back(cam);
    }
    device_->Step(0.01f);
    auto watching = [&](GameObject* cam) {
        return cam->GetComponentInChildren<render::Camera>(true)->enabled();
    };
    hud.OnCamera(5);  // closed: opens on the first camera whatever the argument
    EXPECT_TRUE(hud.CameraViewerOpen());
    EXPECT_EQ(hud.currCam, 0);
    hud.OnCamera(2);
    EXPECT_TRUE(watching(cams[2]));
    EXPECT_FALSE(watching(cams[0]));

    game_->DestroyPickup(-11);  // a camera before the watched one
    EXPECT_EQ(hud.currCam, 1);
    EXPECT_EQ(game_->cams[1].get(), cams[2]);
    EXPECT_TRUE(watching(cams[2]));

    game_->DestroyPickup(-12);  // the watched one, not the first: the one before it
    EXPECT_TRUE(hud.CameraViewerOpen());
    EXPECT_EQ(hud.currCam, 0);
    EXPECT_TRUE(watching(cams[0]));

    game_->DestroyPickup(-10);  // the watched one, and the first: the viewer closes
    EXPECT_FALSE(hud.CameraViewerOpen());
    EXPECT_TRUE(game_->cams.empty());
    device_->Step(0.01f);
    EXPECT_TRUE(game_->pickups.empty());
    EXPECT_EQ(device_->log().Count(LogLevel::Error, "pickup with id: -10 not found!"), 0);
}

// The registry walk: entries already gone are dropped, the first entry with the id goes, and a
// missing id is reported only when the walk ends on a live entry.
TEST_F(LoneMatch, DestroyPickupDropsGoneEntriesAndReportsAMissingIdOnlyWhenTheLastEntryIsLive) {
    Open();
    device_->Step(0.01f);
    Scene& scene = *device_->scene();
    struct Case {
        const char* layout;  // registry, first to last: L live (id 1), D gone
        bool reported;
        size_t left;
    };
    const Case cases[] = {
        {"", false, 0}, {"D", false, 0}, {"LD", false, 1}, {"DL", true, 1}, {"LL", true, 2}};
    const std::string line = "pickup with id: 99 not found!";
    for (const Case& c : cases) {
        game_->pickups.clear();
        for (const char* k = c.layout; *k; ++k) {
            GameObject* o = scene.Instantiate("pickupMeat", {0, 0, 0}, math::Identity());
            o->GetComponent<PickupController>()->pickupId = 1;
            game_->pickups.emplace_back(o->GetComponent<PickupController>());
            if (*k == 'D') scene.Destroy(*o);
        }
        device_->Step(0.01f);
        const int before = device_->log().Count(LogLevel::Error, line);
        game_->DestroyPickup(99);
        EXPECT_EQ(device_->log().Count(LogLevel::Error, line) - before, c.reported ? 1 : 0)
            << c.layout;
        EXPECT_EQ(game_->pickups.size(), c.left) << c.layout;
    }

    // Two pickups with the same id: the one registered first goes.
    game_->pickups.clear();
    PickupController* twins[2];
    for (auto*& t : twins) {
        t = scene.Instantiate("pickupTrap", {0, 0, 0}, math::Identity())
                ->GetComponent<PickupController>();
        t->pickupId = -7;
        game_->pickups.emplace_back(t);
    }
    game_->DestroyPickup(-7);
    ASSERT_EQ(game_->pickups.size(), 1u);
    EXPECT_EQ(game_->pickups[0].get(), twins[1]);
}

// A trap keeps paths off itself for its first 15 seconds; a chat line clears itself away.
TEST_F(LoneMatch, ATrapDropsItsObstacleAfter15SecondsAndAGarbageDestroyerRemovesItsObject) {
    Open();
    Scene& scene = *device_->scene();
    GameObject* trap = scene.Instantiate("pickupTrap", {0, 0, 0}, math::Identity());
    Ref<GameObject> line = scene.Instantiate("chatLine", {0, 0, 0}, math::Identity());
    const float lineDelay = line->GetComponent<GarbageDestroyer>()->delay;
    auto* obstacle = trap->GetComponent<nav::NavObstacle>();
    ASSERT_GT(lineDelay, 16.0f);
    device_->Run(58, 0.25f);  // 14.5 s
    EXPECT_TRUE(obstacle->enabled());
    device_->Run(4, 0.25f);  // 15.5 s
    EXPECT_FALSE(obstacle->enabled());
    device_->Run(static_cast<int>((lineDelay - 16) / 0.25f), 0.25f);  // half a second short
    EXPECT_TRUE(line) << "still there just before its delay";
    device_->Run(4, 0.25f);
    EXPECT_FALSE(line);
}

TEST_F(LoneMatch, TheBannerOpensTheStorePageAndCamSettingLimitsTheForestLayers) {
    Open();
    GameObject& o = device_->scene()->CreateObject("Banner");
    auto& banner = o.AddComponent<Banner>();
    banner.OnBanner();
    // A desktop has no store app to follow that link: its browser gets the store's web page.
    system_->storeApp = false;
    banner.OnBanner();
    EXPECT_EQ(system_->openedUrls(),
              (std::vector<std::string>{"market://details?id=" + std::string(sys::ApplicationId()),
                                        std::string(sys::StoreWebPage())}));
    EXPECT_EQ(sys::CheckUrl(sys::StoreWebPage()), "");

    GameObject& eye = device_->scene()->CreateObject("Eye");
    auto& camera = eye.AddComponent<render::Camera>();
    eye.AddComponent<CamSetting>();
    device_->Step(0.01f);
    for (int layer = 0; layer < 32; ++layer) {
        const float expected = layer == 11   ? 25
                               : layer == 12 ? 45
                               : layer == 13 ? 65
                               : layer == 14 ? 85
                                             : 0;
        EXPECT_EQ(camera.layerCullDistances[layer], expected) << layer;
    }
}

}  // namespace
}  // namespace vz
