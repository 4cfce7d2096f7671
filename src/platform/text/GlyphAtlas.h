// Glyphs rasterised on first use into pictures the UI draws text from: white, with the coverage
// in alpha, so a vertex colour tints them. A character no face has is drawn as a hollow box
// (never as "?", which would read as part of the text).
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/text/FontLibrary.h"

namespace vz::render {
class Texture;
}

namespace vz::text {

struct AtlasGlyph {
    int page = -1;        ///< picture in pages(); -1: nothing to draw (a space)
    Vector2 uvMin{0, 0};  ///< texture coordinates of the bitmap's lower-left corner (v runs up)
    Vector2 uvMax{0, 0};
    float left = 0;  ///< pixels from the pen to the bitmap's left edge
    float top = 0;   ///< pixels from the baseline up to the bitmap's top
    float width = 0;
    float height = 0;
    float advance = 0;               ///< pixels the pen moves on
    bool box = false;                ///< the missing-glyph box
    const FontFace* face = nullptr;  ///< where it came from (none for the box), for kerning
    int glyph = 0;
};

class GlyphAtlas {
  public:
    /// Pixel sizes are whole numbers from 1 up to this; larger text scales this size's glyphs.
    static constexpr int kMaxPixelSize = 160;

    explicit GlyphAtlas(std::unique_ptr<FontLibrary> fonts, int pageSize = 512);
    ~GlyphAtlas();

    /// The glyph of `c` at `pixelSize` (clamped to 1 … kMaxPixelSize), rasterised on first use.
    const AtlasGlyph& Get(char32_t c, int pixelSize);
    /// The pixel size glyphs for text of `pixels` are made at: exact up to 24, then in steps that
    /// grow with the size (the text scales the few percent between), so resizing a window
    /// through every size does not rasterise every letter at each of them.
    static int PixelSizeFor(float pixels);
    /// Forgets every glyph and page once there are more than `maxPages` pages (text in many
    /// sizes and alphabets over a long run); they are made again as text asks. Returns whether
    /// it did. Only between frames: pages in a frame's draw list must outlive it.
    bool TrimTo(size_t maxPages);
    /// Pixels between two glyphs met side by side at their size (0 unless one face kerns them).
    static float Kern(const AtlasGlyph& left, const AtlasGlyph& right, int pixelSize);
    /// Pixels from a line's top to its baseline at this size.
    float Ascent(int pixelSize) const;
    const std::vector<std::shared_ptr<render::Texture>>& pages() const { return pages_; }
    FontLibrary& fonts() { return *fonts_; }

  private:
    AtlasGlyph Place(int width, int height, const uint8_t* alpha);
    AtlasGlyph MakeBox(int px);

    std::unique_ptr<FontLibrary> fonts_;
    int pageSize_;
    std::vector<std::shared_ptr<render::Texture>> pages_;
    // Shelf packing: glyphs fill rows left to right; a row is as tall as its first glyph needs.
    int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
    std::unordered_map<uint64_t, AtlasGlyph> glyphs_;
};

}  // namespace vz::text
