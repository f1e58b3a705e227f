#pragma once
// The keys the program plays from the PC keyboard, named the way the program
// names them: Windows-style virtual-key codes (the letter or digit itself,
// 0xBA..0xDE for the punctuation keys, 0x10 Shift, 0x91 Scroll Lock) with
// the PC scan code of the key's place on a US keyboard. X names the same
// keys by keysym (what the key types) and keycode (where it sits); this is
// the one table between the two, free of any X connection so it can be
// checked on its own.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantel::hook {

inline constexpr std::uint16_t kVirtualKeyShift = 0x10;
inline constexpr std::uint16_t kVirtualKeyScrollLock = 0x91;

struct KeyMapping {
  std::uint16_t virtual_key = 0;
  std::uint32_t keysym = 0;    // the unshifted keysym (lower-case for letters)
  std::uint8_t scan_code = 0;  // PC set-1 scan code of the key on a US keyboard
};

// Every key the hook knows: the letters, the digits, the eleven punctuation
// keys of the PC-key map, both Shift keys (one virtual key) and Scroll Lock.
std::span<const KeyMapping> KeyMappings();

// The mapping of a keysym; upper-case letters count as their key. Nothing for
// keys outside the table.
std::optional<KeyMapping> MappingForKeysym(std::uint32_t keysym);

// All keys carrying the virtual key (two for Shift); empty when unknown.
std::vector<KeyMapping> MappingsForVirtualKey(std::uint16_t virtual_key);

// The 32-bit key data of a key message: repeat count 1 in bits 0-15, the scan
// code in bits 16-23, Alt held in bit 29, the key's previous state (down) in
// bit 30 and the transition (set for a release) in bit 31. A release always
// had the key down before.
std::uint32_t MakeKeyData(std::uint8_t scan_code, bool key_up, bool was_down, bool alt);

// X keycodes run from 8 to 255; on every current X server the keycode of a
// key of the main block is its PC scan code + 8.
inline constexpr unsigned kKeycodeCount = 256;
inline constexpr unsigned kScanCodeToKeycode = 8;

// The server's keyboard: the unshifted keysym (first group, first level) of
// each keycode, 0 where a keycode types nothing.
using KeycodeLayout = std::array<std::uint32_t, kKeycodeCount>;

struct KeyAssignment {
  std::uint8_t keycode = 0;
  std::uint16_t virtual_key = 0;
};

// Which keycodes carry the wanted virtual keys. A key is found by what it
// types unshifted, as the virtual-key codes of letters and digits follow the
// layout; where the layout has no such key (a French keyboard types digits
// only with Shift, a German one has no unshifted "["), the key at the same
// place on the keyboard stands in, provided that keycode types something and
// no wanted key took it already. Unknown virtual keys are left out.
std::vector<KeyAssignment> AssignKeycodes(const KeycodeLayout& layout, std::span<const std::uint16_t> virtual_keys);

}  // namespace vantel::hook
