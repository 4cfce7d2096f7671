// The keys the desktop build reads; the window backend maps its key codes onto these.
#pragma once

#include <cstddef>

namespace vz::input {

enum class Key {
    W,
    A,
    S,
    D,
    Up,
    Down,
    Left,
    Right,
    Space,
    Enter,
    Escape,
    Backspace,
    Tab,
    E,
    F,
    H,
    Q,
    R,
    T,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Count
};

inline constexpr size_t kKeyCount = static_cast<size_t>(Key::Count);

enum class MouseButton { Left, Right, Middle, Count };

}  // namespace vz::input
