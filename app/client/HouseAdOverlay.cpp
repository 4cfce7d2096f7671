#include "client/HouseAdOverlay.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ads/HouseAds.h"
#include "platform/ui/draw/UiDrawer.h"

namespace vz::client {

namespace {

ImVec4 ToImVec4(const Color& c) { return {c.r, c.g, c.b, c.a}; }
Color ToColor(const ImVec4& c) { return Color(c.x, c.y, c.z, c.w); }

// Lines of `text` no wider than `wrap` at `px`, broken between words (a word wider than the line
// stands alone on its own).
std::vector<std::string> Wrapped(const ui::UiDrawer& drawer, const std::string& text, float px,
                                 float wrap) {
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    while (i < text.size()) {
        const size_t end = std::min(text.find(' ', i), text.size());
        const std::string word = text.substr(i, end - i);
        const std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && drawer.TextWidth(longer, px) > wrap) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        i = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

/// Draws `text` centred across the screen from `top` down; returns where it ends.
float Centred(const ui::UiDrawer& drawer, const std::string& text, float px, float top,
              float screenWidth, float wrap, const Color& color) {
    ImDrawList& list = *ImGui::GetWindowDrawList();
    for (const std::string& line : Wrapped(drawer, text, px, wrap)) {
        const float x = std::max(0.f, (screenWidth - drawer.TextWidth(line, px)) * 0.5f);
        drawer.DrawText(list, {x, top}, px, color, line);
        top += px * 1.2f;
    }
    return top;
}

}  // namespace

bool DrawHouseAd(ads::HouseAds& ads, const ui::UiDrawer& drawer, const Vector2& screen) {
    const ads::HouseAdView view = ads.view();
    if (!view.visible || !view.card) return false;
    const float unit = std::min(screen.x / 1280, screen.y / 720);

    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({screen.x, screen.y});
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ToImVec4(view.card->background));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin("##houseadvert", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav);

    const float wrap = screen.x * 0.7f;
    const Color ink = ToColor(ImGui::GetStyleColorVec4(ImGuiCol_Text));
    const float bottom =
        Centred(drawer, view.card->title, 78 * unit, screen.y * 0.3f, screen.x, wrap, ink);
    Centred(drawer, view.card->text, 39 * unit, bottom + 30 * unit, screen.x, wrap, ink);

    // The close button sits in the top-right corner once the advert offers it, and grows to the
    // left so the countdown is never cut at its edge. Its label is drawn over it in the game's
    // letters.
    const std::string label =
        view.closeAvailable
            ? std::string("close")
            : "close in " + std::to_string(static_cast<int>(std::ceil(view.closeIn)));
    const float labelPx = 39 * unit;
    const float labelWidth =
        drawer.TextWidth(label, labelPx) + 2 * ImGui::GetStyle().FramePadding.x;
    const ImVec2 closeSize{std::max(200 * unit, labelWidth + 20 * unit), 70 * unit};
    const ImVec2 closeAt{screen.x - closeSize.x - 30 * unit, 30 * unit};
    ImGui::SetCursorPos(closeAt);
    if (view.closeAvailable) {
        if (ImGui::Button("##close", closeSize)) ads.Close();
    } else {
        ImGui::BeginDisabled();
        ImGui::Button("##close", closeSize);
        ImGui::EndDisabled();
    }
    Color labelInk = ink;
    if (!view.closeAvailable) labelInk.a *= ImGui::GetStyle().DisabledAlpha;
    drawer.DrawText(*ImGui::GetWindowDrawList(),
                    {closeAt.x + (closeSize.x - drawer.TextWidth(label, labelPx)) * 0.5f,
                     closeAt.y + (closeSize.y - labelPx) * 0.5f},
                    labelPx, labelInk, label);

    ImGui::End();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    return true;
}

}  // namespace vz::client
