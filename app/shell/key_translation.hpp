#pragma once

// Qt's key events as the key messages the Keyboard page's capture works on:
// the virtual-key code of the key (by what it types, like the system's
// virtual keys, with the shifted characters of a US keyboard taken back to
// their key), the key data and the modifiers.
//
// A key pressed with Alt (and without Ctrl; AltGr is both) is a system key
// on the system the program was made for: menus and mnemonics such as
// "capture PC &keys" take it, and the capture never sees it. Such events
// give no message here.

#include <QKeyEvent>
#include <optional>

#include "app/shell/keyboard/keyboard_logic.hpp"

namespace vantel::shell {

// The virtual-key code for a Qt key; 0 when the key has none the program knows.
std::uint16_t VirtualKeyFor(int qt_key);

// Key-press and key-release events only; nothing for other events and for
// system keys. Auto-repeated presses carry the previous-state bit (30); an
// auto-repeated release (X sends one before each repeated press) becomes a
// repeated key-down, as the system knows no release between repeats.
std::optional<keyboard::KeyMessage> TranslateKeyEvent(const QKeyEvent& event);

// The modifiers held right now, as the hook's keys need them.
keyboard::KeyModifiers ModifiersOf(Qt::KeyboardModifiers modifiers);

}  // namespace vantel::shell
