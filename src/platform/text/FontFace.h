// One face of a font file (TrueType, or OpenType with outlines of either kind), measured and
// rasterised with stb_truetype. Sizes are pixel heights: ascent to descent spans the size, as
// the UI's text sizes mean.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vz::text {

/// A glyph's coverage, one byte per pixel, rows from the top.
struct GlyphBitmap {
    int width = 0;
    int height = 0;
    int left = 0;  ///< pixels from the pen to the bitmap's left edge
    int top = 0;   ///< pixels from the baseline up to the bitmap's top row
    std::vector<uint8_t> alpha;
};

class FontFace {
  public:
    /// Face `index` of the collection in `file` (0 for a plain font file); null and `error` when
    /// the file cannot be read or is no font.
    [[nodiscard]] static std::unique_ptr<FontFace> Load(const std::filesystem::path& file,
                                                        int index, std::string* error);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const std::filesystem::path& file() const { return file_; }
    /// The glyph drawn for a character; 0 when the face has none.
    int GlyphIndex(char32_t c) const;
    /// The glyph has an outline to draw (false for a space, and for glyphs a face only holds
    /// as colour pictures, which this rasteriser cannot draw).
    bool HasOutline(int glyph) const;
    /// The face draws (some) glyphs as colour pictures (emoji faces): an empty outline there
    /// means "not drawable here" rather than "blank".
    bool hasColourGlyphs() const;
    /// Pixels above the baseline at this size.
    float Ascent(float pixelHeight) const;
    /// Pixels the pen moves on after the glyph.
    float Advance(int glyph, float pixelHeight) const;
    /// Pixels added between two glyphs of this face side by side (negative: closer, as "AV").
    float Kern(int left, int right, float pixelHeight) const;
    GlyphBitmap Rasterise(int glyph, float pixelHeight) const;

  private:
    struct Impl;
    explicit FontFace(std::unique_ptr<Impl> impl, std::filesystem::path file);
    std::unique_ptr<Impl> impl_;
    std::filesystem::path file_;
};

}  // namespace vz::text
