// The Mixer page's plain rules: the gain the card applies, the MIXER.DAT
// record, how saved names compare, and the mixer SysEx message.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/effects/mixer/mixer_rules.hpp"

namespace vantel::mixer {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// ReduceGain maps the factors 0 to 9 onto 1, 2, 4 or 8, and not by plain rounding down: 3 gives 2
// and 5 gives 4, but 6 gives 8. Outside that range it answers nullopt instead of clamping.
TEST(MixerRulesTest, AGainIsReducedToWhatTheCardApplies) {
  // Factors as MixerSetGain takes them, and what MixerGetGain answers for
  // a register with bit 5 set (3, 5, 7).
  const std::vector<std::pair<int, std::optional<int>>> cases{
      {0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 4}, {5, 4}, {6, 8}, {7, 8}, {8, 8}, {9, 8},
      {-1, std::nullopt}, {10, std::nullopt}, {255, std::nullopt}};
  for (const auto& [factor, applied] : cases) EXPECT_EQ(ReduceGain(factor), applied) << factor;
}

// Past either end the answer is nullopt, not the end value again, so a caller can tell that no
// step was taken.
TEST(MixerRulesTest, GainStepsDoubleAndHalveAndStopAtTheEnds) {
  EXPECT_EQ(GainUp(1), 2);
  EXPECT_EQ(GainUp(4), 8);
  EXPECT_EQ(GainUp(8), std::nullopt);
  EXPECT_EQ(GainDown(8), 4);
  EXPECT_EQ(GainDown(2), 1);
  EXPECT_EQ(GainDown(1), std::nullopt);
  EXPECT_EQ(GainText(4), "x4");
}

TEST(MixerRulesTest, ARecordHoldsTheNameCutTo15AndTheTenValuesInFileOrder) {
  MixerValues values;
  values.sliders = {24, 8, 9, 20, 26, 7, 5, 3, 30};
  values.gain = 4;
  values.line_in_down = true;  // not stored
  const store::Record record = EncodeRecord("Evening Practice 12", values);
  // One length byte, 15 bytes of name and ten values make 26.
  ASSERT_EQ(record.size(), 26u);
  EXPECT_EQ(record[0], 15);
  EXPECT_EQ(std::string(record.begin() + 1, record.begin() + 16), "Evening Practic");
  // The gain sits between the seventh and eighth sliders, so the sliders are not one run in the
  // file: the line level 3 is at byte 24 and the CD level 30 at byte 25.
  EXPECT_THAT(std::vector<std::uint8_t>(record.begin() + 16, record.end()),
              ElementsAre(24, 8, 9, 20, 26, 7, 5, 4, 3, 30));

  const std::optional<SavedSetting> decoded = DecodeRecord(record);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->sliders, values.sliders);
  EXPECT_EQ(decoded->gain, 4);
}

TEST(MixerRulesTest, ARecordWithValuesNoPageWroteIsRefusedAndAnOddGainIsReduced) {
  // The base record is all zeros but for gain 1 at byte 23, and each case changes one byte of it,
  // so a refusal can only come from that byte.
  const auto with = [](std::size_t offset, std::uint8_t value) {
    store::Record record(26, 0);
    record[23] = 1;
    record[offset] = value;
    return record;
  };
  struct Case {
    std::size_t offset;
    std::uint8_t value;
    bool accepted;
  };
  const Case cases[] = {
      {16, 31, true}, {16, 32, false},  // master 0..31
      {17, 15, true}, {17, 16, false},  // analogue treble 0..15
      {18, 16, false},                  // analogue bass
      {21, 11, true}, {21, 12, false},  // digital treble 0..11
      {22, 12, false},                  // digital bass
      {24, 31, true}, {24, 32, false},  // line
      {25, 32, false},                  // CD
      {23, 9, true},  {23, 10, false},  // gain
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeRecord(with(c.offset, c.value)).has_value(), c.accepted) << c.offset << " " << int(c.value);
  }
  // A gain from 0 to 9 passes the range check and is then reduced as ReduceGain does it: 3 becomes
  // 2, 0 becomes 1 and 6 becomes 8.
  EXPECT_EQ(DecodeRecord(with(23, 3))->gain, 2);
  EXPECT_EQ(DecodeRecord(with(23, 0))->gain, 1);
  EXPECT_EQ(DecodeRecord(with(23, 6))->gain, 8);
  // A record one byte short is refused, whatever its values.
  EXPECT_FALSE(DecodeRecord(store::Record(25, 0)));
}

TEST(MixerRulesTest, SavedNamesCompareInTheirStoredFormFoldingOnlyAToZ) {
  EXPECT_TRUE(SameStoredName("Jazz Club", "JAZZ club"));
  EXPECT_TRUE(SameStoredName("Evening Practice 12", "evening practic"));
  // Both are cut to "Evening Practic" before they are compared, so the differing numbers are lost
  // and the two names collide.
  EXPECT_TRUE(SameStoredName("Evening Practice 12", "Evening Practice 99"));
  EXPECT_FALSE(SameStoredName("Evening Practi", "Evening Practic"));
  EXPECT_FALSE(SameStoredName("Caf\xE9", "CAF\xC9"));  // é and É are not folded
  // A trailing space counts as part of the name; it is not trimmed.
  EXPECT_FALSE(SameStoredName("Jazz", "Jazz "));

  const std::vector<std::string> names{"Morning", "Evening Practice 12", "Night"};
  EXPECT_EQ(FindStoredName(names, "EVENING PRACTICE"), 1);
  // The third argument, 1, keeps entry 1 from matching, and no other entry has that stored form.
  EXPECT_EQ(FindStoredName(names, "evening practice 1", 1), -1);
  EXPECT_EQ(FindStoredName(names, "Noon"), -1);
}

TEST(MixerRulesTest, TheSysExSettingsLeaveTheInputsOut) {
  MixerValues values;
  values.sliders = {24, 8, 8, 20, 26, 6, 6, 17, 19};
  values.gain = 2;
  const sysex::BuildResult built = sysex::BuildMixerSysEx(SysExSettingsOf(values));
  ASSERT_TRUE(built);
  // Between the header and F7 come the first seven sliders and then the gain, 02. The input levels
  // 17 and 19 would be 0x11 and 0x13, and neither appears.
  EXPECT_THAT(built.message, ElementsAreArray<std::uint8_t>({0xF0, 0x41, 0x57, 0x45, 0x33, 0x32, 0x4D, 0x18, 0x08,
                                                             0x08, 0x14, 0x1A, 0x06, 0x06, 0x02, 0xF7}));
}

}  // namespace
}  // namespace vantel::mixer
