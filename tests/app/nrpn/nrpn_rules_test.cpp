// The catalogue and the value rules: the number a label stands for, what may
// reach the output, the NRPN.DAT record byte for byte, and the two
// conversions' arithmetic at the points where rounding and clamping decide.

#include <gmock/gmock.h>

#include "app/nrpn/nrpn_rules.hpp"

namespace vantel::nrpn {
namespace {

// Tables of cases run through plain functions that share no state, from a label to its number,
// from a value to what may be sent, and from a set to its record and back. Two ranges are at work:
// the catalogue's, which is shown and scaled to, and the output range, which may be narrower. NRPN
// 16 shows the difference, listed up to 8192 but sent up to 8191.
TEST(NrpnCatalogue, EachNameStartsWithItsNumberAndFitsTheLabel) {
  for (const Parameter& parameter : kCatalogue) {
    EXPECT_EQ(NumberFromLabel(parameter.name), parameter.number) << parameter.name;
    EXPECT_LE(parameter.name.size(), 22u) << parameter.name;
    EXPECT_LT(parameter.range.minimum, parameter.range.maximum) << parameter.name;
  }
  EXPECT_EQ(ParameterOf(21).name, "21: Initial Filter");
  EXPECT_EQ(ParameterOf(16).range, (Range{-8192, 8192}));
  EXPECT_EQ(ParameterOf(26).range, (Range{0, 255}));
}

TEST(NrpnCatalogue, TheNumberIsTheDecimalTextBeforeTheFirstColon) {
  const struct {
    std::string_view label;
    std::optional<int> number;
  } cases[] = {
      {"21: Initial Filter", 21}, {"00: LFO1 delay", 0}, {"7:x", 7},         {"16:a:b", 16},
      {"-3: odd", -3},            {"Initial Filter", {}}, {": no number", {}}, {" 21: blank", {}},
      {"0x10: hex", {}},          {"21a: trailing", {}},  {"", {}},            {"-: sign only", {}},
  };
  // The whole text before the first colon must be a number: "16:a:b" gives 16, while a leading
  // blank, "0x10" and "21a" give nothing, as does a label with no colon.
  for (const auto& c : cases) EXPECT_EQ(NumberFromLabel(c.label), c.number) << c.label;
}

TEST(NrpnValues, WhatReachesTheOutputStaysWithinTheRangeAndTheDataEntryBytes) {
  // Two 7-bit data entry bytes carry 16384 different values, just enough for -8192 to 8191.
  EXPECT_EQ(OutputRange(16), (Range{-8192, 8191}));
  EXPECT_EQ(OutputRange(6), (Range{0, 8191}));
  EXPECT_EQ(OutputRange(24), (Range{-127, 127}));
  const struct {
    int number, value, kept;
  } cases[] = {
      {16, 8192, 8191}, {16, -8192, -8192}, {16, -20000, -8192}, {21, 128, 127}, {21, -1, 0},
      {17, -200, -127}, {0, 6000, 5900},    {25, 255, 255},      {1, 64, 64},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClampToOutput(c.number, c.value), c.kept) << c.number << " " << c.value;
    EXPECT_EQ(KeepValue(c.number, c.value), c.kept) << c.number << " " << c.value;
  }
  // The mark for "not set" passes through unchanged; clamped like a value, it would turn into a
  // real 127.
  EXPECT_EQ(KeepValue(21, kNotSet), kNotSet);
}

TEST(NrpnSetRecord, LaysOutTheNameAndTwentySevenLittleEndianValues) {
  Values values = keyboard::AllNrpnsNotSet();
  values[0] = 5900;
  values[16] = -8192;
  values[21] = 64;
  const store::Record record = EncodeSet("A twenty-char name!!", values);
  // One length byte, 15 bytes of name and 27 values of two bytes: 1 + 15 + 54 = 70. Value n starts
  // at byte 16 + 2n, and the 20-character name is cut to 15.
  ASSERT_EQ(record.size(), 70u);
  EXPECT_EQ(record[0], 15);
  EXPECT_EQ(std::string(record.begin() + 1, record.begin() + 16), "A twenty-char n");
  EXPECT_EQ(record[16], 0x0C);  // 5900 = 0x170C
  EXPECT_EQ(record[17], 0x17);
  EXPECT_EQ(record[16 + 2 * 16], 0x00);  // -8192 = 0xE000
  EXPECT_EQ(record[17 + 2 * 16], 0xE0);
  EXPECT_EQ(record[16 + 2 * 1], 0xFF);  // not set: 32767 = 0x7FFF
  EXPECT_EQ(record[17 + 2 * 1], 0x7F);
  EXPECT_EQ(DecodeSet(record), values);
}

TEST(NrpnSetRecord, ValuesOutOfRangeAreKeptWithinOnBothWays) {
  Values wild = keyboard::AllNrpnsNotSet();
  wild[1] = 500;      // 0..127
  wild[16] = 8192;    // one past what data entry carries
  wild[24] = -32768;  // -127..127
  Values kept = wild;
  kept[1] = 127;
  kept[16] = 8191;
  kept[24] = -127;
  EXPECT_EQ(DecodeSet(EncodeSet("x", wild)), kept);
  const std::vector<std::uint8_t> short_record(69, 0);
  // One byte short of a full record gives no set at all, not a partly filled one.
  EXPECT_EQ(DecodeSet(short_record), std::nullopt);
}

TEST(PitchBendConversion, TheWheelsCentreAndEndsMeetTheRangesCentreAndEnds) {
  const struct {
    int number, bend, value;
  } cases[] = {
      {16, 0, -8192},    {16, 8192, 0},      {16, 16383, 8191},  // 8192 kept within data entry
      {16, 4096, -4096}, {16, 12287, 4095},  {21, 0, 0},
      {21, 8192, 64},    // 63.5, to the even 64
      {21, 16383, 127},  {21, 8193, 64},     {17, 8192, 0},
      {17, 0, -127},     {17, 16383, 127},   {26, 8192, 128},  // 127.5, to the even 128
      {0, 16383, 5900},  {21, -5, 0},        {21, 20000, 127},   // outside the wheel: its ends
  };
  // The wheel's centre, 8192, meets the middle of the range: 0 for NRPN 17, 63.5 for 21. A bend of
  // 4096 is halfway from the low end to the centre, so NRPN 16 gives -4096. Ties round to the even
  // number.
  for (const auto& c : cases) EXPECT_EQ(PitchBendToValue(c.number, c.bend), c.value) << c.number << " @ " << c.bend;
}

TEST(PitchBendConversion, TheRangeTextHasNoBlanks) {
  // The text shows the catalogue's 8192, not the 8191 that output stops at.
  EXPECT_EQ(RangeText(16), "(-8192,8192)");
  EXPECT_EQ(RangeText(21), "(0,127)");
  EXPECT_EQ(RangeText(24), "(-127,127)");
  EXPECT_EQ(RangeText(5), "(0,5940)");
}

TEST(ControllerConversion, ScalesTheIntegerPartAndOffsetsSignedRanges) {
  const struct {
    int number, value, converted;
  } cases[] = {
      {21, 127, 127}, {21, 64, 64},     {21, 0, 0},       {16, 0, -8192}, {16, 64, 64},  // 8256.50... - 8192
      {16, 127, 8191},                                                                   // 8192, kept
      {17, 0, -127},  {17, 64, 1},      {17, 127, 127},   {0, 127, 5900}, {0, 1, 46},
      {25, 127, 255}, {21, 200, 127},   {21, -3, 0},
  };
  for (const auto& c : cases) {
    // The value is scaled by the range's width over 127, cut to an integer, then moved by the
    // minimum. For NRPN 17, 64 * 254 / 127 = 128, and 128 - 127 = 1; for NRPN 0, 1 * 5900 / 127 =
    // 46.46 gives 46.
    EXPECT_EQ(ControllerToValue(c.number, c.value), c.converted) << c.number << " <- " << c.value;
  }
}

}  // namespace
}  // namespace vantel::nrpn
