#include <gtest/gtest.h>

#include <string>

#include "protocol/NameRules.h"

namespace vz::protocol {
namespace {

TEST(NameRules, AcceptsPrintableUtf8AndRefusesControlsAndBrokenSequences) {
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        {"Player", true},
        {"", true},
        {"J\xC3\xA4ger \xE6\xA3\xAE", true},  // Jäger 森
        {"\xF0\x9F\xA6\x8C deer", true},      // 4-byte emoji
        {"line\nbreak", false},
        {"tab\there", false},
        {"del\x7F", false},
        {"\xC2\x85", false},  // C1 control NEL
        {"\xFF", false},
        {"\xC0\x80", false},          // overlong NUL
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"cut\xE6\xA3", false},       // truncated sequence
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidName(c.name), c.valid) << '"' << c.name << '"';
}

std::string Repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// The fields stop typing at a number of characters; whatever script fills them must pass.
TEST(TextLimits, CountCharactersInAnyScriptWithTheByteBoundDerived) {
    const std::string cyrillic = "\xD0\xB6";       // 2 bytes
    const std::string cjk = "\xE6\xA3\xAE";        // 3 bytes
    const std::string emoji = "\xF0\x9F\xA6\x8C";  // 4 bytes
    for (const std::string* letter : {&cyrillic, &cjk, &emoji}) {
        EXPECT_TRUE(IsValidName(Repeat(*letter, kMaxNameChars)));
        EXPECT_FALSE(IsValidName(Repeat(*letter, kMaxNameChars + 1)));
        EXPECT_TRUE(FitsCallText(Repeat(*letter, kMaxChatChars)));
        EXPECT_FALSE(FitsCallText(Repeat(*letter, kMaxChatChars + 1)));
    }
    EXPECT_TRUE(IsValidName(std::string(kMaxNameChars, 'a')));
    EXPECT_FALSE(IsValidName(std::string(kMaxNameChars + 1, 'a')));
    // Broken text cannot slip past the byte bound by counting as few characters.
    EXPECT_FALSE(FitsCallText(std::string(kMaxCallTextBytes + 1, '\x80')));
    EXPECT_EQ(CharCount("J\xC3\xA4ger"), 5u);
}

}  // namespace
}  // namespace vz::protocol
