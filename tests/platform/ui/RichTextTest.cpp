// Colour markup of UI texts: chat lines, nesting, and whatever a player may type.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/ui/RichText.h"
#include "platform/ui/Text.h"

namespace vz::ui {
namespace {

// Feeds marked-up strings to the parser and compares the coloured runs that come out, with kBase
// as the colour outside any tag. ParseRichText splits a string into runs, EscapeRichText guards
// text typed by players, StripRichText keeps just the visible characters and ParseColorValue reads
// one colour. The running theme is that markup which does not form a valid pair stays visible as
// typed.
const Color kBase{0.9f, 0.9f, 0.9f, 1};
const Color kOrange{1, 165 / 255.0f, 0, 1};
const Color kRed{1, 0, 0, 1};

TEST(RichText, ChatLineShowsTheNicknameInOrangeAndTheRestInTheTextColour) {
    const auto runs = ParseRichText("<color=orange>Anna</color>: where are you?", kBase);
    const std::vector<TextRun> want{{"Anna", kOrange}, {": where are you?", kBase}};
    EXPECT_EQ(runs, want);
}

TEST(RichText, EscapedPlayerTextShowsExactlyAsTyped) {
    const std::string nick = "<color=red>X</color>";
    // The message tries to end the escaped section early and then open its own colour, so escaping
    // has to survive the very tags it may be built on.
    const std::string message = "a </noparse><color=blue>c</color> <noparse>";
    const auto runs = ParseRichText(
        "<color=orange>" + EscapeRichText(nick) + "</color>: " + EscapeRichText(message), kBase);
    // The literal colon and the escaped message have the same colour and come out as one run, not
    // two.
    const std::vector<TextRun> want{{nick, kOrange}, {": " + message, kBase}};
    EXPECT_EQ(runs, want);
    EXPECT_EQ(StripRichText("<noparse><color=red>x"), "<color=red>x")
        << "an unclosed section runs to the end";
}

TEST(RichText, TagsNestAndCloseInnermostFirst) {
    const auto runs = ParseRichText("a<color=red>b<color=#00ff00>c</color>d</color>e", kBase);
    // Closing the inner tag goes back to the enclosing colour, so d is red again and not the base
    // colour.
    const std::vector<TextRun> want{
        {"a", kBase}, {"b", kRed}, {"c", Color(0, 1, 0, 1)}, {"d", kRed}, {"e", kBase}};
    EXPECT_EQ(runs, want);
}

TEST(RichText, MarkupThatDoesNotParseIsShownAsTyped) {
    struct Case {
        const char* source;
        std::vector<TextRun> runs;
    };
    // A tag counts when its colour is known and a close pairs with it. A close takes the nearest
    // open tag, so of two opens and one close the outer open is shown as text. Tag and colour
    // names ignore case, quotes are accepted, and a pair around nothing gives no run. Eight hex
    // digits carry alpha: 80 is 128 of 255.
    const std::vector<Case> cases{
        {"<color=nope>x</color>", {{"<color=nope>x</color>", kBase}}},
        {"x</color>", {{"x</color>", kBase}}},
        {"<color=red>never closed", {{"<color=red>never closed", kBase}}},
        {"<color=red", {{"<color=red", kBase}}},
        {"<b>bold</b>", {{"<b>bold</b>", kBase}}},
        {"<<color=red>x</color>>", {{"<", kBase}, {"x", kRed}, {">", kBase}}},
        {"<color=red>a</color></color>", {{"a", kRed}, {"</color>", kBase}}},
        {"<color=red><color=red>x</color>", {{"<color=red>", kBase}, {"x", kRed}}},
        {"<COLOR=Red>x</Color>", {{"x", kRed}}},
        {"<color=\"#ff000080\">x</color>", {{"x", Color(1, 0, 0, 128 / 255.0f)}}},
        {"<color=red></color>", {}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseRichText(c.source, kBase), c.runs) << c.source;
}

TEST(RichText, ColourValues) {
    // Two hex digits make one channel, so 10, 20 and 30 are 16, 32 and 48, and alpha defaults to
    // 1.
    EXPECT_EQ(ParseColorValue("#102030"), Color(16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 1));
    EXPECT_EQ(ParseColorValue("grey"), ParseColorValue("gray"));
    // Five and seven digits fit no accepted form, and spaces are not trimmed from names.
    for (const char* bad : {"#12345", "#1234567", "#gg0000", "", "#", "re d", "orange "})
        EXPECT_FALSE(ParseColorValue(bad)) << bad;
}

TEST(RichText, AnyTypedBytesParseAndShowAtMostWhatWasTyped) {
    // The fixed seed repeats the same 2000 strings in each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    const std::string alphabet = "<>/=#colrCOLR\"' ab0f";
    for (int i = 0; i < 2000; ++i) {
        std::string s;
        const int n = static_cast<int>(rng() % 40);
        // Most characters come from the pieces of a colour tag, to hit near-valid markup often;
        // about one in eight is an arbitrary byte, which may be zero or broken UTF-8.
        for (int k = 0; k < n; ++k)
            s += (rng() % 8 == 0) ? static_cast<char>(rng() % 256)
                                  : alphabet[rng() % alphabet.size()];
        const std::string shown = StripRichText(s);
        EXPECT_LE(shown.size(), s.size());
        // Without a single well-formed pair everything typed is shown.
        if (s.find("</") == std::string::npos) {
            // This leans on the alphabet having no n, p, s or e: an unclosed noparse tag would
            // vanish from the output even without a closing tag. Add those letters and the check
            // no longer holds.
            EXPECT_EQ(shown, s);
        }
    }
}

TEST(RichText, TextWithRichTextOffShowsTheMarkup) {
    Text t;
    t.text = "<color=red>x</color>";
    t.color = kBase;
    EXPECT_EQ(t.ShownText(), "x");
    t.richText = false;
    EXPECT_EQ(t.ShownText(), "<color=red>x</color>");
    // With markup off, the whole string is a single run in the text's own colour.
    ASSERT_EQ(t.Runs().size(), 1u);
    EXPECT_EQ(t.Runs()[0].color, kBase);
}

}  // namespace
}  // namespace vz::ui
