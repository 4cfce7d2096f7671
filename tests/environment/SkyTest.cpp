// The day–night cycle on one device: the quarter table, the night flag, fog and moon under a
// flare, the lights against the horizon, and the length of a whole day.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "environment/MobileSkySystem.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Content.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/TerrainRenderer.h"
#include "platform/render/Texture.h"
#include "scenes/SkyContent.h"

namespace vz {
namespace {

class Sky : public ::testing::Test {
  protected:
    Sky() {
        content_.AddScene("Sky", [this](Scene& s) {
            const scenes::SkyImages& images = scenes::MakeSkyImages(7);
            sky_ = &s.CreateObject("SkySystem").AddComponent<MobileSkySystem>();
            sky_->morningSky = images.morning;
            sky_->afternoonSky = images.afternoon;
            sky_->eveningSky = images.evening;
            sky_->nightSky = images.night;
            sky_->sunColorGradient = images.sunColor;
            sky_->time = startTime_;
            GameObject& root = s.CreateObject("Sky");
            root.transform().SetPosition({10, 5, -3});
            GameObject& dome = s.CreateObject("Dome", &root.transform());
            auto& r = dome.AddComponent<render::MeshRenderer>();
            r.mesh = scenes::SkyDomeMesh();
            r.sharedMaterial = std::make_shared<render::Material>(std::string(render::kSkyShader));
            material_ = r.sharedMaterial.get();
            sky_->clearSkyMesh = &dome;
            sky_->cloudsMesh = &s.CreateObject("Clouds", &root.transform());
            for (int i = 0; i < 2; ++i) {
                GameObject& light = s.CreateObject(i == 0 ? "Sun" : "Moon");
                light.AddComponent<render::Light>();
                light.AddComponent<audio::AudioSource>().volume = i == 0 ? 1.0f : 0.0f;
                GameObject& disc = s.CreateObject(i == 0 ? "SunDisc" : "MoonDisc");
                (i == 0 ? sky_->sunDirectLight : sky_->moonDirectLight) = &light;
                (i == 0 ? sky_->sunBillboard : sky_->moonBillboard) = &disc;
            }
            terrain_ = &s.CreateObject("Ground").AddComponent<render::TerrainRenderer>();
        });
        DeviceConfig config;
        device_ = std::make_unique<Device>(content_, config);
    }

    void Open(float time = 0.4f) {
        startTime_ = time;
        ASSERT_TRUE(device_->LoadSceneNow("Sky"));
        device_->Step(0.0f);
    }
    render::Light& Sun() { return *sky_->sunDirectLight->GetComponent<render::Light>(); }
    render::Light& Moon() { return *sky_->moonDirectLight->GetComponent<render::Light>(); }
    render::RenderSettings& Settings() { return render::RenderSettings::Of(*device_->scene()); }

