#include "protocol/NameRules.h"

#include <gtest/gtest.h>

#include <string>

namespace vz::protocol {
namespace {

TEST(NameRules, AcceptsPrintableUtf8AndRefusesControlsAndBrokenSequences)
{
    struct Case {
        std::string name;
        bool valid;
    };
    const Case cases[] = {
        {"Player", true},
        {"", true},
        {"J\xC3\xA4ger \xE6\xA3\xAE", true},     // Jäger 森
        {"\xF0\x9F\xA6\x8C deer", true},          // 4-byte emoji
        {"line\nbreak", false},
        {"tab\there", false},
        {"del\x7F", false},
        {"\xC2\x85", false},                      // C1 control NEL
        {"\xFF", false},
        {"\xC0\x80", false},                      // overlong NUL
        {"\xED\xA0\x80", false},                  // surrogate
        {"\xF4\x90\x80\x80", false},              // beyond U+10FFFF
        {"cut\xE6\xA3", false},                   // truncated sequence
        {std::string(32, 'a'), true},
        {std::string(33, 'a'), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidName(c.name, 32), c.valid) << '"' << c.name << '"';
}

}  // namespace
}  // namespace vz::protocol
