/*
 * Turns browser touch, mouse, keyboard and focus events into calls on the game's input service.
 * The static handlers get the object back through the user pointer, convert page coordinates to
 * game pixels and pass on changes at once, while Sync is meant for once a frame and moves typed
 * text. The object remembers which fingers and mouse buttons are down, so that a release without a
 * matching press is dropped and blocking the pointer or losing focus can let go of what is held.
 * While a text field is selected, characters take the route through a hidden page element and
 * Sync, not through key presses.
 */
#include "WebInputPump.h"

#include <emscripten.h>

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/Scene.h"
#include "platform/input/InputService.h"
#include "platform/ui/EventSystem.h"

namespace vz::web {
namespace {

constexpr const char* kCanvas = "#canvas";

// Maps a browser key code to a game key, or nothing for keys the game does not use. The code names
// the key's place on the board, not its letter, so W, A, S and D stay together on other layouts.
// Two codes may share a key, as Enter and NumpadEnter do.
std::optional<input::Key> KeyOf(std::string_view code) {
    using input::Key;
    static const std::pair<std::string_view, Key> kKeys[] = {
        {"KeyW", Key::W},
        {"KeyA", Key::A},
        {"KeyS", Key::S},
        {"KeyD", Key::D},
        {"ArrowUp", Key::Up},
        {"ArrowDown", Key::Down},
        {"ArrowLeft", Key::Left},
        {"ArrowRight", Key::Right},
        {"Space", Key::Space},
        {"Enter", Key::Enter},
        {"NumpadEnter", Key::Enter},
        {"Escape", Key::Escape},
        {"Backspace", Key::Backspace},
        {"Tab", Key::Tab},
        {"KeyE", Key::E},
        {"KeyF", Key::F},
        {"KeyH", Key::H},
        {"KeyT", Key::T},
        {"KeyQ", Key::Q},
        {"KeyR", Key::R},
        {"Digit1", Key::Num1},
        {"Digit2", Key::Num2},
        {"Digit3", Key::Num3},
        {"Digit4", Key::Num4},
        {"Digit5", Key::Num5},
        {"Digit6", Key::Num6},
        {"Numpad1", Key::Num1},
        {"Numpad2", Key::Num2},
        {"Numpad3", Key::Num3},
        {"Numpad4", Key::Num4},
        {"Numpad5", Key::Num5},
        {"Numpad6", Key::Num6},
    };
    for (const auto& [name, key] : kKeys)
        if (name == code) return key;
    return std::nullopt;
}

// Keys that still mean something while a field takes the typing.
bool EditingKey(input::Key k) {
    using input::Key;
    // Space is left out because it is a character: it arrives with the typed text.
    return k == Key::Enter || k == Key::Backspace || k == Key::Escape || k == Key::Tab ||
           k == Key::Up || k == Key::Down || k == Key::Left || k == Key::Right;
}

// A phone shows its keyboard only for a focused field: a hidden one takes the typing, and what
// is typed into it is collected for the next frame.
// clang-format off
EM_JS(void, vz_web_text_field, (int on), {
    let f = document.getElementById('vz-typing');
    if (!f) return;
    if (on) {
        // Start empty, so text from an earlier field does not come back.
        f.value = "";
        f.focus();
    } else {
        f.blur();
    }
});
// clang-format on

// clang-format off
EM_JS(char*, vz_web_take_typed, (), {
    const t = Module.vzTyped || "";
    Module.vzTyped = "";
    if (!t) return 0;
    const n = lengthBytesUTF8(t) + 1;
    const p = _malloc(n);
    stringToUTF8(t, p, n);
    return p;
});
// clang-format on

}  // namespace

// The handlers keep a raw pointer to this object, so it must stay at one address while they are
// registered.
WebInputPump::WebInputPump(input::InputService& input) : input_(input) {
    emscripten_set_touchstart_callback(kCanvas, this, EM_FALSE, &WebInputPump::OnTouch);
    emscripten_set_touchmove_callback(kCanvas, this, EM_FALSE, &WebInputPump::OnTouch);
    emscripten_set_touchend_callback(kCanvas, this, EM_FALSE, &WebInputPump::OnTouch);
    emscripten_set_touchcancel_callback(kCanvas, this, EM_FALSE, &WebInputPump::OnTouch);
    emscripten_set_mousedown_callback(kCanvas, this, EM_FALSE, &WebInputPump::OnMouse);
    // Release and movement are heard on the window, so a drag that leaves the canvas still moves
    // and still ends.
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE,
                                    &WebInputPump::OnMouse);
    emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE,
                                      &WebInputPump::OnMouse);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE,
                                    &WebInputPump::OnKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE,
                                  &WebInputPump::OnKey);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE,
                                 &WebInputPump::OnBlur);
}

