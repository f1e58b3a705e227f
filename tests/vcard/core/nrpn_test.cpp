// The card's NRPNs as SoundFont generator values on the synthesizer's voices.

#include "vcard/core/nrpn.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/vcard/core/card_test_support.hpp"

namespace vantel::vcard::test {
namespace {

// SoundFont 2 generator numbers the cases look at.
constexpr int FilterFc = 8, ReverbSend = 16, VolEnvAttack = 34, FineTune = 52;

double Cents(double hz) { return 1200 * std::log2(hz / 8.176); }
double Timecents(double seconds) { return 1200 * std::log2(seconds); }

TEST(AweNrpn, TranslatesIntoGeneratorUnits) {
  struct Case {
    int parameter, value, generator;
    double expected;
  };
  const Case cases[] = {
      {0, 250, 21, Timecents(1.0)},   // LFO1 delay, 4 ms steps
      {1, 100, 22, Cents(8.4)},       // LFO1 freq, 0.084 Hz steps
      {3, 50, 24, Cents(4.2)},        // LFO2 freq
      {4, 0, 25, -12000},             // env1 delay 0: as short as it goes
      {5, 500, 26, Timecents(0.5)},   // env1 attack, ms
      {8, 64, 29, 500},               // env1 sustain: 48 dB of the 96 dB range
      {11, 2000, 34, Timecents(2.0)}, // env2 attack
      {12, 100, 35, Timecents(0.1)},  // env2 hold, ms
      {14, 64, 37, 480},              // env2 sustain, 0.75 dB steps, in cB
      {15, 125, 38, Timecents(0.5)},  // env2 release, 4 ms steps
      {17, 128, 5, 1200},             // LFO1 to pitch, 9.375 cents
      {18, -64, 6, -600},             // LFO2 to pitch
      {19, 32, 7, 300},               // env1 to pitch
      {20, 10, 13, 18.75},            // LFO1 to volume, 0.1875 dB in cB
      {20, 200, 13, 240},             // no deeper than the chip's 128 steps
      {21, 0, 8, Cents(100)},         // cutoff 100 Hz + 62 Hz steps
      {21, 127, 8, Cents(100 + 127 * 62)},
      {21, 8191, 8, 13500},           // kept in the generator's range
      {22, 120, 9, 210.1},            // resonance 15 = 18 dB, asked 3.01 dB higher of FluidSynth
      {23, 16, 10, 900},              // LFO1 to filter, 56.25 cents
      {24, -16, 11, -900},            // env1 to filter
      {25, 255, 15, 1000},            // chorus send n/255
      {26, 51, 16, 200},              // reverb send
  };
  for (const Case& c : cases) {
    const auto g = TranslateAweNrpn(c.parameter, c.value);
    ASSERT_TRUE(g) << c.parameter;
    EXPECT_EQ(g->generator, c.generator) << c.parameter;
    EXPECT_NEAR(g->value, c.expected, 0.5) << c.parameter << " = " << c.value;
    EXPECT_EQ(g->apply, NrpnApply::Replace) << c.parameter;
  }
  const auto pitch = TranslateAweNrpn(16, -1200);
  ASSERT_TRUE(pitch);
  EXPECT_EQ(pitch->generator, FineTune);
  EXPECT_EQ(pitch->apply, NrpnApply::Add);
  EXPECT_FALSE(TranslateAweNrpn(27, 0));
  EXPECT_FALSE(TranslateAweNrpn(-1, 0));
}

class CardNrpn : public ::testing::Test {
 protected:
  CardNrpn() {
    FixtureFont font;
    font.presets = {{"Tone", 0, 0, Waveform::Sine, 0.5, {{FineTune, 10}, {FilterFc, 9000}}}};
    CardConfig config;
    config.emulation_paths[0] = WriteSf2(dir, "tone.sf2", font);
    card = std::make_unique<Card>(config);
  }

  // Generator g of the sounding voices of a channel and key.
  std::vector<float> VoiceValues(int channel, int key, int g) const {
    std::vector<float> values;
    for (const VoiceState& v : card->Voices()) {
      if (v.channel == channel && v.key == key) values.push_back(v.generators[static_cast<std::size_t>(g)]);
    }
    return values;
  }

