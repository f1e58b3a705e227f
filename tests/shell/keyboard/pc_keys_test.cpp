// PC keys: which keys play which note, what is swallowed, and the keys the
// keyboard hook brings while another program has the focus.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/shell/keyboard/pc_key_map.hpp"
#include "tests/shell/keyboard/keyboard_fixture.hpp"

namespace vantel::keyboard::testing {
namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Calls = std::vector<std::string>;

// Builds the log that one sounding key event must leave: the MIDI message, the same message handed
// to the effects, then the mark that the key was used. NoteCalls("on", 0, 60, 127) gives "on 0 60
// 127", "fx on 0 60 127", "used 1".
Calls NoteCalls(const std::string& kind, int channel, int note, int velocity) {
  const std::string numbers = std::to_string(channel) + " " + std::to_string(note) + " " + std::to_string(velocity);
  return {kind + " " + numbers, "fx " + kind + " " + numbers, "used 1"};
}

TEST_F(KeyboardPage, KeysPlayTheirOffsetFromTheCOfTheirKeyboardsOctave) {
  struct Case {
    std::uint16_t key;
    int channel;
    int note;
  };
  // Upper on channel 0 at octave 5, lower on channel 1 at octave 3.
  const Case cases[] = {
      {'Q', 0, 60}, {'I', 0, 72}, {kVkBackquote, 0, 57}, {kVkBackslash, 0, 80}, {'2', 0, 61},
      {'Z', 1, 36}, {'A', 1, 35}, {kVkSlash, 1, 52},     {kVkComma, 1, 48},
  };
  // Each key is released before the next is pressed, and the log is taken after both, so an entry
  // left over from one case would fail the next comparison.
  for (const Case& c : cases) {
    EXPECT_TRUE(page.AppMessage(Press(c.key))) << c.key;
    EXPECT_EQ(engine.Take(), NoteCalls("on", c.channel, c.note, 127)) << c.key;
    EXPECT_TRUE(page.AppMessage(Release(c.key))) << c.key;
    EXPECT_EQ(engine.Take(), NoteCalls("off", c.channel, c.note, 127)) << c.key;
  }
}

TEST_F(KeyboardPage, AHeldKeySoundsOnceAndIsReleasedWithTheKeyboardsVelocity) {
  page.SNVelValueChange(90);
  // Drops whatever the velocity change itself logged, so the comparison below starts at the key
  // press.
  engine.Take();
  EXPECT_TRUE(page.AppMessage(Press('Q')));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(page.AppMessage(Repeat('Q')));  // swallowed, silent
  EXPECT_TRUE(page.AppMessage(Release('Q')));
  // The four "used 1" in a row are one from the press and three from the repeats: a repeat is
  // marked as used but sends no second note-on.
  EXPECT_EQ(engine.Take(), (Calls{"on 0 60 90", "fx on 0 60 90", "used 1", "used 1", "used 1", "used 1",
                                  "off 0 60 90", "fx off 0 60 90", "used 1"}));
}

TEST_F(KeyboardPage, ModifiersDecideWhetherAKeyIsTaken) {
  struct Case {
    const char* name;
    KeyModifiers modifiers;
    bool taken;
  };
  // Shift alone gives the key up, yet Shift together with Ctrl does not, so the rule cannot be
  // reduced to testing the Shift flag.
  const Case cases[] = {
      {"none", {}, true},
      {"Shift", {.shift = true}, false},
      {"Ctrl", {.ctrl = true}, true},
      {"Ctrl+Shift", {.shift = true, .ctrl = true}, true},
      {"Alt (a system key, the mnemonics)", {.alt = true}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(page.AppMessage(Press('Q', c.modifiers)), c.taken) << c.name;
    EXPECT_EQ(page.AppMessage(Release('Q', c.modifiers)), c.taken) << c.name;
    if (c.taken) {
      EXPECT_THAT(engine.Take(), ElementsAre("on 0 60 127", "fx on 0 60 127", "used 1", "off 0 60 127",
                                             "fx off 0 60 127", "used 1"))
          << c.name;
    } else {
      // A key that is not taken leaves no trace at all, not even a "used" entry.
      EXPECT_THAT(engine.Take(), IsEmpty()) << c.name;
    }
  }
}

// A key can be in the table without an offset. It is then taken from the controls and marked as
// used for both press and release, but no note goes out.
TEST_F(KeyboardPage, KeysWithoutOffsetAreSwallowedSilently) {
  for (std::uint16_t key : {std::uint16_t{'4'}, std::uint16_t{'8'}, std::uint16_t{'F'}, std::uint16_t{'K'},
                            kVkMinus, kVkQuote}) {
    EXPECT_TRUE(page.AppMessage(Press(key))) << key;
    EXPECT_TRUE(page.AppMessage(Release(key))) << key;
    EXPECT_EQ(engine.Take(), (Calls{"used 1", "used 1"})) << key;
  }
}

TEST_F(KeyboardPage, OtherKeysAndKeysWhileCaptureIsOffReachTheControls) {
  EXPECT_FALSE(page.AppMessage(Press(0x70)));           // F1
  // Cut to 8 bits this code would be Q again (0x151 becomes 0x51), so the lookup has to compare
  // the full 16-bit value.
  EXPECT_FALSE(page.AppMessage(Press(0x100 | 'Q')));    // a code beyond 8 bits
  page.CheckBox1Click(false);
  EXPECT_FALSE(flags.capture_keys);
  EXPECT_FALSE(page.AppMessage(Press('Q')));
  EXPECT_FALSE(page.AppMessage(Release('Q')));
  // Keys refused here log nothing, unlike hooked keys, which are answered with "used 0" when they
  // are passed on.
  EXPECT_THAT(engine.Take(), IsEmpty());
}

TEST_F(KeyboardPage, NotesBeyondTheMidiRangeAreNotSent) {
  // At octave 0 the backquote key would be note -3, below the range. It is still swallowed and
  // marked as used; only the note is dropped, for the release as well as the press.
  page.SpinOctaveChange(0);
  EXPECT_TRUE(page.AppMessage(Press(kVkBackquote)));  // -3
  EXPECT_TRUE(page.AppMessage(Release(kVkBackquote)));
  EXPECT_EQ(engine.Take(), (Calls{"used 1", "used 1"}));

  // Octave 10 starts at 120, so T reaches 127 and still sounds, while 6 would need 128 and stays
  // silent.
  page.SpinOctaveChange(10);
  EXPECT_TRUE(page.AppMessage(Press('T')));  // 7: note 127, the last one
  EXPECT_EQ(engine.Take(), NoteCalls("on", 0, 127, 127));
  EXPECT_TRUE(page.AppMessage(Press('6')));  // 8: note 128
  EXPECT_TRUE(page.AppMessage(Release('6')));
  EXPECT_EQ(engine.Take(), (Calls{"used 1", "used 1"}));
}

TEST_F(KeyboardPage, AReleaseEndsTheNoteItsKeyStarted) {
  // Shift pressed while Q is held, then the octave changed: the release is
  // left to the controls, but the note that sounds is still ended.
  page.AppMessage(Press('Q'));
  // From here Q would play 72. The release below must still name 60, so the note has to be
  // remembered at the press and not worked out again from the current octave.
  page.SpinOctaveChange(6);
  engine.Take();
  EXPECT_FALSE(page.AppMessage(Release('Q', {.shift = true})));
  // There is no "used 1" here, because the release was not taken; the note-off is sent regardless,
  // or the note would hang.
  EXPECT_EQ(engine.Take(), (Calls{"off 0 60 127", "fx off 0 60 127"}));

  // Capture switched off while a key is held.
  page.AppMessage(Press('Z'));
  page.CheckBox1Click(false);
  engine.Take();
  EXPECT_FALSE(page.AppMessage(Release('Z')));
  EXPECT_EQ(engine.Take(), (Calls{"off 1 36 127", "fx off 1 36 127"}));
}

// Hooked keys pass through their own pair of methods, and each event is answered with "used 1"
// when the page keeps it or "used 0" when it goes on to the other program. Background play decides
// which, and the Scroll Lock key switches it.
TEST_F(KeyboardPage, HookedKeysPlayOnlyAfterScrollLockIsOn) {
  page.SetBackgroundPlay(false);
  page.HookedKeyDown(Press('Q'), false);
  page.HookedKeyUp(Release('Q'));
  EXPECT_EQ(engine.Take(), (Calls{"used 0", "used 0"}));  // reach the other program

  // The second argument carries the Scroll Lock state, which background play takes over. The key
  // itself is still reported as "used 0", so it goes on to the other program.
  page.HookedKeyDown(Press(kVkScrollLock), true);
  EXPECT_TRUE(page.BackgroundPlay());
  EXPECT_EQ(engine.Take(), (Calls{"used 0"}));

  // Three kinds of key while background play is on: Q sounds, F is in the table without an offset
  // and is kept silently, and 0x70 is not in the table and is passed on with "used 0".
  page.HookedKeyDown(Press('Q'), true);
  page.HookedKeyDown(Press('F'), true);
  page.HookedKeyDown(Press(0x70), true);
  page.HookedKeyUp(Release('Q'));
  EXPECT_EQ(engine.Take(), (Calls{"on 0 60 127", "fx on 0 60 127", "used 1", "used 1", "used 0", "off 0 60 127",
                                  "fx off 0 60 127", "used 1"}));

  page.HookedKeyDown(Press(kVkScrollLock), false);
  EXPECT_FALSE(page.BackgroundPlay());
  page.HookedKeyDown(Press('Z'), false);
  EXPECT_EQ(engine.Take(), (Calls{"used 0", "used 0"}));
}

// With capture off even Scroll Lock is ignored, so background play keeps its value. All three
// events are still answered, each with "used 0".
TEST_F(KeyboardPage, HookedKeysAreLeftAloneWhileCaptureIsOff) {
  page.SetBackgroundPlay(true);
  page.CheckBox1Click(false);
  page.HookedKeyDown(Press(kVkScrollLock), false);
  EXPECT_TRUE(page.BackgroundPlay());  // unchanged
  page.HookedKeyDown(Press('Q'), false);
  page.HookedKeyUp(Release('Q'));
  EXPECT_EQ(engine.Take(), (Calls{"used 0", "used 0", "used 0"}));
}

// Each set covers its range of offsets once, so no key of the table can be
// mistyped into a duplicate or a gap.
TEST(PcKeyMap, EachSetPlaysAContiguousRunOfNotes) {
  struct Set {
    KeyboardId keyboard;
    int lowest, highest, silent;
  };
  // The upper set runs from -3 to 20 without -2, which makes 23 notes, and the lower from -1 to
  // 16, which makes 18. Each has three further keys without an offset.
  for (const Set& set : {Set{KeyboardId::Upper, -3, 20, 3}, Set{KeyboardId::Lower, -1, 16, 3}}) {
    std::vector<int> offsets;
    int silent = 0;
    for (const PcKey& key : PcKeyMap()) {
      if (key.keyboard != set.keyboard) continue;
      if (key.offset) offsets.push_back(*key.offset);
      else ++silent;
    }
    // The order of the table does not matter. Once sorted, a duplicate shows as an extra value and
    // a gap as a missing one.
    std::sort(offsets.begin(), offsets.end());
    std::vector<int> expected;
    for (int offset = set.lowest; offset <= set.highest; ++offset) {
      if (set.keyboard == KeyboardId::Upper && offset == -2) continue;  // no key between ` and 1
      expected.push_back(offset);
    }
    EXPECT_EQ(offsets, expected);
    EXPECT_EQ(silent, set.silent);
  }
  // Two different kinds of nothing: Scroll Lock has no entry in the table, while K has an entry
  // whose offset is empty.
  EXPECT_FALSE(FindPcKey(kVkScrollLock));
  EXPECT_EQ(FindPcKey('K')->offset, std::nullopt);
}

}  // namespace
}  // namespace vantel::keyboard::testing