WebInputPump::~WebInputPump() { emscripten_html5_remove_all_event_listeners(); }

// Sizes below 1 are ignored and the last good ones kept, so FromCss never divides by a zero passed
// in here. The negated test on pixels also turns away NaN.
void WebInputPump::SetCanvasSize(const Vector2& css, const Vector2& pixels) {
    if (css.x >= 1 && css.y >= 1) css_ = css;
    if (!(pixels.x >= 1 && pixels.y >= 1)) return;
    pixels_ = pixels;
    input_.SetScreenSize(pixels);
}

// Scales CSS units to pixels and flips y, since the page counts down from the top and the game up
// from the bottom. With a canvas of 800x600 CSS and 1600x1200 pixels, (100, 50) becomes (200,
// 1100).
Vector2 WebInputPump::FromCss(double x, double y) const {
    const Vector2 s = pixels_ / css_;
    return {static_cast<float>(x) * s.x, pixels_.y - static_cast<float>(y) * s.y};
}

// Cancels the fingers and releases the left and right buttons if held. Clearing the records as
// well makes the browser's own later release find nothing to end.
void WebInputPump::LetGo() {
    if (!fingers_.empty()) input_.CancelFingers();
    fingers_.clear();
    if (leftDown_) input_.MouseButtonUp(input::MouseButton::Left);
    if (rightDown_) input_.MouseButtonUp(input::MouseButton::Right);
    leftDown_ = rightDown_ = false;
}

void WebInputPump::SetPointerBlocked(bool blocked) {
    // Only the change to blocked lets go; repeating the call while blocked does nothing.
    if (blocked && !blocked_) LetGo();
    blocked_ = blocked;
}

EM_BOOL WebInputPump::OnTouch(int type, const EmscriptenTouchEvent* e, void* self) {
    auto& p = *static_cast<WebInputPump*>(self);
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        // The event lists the touches that did not change too; those are skipped.
        if (!t.isChanged) continue;
        const Vector2 at = p.FromCss(t.targetX, t.targetY);
        auto it = p.fingers_.find(t.identifier);
        if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
            // Blocking refuses new fingers only. Those already down were forgotten by LetGo, so
            // their later moves and ends match no entry.
            if (p.blocked_) continue;
            if (it == p.fingers_.end()) {
                // The lowest id no finger holds, so ids stay small and a lifted one comes back.
                const auto taken = [&p](int id) {
                    for (const auto& [page, ours] : p.fingers_)
                        if (ours == id) return true;
                    return false;
                };
                // With ids 0 and 1 held, lifting 0 and touching again gives 0, not 2.
                int id = 0;
                while (taken(id)) ++id;
                it = p.fingers_.emplace(t.identifier, id).first;
            }
            p.input_.FingerDown(it->second, at);
        } else if (it != p.fingers_.end()) {
            // The last position goes in before the lift, so the finger ends where it left the
            // glass. A cancelled touch ends the same way.
            p.input_.FingerMove(it->second, at);
            if (type != EMSCRIPTEN_EVENT_TOUCHMOVE) {
                p.input_.FingerUp(it->second);
                // Erasing the entry is what frees the id for the next finger.
                p.fingers_.erase(it);
            }
        }
    }
    return EM_TRUE;  // no made-up mouse events, no page scrolling or zooming
}

