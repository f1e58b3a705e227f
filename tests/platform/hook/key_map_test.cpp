/*
 * Checks how X keysyms and keycodes become Windows virtual keys, US scan codes and key message
 * data. The first tests pin the table in both directions, from keysym to mapping and from virtual
 * key to its mappings. The last one builds whole keyboard layouts from that same table, changes
 * some places, and compares which keycode AssignKeycodes gives to each wanted virtual key.
 */
#include "platform/hook/key_map.hpp"

#include <X11/keysym.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vantel::hook {
namespace {

using ::testing::UnorderedElementsAreArray;

TEST(KeyMapTest, MapsKeysymsToVirtualKeysAndUsScanCodes) {
  struct Case {
    std::uint32_t keysym;
    std::uint16_t virtual_key;
    std::uint8_t scan_code;
  };
  // Both cases of a letter must give one mapping, as XK_q and XK_Q do. The two Shift keys share
  // virtual key 0x10, so only their scan codes, 0x2A and 0x36, tell them apart.
  const Case cases[] = {
      {XK_q, 'Q', 0x10},
      {XK_Q, 'Q', 0x10},
      {XK_i, 'I', 0x17},
      {XK_z, 'Z', 0x2C},
      {XK_a, 'A', 0x1E},
      {XK_1, '1', 0x02},
      {XK_0, '0', 0x0B},
      {XK_grave, 0xC0, 0x29},
      {XK_minus, 0xBD, 0x0C},
      {XK_equal, 0xBB, 0x0D},
      {XK_bracketleft, 0xDB, 0x1A},
      {XK_bracketright, 0xDD, 0x1B},
      {XK_backslash, 0xDC, 0x2B},
      {XK_semicolon, 0xBA, 0x27},
      {XK_apostrophe, 0xDE, 0x28},
      {XK_comma, 0xBC, 0x33},
      {XK_period, 0xBE, 0x34},
      {XK_slash, 0xBF, 0x35},
      {XK_Shift_L, 0x10, 0x2A},
      {XK_Shift_R, 0x10, 0x36},
      {XK_Scroll_Lock, 0x91, 0x46},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keysym);
    const auto mapping = MappingForKeysym(c.keysym);
    ASSERT_TRUE(mapping.has_value());
    EXPECT_EQ(mapping->virtual_key, c.virtual_key);
    EXPECT_EQ(mapping->scan_code, c.scan_code);
  }
  // Keys outside the table must give no mapping rather than a default. XK_KP_1 also types a 1 but
  // must not pass for the key in the digit row, and 0 is X's "no symbol".
  for (const std::uint32_t other : {std::uint32_t{XK_Return}, std::uint32_t{XK_F1}, std::uint32_t{XK_KP_1},
                                    std::uint32_t{XK_Control_L}, std::uint32_t{0}}) {
    EXPECT_FALSE(MappingForKeysym(other).has_value()) << other;
  }
}

TEST(KeyMapTest, EveryKeyOfBothKeyboardSetsHasOneKey) {
  // Together the sets hold 26 letters, 10 digits and 11 punctuation keys, without overlap. A
  // second table entry for one of them would make its size 2 below.
  const std::vector<std::uint16_t> upper{'0', '1', '2', '3', '4', '5', '6', '7',  '8',  '9',  'E',  'I',  'O',
                                         'P', 'Q', 'R', 'T', 'U', 'W', 'Y', 0xBB, 0xBD, 0xC0, 0xDB, 0xDC, 0xDD};
  const std::vector<std::uint16_t> lower{'A', 'B', 'C', 'D', 'F', 'G',  'H',  'J',  'K',  'L', 'M',
                                         'N', 'S', 'V', 'X', 'Z', 0xBA, 0xBC, 0xBE, 0xBF, 0xDE};
  for (const auto* set : {&upper, &lower}) {
    for (const std::uint16_t vk : *set) EXPECT_EQ(MappingsForVirtualKey(vk).size(), 1u) << std::hex << vk;
  }
  EXPECT_EQ(MappingsForVirtualKey(kVirtualKeyShift).size(), 2u);
  EXPECT_EQ(MappingsForVirtualKey(kVirtualKeyScrollLock).size(), 1u);
  EXPECT_TRUE(MappingsForVirtualKey(0x70).empty());  // F1 is not the program's
}

