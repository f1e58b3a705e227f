/*
 * Checks the player's pure calculations by value, with no fixture, widget or player behind them:
 * rounding, gauge percentage and seek position, script integers, pause ticks and mixer lines.
 * Tables pair an input with its expected result and print the input on failure. Text that is
 * refused gives an empty optional, while a refused mixer line gives an error with the place of the
 * value, counted from 1, and its text.
 */
#include "app/player/player_rules.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vantel::player {
namespace {

TEST(PlayerRulesTest, GaugeRoundsHalvesToTheEvenNeighbour) {
  EXPECT_EQ(RoundHalfEven(0.5), 0);
  EXPECT_EQ(RoundHalfEven(1.5), 2);
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  // Just past the half the even rule no longer applies and the nearer integer wins.
  EXPECT_EQ(RoundHalfEven(2.5000001), 3);
  EXPECT_EQ(RoundHalfEven(99.4999), 99);
  // 1 of 8 ticks is 12.5 %, 3 of 8 is 37.5 %.
  EXPECT_EQ(GaugePercent(1, 8), 12);
  EXPECT_EQ(GaugePercent(3, 8), 38);
  EXPECT_EQ(GaugePercent(2500, 10000), 25);
  EXPECT_EQ(GaugePercent(10000, 10000), 100);
  EXPECT_EQ(GaugePercent(5, 0), 0) << "nothing open has length 0";
  EXPECT_EQ(SeekPosition(10000, 25), 2500u);
  EXPECT_EQ(SeekPosition(10, 25), 2u) << "2.5 ms rounds to 2";
  EXPECT_EQ(SeekPosition(10, 35), 4u) << "3.5 ms rounds to 4";
  EXPECT_EQ(SeekPosition(0, 50), 0u);
}

TEST(PlayerRulesTest, NumbersOfScriptLines) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  // A number beyond 32 bits is held at the nearer limit, not refused; a lone sign or any trailing
  // character is refused.
  const Case cases[] = {
      {"12", 12},     {"+3", 3},  {"-4", -4}, {"0", 0},
      {"", std::nullopt}, {"-", std::nullopt}, {"abc", std::nullopt}, {"1a", std::nullopt},
      {"1 2", std::nullopt}, {"$1F", std::nullopt},
      {"99999999999", std::numeric_limits<std::int32_t>::max()},
      {"-99999999999", std::numeric_limits<std::int32_t>::min()},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseInteger(c.text), c.value) << c.text;
}

TEST(PlayerRulesTest, PauseTicksAreSecondsTimesTwoWithinTheCounter) {
  struct Case {
    const char* argument;
    std::optional<int> ticks;
  };
  // 16383 gives 32766 and still fits; 16384 would give 32768 and is held at 32767. Empty text
  // counts as 0 here, though ParseInteger has no value for it.
  const Case cases[] = {
      {"", 0}, {"0", 0}, {"3", 6}, {"16383", 32766}, {"16384", 32767}, {"99999999999", 32767},
      {"-1", std::nullopt}, {"abc", std::nullopt}, {"1.5", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(PauseTicks(c.argument), c.ticks) << c.argument;
}

TEST(PlayerRulesTest, MixerLines) {
  MixerSettings master_only;
  master_only.controls[0] = 20;
  EXPECT_EQ(std::get<MixerSettings>(ParseMixerLine("-,20")), master_only);

  MixerSettings gain_and_treble;
  gain_and_treble.gain = 8;
  gain_and_treble.controls[1] = 5;
  EXPECT_EQ(std::get<MixerSettings>(ParseMixerLine("8, ,5")), gain_and_treble) << "an empty value is kept";

  MixerSettings all;
  all.gain = 4;
  all.controls = {31, 15, 0, 31, 31, 11, 0, 31, 31};
  EXPECT_EQ(std::get<MixerSettings>(ParseMixerLine("4,31,15,0,31,31,11,0,31,31,99")), all)
      << "values after the tenth are ignored";

  MixerSettings minus_kept;
  minus_kept.controls[3] = 7;  // the fifth value: sldDAC
  EXPECT_EQ(std::get<MixerSettings>(ParseMixerLine("-8,-1,-,-x,7,")), minus_kept)
      << "anything starting with - is kept; a trailing comma adds nothing";

  struct Refused {
    const char* line;
    MixerValueError error;
  };
  // Limits depend on the place: the full line above passes with 31 second, 15 third and 11
  // seventh, and one more in each of these is refused.
  const Refused refused[] = {
      {"3", {1, "3"}},        {"0", {1, "0"}},       {"16", {1, "16"}},      {"x2", {1, "x2"}},
      {"1,32", {2, "32"}},    {"1,-,16", {3, "16"}}, {"-,-,-,-,-,-,12", {7, "12"}},
      {"-,abc", {2, "abc"}},  {"1,2 0", {2, "2 0"}},
  };
  for (const Refused& r : refused) {
    const auto parsed = ParseMixerLine(r.line);
    ASSERT_TRUE(std::holds_alternative<MixerValueError>(parsed)) << r.line;
    EXPECT_EQ(std::get<MixerValueError>(parsed), r.error) << r.line;
  }
}

}  // namespace
}  // namespace vantel::player