    Content content_;
    std::unique_ptr<Device> device_;
    MobileSkySystem* sky_ = nullptr;
    render::Material* material_ = nullptr;
    render::TerrainRenderer* terrain_ = nullptr;
    float startTime_ = 0.4f;
};

TEST_F(Sky, StandsStillUntilStarted) {
    Open(0.7f);
    device_->Run(100, 0.25f);
    EXPECT_FLOAT_EQ(sky_->time, 0.7f);
    EXPECT_FALSE(sky_->night) << "the night flag waits for the cycle too";
    // The start already showed the hour: the afternoon blending into the evening.
    EXPECT_EQ(material_->GetTexture("_MainTex"), sky_->afternoonSky);
    EXPECT_EQ(material_->GetTexture("_Texture2"), sky_->eveningSky);
    EXPECT_NEAR(material_->GetFloat("_Blend"), 0.8f, 1e-5);
}

TEST_F(Sky, TheQuarterTableSetsImagesBlendAndNight) {
    struct Case {
        float t;
        const char* main;
        const char* second;
        float blend;
        bool night;
    };
    const Case cases[] = {
        {0.0f, "nightSky", "morningSky", 0, true},
        {0.1f, "nightSky", "morningSky", 0.4f, true},
        {0.2499f, "nightSky", "morningSky", 0.9996f, true},
        {0.25f, "afternoonSky", "morningSky", 1, false},
        {0.4999f, "afternoonSky", "morningSky", 0.0004f, false},
        {0.5f, "afternoonSky", "eveningSky", 0, false},
        {0.5999f, "afternoonSky", "eveningSky", 0.3996f, false},
        {0.6f, "afternoonSky", "eveningSky", 0.4f, true},
        {0.7499f, "afternoonSky", "eveningSky", 0.9996f, true},
        {0.75f, "nightSky", "eveningSky", 1, true},
        {0.9999f, "nightSky", "eveningSky", 0.0004f, true},
    };
    Open();
    sky_->started = true;
    sky_->dayInterval = 1e9f;  // the frame itself moves the time by nothing worth seeing
    for (const Case& c : cases) {
        sky_->time = c.t;
        device_->Step(0.01f);
        SCOPED_TRACE(c.t);
        EXPECT_EQ(material_->GetTexture("_MainTex")->name, c.main);
        EXPECT_EQ(material_->GetTexture("_Texture2")->name, c.second);
        EXPECT_NEAR(material_->GetFloat("_Blend"), c.blend, 1e-3);
        EXPECT_EQ(sky_->night, c.night);
    }
}

TEST_F(Sky, NightLastsAcrossMidnightAndTheFlagFollowsTheRunningClock) {
    Open(0.595f);
    sky_->started = true;
    sky_->dayInterval = 60;
    std::vector<std::pair<float, bool>> flips;  // time at each change of the flag
    bool last = sky_->night;
    float previous = sky_->time;
    bool wrapped = false;
    for (int f = 0; f < 20000 && flips.size() < 2; ++f) {
        device_->Step(0.02f);
        if (sky_->time < previous) wrapped = true;
        previous = sky_->time;
        if (sky_->night != last) flips.emplace_back(sky_->time, sky_->night);
        last = sky_->night;
    }
    ASSERT_EQ(flips.size(), 2u);
    EXPECT_TRUE(flips[0].second);
    EXPECT_NEAR(flips[0].first, 0.6f, 1e-3);
    EXPECT_FALSE(flips[1].second);
    EXPECT_NEAR(flips[1].first, 0.25f, 1e-3);
    EXPECT_TRUE(wrapped) << "the night ran on through the wrap to 0";
}

TEST_F(Sky, FogFollowsTheSpeedFactorAndAFlarePushesItBack) {
    struct Case {
        float t, multiplair, fogAdder, end, start;
    };
    const Case cases[] = {
        {0.1f, 0.25f, 0, 12.5f, 1},    // deep night
        {0.6f, 1, 0, 50, 4},           // day
        {0.1f, 0.25f, 50, 62.5f, 51},  // a flare next to the player at night
        {0.6f, 1, 50, 100, 54},
    };
    Open();
    sky_->started = true;
    sky_->dayInterval = 1e9f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        sky_->time = c.t;
        sky_->multiplair = c.multiplair;  // already at the quarter's own speed
        sky_->fogAdder = c.fogAdder;
        device_->Step(0.01f);
        EXPECT_FLOAT_EQ(Settings().fogEndDistance, c.end);
        EXPECT_FLOAT_EQ(Settings().fogStartDistance, c.start);
    }
}

TEST_F(Sky, TheMoonBrightensUnderAFlareAndEasesBack) {
    Open(0.0f);  // midnight: the moon is up
    sky_->started = true;
    sky_->dayInterval = 1e9f;
    device_->Step(0.01f);
    ASSERT_TRUE(Moon().enabled());
    sky_->fogAdder = 50;
    device_->Step(0.01f);
    EXPECT_FLOAT_EQ(Moon().intensity, 1.45f);
    EXPECT_GT(Moon().color.g, 0.0f);
    EXPECT_LT(Moon().color.g, 1.0f) << "tinting toward the flare's colour";
    sky_->fogAdder = 0;
    device_->Run(10, 0.1f);
    EXPECT_NEAR(Moon().intensity, 1.45f - 0.1f, 1e-4) << "0.1 per second back toward 0.2";
    device_->Run(200, 0.1f);
    EXPECT_FLOAT_EQ(Moon().intensity, 0.2f);
}

TEST_F(Sky, EachLightShinesOnlyWhileItsDiscIsAboveTheDome) {
    struct Case {
        float t;
        bool sun, moon;
    };
    for (const Case c : {Case{0.0f, false, true}, Case{0.5f, true, false}, Case{0.3f, true, false},
                         Case{0.9f, false, true}}) {
        SCOPED_TRACE(c.t);
        Open(c.t);
        // The discs sit 0.9 × scaleFactor out from the dome's centre on their light's far side.
        const Vector3 centre = sky_->clearSkyMesh->transform().position();
        EXPECT_NEAR(glm::distance(sky_->sunBillboard->transform().position(), centre), 900, 0.01);
        EXPECT_EQ(Sun().enabled(), c.sun);
        EXPECT_EQ(Moon().enabled(), c.moon);
        EXPECT_EQ(terrain_->wavingGrassTint, Settings().ambientLight)
            << "the grass takes the ambient colour";
    }
    // The sky's root grew to its size.
    EXPECT_FLOAT_EQ(sky_->clearSkyMesh->transform().root().localScale().x, 1000);
}

TEST_F(Sky, AWholeDayTakesAboutAnHourAndAQuarterWithTheNightMostOfIt) {
    Open(0.0f);
    sky_->multiplair = 0.25f;  // settled into the first quarter
    sky_->started = true;
    const Quaternion clouds0 = sky_->cloudsMesh->transform().rotation();
    double seconds = 0, night = 0;
    float previous = sky_->time;
    const float dt = 0.25f;
    for (int f = 0; f < 100000; ++f) {
        device_->Step(dt);
        if (sky_->time < previous) break;  // back to midnight
        previous = sky_->time;
        seconds += dt;
        if (sky_->night) night += dt;
    }
    EXPECT_NEAR(seconds, 3750, 10);
    EXPECT_NEAR(night, 2970, 10);
    // The clouds turned at their own pace all along: 0.333 degrees a second, whatever the hour.
    const float turned =
        glm::degrees(glm::angle(glm::inverse(clouds0) * sky_->cloudsMesh->transform().rotation()));
    const double expected = std::fmod(0.333 * (seconds + dt), 360.0);  // + the frame that wrapped
    EXPECT_NEAR(std::min<double>(turned, 360 - turned), std::min(expected, 360 - expected), 0.5);
    // The ambiences crossed over with the day: the night one is up again.
    EXPECT_NEAR(sky_->moonDirectLight->GetComponent<audio::AudioSource>()->volume, 1, 1e-4);
    EXPECT_NEAR(sky_->sunDirectLight->GetComponent<audio::AudioSource>()->volume, 0, 1e-4);
}

}  // namespace
}  // namespace vz

