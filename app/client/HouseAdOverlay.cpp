#include "client/HouseAdOverlay.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ads/HouseAds.h"

namespace vz::client {

namespace {

// The atlas font nearest `pixels` (the UI drawer loads the default font at several sizes).
ImFont* Font(float pixels) {
    ImFont* best = ImGui::GetFont();
    for (ImFont* f : ImGui::GetIO().Fonts->Fonts)
        if (std::fabs(f->FontSize - pixels) < std::fabs(best->FontSize - pixels)) best = f;
    return best;
}

ImVec4 ToImVec4(const Color& c) { return {c.r, c.g, c.b, c.a}; }

void Centred(const std::string& text, float wrap) {
    const ImVec2 size = ImGui::CalcTextSize(text.c_str(), nullptr, false, wrap);
    ImGui::SetCursorPosX(std::max(0.f, (ImGui::GetWindowWidth() - size.x) * 0.5f));
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
}

}  // namespace

bool DrawHouseAd(ads::HouseAds& ads, const Vector2& screen) {
    const ads::HouseAdView view = ads.view();
    if (!view.visible || !view.card) return false;
    const float unit = std::min(screen.x / 1280, screen.y / 720);

    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({screen.x, screen.y});
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ToImVec4(view.card->background));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("##houseadvert", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoNav);

    const float wrap = screen.x * 0.7f;
    ImGui::SetCursorPosY(screen.y * 0.3f);
    ImGui::PushFont(Font(78 * unit));
    Centred(view.card->title, wrap);
    ImGui::PopFont();
    ImGui::Dummy({0, 30 * unit});
    ImGui::PushFont(Font(39 * unit));
    Centred(view.card->text, wrap);

    // The close button sits in the top-right corner once the advert offers it, and grows to the
    // left so the countdown is never cut at its edge.
    const std::string label = view.closeAvailable
                                  ? std::string("close")
                                  : "close in " + std::to_string(static_cast<int>(std::ceil(view.closeIn)));
    const float labelWidth = ImGui::CalcTextSize(label.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
    const ImVec2 closeSize{std::max(200 * unit, labelWidth + 20 * unit), 70 * unit};
    ImGui::SetCursorPos({screen.x - closeSize.x - 30 * unit, 30 * unit});
    if (view.closeAvailable) {
        if (ImGui::Button(label.c_str(), closeSize)) ads.Close();
    } else {
        ImGui::BeginDisabled();
        ImGui::Button(label.c_str(), closeSize);
        ImGui::EndDisabled();
    }
    ImGui::PopFont();

    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    return true;
}

}  // namespace vz::client
