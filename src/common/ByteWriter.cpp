/*
 * Writes integers low byte first by shifting, so 0x1234 becomes 34 12 on any host; floats and text
 * reuse those paths. A failed write does not stop later ones, so the caller has to check Ok() at
 * the end.
 */
#include "common/ByteWriter.h"

#include <bit>

namespace vz {

void ByteWriter::U16(std::uint16_t v) {
    out_.push_back(static_cast<std::uint8_t>(v));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void ByteWriter::U32(std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out_.push_back(static_cast<std::uint8_t>(v >> shift));
}

void ByteWriter::F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }

void ByteWriter::String(std::string_view s, std::size_t maxBytes) {
    Bytes({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}, maxBytes);
}

void ByteWriter::Bytes(std::span<const std::uint8_t> b, std::size_t maxBytes) {
    // Tested before anything is appended, so an oversized field leaves no partial bytes and the
    // length always fits its u16.
    if (b.size() > maxBytes || b.size() > 0xFFFF) {
        ok_ = false;
        return;
    }
    U16(static_cast<std::uint16_t>(b.size()));
    Append(b);
}

}  // namespace vz