namespace vz {
namespace {

// Looking up at night, every star is a point: as wide round the sky as it is tall, however close
// to the zenith, where the picture's rows are small rings.
TEST(SkyPictures, StarsAreAsWideAsTheyAreTallAtEveryHeight) {
    const render::Texture& night = *scenes::MakeSkyImages(7).night;
    const int w = night.width(), h = night.height();
    const float rowHeight = glm::pi<float>() / static_cast<float>(h);
    int stars = 0, highStars = 0;
    for (int y = h / 2; y < h; ++y) {
        const float elevation =
            ((static_cast<float>(y) + 0.5f) / static_cast<float>(h) - 0.5f) * glm::pi<float>();
        const auto lit = [&](int x) { return night.GetPixel(((x % w) + w) % w, y).r > 0.3f; };
        int start = 0;
        while (start < w && lit(start))
            ++start;  // begin in the dark, so a run across the seam is one run
        for (int x = start; x < start + w;) {
            if (!lit(x)) {
                ++x;
                continue;
            }
            int run = 0;
            while (run < w && lit(x + run)) ++run;
            const float across = static_cast<float>(run) * glm::two_pi<float>() /
                                 static_cast<float>(w) * std::cos(elevation);
            ++stars;
            if (glm::degrees(elevation) > 70) ++highStars;
            // Two stars side by side make one wider run; alone, a star is near square.
            EXPECT_GE(across / rowHeight, 0.6f)
                << "row " << y << ", column " << x << ": a streak toward the zenith";
            EXPECT_LT(y, h - 2) << "a star in the rows round the zenith is a wedge of the cap";
            x += run;
        }
    }
    EXPECT_GT(stars, 100);
    EXPECT_GT(highStars, 10) << "the sky high up keeps its stars";
}

}  // namespace
}  // namespace vz
