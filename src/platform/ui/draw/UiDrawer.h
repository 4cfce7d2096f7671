// Draws the UI of a scene with Dear ImGui draw lists: every enabled root canvas from the lowest
// sorting order up, each tree parent first and children over it, images as tinted quads (part
// of them when filled), texts with their coloured runs, input fields with their text and caret,
// and buttons darkened while held and greyed when they cannot be tapped. Rectangles keep their
// rotation and scale. The UI model counts pixels from the bottom-left; the draw list from the
// top-left, so everything is flipped on the way.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/engine/Math.h"
#include "platform/ui/TextWrap.h"

struct ImDrawList;

namespace vz {
class Scene;
}
namespace vz::render {
class Texture;
}
namespace vz::text {
class GlyphAtlas;
}

namespace vz::ui {

/// What one Draw call put on the list (the debug overlay and tests read it).
struct UiDrawStats {
    int canvases = 0;
    int images = 0;
    int texts = 0;
    int fields = 0;
};

class UiDrawer {
  public:
    /// The GPU copy of a sprite's picture as an ImTextureID; null draws the sprite as its colour.
    /// It gets the shared picture so a cache can tell a freed picture from a new one.
    using TextureLookup = std::function<void*(const std::shared_ptr<const render::Texture>&)>;

    /// Adds the built-in font at the sizes texts choose from to the current ImGui context's
    /// atlas, so large titles are not blown-up small glyphs, each with a box drawn for the
    /// characters it lacks; builds the atlas. Call once before the renderer uploads the font
    /// texture; without it every text scales the context's first font.
    static void AddFonts();

    void SetTextureLookup(TextureLookup lookup) { textures_ = std::move(lookup); }
    /// Texts are drawn with these glyphs (the system's fonts; their pages go through the
    /// texture lookup). None, or no lookup: with the built-in font, which has basic Latin only.
    void SetGlyphs(std::shared_ptr<text::GlyphAtlas> glyphs) { glyphs_ = std::move(glyphs); }
    text::GlyphAtlas* glyphs() const { return glyphs_.get(); }
    /// Seconds on a running clock: the caret of the focused field blinks by it.
    void SetTime(double seconds) { time_ = seconds; }

    /// Loose lines beside the scene's UI (an overlay's title, a button's label), in the same
    /// letters as the scene's texts: `px` is the line's height, `topLeft` in the list's pixels
    /// (top-left origin). Inside an ImGui frame whose font atlas is built.
    float TextWidth(std::string_view s, float px) const;
    void DrawText(ImDrawList& list, const Vector2& topLeft, float px, const Color& color,
                  std::string_view s) const;

    /// Into the current ImGui frame's background list (under every ImGui window).
    UiDrawStats Draw(Scene& scene, const Vector2& screenSize);
    /// Into `list`, which must belong to a frame whose font atlas is built.
    UiDrawStats Draw(Scene& scene, const Vector2& screenSize, ImDrawList& list);

  private:
    TextureLookup textures_;
    std::shared_ptr<text::GlyphAtlas> glyphs_;
    double time_ = 0;
};

/// The device's text measure in the drawer's own letters, so a layout breaks lines where the
/// drawer will. Borrows the drawer: the device must not run frames after the drawer is gone.
class DrawerTextMeasure : public TextMeasure {
  public:
    explicit DrawerTextMeasure(const UiDrawer& drawer) : drawer_(drawer) {}
    float Width(std::string_view utf8, float fontSize) const override {
        return drawer_.TextWidth(utf8, fontSize);
    }

  private:
    const UiDrawer& drawer_;
};

}  // namespace vz::ui
