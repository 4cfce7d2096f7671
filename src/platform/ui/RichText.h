// The colour markup of UI texts: "<color=orange>Anna</color>: hi" becomes runs of plain text,
// each with its colour. Values are colour names or #RRGGBB / #RRGGBBAA. Tags nest; a tag that
// does not parse, a closing tag with nothing open, and an opening tag never closed are shown
// as the characters they are. A <noparse>…</noparse> section shows exactly as written, which is
// how text from a player (a chat line, a nickname) goes into markup without its tags taking effect.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace vz::ui {

struct TextRun {
    std::string text;
    Color color;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

/// Runs in reading order; neighbours of the same colour are merged, empty runs left out.
std::vector<TextRun> ParseRichText(std::string_view source, const Color& baseColor);
/// `text` wrapped so it shows exactly as typed: its tags stay characters (chat lines, names).
std::string EscapeRichText(std::string_view text);
/// The text as shown, without the markup.
std::string StripRichText(std::string_view source);
/// A colour name (aqua, black, blue, brown, cyan, darkblue, fuchsia, green, grey/gray,
/// lightblue, lime, magenta, maroon, navy, olive, orange, purple, red, silver, teal, white,
/// yellow; any case) or #RRGGBB / #RRGGBBAA.
[[nodiscard]] std::optional<Color> ParseColorValue(std::string_view value);

}  // namespace vz::ui