EM_BOOL WebInputPump::OnMouse(int type, const EmscriptenMouseEvent* e, void* self) {
    auto& p = *static_cast<WebInputPump*>(self);
    const Vector2 scale = p.pixels_ / p.css_;
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
        // Movement is flipped and scaled like the position: at two pixels per CSS unit, (3, -2)
        // becomes (6, 4).
        p.input_.MouseMove(
            p.FromCss(e->targetX, e->targetY),
            Vector2(static_cast<float>(e->movementX), static_cast<float>(-e->movementY)) * scale);
        return EM_FALSE;
    }
    std::optional<input::MouseButton> b;
    if (e->button == 0) b = input::MouseButton::Left;
    if (e->button == 1) b = input::MouseButton::Middle;
    if (e->button == 2) b = input::MouseButton::Right;
    if (!b) return EM_FALSE;
    const bool down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
    if (down && p.blocked_) return EM_TRUE;
    if (*b != input::MouseButton::Middle) {
        bool& held = *b == input::MouseButton::Left ? p.leftDown_ : p.rightDown_;
        // Drops a release whose press was blocked or already let go, and a second press of a held
        // button.
        if (held == down) return EM_FALSE;
        held = down;
    }
    // Puts the pointer in place before the button changes, with zero movement so that nothing is
    // counted twice.
    p.input_.MouseMove(p.FromCss(e->targetX, e->targetY), {0, 0});
    if (down)
        p.input_.MouseButtonDown(*b);
    else
        p.input_.MouseButtonUp(*b);
    return down ? EM_TRUE : EM_FALSE;
}

EM_BOOL WebInputPump::OnKey(int type, const EmscriptenKeyboardEvent* e, void* self) {
    auto& p = *static_cast<WebInputPump*>(self);
    const auto k = KeyOf(e->code);
    // Releases pass even while typing, so a key pressed before the field opened does not stay
    // down.
    if (type == EMSCRIPTEN_EVENT_KEYUP) {
        if (k) p.input_.KeyUp(*k);
        return k ? EM_TRUE : EM_FALSE;
    }
    if (p.typing_) {
        // The hidden field collects the characters; only the editing keys go to the game.
        if (k && EditingKey(*k)) {
            p.input_.KeyDown(*k);
            return EM_TRUE;
        }
        // Left to the browser, which then puts the character into the field.
        return EM_FALSE;
    }
    if (!k) return EM_FALSE;
    p.input_.KeyDown(*k);
    return EM_TRUE;
}

EM_BOOL WebInputPump::OnBlur(int, const EmscriptenFocusEvent*, void* self) {
    // Nothing stays held while the player is in another tab.
    auto& p = *static_cast<WebInputPump*>(self);
    if (p.typing_) return EM_FALSE;  // the hidden field took the focus
    p.LetGo();
    // No record of held keys is kept here, so release them all.
    for (size_t k = 0; k < input::kKeyCount; ++k) p.input_.KeyUp(static_cast<input::Key>(k));
    return EM_FALSE;
}

// Follows the scene's selected text field and delivers what was typed since the last call. A null
// scene counts as no field, which closes one that was open.
void WebInputPump::Sync(Scene* scene) {
    const bool typing = scene && ui::EventSystem::Of(*scene).selected();
    if (typing && !typing_) {
        // The letters held for walking become typing: let them go.
        for (size_t k = 0; k < input::kKeyCount; ++k)
            if (!EditingKey(static_cast<input::Key>(k))) input_.KeyUp(static_cast<input::Key>(k));
    }
    // Called on a change only, since opening also empties the field and would wipe text on each
    // frame.
    if (typing != typing_) vz_web_text_field(typing ? 1 : 0);
    typing_ = typing;
    // Collected even when no field is selected, so late characters are dropped here and do not
    // turn up in the next field. The buffer was allocated on the script side and is ours to free.
    if (char* typed = vz_web_take_typed()) {
        if (typing_) input_.TypeText(typed);
        std::free(typed);
    }
}

}  // namespace vz::web
