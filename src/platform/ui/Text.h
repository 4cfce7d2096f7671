// A line or block of text on a canvas. With rich text on, colour tags in the string colour
// parts of it (see RichText.h); the rest takes the text's own colour.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Graphic.h"
#include "platform/ui/RichText.h"

namespace vz::ui {

class Text final : public Graphic {
  public:
    enum class Alignment {
        UpperLeft,
        UpperCenter,
        UpperRight,
        MiddleLeft,
        MiddleCenter,
        MiddleRight,
        LowerLeft,
        LowerCenter,
        LowerRight
    };

    std::string text;
    int fontSize = 24;  ///< canvas units
    Alignment alignment = Alignment::MiddleCenter;
    bool richText = true;

    /// Labels let touches through to what lies under them or to the button they sit on.
    Text() { raycastTarget = false; }

    /// The text as coloured runs, as it will be drawn.
    std::vector<TextRun> Runs() const;
    /// The characters shown, markup removed.
    std::string ShownText() const;
};

}  // namespace vz::ui
