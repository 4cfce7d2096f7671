/*
 * Decodes little-endian values from a byte buffer, moving one cursor forward through Take. The
 * first failure is remembered and makes later reads fail too, so a caller can chain reads and
 * check once. An output is meaningful only when its read returned true.
 */
#include "protocol/ByteReader.h"

#include <bit>
#include <cmath>

namespace vz::protocol {

// Returns false so that callers can fail in one statement; a later reason never replaces the
// first.
bool ByteReader::Fail(const char* reason) {
    if (error_ == nullptr) error_ = reason;
    return false;
}

bool ByteReader::Take(std::size_t n, const std::uint8_t*& p) {
    if (error_ != nullptr) return false;
    // Comparing with what remains, rather than adding n to the cursor, cannot overflow. A short
    // read leaves the cursor where it was.
    if (n > Remaining()) return Fail("truncated");
    p = bytes_.data() + pos_;
    pos_ += n;
    return true;
}

bool ByteReader::U8(std::uint8_t& v) {
    const std::uint8_t* p = nullptr;
    if (!Take(1, p)) return false;
    v = p[0];
    return true;
}

bool ByteReader::Bool(bool& v) {
    std::uint8_t b = 0;
    if (!U8(b)) return false;
    if (b > 1) return Fail("bool not 0 or 1");
    v = b == 1;
    return true;
}

bool ByteReader::U16(std::uint16_t& v) {
    const std::uint8_t* p = nullptr;
    if (!Take(2, p)) return false;
    // Low byte first: 0x34 0x12 gives 0x1234.
    v = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    return true;
}

bool ByteReader::U32(std::uint32_t& v) {
    const std::uint8_t* p = nullptr;
    if (!Take(4, p)) return false;
    // Each byte is widened to unsigned before shifting, so a top byte of 0x80 or more does not
    // shift into the sign bit of an int.
    v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return true;
}

bool ByteReader::I32(std::int32_t& v) {
    std::uint32_t u = 0;
    if (!U32(u)) return false;
    v = static_cast<std::int32_t>(u);
    return true;
}

bool ByteReader::F32(float& v) {
    std::uint32_t u = 0;
    if (!U32(u)) return false;
    v = std::bit_cast<float>(u);
    // NaN and infinities stop here, which covers vectors and rotations as well, since they read
    // through F32.
    if (!std::isfinite(v)) return Fail("float not finite");
    return true;
}

bool ByteReader::String(std::string& s, std::size_t maxBytes) {
    std::uint16_t n = 0;
    if (!U16(n)) return false;
    // The limit is tested before the payload is taken, so an overlong length reports this reason
    // even if the data is also truncated. Zero length is valid and gives an empty string.
    if (n > maxBytes) return Fail("string over limit");
    const std::uint8_t* p = nullptr;
    if (!Take(n, p)) return false;
    s.assign(reinterpret_cast<const char*>(p), n);
    return true;
}

bool ByteReader::Bytes(std::vector<std::uint8_t>& b, std::size_t maxBytes) {
    std::uint16_t n = 0;
    if (!U16(n)) return false;
    if (n > maxBytes) return Fail("byte blob over limit");
    const std::uint8_t* p = nullptr;
    if (!Take(n, p)) return false;
    b.assign(p, p + n);
    return true;
}

bool ByteReader::Vector(Vec3& v) { return F32(v.x) && F32(v.y) && F32(v.z); }

bool ByteReader::Rotation(Quat& q) { return F32(q.x) && F32(q.y) && F32(q.z) && F32(q.w); }

bool ByteReader::Args(RpcArgs& args, std::size_t maxArgs, std::size_t maxTextBytes) {
    std::uint8_t count = 0;
    if (!U8(count)) return false;
    // Checked before reserve, so the count cannot request more than maxArgs entries. Up to here
    // args is untouched; a failure further down leaves it holding the arguments decoded so far.
    if (count > maxArgs) return Fail("too many arguments");
    args.clear();
    args.reserve(count);
    for (std::uint8_t i = 0; i < count; ++i) {
        std::uint8_t tag = 0;
        if (!U8(tag)) return false;
        switch (static_cast<ArgType>(tag)) {
            case ArgType::Int32: {
                std::int32_t v = 0;
                if (!I32(v)) return false;
                args.emplace_back(v);
                break;
            }
            case ArgType::Float: {
                float v = 0;
                if (!F32(v)) return false;
                args.emplace_back(v);
                break;
            }
            case ArgType::Bool: {
                bool v = false;
                if (!Bool(v)) return false;
                args.emplace_back(v);
                break;
            }
            case ArgType::Vec3: {
                Vec3 v;
                if (!Vector(v)) return false;
                args.emplace_back(v);
                break;
            }
            case ArgType::String: {
                std::string v;
                if (!String(v, maxTextBytes)) return false;
                args.emplace_back(std::move(v));
                break;
            }
            default:
                // An unknown tag gives no payload size to skip, so the rest of the list cannot be
                // read.
                return Fail("unknown argument type");
        }
    }
    return true;
}

}  // namespace vz::protocol
