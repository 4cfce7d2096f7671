/*
 * Stores a picture row by row and samples it through GetPixel, which leaves coordinates outside
 * the picture to Wrap. Both constructors return early on bad input, leaving a 0 × 0 picture that
 * reads as clear. Writes that take effect raise version_; refused ones leave it alone.
 */
#include "platform/render/Texture.h"

#include <cmath>

namespace vz::render {

Texture::Texture(int width, int height, const Color& fill) {
    if (width < 1 || height < 1) return;
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
}

Texture::Texture(int width, int height, std::vector<Color> pixels) {
    if (width < 1 || height < 1 ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return;
    width_ = width;
    height_ = height;
    pixels_ = std::move(pixels);
}

int Texture::Wrap(int i, int n) const {
    if (wrapMode == WrapMode::Repeat) {
        // The remainder keeps the sign of i: for n = 4, -1 gives -1 and then 3, the last pixel. n
        // must be above 0, which GetPixel's empty test ensures.
        const int m = i % n;
        return m < 0 ? m + n : m;
    }
    return i < 0 ? 0 : (i >= n ? n - 1 : i);
}

Color Texture::GetPixel(int x, int y) const {
    if (empty()) return colors::clear;
    return pixels_[static_cast<size_t>(Wrap(y, height_)) * width_ + Wrap(x, width_)];
}

void Texture::SetPixel(int x, int y, const Color& c) {
    // Unlike reads, writes are not wrapped or clamped.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<size_t>(y) * width_ + x] = c;
    ++version_;
}

bool Texture::SetPixels(std::span<const Color> pixels) {
    if (pixels.size() != pixels_.size()) return false;
    pixels_.assign(pixels.begin(), pixels.end());
    ++version_;
    return true;
}

Color Texture::GetPixelBilinear(float u, float v) const {
    if (empty()) return colors::clear;
    if (!std::isfinite(u)) u = 0;
    if (!std::isfinite(v)) v = 0;
    // Repeat keeps only the fraction first, so huge coordinates never overflow an int.
    if (wrapMode == WrapMode::Repeat) {
        u -= std::floor(u);
        v -= std::floor(v);
    } else {
        // One picture's width past either edge already reads edge pixels only, so this bound
        // changes no result and keeps the int conversion in range.
        u = u < -1 ? -1 : (u > 2 ? 2 : u);
        v = v < -1 ? -1 : (v > 2 ? 2 : v);
    }
    // The half moves from texel edges to centres: width 4 and u = 0.5 give x = 1.5, an even mix of
    // pixels 1 and 2.
    const float x = u * static_cast<float>(width_) - 0.5f;
    const float y = v * static_cast<float>(height_) - 0.5f;
    // Floor, not a cast, so x = -0.5 gives pixel -1 and weight 0.5 rather than pixel 0 and a
    // negative weight.
    const float fx0 = std::floor(x);
    const float fy0 = std::floor(y);
    const int x0 = static_cast<int>(fx0);
    const int y0 = static_cast<int>(fy0);
    const float tx = x - fx0;
    const float ty = y - fy0;
    const Color bottom = glm::mix(GetPixel(x0, y0), GetPixel(x0 + 1, y0), tx);
    const Color top = glm::mix(GetPixel(x0, y0 + 1), GetPixel(x0 + 1, y0 + 1), tx);
    return glm::mix(bottom, top, ty);
}

}  // namespace vz::render
