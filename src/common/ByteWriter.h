// Appends fields to a byte buffer: numbers little-endian whatever the host, length-prefixed text
// and blobs that fail the writer past their limit, and plain values as they lie in memory for
// files that never leave the machine. The one writer of the wire format, observed state, the
// forest's canonical bytes and the nav-tile cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vz {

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
    /// u16 length then the bytes; fails the writer when longer than maxBytes (at most 65,535).
    void String(std::string_view s, std::size_t maxBytes);
    void Bytes(std::span<const std::uint8_t> b, std::size_t maxBytes);
    /// The bytes as they are, with no length before them.
    void Append(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
    /// A plain value in host order with its padding: only for bytes read back on the same
    /// machine by the same build (a cache file), never for the wire.
    template <class T>
    void Native(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        const std::size_t at = out_.size();
        out_.resize(at + sizeof(T));
        std::memcpy(out_.data() + at, &v, sizeof(T));
    }

    void Fail() { ok_ = false; }
    bool Ok() const { return ok_; }
    std::size_t Size() const { return out_.size(); }

  private:
    std::vector<std::uint8_t>& out_;
    bool ok_ = true;
};

}  // namespace vz
