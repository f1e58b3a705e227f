/*
 * Turns Qt key events into key messages with a virtual key, modifiers and a packed key-data word.
 * TranslateKeyEvent drops other events and system keys first, then takes the key from
 * VirtualKeyFor and the modifiers from ModifiersOf, and builds the data bit by bit. It keeps no
 * state between events, so repeats are recognised by Qt's auto-repeat mark alone.
 */
#include "app/shell/key_translation.hpp"

#include "app/shell/keyboard/pc_key_map.hpp"

namespace vantel::shell {

namespace {

// Bits of the key data besides the previous state.
constexpr std::uint32_t kRepeatCountOne = 1;
constexpr std::uint32_t kAltDown = 1u << 29;
constexpr std::uint32_t kTransition = 1u << 31;

// X keycodes of the main block are the PC scan code + 8.
constexpr quint32 kScanCodeToKeycode = 8;

}  // namespace

std::uint16_t VirtualKeyFor(int qt_key) {
  // Relies on Qt numbering its letter and digit keys without gaps; Qt::Key_C, two after Qt::Key_A,
  // gives 'C'. Qt uses the same code for both cases of a letter.
  if (qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) return static_cast<std::uint16_t>('A' + (qt_key - Qt::Key_A));
  if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return static_cast<std::uint16_t>('0' + (qt_key - Qt::Key_0));
  using namespace keyboard;
  // Both characters of a key share one result, so a key held while Shift changes still maps to the
  // same virtual key on a US layout.
  switch (qt_key) {
    case Qt::Key_Semicolon: case Qt::Key_Colon: return kVkSemicolon;
    case Qt::Key_Equal: case Qt::Key_Plus: return kVkEquals;
    case Qt::Key_Comma: case Qt::Key_Less: return kVkComma;
    case Qt::Key_Minus: case Qt::Key_Underscore: return kVkMinus;
    case Qt::Key_Period: case Qt::Key_Greater: return kVkPeriod;
    case Qt::Key_Slash: case Qt::Key_Question: return kVkSlash;
    case Qt::Key_QuoteLeft: case Qt::Key_AsciiTilde: return kVkBackquote;
    case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return kVkOpenBracket;
    case Qt::Key_Backslash: case Qt::Key_Bar: return kVkBackslash;
    case Qt::Key_BracketRight: case Qt::Key_BraceRight: return kVkCloseBracket;
    case Qt::Key_Apostrophe: case Qt::Key_QuoteDbl: return kVkQuote;
    // The shifted digits of a US keyboard.
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    case Qt::Key_Shift: return kVkShift;
    case Qt::Key_ScrollLock: return kVkScrollLock;
    // TranslateKeyEvent does not filter out 0, so an unknown key still produces a message and its
    // receiver must expect that value.
    default: return 0;
  }
}

// Other modifiers, such as Meta or the keypad flag, are dropped.
keyboard::KeyModifiers ModifiersOf(Qt::KeyboardModifiers modifiers) {
  keyboard::KeyModifiers result;
  result.shift = modifiers.testFlag(Qt::ShiftModifier);
  result.ctrl = modifiers.testFlag(Qt::ControlModifier);
  result.alt = modifiers.testFlag(Qt::AltModifier);
  return result;
}

std::optional<keyboard::KeyMessage> TranslateKeyEvent(const QKeyEvent& event) {
  if (event.type() != QEvent::KeyPress && event.type() != QEvent::KeyRelease) return std::nullopt;
  keyboard::KeyMessage message;
  message.modifiers = ModifiersOf(event.modifiers());
  if (message.modifiers.alt && !message.modifiers.ctrl) return std::nullopt;  // a system key
  message.virtual_key = VirtualKeyFor(event.key());
  // An auto-repeated release counts as a key-down, so a held key does not appear to be let go
  // between repeats.
  const bool release = event.type() == QEvent::KeyRelease && !event.isAutoRepeat();
  message.event = release ? keyboard::KeyEvent::Up : keyboard::KeyEvent::Down;
  std::uint32_t data = kRepeatCountOne;
  // Accepts keycodes 9 to 263, that is scan codes 1 to 255, which fit the eight bits from bit 16.
  // Outside that range, as when Qt reports 0, the field stays zero; the check also keeps the
  // unsigned subtraction from wrapping.
  if (event.nativeScanCode() > kScanCodeToKeycode && event.nativeScanCode() < 256 + kScanCodeToKeycode) {
    data |= (event.nativeScanCode() - kScanCodeToKeycode) << 16;
  }
  // Alt alone has already returned above, so this bit is set just when Ctrl is held too, as with
  // AltGr.
  if (message.modifiers.alt) data |= kAltDown;
  // For keycode 38 without Alt, the scan code is 30: the first press gives 0x001E0001, a repeat
  // 0x401E0001 and the release 0xC01E0001.
  if (release || event.isAutoRepeat()) data |= keyboard::kKeyDataPreviousState;
  if (release) data |= kTransition;
  message.key_data = data;
  return message;
}

}  // namespace vantel::shell
