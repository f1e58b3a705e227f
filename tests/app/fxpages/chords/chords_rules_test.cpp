// The page's fixed rules: delay and tempo, which pattern names can be INI
// keys, how names are compared, the PATT.DAT payload and the shown texts.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "app/fxpages/chords/chords_rules.hpp"

namespace vantel::fxpages::chords {
namespace {

// The tempo is 60000 / delay with the fraction dropped, at most 999: 61 ms gives 983.6, shown as
// 983, and 60 ms gives 1000, shown as 999. A delay of 0 also yields 999 and must not reach the
// division.
TEST(ChordsRules, TempoShownForADelay) {
  struct Case {
    int delay, tempo;
  };
  for (const Case c : {Case{0, 999}, Case{15, 999}, Case{60, 999}, Case{61, 983}, Case{250, 240}, Case{500, 120}})
    EXPECT_EQ(TempoForDelay(c.delay), c.tempo) << "delay " << c.delay;
}

// The tempo is limited before the division and the delay after it: 5000 counts as 999 and gives 60
// ms, not 12, while 119 gives 504 ms and is cut to 500.
TEST(ChordsRules, DelayForATempoKeepsTheTempoWithinPTempo) {
  struct Case {
    int tempo, delay;
  };
  // Below 120 notes per minute the delay would pass SCDelay's 500 ms.
  for (const Case c : {Case{240, 250}, Case{999, 60}, Case{120, 500}, Case{119, 500}, Case{1, 500}, Case{5000, 60}})
    EXPECT_EQ(DelayForTempo(c.tempo), c.delay) << "tempo " << c.tempo;
}

// Position decides for ';' and '[': they are refused at the start and kept further in. '=' is
// refused anywhere. The last name in each list marks the length limit, 19 characters against 18.
TEST(ChordsRules, NamesThatCouldNotBeReadBackAsKeysAreRefused) {
  for (const char* refused : {"", " Major", "Major ", ";Major", "[Major", "Ma=jor", "=", "Tab\tName",
                              "NineteenCharacters!"})
    EXPECT_TRUE(PatternNameProblem(refused).has_value()) << '"' << refused << '"';
  for (const char* kept : {"Major", "7th", "Maj;or", "Ma[jor]", "Two words", "EighteenCharacters"})
    EXPECT_FALSE(PatternNameProblem(kept).has_value()) << '"' << kept << '"';
}

// The third name has 19 characters, so both sides have to be cut to 18 before comparing. Case is
// ignored, but a mere beginning such as "Majo" does not match.
TEST(ChordsRules, NamesCompareAsTheEngineAndTheSettingsFileKeepThem) {
  const std::vector<std::string> names{"Major", "Minor", "A name of twenty ch"};
  EXPECT_EQ(FindPatternName(names, "MINOR"), 1);
  EXPECT_EQ(FindPatternName(names, "major"), 0);
  // The engine keeps 18 characters: what differs only after them is the same pattern.
  EXPECT_EQ(FindPatternName(names, "a name of twenty chXYZ"), 2);
  EXPECT_EQ(FindPatternName(names, "Majo"), -1);
  EXPECT_EQ(FindPatternName({}, "Major"), -1);
}

// Delay and notes take two bytes each, low byte first: 300 is 0x012C, stored as 2C 01.
TEST(ChordsRules, PayloadHoldsTheOptionsAtTheirOffsets) {
  std::array<std::uint8_t, kPayloadSize> payload{};
  EncodePayload({true, 300, 16, 2, true}, payload);
  EXPECT_EQ(payload, (std::array<std::uint8_t, kPayloadSize>{1, 0x2C, 0x01, 16, 0, 2, 1}));
  EXPECT_EQ(DecodePayload(payload), (SavedChords{true, 300, 16, 2, true}));
}

// Any non-zero flag byte reads as true, and 0xFFFF counts as a large delay, not as -1. Type 9
// falls to 3. A payload one byte short gives no value at all.
TEST(ChordsRules, PayloadValuesOutOfRangeAreKeptWithin) {
  const std::array<std::uint8_t, kPayloadSize> wild{7, 0xFF, 0xFF, 0, 0, 9, 3};
  EXPECT_EQ(DecodePayload(wild), (SavedChords{true, kMaxDelay, kMinNotes, 3, true}));
  const std::array<std::uint8_t, kPayloadSize> many_notes{0, 0, 0, 0xE8, 0x03, 0, 0};
  EXPECT_EQ(DecodePayload(many_notes)->notes, kMaxNotes);
  const std::array<std::uint8_t, kPayloadSize - 1> short_payload{};
  EXPECT_FALSE(DecodePayload(short_payload).has_value());
}

// SourceLabel prints the number it is given, so the step from a channel counted from 0 is made
// before the call.
TEST(ChordsRules, TextsThePageShows) {
  EXPECT_EQ(SourceLabel(16), "Source channel:  16");
  EXPECT_EQ(DelayLabel(120), "Delay between notes: 120ms");
  EXPECT_EQ(NotesLabel(8), "Notes to add: 8");
  EXPECT_EQ(LengthLabel(80), "(ms): 80");
  EXPECT_EQ(PatternLabel("Major", 3), "Major (3 intervals)");
  EXPECT_EQ(DeletePatternQuestion("Dom7"), "\"Dom7\" pattern will be lost. Are you sure ?");
  EXPECT_EQ(kKeyTexts[11], "B, G#m (Abm)");
  EXPECT_EQ(kTypeTexts[1], "Forth&Back");
}

}  // namespace
}  // namespace vantel::fxpages::chords
