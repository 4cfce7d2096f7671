// How a text breaks into lines inside its box: greedy word wrap over its coloured runs. The UI
// drawer lays texts out with it, and layouts ask it how many rows a text will take, so both
// agree on where a line breaks.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/engine/SceneSystem.h"
#include "platform/ui/RichText.h"

namespace vz {
class Device;
}

namespace vz::ui {

class Text;

struct WrappedPiece {
    size_t run;             ///< index of the run it comes from (its colour)
    std::string_view text;  ///< points into that run's text
    float width;
};

struct WrappedLine {
    std::vector<WrappedPiece> pieces;
    float width = 0;
};

/// Width of a piece of text at the size being laid out, in the caller's units.
using TextWidthFn = std::function<float(std::string_view)>;

/// A word that does not fit starts a new line (a word wider than the box stands alone on its
/// line), a line break always does; spaces at a wrap are dropped. `maxWidth` <= 0: no wrap.
std::vector<WrappedLine> WrapRuns(const std::vector<TextRun>& runs, const TextWidthFn& width,
                                  float maxWidth);

/// Measures texts in canvas units the way the device's UI draws them. The windowed client has
/// one (its fonts); headless devices have none and fall back to an estimate.
class TextMeasure : public DeviceService {
  public:
    /// The device's measure, nullptr when it has none.
    static const TextMeasure* Of(const Device& device);
    /// Width of `utf8` at `fontSize`, both in canvas units.
    virtual float Width(std::string_view utf8, float fontSize) const = 0;
};

/// Rows `text` takes wrapped into `boxWidth` canvas units (at least 1). With no measure, each
/// character counts as 0.55 of the font size, about the width of a lower-case letter.
int WrappedRows(const Text& text, float boxWidth, const TextMeasure* measure);

}  // namespace vz::ui
