/*
 * Ties virtual-key codes, unshifted keysyms and scan codes together in one constant table and
 * answers lookups by searching it in order. AssignKeycodes joins that table with a keyboard layout
 * passed in by the caller, matching first by what a keycode types and then by where the key sits.
 * MakeKeyData packs the data word for a key message. No call changes shared state, so they can
 * come in any order.
 */
#include "platform/hook/key_map.hpp"

#include <X11/keysym.h>

#include <algorithm>
#include <bitset>

namespace vantel::hook {
namespace {

// Keysyms must be unique and letters lower-case: a lookup returns the first match and folds
// capitals beforehand, so an upper-case row would never be found. Virtual keys may repeat, as
// Shift does.
constexpr std::array kMappings{
    // Digit row.
    KeyMapping{0xC0, XK_grave, 0x29},
    KeyMapping{'1', XK_1, 0x02},
    KeyMapping{'2', XK_2, 0x03},
    KeyMapping{'3', XK_3, 0x04},
    KeyMapping{'4', XK_4, 0x05},
    KeyMapping{'5', XK_5, 0x06},
    KeyMapping{'6', XK_6, 0x07},
    KeyMapping{'7', XK_7, 0x08},
    KeyMapping{'8', XK_8, 0x09},
    KeyMapping{'9', XK_9, 0x0A},
    KeyMapping{'0', XK_0, 0x0B},
    KeyMapping{0xBD, XK_minus, 0x0C},
    KeyMapping{0xBB, XK_equal, 0x0D},
    // Upper letter row.
    KeyMapping{'Q', XK_q, 0x10},
    KeyMapping{'W', XK_w, 0x11},
    KeyMapping{'E', XK_e, 0x12},
    KeyMapping{'R', XK_r, 0x13},
    KeyMapping{'T', XK_t, 0x14},
    KeyMapping{'Y', XK_y, 0x15},
    KeyMapping{'U', XK_u, 0x16},
    KeyMapping{'I', XK_i, 0x17},
    KeyMapping{'O', XK_o, 0x18},
    KeyMapping{'P', XK_p, 0x19},
    KeyMapping{0xDB, XK_bracketleft, 0x1A},
    KeyMapping{0xDD, XK_bracketright, 0x1B},
    KeyMapping{0xDC, XK_backslash, 0x2B},
    // Middle letter row.
    KeyMapping{'A', XK_a, 0x1E},
    KeyMapping{'S', XK_s, 0x1F},
    KeyMapping{'D', XK_d, 0x20},
    KeyMapping{'F', XK_f, 0x21},
    KeyMapping{'G', XK_g, 0x22},
    KeyMapping{'H', XK_h, 0x23},
    KeyMapping{'J', XK_j, 0x24},
    KeyMapping{'K', XK_k, 0x25},
    KeyMapping{'L', XK_l, 0x26},
    KeyMapping{0xBA, XK_semicolon, 0x27},
    KeyMapping{0xDE, XK_apostrophe, 0x28},
    // Lower letter row.
    KeyMapping{'Z', XK_z, 0x2C},
    KeyMapping{'X', XK_x, 0x2D},
    KeyMapping{'C', XK_c, 0x2E},
    KeyMapping{'V', XK_v, 0x2F},
    KeyMapping{'B', XK_b, 0x30},
    KeyMapping{'N', XK_n, 0x31},
    KeyMapping{'M', XK_m, 0x32},
    KeyMapping{0xBC, XK_comma, 0x33},
    KeyMapping{0xBE, XK_period, 0x34},
    KeyMapping{0xBF, XK_slash, 0x35},
    // The keys that change how others are read.
    KeyMapping{kVirtualKeyShift, XK_Shift_L, 0x2A},
    KeyMapping{kVirtualKeyShift, XK_Shift_R, 0x36},
    KeyMapping{kVirtualKeyScrollLock, XK_Scroll_Lock, 0x46},
};

// Only the 26 plain capitals are folded: XK_Q finds the Q key, but XK_exclam does not lead to the
// 1 key.
std::uint32_t Unshifted(std::uint32_t keysym) {
  if (keysym >= XK_A && keysym <= XK_Z) return keysym - XK_A + XK_a;
  return keysym;
}

}  // namespace

std::span<const KeyMapping> KeyMappings() { return kMappings; }

std::optional<KeyMapping> MappingForKeysym(std::uint32_t keysym) {
  if (keysym == 0) return std::nullopt;
  const std::uint32_t wanted = Unshifted(keysym);
  const auto it = std::ranges::find(kMappings, wanted, &KeyMapping::keysym);
  if (it == kMappings.end()) return std::nullopt;
  return *it;
}

std::vector<KeyMapping> MappingsForVirtualKey(std::uint16_t virtual_key) {
  std::vector<KeyMapping> found;
  std::ranges::copy_if(kMappings, std::back_inserter(found),
                       [&](const KeyMapping& m) { return m.virtual_key == virtual_key; });
  return found;
}

std::uint32_t MakeKeyData(std::uint8_t scan_code, bool key_up, bool was_down, bool alt) {
  // For the A key, scan code 0x1E, a first press gives 0x001E0001, a repeat 0x401E0001 and a
  // release 0xC01E0001, all without Alt.
  std::uint32_t data = 1;  // repeat count: X reports every repeat as its own press
  data |= std::uint32_t{scan_code} << 16;
  if (alt) data |= 1u << 29;
  if (was_down || key_up) data |= 1u << 30;
  if (key_up) data |= 1u << 31;
  return data;
}

std::vector<KeyAssignment> AssignKeycodes(const KeycodeLayout& layout, std::span<const std::uint16_t> virtual_keys) {
  std::vector<KeyMapping> wanted;
  for (const std::uint16_t vk : virtual_keys) {
    // A repeated virtual key must not add its rows twice. The second copy would find its keycodes
    // taken, count as unplaced and claim another key by position: on a French layout, A would get
    // keycode 24 and then also 38, which types q.
    if (std::ranges::find(wanted, vk, &KeyMapping::virtual_key) != wanted.end()) continue;
    std::ranges::copy(MappingsForVirtualKey(vk), std::back_inserter(wanted));
  }

  std::vector<KeyAssignment> assigned;
  std::bitset<kKeycodeCount> taken;
  std::vector<KeyMapping> unplaced;
  for (const KeyMapping& key : wanted) {
    bool placed = false;
    // The search goes on after a match, so a keysym that sits on several keycodes gets them all.
    for (unsigned keycode = kScanCodeToKeycode; keycode < kKeycodeCount; ++keycode) {
      if (layout[keycode] != key.keysym || taken.test(keycode)) continue;
      assigned.push_back({static_cast<std::uint8_t>(keycode), key.virtual_key});
      taken.set(keycode);
      placed = true;
    }
    if (!placed) unplaced.push_back(key);
  }
  // Places second, so a key found by what it types always wins its keycode.
  for (const KeyMapping& key : unplaced) {
    // On a French layout no keycode types 1 unshifted, so the 1 key falls back to 0x02 + 8 = 10,
    // which types an ampersand there. If that keycode is taken or types nothing, the key is left
    // out of the result.
    const unsigned keycode = key.scan_code + kScanCodeToKeycode;
    if (layout[keycode] == 0 || taken.test(keycode)) continue;
    assigned.push_back({static_cast<std::uint8_t>(keycode), key.virtual_key});
    taken.set(keycode);
  }
  return assigned;
}

}  // namespace vantel::hook
