// Observed state as bytes: what a view's owner writes at the send rate and the other devices
// read. The reader treats its bytes as untrusted: a short or bad blob reads as failed, never
// past its end.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "platform/engine/Math.h"

namespace vz::net {

class StateWriter {
  public:
    explicit StateWriter(std::vector<uint8_t>& out) : out_(out) {}
    void Float(float v) { Raw(&v, sizeof v); }
    void Int(int32_t v) { Raw(&v, sizeof v); }
    void Bool(bool v) { out_.push_back(v ? 1 : 0); }
    void Vec3(const Vector3& v) {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }
    void Quat(const Quaternion& q) {
        Float(q.x);
        Float(q.y);
        Float(q.z);
        Float(q.w);
    }

  private:
    // Little-endian hosts only (x86-64, arm64): the layout is the in-memory one.
    void Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
    }
    std::vector<uint8_t>& out_;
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
