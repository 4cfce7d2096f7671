/*
 * Gives a label's string as coloured runs or bare characters, parsing the markup only when
 * richText is on.
 */
#include "platform/ui/Text.h"

namespace vz::ui {

std::vector<TextRun> Text::Runs() const {
    if (!richText)
        return text.empty() ? std::vector<TextRun>{} : std::vector<TextRun>{{text, color}};
    return ParseRichText(text, color);
}

std::string Text::ShownText() const { return richText ? StripRichText(text) : text; }

}  // namespace vz::ui
