/*
 * Translates SDL events into calls on the input service, working in drawable pixels with y growing
 * upward. Handle sorts each event and turns its position through FromWindow or FromTouch, so both
 * depend on the sizes SetWindowSize last accepted. The finger map and the two button flags record
 * what the game was told is down; LetGo uses them to release it when focus is lost or the pointer
 * becomes blocked. Sync runs after a frame's events and sets typing_, which Handle then reads to
 * filter the next frame's keys.
 */
#include "client/SdlInputPump.h"

#include <SDL.h>

#include <optional>

#include "platform/input/InputService.h"
#include "platform/ui/EventSystem.h"

namespace vz::client {

namespace {

// Works from scancodes, which name a key's physical place, so the movement keys keep their
// position on other keyboard layouts. Main-row and keypad versions of Enter and the digits give
// the same Key. A key not listed yields nullopt, and Handle drops its event.
std::optional<input::Key> KeyOf(SDL_Scancode s) {
    using input::Key;
    switch (s) {
        case SDL_SCANCODE_W:
            return Key::W;
        case SDL_SCANCODE_A:
            return Key::A;
        case SDL_SCANCODE_S:
            return Key::S;
        case SDL_SCANCODE_D:
            return Key::D;
        case SDL_SCANCODE_UP:
            return Key::Up;
        case SDL_SCANCODE_DOWN:
            return Key::Down;
        case SDL_SCANCODE_LEFT:
            return Key::Left;
        case SDL_SCANCODE_RIGHT:
            return Key::Right;
        case SDL_SCANCODE_SPACE:
            return Key::Space;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return Key::Enter;
        case SDL_SCANCODE_ESCAPE:
            return Key::Escape;
        case SDL_SCANCODE_BACKSPACE:
            return Key::Backspace;
        case SDL_SCANCODE_TAB:
            return Key::Tab;
        case SDL_SCANCODE_E:
            return Key::E;
        case SDL_SCANCODE_F:
            return Key::F;
        case SDL_SCANCODE_H:
            return Key::H;
        case SDL_SCANCODE_T:
            return Key::T;
        case SDL_SCANCODE_Q:
            return Key::Q;
        case SDL_SCANCODE_R:
            return Key::R;
        case SDL_SCANCODE_1:
        case SDL_SCANCODE_KP_1:
            return Key::Num1;
        case SDL_SCANCODE_2:
        case SDL_SCANCODE_KP_2:
            return Key::Num2;
        case SDL_SCANCODE_3:
        case SDL_SCANCODE_KP_3:
            return Key::Num3;
        case SDL_SCANCODE_4:
        case SDL_SCANCODE_KP_4:
            return Key::Num4;
        case SDL_SCANCODE_5:
        case SDL_SCANCODE_KP_5:
            return Key::Num5;
        case SDL_SCANCODE_6:
        case SDL_SCANCODE_KP_6:
            return Key::Num6;
        default:
            return std::nullopt;
    }
}

// Keys that still mean something while a field takes the typing.
bool EditingKey(input::Key k) {
    using input::Key;
    // Both Handle's filter and Sync's release loop use this set, so a key that still works during
    // typing is also not let go when typing starts.
    return k == Key::Enter || k == Key::Backspace || k == Key::Escape || k == Key::Tab ||
           k == Key::Up || k == Key::Down || k == Key::Left || k == Key::Right;
}

std::optional<input::MouseButton> ButtonOf(uint8_t b) {
    switch (b) {
        case SDL_BUTTON_LEFT:
            return input::MouseButton::Left;
        case SDL_BUTTON_RIGHT:
            return input::MouseButton::Right;
        case SDL_BUTTON_MIDDLE:
            return input::MouseButton::Middle;
        default:
            return std::nullopt;
    }
}

}  // namespace

void SdlInputPump::SetWindowSize(const Vector2& window, const Vector2& drawable) {
    // Each size is checked on its own and a value below 1 leaves the old one in place. This keeps
    // window_ from ever being a zero divisor in FromWindow.
    if (window.x >= 1 && window.y >= 1) window_ = window;
    if (!(drawable.x >= 1 && drawable.y >= 1)) return;
    drawable_ = drawable;
    input_.SetScreenSize(drawable);
}

// SDL measures mouse positions from the top left in window units, so the point is scaled and y is
// flipped. With a 1280×720 window and a 2560×1440 drawable, (100, 50) becomes (200, 1340).
Vector2 SdlInputPump::FromWindow(float x, float y) const {
    const Vector2 s = drawable_ / window_;
    return {x * s.x, drawable_.y - y * s.y};
}

// SDL gives touches as fractions of the window, so no window size is needed. On a 1280×720
// drawable, (0.25, 0.25) becomes (320, 540).
Vector2 SdlInputPump::FromTouch(float x, float y) const {
    return {x * drawable_.x, (1 - y) * drawable_.y};
}

// Clearing the map and the flags also silences what follows: a later motion or lift of a forgotten
// finger finds no entry, and a later left or right release matches a flag already false, so Handle
// drops them.
void SdlInputPump::LetGo() {
    if (!fingers_.empty()) input_.CancelFingers();
    fingers_.clear();
    if (leftDown_) input_.MouseButtonUp(input::MouseButton::Left);
    if (rightDown_) input_.MouseButtonUp(input::MouseButton::Right);
    leftDown_ = rightDown_ = false;
}

void SdlInputPump::SetPointerBlocked(bool blocked) {
    // Only the change to blocked releases things; calling this every frame with the same value
    // does nothing more.
    if (blocked && !blocked_) LetGo();
    blocked_ = blocked;
}

bool SdlInputPump::Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            return false;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                SDL_Window* w = SDL_GetWindowFromID(e.window.windowID);
                // The window's own size stands in for the drawable size when the id no longer
                // finds a window.
                int dw = e.window.data1, dh = e.window.data2;
                if (w) SDL_GL_GetDrawableSize(w, &dw, &dh);
                SetWindowSize(
                    {static_cast<float>(e.window.data1), static_cast<float>(e.window.data2)},
                    {static_cast<float>(dw), static_cast<float>(dh)});
            }
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Nothing stays held while the player is elsewhere.
                LetGo();
                for (size_t k = 0; k < input::kKeyCount; ++k)
                    input_.KeyUp(static_cast<input::Key>(k));
            }
            return true;
        case SDL_FINGERDOWN: {
            if (blocked_) return true;
            auto it = fingers_.find(e.tfinger.fingerId);
            // A finger already in the map keeps its id if a second down event arrives for it.
            if (it == fingers_.end()) {
                // The lowest id no finger holds, so ids stay small and a lifted one comes back.
                const auto taken = [this](int id) {
                    for (const auto& [sdl, ours] : fingers_)
                        if (ours == id) return true;
                    return false;
                };
                // With ids 0, 1 and 2 in use and 1 lifted, the next finger gets 1.
                int id = 0;
                while (taken(id)) ++id;
                it = fingers_.emplace(e.tfinger.fingerId, id).first;
            }
            input_.FingerDown(it->second, FromTouch(e.tfinger.x, e.tfinger.y));
            return true;
        }
        case SDL_FINGERMOTION:
            if (auto it = fingers_.find(e.tfinger.fingerId); it != fingers_.end())
                input_.FingerMove(it->second, FromTouch(e.tfinger.x, e.tfinger.y));
            return true;
        case SDL_FINGERUP:
            if (auto it = fingers_.find(e.tfinger.fingerId); it != fingers_.end()) {
                // The lift carries a position of its own, so the finger is moved there first and
                // ends where it really left the glass.
                input_.FingerMove(it->second, FromTouch(e.tfinger.x, e.tfinger.y));
                input_.FingerUp(it->second);
                fingers_.erase(it);
            }
            return true;
        case SDL_MOUSEMOTION:
            // A touch screen also sends made-up mouse events; the fingers already count.
            if (e.motion.which == SDL_TOUCH_MOUSEID) return true;
            // The relative motion gets the same scale as the position, with y negated to point
            // upward, but no offset, since it is a distance and not a place.
            input_.MouseMove(
                FromWindow(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)),
                Vector2(static_cast<float>(e.motion.xrel), static_cast<float>(-e.motion.yrel)) *
                    (drawable_ / window_));
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (e.button.which == SDL_TOUCH_MOUSEID) return true;
            const auto b = ButtonOf(e.button.button);
            if (!b) return true;
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            bool& held = *b == input::MouseButton::Left ? leftDown_ : rightDown_;
            // Blocked presses leave the flag untouched, so the matching left or right release is
            // dropped below as well.
            if (down && blocked_) return true;
            // The middle button has no flag, and for it `held` refers to rightDown_. Skipping this
            // block keeps it from changing the right button's state.
            if (*b != input::MouseButton::Middle) {
                if (held == down) return true;
                held = down;
            }
            // Puts the pointer where the click happened before the button changes; the zero delta
            // keeps this from counting as motion.
            input_.MouseMove(
                FromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y)), {0, 0});
            if (down)
                input_.MouseButtonDown(*b);
            else
                input_.MouseButtonUp(*b);
            return true;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const auto k = KeyOf(e.key.keysym.scancode);
            if (!k) return true;
            // Releases go through before the typing check, so a key pressed before a field took
            // the keyboard can still come up.
            if (e.type == SDL_KEYUP) {
                input_.KeyUp(*k);
                return true;
            }
            // Letters typed into a field arrive separately as SDL_TEXTINPUT; passing the key too
            // would also trigger its game action.
            if (typing_ && !EditingKey(*k)) return true;
            // Repeats matter for deleting; a held key counts as down only once anyway.
            input_.KeyDown(*k);
            return true;
        }
        case SDL_TEXTINPUT:
            input_.TypeText(e.text.text);
            return true;
        default:
            return true;
    }
}

void SdlInputPump::Sync(Scene* scene) {
    const bool capture = input_.cursorLocked() || rightDown_;
    // SDL's current mode is compared first, so the switch is made only on a change and not every
    // frame.
    if (static_cast<bool>(SDL_GetRelativeMouseMode()) != capture)
        SDL_SetRelativeMouseMode(capture ? SDL_TRUE : SDL_FALSE);

    // Without a scene nothing can be selected, so typing ends.
    const bool typing = scene && ui::EventSystem::Of(*scene).selected();
    if (typing && !typing_) {
        // The letters held for walking become typing: let them go.
        for (size_t k = 0; k < input::kKeyCount; ++k)
            if (!EditingKey(static_cast<input::Key>(k))) input_.KeyUp(static_cast<input::Key>(k));
    }
    // SDL's own state is checked as well as the last known one, so text input that is on or off
    // against expectation is corrected even when the selection has not changed.
    if (typing != typing_ || typing != static_cast<bool>(SDL_IsTextInputActive())) {
        if (typing)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
    typing_ = typing;
}

}  // namespace vz::client
