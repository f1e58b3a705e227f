#pragma once

// Which PC keys play which keyboard, and the note each plays: an offset in
// semitones from the C of that keyboard's octave. Keys are Windows-style
// virtual-key codes (the upper-case letter or the digit itself; 0xBA..0xDE
// for the punctuation keys of a US keyboard).

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/shell/keyboard/keyboard_state.hpp"

namespace vantel::keyboard {

inline constexpr std::uint16_t kVkShift = 0x10;
inline constexpr std::uint16_t kVkScrollLock = 0x91;
inline constexpr std::uint16_t kVkSemicolon = 0xBA;    // ;
inline constexpr std::uint16_t kVkEquals = 0xBB;       // =
inline constexpr std::uint16_t kVkComma = 0xBC;        // ,
inline constexpr std::uint16_t kVkMinus = 0xBD;        // -
inline constexpr std::uint16_t kVkPeriod = 0xBE;       // .
inline constexpr std::uint16_t kVkSlash = 0xBF;        // /
inline constexpr std::uint16_t kVkBackquote = 0xC0;    // `
inline constexpr std::uint16_t kVkOpenBracket = 0xDB;  // [
inline constexpr std::uint16_t kVkBackslash = 0xDC;    // backslash
inline constexpr std::uint16_t kVkCloseBracket = 0xDD; // ]
inline constexpr std::uint16_t kVkQuote = 0xDE;        // '

struct PcKey {
  std::uint16_t virtual_key;
  KeyboardId keyboard;         // the set the key belongs to
  std::optional<int> offset;   // none: the key is captured but plays nothing
  std::string_view name;       // the character on a US keyboard
};

// Both sets: 26 keys of the upper set, 21 of the lower; six of them
// (4, 8, "-", F, K, "'") have no offset.
std::span<const PcKey> PcKeyMap();

// The entry of a virtual key; nothing when the key is in neither set.
std::optional<PcKey> FindPcKey(std::uint16_t virtual_key);

}  // namespace vantel::keyboard
