// SPDX-License-Identifier: MIT
#include "platform/key_translation.h"

namespace zarvin::platform {

namespace {

// Turns a Qt key event into what a form's handlers take. KeyCharacter looks the key up in one
// table before falling back on the event's text, KeyDownCode looks it up in another, and neither
// keeps any state between calls.
struct CharacterRow {
    int key;
    char character;
};

// Keys whose character does not come from their text. Tab and Backtab move the focus
// and produce none.
constexpr CharacterRow kCharacterRows[] = {
    {Qt::Key_Escape, kEscapeCharacter},
    {Qt::Key_Tab, 0},
    {Qt::Key_Backtab, 0},
    {Qt::Key_Return, kReturnCharacter},
    {Qt::Key_Enter, kReturnCharacter},
    {Qt::Key_Backspace, kBackspaceCharacter},
};

struct KeyDownRow {
    int key;
    KeyCode code;
};

constexpr KeyDownRow kKeyDownRows[] = {
    {Qt::Key_Space, KeyCode::Space}, {Qt::Key_Left, KeyCode::Left}, {Qt::Key_Right, KeyCode::Right},
    {Qt::Key_Home, KeyCode::Home},   {Qt::Key_End, KeyCode::End},
};

}  // namespace

char KeyCharacter(const QKeyEvent& event) {
    for (const CharacterRow& row : kCharacterRows) {
        if (row.key == event.key()) return row.character;
    }
    const QString text = event.text();
    if (text.isEmpty()) return 0;
    const char16_t c = text.at(0).unicode();
    // Only the first UTF-16 unit of the text counts. U+00E9 passes and becomes the byte 0xE9;
    // U+20AC is above 0xFF and gives 0 instead of being cut down to 0xAC.
    if (c > 0xFF) return 0;
    return static_cast<char>(static_cast<unsigned char>(c));
}

KeyCode KeyDownCode(const QKeyEvent& event) {
    for (const KeyDownRow& row : kKeyDownRows) {
        if (row.key == event.key()) return row.code;
    }
    return KeyCode::Other;
}

}  // namespace zarvin::platform
