/*
 * Appends numbers, strings, blobs and tagged arguments to the borrowed buffer. An oversized
 * string, blob or argument list clears ok_ and is skipped, yet later writes still append, so
 * callers test Ok() once at the end.
 */
#include "protocol/ByteWriter.h"

#include <bit>

namespace vz::protocol {

void ByteWriter::U16(std::uint16_t v) {
    out_.push_back(static_cast<std::uint8_t>(v));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void ByteWriter::U32(std::uint32_t v) {
    // Lowest byte first: 0x11223344 goes out as 44 33 22 11.
    for (int shift = 0; shift < 32; shift += 8)
        out_.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Keeps the bit pattern instead of converting: 1.0f becomes 0x3F800000.
void ByteWriter::F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }

void ByteWriter::String(std::string_view s, std::size_t maxBytes) {
    // The second test protects the u16 prefix: 65536 bytes would otherwise be announced as length
    // 0.
    if (s.size() > maxBytes || s.size() > 0xFFFF) {
        ok_ = false;
        return;
    }
    U16(static_cast<std::uint16_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
}

void ByteWriter::Bytes(std::span<const std::uint8_t> b, std::size_t maxBytes) {
    if (b.size() > maxBytes || b.size() > 0xFFFF) {
        ok_ = false;
        return;
    }
    U16(static_cast<std::uint16_t>(b.size()));
    out_.insert(out_.end(), b.begin(), b.end());
}

void ByteWriter::Args(const RpcArgs& args, std::size_t maxArgs, std::size_t maxTextBytes) {
    if (args.size() > maxArgs || args.size() > 0xFF) {
        ok_ = false;
        return;
    }
    U8(static_cast<std::uint8_t>(args.size()));
    for (const RpcArg& arg : args) {
        // The tag goes first because the value's width depends on it.
        U8(static_cast<std::uint8_t>(TypeOf(arg)));
        if (const auto* i = std::get_if<std::int32_t>(&arg))
            I32(*i);
        else if (const auto* f = std::get_if<float>(&arg))
            F32(*f);
        else if (const auto* b = std::get_if<bool>(&arg))
            Bool(*b);
        else if (const auto* v = std::get_if<Vec3>(&arg)) {
            F32(v->x);
            F32(v->y);
            F32(v->z);
        } else
            String(std::get<std::string>(arg), maxTextBytes);
    }
}

}  // namespace vz::protocol
