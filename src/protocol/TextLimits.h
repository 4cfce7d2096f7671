// What a player may type, as one set of numbers for the text fields, the client library and the
// room service. Limits count characters (code points), the way the fields count them; the byte
// bounds on the wire follow from them, since UTF-8 spends at most four bytes on a character.
#pragma once

#include <cstddef>
#include <string_view>

namespace vz::protocol {

inline constexpr std::size_t kMaxUtf8BytesPerChar = 4;
constexpr std::size_t Utf8BytesFor(std::size_t chars) { return chars * kMaxUtf8BytesPerChar; }

/// Nickname and room name.
inline constexpr std::size_t kMaxNameChars = 24;
inline constexpr std::size_t kMaxNameBytes = Utf8BytesFor(kMaxNameChars);
/// A chat line, and with it every string argument of a remote call.
inline constexpr std::size_t kMaxChatChars = 200;
inline constexpr std::size_t kMaxCallTextBytes = Utf8BytesFor(kMaxChatChars);

/// Characters in text, counting each byte that does not continue a UTF-8 sequence: the code
/// points of valid UTF-8, and a bounded count for broken text.
std::size_t CharCount(std::string_view utf8);

/// A string argument of a call: at most kMaxChatChars characters and kMaxCallTextBytes bytes.
/// Not checked further; the receiving side escapes and draws what it gets.
inline bool FitsCallText(std::string_view text) {
    return text.size() <= kMaxCallTextBytes && CharCount(text) <= kMaxChatChars;
}

}  // namespace vz::protocol
