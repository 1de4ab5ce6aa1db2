// SPDX-License-Identifier: MIT
// What a form's key handlers receive of a Qt key event: the character a key produces
// (Escape, Enter and Backspace as their control characters, Tab as none) and, for the
// few keys that act before any character (Space, the arrows, Home, End), the key itself.
#pragma once

#include <QKeyEvent>

namespace zarvin::platform {

// The keys a form's key-down handler is offered; every other key is Other.
enum class KeyCode { Other, Space, Left, Right, Home, End };

// The control characters that keys without text produce.
inline constexpr char kBackspaceCharacter = 8;
inline constexpr char kReturnCharacter = 13;
inline constexpr char kEscapeCharacter = 27;

// The character a key event produces, as the key handler receives it; 0 for keys that
// produce none and for text beyond Latin-1.
char KeyCharacter(const QKeyEvent& event);
// The key as the key-down handler receives it.
KeyCode KeyDownCode(const QKeyEvent& event);

}  // namespace zarvin::platform
