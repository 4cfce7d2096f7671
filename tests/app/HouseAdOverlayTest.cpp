// The house advert over the game: the card comes up with the advert and a click on its close
// button, once offered, closes it; the countdown before that shows whole; its words are in the
// game's own letters.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <memory>
#include <string>

#include "EngineTestSupport.h"
#include "client/HouseAdOverlay.h"
#include "platform/ads/AdsBuildSettings.h"
#include "platform/ads/HouseAds.h"
#include "platform/text/FontLibrary.h"
#include "platform/text/GlyphAtlas.h"
#include "platform/ui/draw/UiDrawer.h"

namespace vz::client {
namespace {

class HouseAdOverlayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        ui::UiDrawer::AddFonts();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.DisplaySize = {1280, 720};
        io.DeltaTime = 1.f / 60;
        ads.Initialize(ads::BuildAppKey(), {ads::AdKind::Interstitial});
    }
    void TearDown() override { ImGui::DestroyContext(); }

    // One frame of the game and one of the overlay, the mouse at `mouse`, pressed or not.
    bool Frame(ImVec2 mouse = {-1, -1}, bool down = false) {
        t.device->Step(0.1f);
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        const bool shown = DrawHouseAd(ads, drawer, {1280, 720});
        ImGui::Render();
        return shown;
    }
    void ClickAt(ImVec2 p) {
        Frame(p);
        Frame(p, true);
        Frame(p, false);
    }

    test::TestDevice t;
    ui::UiDrawer drawer;
    ads::HouseAds& ads =
        t.device->AddServiceAs<ads::HouseAds, ads::AdsClient>(std::make_unique<ads::HouseAds>(
            *t.device, ads::HouseAdsConfig{.loadDelay = 0.1f, .closeDelay = 1}));
};

// The right-most edge of any letter drawn in the band of the close button, or 0 for none: a
// letter the button cuts short ends exactly on the button's edge.
float LettersEndAt(float top, float bottom) {
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    float right = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
            if ((v.uv.x != white.x || v.uv.y != white.y) && v.pos.y >= top && v.pos.y <= bottom)
                right = std::max(right, v.pos.x);
    return right;
}

TEST_F(HouseAdOverlayTest, TheCountdownFitsItsButtonWhole) {
    for (int i = 0; i < 5 && !ads.IsLoaded(ads::AdKind::Interstitial); ++i) Frame();
    ASSERT_TRUE(ads.Show(ads::AdKind::Interstitial, [](const ads::AdResult&) {}));
    ASSERT_TRUE(Frame());
    ASSERT_FALSE(ads.view().closeAvailable);
    const float buttonRight = 1280 - 30;
    const float end = LettersEndAt(30, 100);
    EXPECT_GT(end, 1000) << "no countdown drawn";
    EXPECT_LT(end, buttonRight - 1) << "the countdown runs into the button's edge";
}

// With the system's fonts in the drawer, as in the game's window, every letter of the card
// (title, words, the button's countdown) comes from their glyph pages, none from the built-in font.
TEST_F(HouseAdOverlayTest, TheCardSpeaksInTheGamesLetters) {
    std::string error;
    auto fonts = text::FontLibrary::FromSystem(&error);
    ASSERT_TRUE(fonts) << error;
    drawer.SetGlyphs(std::make_shared<text::GlyphAtlas>(std::move(fonts)));
    static int gpuPage;  // what the texture lookup names every glyph page
    drawer.SetTextureLookup(
        [](const std::shared_ptr<const render::Texture>&) { return static_cast<void*>(&gpuPage); });
    static int fontTexture;
    ImGui::GetIO().Fonts->SetTexID(static_cast<ImTextureID>(&fontTexture));
    for (int i = 0; i < 5 && !ads.IsLoaded(ads::AdKind::Interstitial); ++i) Frame();
    ASSERT_TRUE(ads.Show(ads::AdKind::Interstitial, [](const ads::AdResult&) {}));
    ASSERT_TRUE(Frame());

    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    int builtInLetters = 0, glyphQuads = 0;
    float countdownRight = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList& list = *data->CmdLists[l];
        for (const ImDrawCmd& cmd : list.CmdBuffer)
            for (unsigned e = 0; e < cmd.ElemCount; ++e) {
                const ImDrawVert& v =
                    list.VtxBuffer[list.IdxBuffer[static_cast<int>(cmd.IdxOffset + e)]];
                if (cmd.TextureId == static_cast<ImTextureID>(&gpuPage)) {
                    ++glyphQuads;
                    if (v.pos.y >= 30 && v.pos.y <= 100)
                        countdownRight = std::max(countdownRight, v.pos.x);
                } else if (v.uv.x != white.x || v.uv.y != white.y) {
                    ++builtInLetters;
                }
            }
    }
    EXPECT_EQ(builtInLetters, 0);
    EXPECT_GT(glyphQuads, 6 * 20) << "title, words and countdown";
    EXPECT_GT(countdownRight, 1000) << "the countdown in its button";
    EXPECT_LT(countdownRight, 1280 - 30 - 1) << "the countdown runs into the button's edge";
}

TEST_F(HouseAdOverlayTest, CardCoversTheScreenAndClosesFromItsButtonOnceOffered) {
    EXPECT_FALSE(Frame()) << "no advert, no card";
    for (int i = 0; i < 5 && !ads.IsLoaded(ads::AdKind::Interstitial); ++i) Frame();
    bool closed = false;
    ASSERT_TRUE(ads.Show(ads::AdKind::Interstitial, [&](const ads::AdResult&) { closed = true; }));
    EXPECT_TRUE(Frame());
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);

    // Where the button sits (top right); not yet offered, the click does nothing.
    const ImVec2 button{1280 - 30 - 100, 30 + 35};
    ClickAt(button);
    EXPECT_TRUE(ads.showing());
    for (int i = 0; i < 12 && !ads.view().closeAvailable; ++i) Frame();
    ASSERT_TRUE(ads.view().closeAvailable);
    ClickAt({640, 400});  // the card itself is not the button
    EXPECT_TRUE(ads.showing());
    ClickAt(button);
    EXPECT_FALSE(ads.showing());
    EXPECT_TRUE(closed);
    EXPECT_FALSE(Frame());
}

}  // namespace
}  // namespace vz::client
