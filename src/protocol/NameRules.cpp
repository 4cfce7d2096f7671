/*
 * Counts characters in UTF-8 text and decides whether a name is well-formed, free of control
 * characters and short enough. IsValidName decodes strictly; CharCount only counts and accepts
 * malformed text.
 */
#include "protocol/NameRules.h"

#include <cstdint>

namespace vz::protocol {

std::size_t CharCount(std::string_view utf8) {
    std::size_t n = 0;
    // Continuation bytes look like 10xxxxxx, so skipping them counts one per character: C3 A9
    // counts once.
    for (const char c : utf8) n += (static_cast<std::uint8_t>(c) & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

bool IsValidName(std::string_view name, std::size_t maxChars) {
    // Rejects long input before decoding. An empty name passes every test.
    if (name.size() > Utf8BytesFor(maxChars)) return false;
    std::size_t chars = 0;
    std::size_t i = 0;
    while (i < name.size()) {
        const auto c = static_cast<std::uint8_t>(name[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == 0x7F) return false;
            ++i;
            ++chars;
            continue;
        }
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, so a character cut off by the end is
        // refused before it is read.
        if (i + extra >= name.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<std::uint8_t>(name[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            // C3 A9 starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates, beyond U+10FFFF and the C1 controls are all refused.
        static constexpr std::uint32_t kMinForLength[4] = {0, 0x80, 0x800, 0x10000};
        // C0 80 decodes to 0, below the two-byte minimum 0x80.
        if (cp < kMinForLength[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        if (cp >= 0x80 && cp <= 0x9F) return false;
        i += extra + 1;
        ++chars;
    }
    return chars <= maxChars;
}

}  // namespace vz::protocol
