// Rendered offline and measured: notes, the mixer, the wave output and what
// the reverb and equaliser do to the sound.

#include <gtest/gtest.h>

#include "card/card.hpp"
#include "tests/vcard/core/card_test_support.hpp"

namespace vantel::vcard::test {
namespace {

constexpr std::size_t Second = 44100;

std::span<const float> Window(const std::vector<float>& x, double from, double to) {
  const auto a = static_cast<std::size_t>(from * Second);
  const auto b = std::min(x.size(), static_cast<std::size_t>(to * Second));
  return std::span<const float>(x).subspan(a, b - a);
}

class CardAudio : public ::testing::Test {
 protected:
  explicit CardAudio(FixtureFont font = Tones()) {
    CardConfig config;
    config.emulation_paths[0] = WriteSf2(dir, "tones.sf2", font);
    vcard = std::make_unique<Card>(config);
    ports = std::make_unique<CardPorts>(*vcard);
    program = std::make_unique<card::Card>(*ports);
  }

  static FixtureFont Tones() {
    FixtureFont font;
    font.presets = {{"Sine", 0, 0, Waveform::Sine, 0.5, {}},
                    // A plucked tone: decays to silence within a second, dry.
                    {"Pluck", 0, 1, Waveform::Saw, 0.5, {{36, -1200}, {37, 1440}}}};
    return font;
  }

  // Steady level of a held note, with the channel's effect sends off.
  double HeldLevel() {
    Render(*vcard, 0.05);
    return Rms(Render(*vcard, 0.2).left);
  }

  TempDir dir;
  std::unique_ptr<Card> vcard;
  std::unique_ptr<CardPorts> ports;
  std::unique_ptr<card::Card> program;
};

// FluidSynth's reverb keeps a tiny offset against denormal numbers: what is
// below -120 dB counts as silence where the master level does not mute.
constexpr double Silence = 1e-6;

TEST_F(CardAudio, NoteSoundsAndMasterZeroIsSilence) {
  EXPECT_LT(Peak(Render(*vcard, 0.1).left), Silence);
  NoteOn(*vcard, 0, 69);
  const Stereo note = Render(*vcard, 0.3);
  EXPECT_GT(Rms(note.left), 0.01);
  EXPECT_GT(Rms(note.right), 0.01);
  EXPECT_GT(ToneLevel(Window(note.left, 0.1, 0.3), 441), 10 * ToneLevel(Window(note.left, 0.1, 0.3), 600));
  program->MixerSetLevel(card::MixerChannel::Master, 0);
  const Stereo silent = Render(*vcard, 0.2);
  EXPECT_EQ(Peak(silent.left), 0.0);
  EXPECT_EQ(Peak(silent.right), 0.0);
}

TEST_F(CardAudio, MixerLevelsShapeTheOutput) {
  NoteOn(*vcard, 0, 69);
  const double full = HeldLevel();
  ASSERT_GT(full, 0.01);
  struct Case {
    const char* what;
    std::function<void()> set;
    double expected_db;
  };
  const Case cases[] = {
      {"MIDI 21", [&] { program->MixerSetLevel(card::MixerChannel::Midi, 21); }, -20},
      {"master 26", [&] { program->MixerSetLevel(card::MixerChannel::Master, 26); }, -10},
      {"gain x2", [&] { program->MixerSetGain(2); }, 6.02},
      {"voice 0 leaves MIDI alone", [&] { program->MixerSetLevel(card::MixerChannel::Voice, 0); }, 0},
  };
  for (const Case& c : cases) {
    c.set();
    EXPECT_NEAR(Db(HeldLevel() / full), c.expected_db, 0.3) << c.what;
    program->MixerSetLevel(card::MixerChannel::Midi, 31);
    program->MixerSetLevel(card::MixerChannel::Master, 31);
    program->MixerSetLevel(card::MixerChannel::Voice, 31);
    program->MixerSetGain(1);
  }
  // Left and right registers each shape their side.
  vcard->Out16(0x224, 0x0035);  // MIDI right 0
  const Stereo sides = Render(*vcard, 0.1);
  EXPECT_GT(Rms(sides.left), 0.01);
  EXPECT_LT(Peak(sides.right), Silence);
}

TEST_F(CardAudio, VoiceChannelPlaysWavesAtItsLevel) {
  auto clip = std::make_shared<WaveClip>();
  clip->sample_rate = 22050;
  for (std::int16_t p : SinePoints(1000, 22050, 22050, 0.5)) clip->frames.push_back(p / 32768.0f);
  vcard->PlayWave(clip);
  EXPECT_TRUE(vcard->WavePlaying());
  const Stereo played = Render(*vcard, 0.25);
  EXPECT_NEAR(ToneLevel(played.left, 1000), 0.5, 0.02);  // resampled to 44.1 kHz, unchanged
  EXPECT_NEAR(vcard->WavePosition(), 0.25, 0.01);
  program->MixerSetLevel(card::MixerChannel::Voice, 0);
  EXPECT_LT(Peak(Render(*vcard, 0.1).left), Silence);
  program->MixerSetLevel(card::MixerChannel::Voice, 31);
  Render(*vcard, 1.0);
  EXPECT_FALSE(vcard->WavePlaying());  // ended with the clip
}

TEST_F(CardAudio, Hall2LeavesALongerTailThanRoom1) {
  Program(*vcard, 0, 0, 1);
  Controller(*vcard, 0, 91, 127);
  const auto tail = [&](int reverb) {
    program->LoadReverbPreset(reverb);
    program->ApplyReverb();
    Render(*vcard, 3.0);  // whatever sounded before dies away
    NoteOn(*vcard, 0, 60, 127);
    Render(*vcard, 0.1);
    NoteOff(*vcard, 0, 60);
    const Stereo after = Render(*vcard, 2.5);
    return Rms(Window(after.left, 1.0, 2.0));
  };
  const double room1 = tail(0);
  const double hall2 = tail(4);
  EXPECT_GT(hall2, 0.0);
  EXPECT_GT(Db(hall2 / std::max(room1, 1e-9)), 20.0);
}

TEST_F(CardAudio, BassBoostRaisesTheLowFrequencies) {
  // Key 33 plays the 441 Hz tone three octaves down (55.1 Hz), key 105 three up.
  const auto levels = [&](int bass) {
    program->ApplyEqualizer(bass, 5);
    Render(*vcard, 0.2);
    const Stereo s = Render(*vcard, 0.5);
    return std::pair(ToneLevel(s.left, 441.0 / 8), ToneLevel(s.left, 441.0 * 8));
  };
  NoteOn(*vcard, 0, 33);
  NoteOn(*vcard, 0, 105);
  const auto [low_flat, high_flat] = levels(5);
  const auto [low_boost, high_boost] = levels(11);
  EXPECT_GT(Db(low_boost / low_flat), 9.0);
  EXPECT_LT(std::abs(Db(high_boost / high_flat)), 1.0);
}

}  // namespace
}  // namespace vantel::vcard::test
