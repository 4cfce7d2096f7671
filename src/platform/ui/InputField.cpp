/*
 * Edits a UTF-8 string by whole code points and ties the field to the scene's EventSystem, which
 * holds the selection and forwards typed text and backspaces. Type filters what enters, and
 * SetText goes through it, so both obey the same limit and drop the same bytes. Focus is not
 * stored here but read from the EventSystem.
 */
#include "platform/ui/InputField.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/UiQueries.h"

namespace vz::ui {

namespace {

// Length of the valid UTF-8 sequence at s[i], 0 when it is broken (overlong, surrogate, cut).
size_t SequenceLength(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) return 1;
    if ((c & 0xe0) == 0xc0) {
        n = 2;
        cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
        n = 3;
        cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
        n = 4;
        cp = c & 0x07;
    } else
        return 0;
    // Checked before the loop, which would otherwise read past the end of a cut sequence.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xc0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3f);
    }
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // kMin is the smallest value that needs n bytes: C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    if (cp < kMin[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
    return n;
}

}  // namespace

size_t CodePointCount(std::string_view utf8) {
    size_t count = 0;
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = SequenceLength(utf8, i);
        // A broken byte counts as one character, which also keeps the loop moving.
        i += n ? n : 1;
        ++count;
    }
    return count;
}

bool InputField::IsInteractable() const {
    return interactable && isActiveAndEnabled() && ShownOnCanvas(gameObject()) &&
           GroupsAllowInteraction(gameObject());
}

bool InputField::Type(std::string_view utf8) {
    size_t count = CodePointCount(text);
    bool changed = false;
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = SequenceLength(utf8, i);
        if (n == 0) {
            ++i;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const bool control = n == 1 && (c < 0x20 || c == 0x7f);
        if (!control) {
            // Zero or a negative limit means none. Once full, the rest of the input is dropped;
            // skipped control characters and broken bytes never count.
            if (characterLimit > 0 && count >= static_cast<size_t>(characterLimit)) break;
            text.append(utf8.substr(i, n));
            ++count;
            changed = true;
        }
        i += n;
    }
    return changed;
}

void InputField::SetText(std::string_view utf8) {
    text.clear();
    Type(utf8);
}

bool InputField::Backspace() {
    if (text.empty()) return false;
    // Steps back over continuation bytes to the lead byte: for C3 A9 it moves from A9 to C3 and
    // erases both.
    size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xc0) == 0x80) --i;
    text.erase(i);
    return true;
}

bool InputField::isFocused() const {
    const EventSystem* es = scene().GetSystem<EventSystem>();
    return es && es->selected() == this;
}

void InputField::OnPointerDown(const PointerEvent&) {
    if (IsInteractable()) EventSystem::Of(scene()).Select(this);
}

void InputField::OnDisable() {
    // GetSystem is used rather than Of, so disabling a field never creates an event system.
    // Select(nullptr) also fires onEndEdit.
    if (EventSystem* es = scene().GetSystem<EventSystem>(); es && es->selected() == this)
        es->Select(nullptr);
}

}  // namespace vz::ui