  TempDir dir;
  std::unique_ptr<Card> card;
};

TEST_F(CardNrpn, ValueReplacesThePresetsGeneratorOnTheChannel) {
  NoteOn(*card, 0, 60);
  NoteOn(*card, 1, 60);
  AweNrpn(*card, 0, 11, 2000);  // env2 attack 2 s
  // The sounding note takes it (for the stage it has not finished), and so
  // does the next one.
  const auto held = VoiceValues(0, 60, VolEnvAttack);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_NEAR(held[0], Timecents(2.0), 0.5);
  NoteOn(*card, 0, 64);
  const auto later = VoiceValues(0, 64, VolEnvAttack);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_NEAR(later[0], Timecents(2.0), 0.5);
  EXPECT_EQ(card->Channels()[0].nrpn[11], 2000);
  // Other channels keep the preset's value.
  EXPECT_EQ(VoiceValues(1, 60, VolEnvAttack), std::vector<float>{-12000});
  NoteOn(*card, 1, 64);
  EXPECT_EQ(VoiceValues(1, 64, VolEnvAttack), std::vector<float>{-12000});
}

TEST_F(CardNrpn, RealTimeValuesAlsoChangeSoundingNotes) {
  NoteOn(*card, 0, 60);
  EXPECT_EQ(VoiceValues(0, 60, FilterFc), std::vector<float>{9000});
  AweNrpn(*card, 0, 21, 64);
  AweNrpn(*card, 0, 26, 255);
  const auto cutoff = VoiceValues(0, 60, FilterFc);
  ASSERT_EQ(cutoff.size(), 1u);
  EXPECT_NEAR(cutoff[0], Cents(100 + 64 * 62), 0.5);
  EXPECT_EQ(VoiceValues(0, 60, ReverbSend), std::vector<float>{1000});
}

TEST_F(CardNrpn, InitialPitchIsAddedToTheZonesTuning) {
  AweNrpn(*card, 0, 16, -1200);
  NoteOn(*card, 0, 60);
  EXPECT_EQ(VoiceValues(0, 60, FineTune), std::vector<float>{10 - 1200});
  // A new value takes the place of the last one: it is not added up.
  AweNrpn(*card, 0, 16, 700);
  EXPECT_EQ(VoiceValues(0, 60, FineTune), std::vector<float>{10 + 700});
  NoteOn(*card, 0, 64);
  EXPECT_EQ(VoiceValues(0, 64, FineTune), std::vector<float>{10 + 700});
  // Reset all controllers gives the zone's own tuning back.
  Controller(*card, 0, 121, 0);
  EXPECT_EQ(VoiceValues(0, 64, FineTune), std::vector<float>{10});
}

TEST_F(CardNrpn, ResetAllControllersGivesThePresetsValuesBack) {
  AweNrpn(*card, 0, 21, 0);
  Controller(*card, 0, 121, 0);
  NoteOn(*card, 0, 60);
  EXPECT_EQ(VoiceValues(0, 60, FilterFc), std::vector<float>{9000});
  EXPECT_FALSE(card->Channels()[0].nrpn[21]);
}

TEST_F(CardNrpn, DataEntryReachesTheParameterSelectedLast) {
  AweNrpn(*card, 0, 21, 10);
  // The NRPN page sends data entry alone after selecting once.
  Controller(*card, 0, 6, (20 + 8192) / 128);
  Controller(*card, 0, 38, (20 + 8192) % 128);
  EXPECT_EQ(card->Channels()[0].nrpn[21], 20);
  // After another controller number is selected, data entry is not the card's.
  Controller(*card, 0, 101, 0);
  Controller(*card, 0, 100, 0);
  Controller(*card, 0, 6, 12);
  Controller(*card, 0, 99, 1);
  Controller(*card, 0, 98, 21);
  Controller(*card, 0, 6, 0);
  EXPECT_EQ(card->Channels()[0].nrpn[21], 20);
}

}  // namespace
}  // namespace vantel::vcard::test
