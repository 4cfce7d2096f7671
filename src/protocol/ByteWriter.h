// Appends little-endian fields to a byte buffer; remembers the first field that broke a limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "protocol/RpcArg.h"

namespace vz::protocol {

class ByteWriter {
  public:
    /// Borrows out for the writer's lifetime and appends to it.
    explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void U8(std::uint8_t v) { out_.push_back(v); }
    void Bool(bool v) { out_.push_back(v ? 1 : 0); }
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v);
    /// u16 length then the bytes; fails the writer when longer than maxBytes.
    void String(std::string_view s, std::size_t maxBytes);
    void Bytes(std::span<const std::uint8_t> b, std::size_t maxBytes);
    /// u8 count then (tag, value) pairs.
    void Args(const RpcArgs& args, std::size_t maxArgs, std::size_t maxTextBytes);

    void Fail() { ok_ = false; }
    bool Ok() const { return ok_; }
    std::size_t Size() const { return out_.size(); }

  private:
    std::vector<std::uint8_t>& out_;
    bool ok_ = true;
};

}  // namespace vz::protocol
