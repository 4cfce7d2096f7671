// A square grid of ground heights with bilinear lookups. Row-major: sample (i, j) lies at
// x = minX + i * spacing, z = minZ + j * spacing.
#pragma once

#include <vector>

#include "platform/engine/Math.h"

namespace vz::terrain {

class HeightField {
  public:
    /// `resolution` samples per side over `size` metres, lower corner at (minX, minZ), all 0.
    HeightField(int resolution, float size, float minX, float minZ);

    int resolution() const { return resolution_; }
    float size() const { return size_; }
    float spacing() const { return spacing_; }
    float minX() const { return minX_; }
    float minZ() const { return minZ_; }
    float maxX() const { return minX_ + size_; }
    float maxZ() const { return minZ_ + size_; }

    float Sample(int i, int j) const { return samples_[static_cast<size_t>(j) * resolution_ + i]; }
    void SetSample(int i, int j, float h) {
        samples_[static_cast<size_t>(j) * resolution_ + i] = h;
    }
    const std::vector<float>& samples() const { return samples_; }

    bool Contains(float x, float z) const {
        return x >= minX_ && x <= maxX() && z >= minZ_ && z <= maxZ();
    }
    /// Ground height in metres, bilinear between samples; outside the grid the border holds.
    float Height(float x, float z) const;
    /// Rise over run of the bilinear surface at (x, z): sqrt(dh/dx² + dh/dz²).
    float Slope(float x, float z) const;
    /// Unit normal of the bilinear surface at (x, z) (y up).
    Vector3 Normal(float x, float z) const;
    /// Lowest and highest sample.
    float MinHeight() const;
    float MaxHeight() const;

  private:
    struct Cell {
        int i, j;
        float tx, tz;
    };
    Cell Locate(float x, float z) const;
    void Gradient(float x, float z, float& dx, float& dz) const;

    int resolution_;
    float size_;
    float spacing_;
    float minX_, minZ_;
    std::vector<float> samples_;
};

}  // namespace vz::terrain
