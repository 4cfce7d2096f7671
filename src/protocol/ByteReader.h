// Bounds-checked reads over untrusted bytes. The first failure sticks and keeps its reason;
// every later read then fails too, so a decoder can read a whole body and test once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "protocol/RpcArg.h"

namespace vz::protocol {

class ByteReader {
  public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool U8(std::uint8_t& v);
    bool Bool(bool& v);  ///< only 0 or 1
    bool U16(std::uint16_t& v);
    bool U32(std::uint32_t& v);
    bool I32(std::int32_t& v);
    bool F32(float& v);  ///< rejects NaN and infinities: they would poison physics on the receiver
    bool String(std::string& s, std::size_t maxBytes);
    bool Bytes(std::vector<std::uint8_t>& b, std::size_t maxBytes);
    bool Vector(Vec3& v);
    bool Rotation(Quat& q);
    bool Args(RpcArgs& args, std::size_t maxArgs, std::size_t maxTextBytes);

    /// Marks the input bad with a static reason, unless an earlier failure already did.
    bool Fail(const char* reason);
    bool Ok() const { return error_ == nullptr; }
    const char* Error() const { return error_; }
    std::size_t Offset() const { return pos_; }
    std::size_t Remaining() const { return bytes_.size() - pos_; }

  private:
    bool Take(std::size_t n, const std::uint8_t*& p);

    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    const char* error_ = nullptr;
};

}  // namespace vz::protocol
