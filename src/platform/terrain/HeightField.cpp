// Bilinear ground lookups shared by the generator, navigation, physics and rendering.
#include "platform/terrain/HeightField.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/Assert.h"

namespace vz::terrain {

// Samples sit on both borders, so n of them span n - 1 cells: 5 samples over 8 metres are 2 metres
// apart.
HeightField::HeightField(int resolution, float size, float minX, float minZ)
    : resolution_(resolution),
      size_(size),
      spacing_(size / static_cast<float>(resolution - 1)),
      minX_(minX),
      minZ_(minZ),
      samples_(static_cast<size_t>(resolution) * resolution, 0.0f) {
    VZ_ASSERT(resolution >= 2 && size > 0);
}

// Finds the cell around a point and the fractions within it, clamping points outside the grid to
// the border.
HeightField::Cell HeightField::Locate(float x, float z) const {
    const float last = static_cast<float>(resolution_ - 1);
    const float fx = std::clamp((x - minX_) / spacing_, 0.0f, last);
    const float fz = std::clamp((z - minZ_) / spacing_, 0.0f, last);
    // The far border belongs to the last cell: with 5 samples, fx = 4 gives i = 3 and tx = 1, so
    // reading sample i + 1 stays in range.
    const int i = std::min(static_cast<int>(fx), resolution_ - 2);
    const int j = std::min(static_cast<int>(fz), resolution_ - 2);
    return {i, j, fx - static_cast<float>(i), fz - static_cast<float>(j)};
}

float HeightField::Height(float x, float z) const {
    const Cell c = Locate(x, z);
    const float h00 = Sample(c.i, c.j), h10 = Sample(c.i + 1, c.j);
    const float h01 = Sample(c.i, c.j + 1), h11 = Sample(c.i + 1, c.j + 1);
    // Blends along x on both edges, then along z. Corners h00 = 1, h10 = 3, h01 = 5, h11 = 7 with
    // tx = 0.5, tz = 0.25 give a = 2, b = 6 and height 3.
    const float a = h00 + (h10 - h00) * c.tx;
    const float b = h01 + (h11 - h01) * c.tx;
    return a + (b - a) * c.tz;
}

void HeightField::Gradient(float x, float z, float& dx, float& dz) const {
    const Cell c = Locate(x, z);
    const float h00 = Sample(c.i, c.j), h10 = Sample(c.i + 1, c.j);
    const float h01 = Sample(c.i, c.j + 1), h11 = Sample(c.i + 1, c.j + 1);
    // The rise along x differs between the cell's two z edges, so it is blended by tz; dividing by
    // the spacing turns rise per cell into rise per metre.
    dx = ((h10 - h00) * (1.0f - c.tz) + (h11 - h01) * c.tz) / spacing_;
    dz = ((h01 - h00) * (1.0f - c.tx) + (h11 - h10) * c.tx) / spacing_;
}

float HeightField::Slope(float x, float z) const {
    float dx, dz;
    Gradient(x, z, dx, dz);
    return std::sqrt(dx * dx + dz * dz);
}

Vector3 HeightField::Normal(float x, float z) const {
    float dx, dz;
    Gradient(x, z, dx, dz);
    // The unscaled normal is (-dx, 1, -dz); its 1 keeps the root at 1 or more, so flat ground
    // never divides by zero.
    const float inv = 1.0f / std::sqrt(dx * dx + 1.0f + dz * dz);
    return {-dx * inv, inv, -dz * inv};
}

float HeightField::MinHeight() const { return *std::min_element(samples_.begin(), samples_.end()); }
float HeightField::MaxHeight() const { return *std::max_element(samples_.begin(), samples_.end()); }

}  // namespace vz::terrain
