// A one-line text entry (nickname, room name, chat). Typing reaches the field the player last
// tapped; the game reads `text` when it needs it.
#pragma once

#include <string>
#include <string_view>

#include "platform/engine/Component.h"
#include "platform/ui/PointerHandler.h"
#include "platform/ui/UiEvent.h"

namespace vz::ui {

class InputField final : public Component, public PointerHandler {
  public:
    std::string text;        ///< UTF-8
    int characterLimit = 0;  ///< most characters (code points) typing may leave; 0: no limit
    bool interactable = true;
    UiEvent onEndEdit;  ///< Enter pressed, or the field lost the keyboard

    bool IsInteractable() const;
    /// Typed characters: control characters and broken UTF-8 are dropped, and typing stops
    /// at the character limit. Returns whether the text changed.
    bool Type(std::string_view utf8);
    /// Replaces the text as typing it would leave it (text from elsewhere, a stored nickname):
    /// control characters and broken UTF-8 dropped, cut at the character limit.
    void SetText(std::string_view utf8);
    /// Removes the last character.
    bool Backspace();
    /// Holds the keyboard.
    bool isFocused() const;

    void OnPointerDown(const PointerEvent& e) override;
    void OnDisable() override;
};

/// Characters (code points) in valid UTF-8 text.
size_t CodePointCount(std::string_view utf8);

}  // namespace vz::ui
