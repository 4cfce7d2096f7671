/*
 * Breaks coloured runs into lines by greedy word wrap, and counts a text's rows from the same
 * result. Tokens, each a stretch of spaces or of other characters within one run, are measured and
 * added to the last line in turn. The pieces are views into the runs, so the runs must outlive the
 * lines.
 */
#include "platform/ui/TextWrap.h"

#include <algorithm>

#include "platform/engine/Device.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"

namespace vz::ui {

std::vector<WrappedLine> WrapRuns(const std::vector<TextRun>& runs, const TextWidthFn& width,
                                  float maxWidth) {
    // Starts with one line, so empty input still yields a line.
    std::vector<WrappedLine> lines(1);
    bool wrapped = false;  // the current line began at a wrap: its leading spaces go
    const auto finish = [&](bool byWrap) {
        WrappedLine& l = lines.back();
        // Trailing spaces give back their width, which centred and right-aligned drawing relies
        // on.
        while (!l.pieces.empty() &&
               l.pieces.back().text.find_first_not_of(' ') == std::string_view::npos) {
            l.width -= l.pieces.back().width;
            l.pieces.pop_back();
        }
        lines.emplace_back();
        wrapped = byWrap;
    };
    for (size_t r = 0; r < runs.size(); ++r) {
        const std::string_view s = runs[r].text;
        for (size_t i = 0; i < s.size();) {
            if (s[i] == '\n') {
                finish(false);
                ++i;
                continue;
            }
            const bool space = s[i] == ' ';
            size_t j = i;
            while (j < s.size() && s[j] != '\n' && (s[j] == ' ') == space) ++j;
            const std::string_view token = s.substr(i, j - i);
            i = j;
            if (space && wrapped && lines.back().pieces.empty()) continue;
            const float w = width(token);
            // Spaces never wrap, and an empty line takes a word of any width. With a limit of 100,
            // a 40-wide word after 65 makes 105 and wraps.
            if (!space && maxWidth > 0 && !lines.back().pieces.empty() &&
                lines.back().width + w > maxWidth + 0.01f)
                finish(true);
            WrappedLine& l = lines.back();
            l.pieces.push_back({r, token, w});
            l.width += w;
        }
    }
    return lines;
}

const TextMeasure* TextMeasure::Of(const Device& device) {
    return device.GetService<TextMeasure>();
}

int WrappedRows(const Text& text, float boxWidth, const TextMeasure* measure) {
    const std::vector<TextRun> runs = text.Runs();
    if (runs.empty() || text.fontSize <= 0) return 1;
    const auto size = static_cast<float>(text.fontSize);
    // Without a measure, size 20 gives 11 per character.
    const TextWidthFn width = [&](std::string_view s) {
        if (measure) return measure->Width(s, size);
        return static_cast<float>(CodePointCount(s)) * size * 0.55f;
    };
    return std::max(1, static_cast<int>(WrapRuns(runs, width, boxWidth).size()));
}

}  // namespace vz::ui
