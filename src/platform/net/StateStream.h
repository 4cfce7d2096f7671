// Observed state as bytes: what a view's owner writes at the send rate and the other devices
// read. The reader treats its bytes as untrusted: a short or bad blob reads as failed, never
// past its end.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "common/ByteWriter.h"
#include "platform/engine/Math.h"
#include "platform/engine/MathBytes.h"

namespace vz::net {

/// Observed state's fields: the shared writer, little-endian, with the engine's vectors and
/// rotations; StateReader reads them back in the same order.
class StateWriter : public ByteWriter {
  public:
    using ByteWriter::ByteWriter;
    void Float(float v) { F32(v); }
    void Int(int32_t v) { I32(v); }
    void Vec3(const Vector3& v) { WriteVector3(*this, v); }
    void Quat(const Quaternion& q) { WriteQuaternion(*this, q); }
};

class StateReader {
  public:
    explicit StateReader(std::span<const uint8_t> in) : in_(in) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ == in_.size(); }
    float Float() {
        float v = 0;
        Raw(&v, sizeof v);
        return v;
    }
    int32_t Int() {
        int32_t v = 0;
        Raw(&v, sizeof v);
        return v;
    }
    bool Bool() {
        uint8_t v = 0;
        Raw(&v, 1);
        return v != 0;
    }
    Vector3 Vec3() {
        const float x = Float(), y = Float(), z = Float();
        return {x, y, z};
    }
    Quaternion Quat() {
        const float x = Float(), y = Float(), z = Float(), w = Float();
        return Quaternion(w, x, y, z);
    }

  private:
    // Little-endian hosts only (x86-64, arm64): the fields are read in the in-memory layout.
    void Raw(void* p, size_t n) {
        if (!ok_ || in_.size() - pos_ < n) {
            ok_ = false;
            return;
        }
        std::memcpy(p, in_.data() + pos_, n);
        pos_ += n;
    }
    std::span<const uint8_t> in_;
    size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace vz::net
