// A picture kept on the CPU: RGBA pixels, row 0 at the bottom (v = 0), read back with bilinear
// sampling the way the GPU filters it (pixel centres at half-texel offsets). The sky reads its
// fog and ambient colours from these, and the renderer uploads them when it draws.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

namespace vz::render {

/// How coordinates outside 0..1 (and the filter's neighbours at the edges) are read.
enum class WrapMode {
    Clamp,   ///< the edge pixels repeat outward
    Repeat,  ///< the picture tiles; the left edge blends into the right
};

class Texture {
  public:
    /// A width × height picture filled with `fill`; a size below 1 gives an empty picture.
    Texture(int width, int height, const Color& fill = colors::clear);
    /// Takes `pixels` (row by row from the bottom); an empty picture when the count does not
    /// match width × height.
    Texture(int width, int height, std::vector<Color> pixels);

    std::string name;
    WrapMode wrapMode = WrapMode::Clamp;

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return pixels_.empty(); }
    std::span<const Color> pixels() const { return pixels_; }

    /// The pixel at (x, y), addressed by the wrap mode; clear for an empty picture.
    Color GetPixel(int x, int y) const;
    /// Writes one pixel; outside the picture nothing happens.
    void SetPixel(int x, int y, const Color& c);
    /// Replaces every pixel; refused (false) when the count does not match.
    [[nodiscard]] bool SetPixels(std::span<const Color> pixels);

    /// Bilinear sample at texture coordinates (u, v): (0, 0) is the lower-left corner of the
    /// picture, (1, 1) the upper-right. Pixel centres sit at ((x + 0.5) / width, (y + 0.5) /
    /// height); a coordinate that is not a number reads as 0.
    Color GetPixelBilinear(float u, float v) const;

    /// Changes with every write, so a GPU copy knows when to upload again.
    uint64_t version() const { return version_; }

  private:
    int Wrap(int i, int n) const;

    int width_ = 0;
    int height_ = 0;
    std::vector<Color> pixels_;
    uint64_t version_ = 1;
};

}  // namespace vz::render