TEST(KeyMapTest, KeyDataCarriesRepeatCountScanCodeAltPreviousStateAndTransition) {
  struct Case {
    bool key_up, was_down, alt;
    std::uint32_t data;
  };
  // The low 16 bits hold the repeat count 1, the next 8 the scan code, bit 29 Alt, bit 30 the
  // previous state and bit 31 the transition. A release of scan code 0x10 is thus 0x80000000 +
  // 0x40000000 + 0x00100000 + 1 = 0xC0100001.
  const Case cases[] = {
      {false, false, false, 0x00100001},  // first press
      {false, true, false, 0x40100001},   // repeat from holding the key
      {true, true, false, 0xC0100001},    // release
      {true, false, false, 0xC0100001},   // a release always had the key down
      {false, false, true, 0x20100001},   // with Alt
  };
  for (const Case& c : cases) EXPECT_EQ(MakeKeyData(0x10, c.key_up, c.was_down, c.alt), c.data) << std::hex << c.data;
}

// A layout where every key of the table sits at its US place.
KeycodeLayout UsLayout() {
  KeycodeLayout layout{};
  // Keycodes that no table entry reaches keep the 0 of the initializer and so type nothing.
  for (const KeyMapping& key : KeyMappings()) layout[key.scan_code + kScanCodeToKeycode] = key.keysym;
  return layout;
}

unsigned Place(std::uint8_t scan_code) { return scan_code + kScanCodeToKeycode; }

TEST(KeyMapTest, AssignsKeycodesByWhatTheKeyTypesAndElseByItsPlace) {
  const std::vector<std::uint16_t> wanted{'Z', 'Y', 0xDB, 0xBD, 0xBF, 0xDC, kVirtualKeyShift, 0x70};

  const std::vector<KeyAssignment> us = AssignKeycodes(UsLayout(), wanted);
  std::vector<std::pair<unsigned, std::uint16_t>> us_pairs;
  for (const KeyAssignment& a : us) us_pairs.emplace_back(a.keycode, a.virtual_key);
  // Eight keys are wanted and eight pairs come back, but not one for one: Shift gives two, and
  // 0x70, which has no mapping, gives none.
  EXPECT_THAT(us_pairs, UnorderedElementsAreArray(std::vector<std::pair<unsigned, std::uint16_t>>{
                            {Place(0x2C), 'Z'},
                            {Place(0x15), 'Y'},
                            {Place(0x1A), 0xDB},
                            {Place(0x0C), 0xBD},
                            {Place(0x35), 0xBF},
                            {Place(0x2B), 0xDC},
                            {Place(0x2A), kVirtualKeyShift},
                            {Place(0x36), kVirtualKeyShift},
                        }));

  // German-like: Y and Z change places, "[" is typed only with AltGr (its
  // place types u-umlaut), "-" sits where "/" is on a US keyboard (so "/"
  // finds neither its keysym nor a free place), and the place of the
  // backslash types nothing at all.
  KeycodeLayout german = UsLayout();
  german[Place(0x15)] = XK_z;
  german[Place(0x2C)] = XK_y;
  german[Place(0x1A)] = XK_udiaeresis;
  german[Place(0x0C)] = XK_ssharp;
  german[Place(0x35)] = XK_minus;
  german[Place(0x2B)] = 0;
  std::vector<std::pair<unsigned, std::uint16_t>> german_pairs;
  for (const KeyAssignment& a : AssignKeycodes(german, wanted)) german_pairs.emplace_back(a.keycode, a.virtual_key);
  // "[" is typed nowhere, so 0xDB falls back to its US place 0x1A, whose u-umlaut no wanted key
  // claims. 0xBF and 0xDC drop out, which leaves six pairs.
  EXPECT_THAT(german_pairs, UnorderedElementsAreArray(std::vector<std::pair<unsigned, std::uint16_t>>{
                                {Place(0x15), 'Z'},
                                {Place(0x2C), 'Y'},
                                {Place(0x1A), 0xDB},
                                {Place(0x35), 0xBD},
                                {Place(0x2A), kVirtualKeyShift},
                                {Place(0x36), kVirtualKeyShift},
                            }));
}

}  // namespace
}  // namespace vantel::hook
