// System Exclusive into the card: GM System On and the GS reset put the
// channels back as at power-on and leave the effects alone; the master
// volume scales the synthesizer's output; nothing else has any effect.

#include <gtest/gtest.h>

#include <functional>

#include "sysex/messages.hpp"
#include "tests/vcard/core/card_test_support.hpp"

namespace vantel::vcard::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes GmOn{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
const Bytes GsReset{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};

Bytes MasterVolume(int level) {
  return {0xF0, 0x7F, 0x7F, 0x04, 0x01, static_cast<std::uint8_t>(level & 0x7F),
          static_cast<std::uint8_t>(level >> 7), 0xF7};
}

// The driver's own messages, which would silence the card or change its
// emulation if the card took them.
Bytes AweMixerMaster0() {
  sysex::MixerSettings mixer;
  mixer.treble = mixer.bass = 8;
  mixer.voice = mixer.midi = 31;
  return sysex::BuildMixerSysEx(mixer).message;
}
Bytes AweEmulationGs() { return sysex::BuildEmulationSysEx(1).message; }

// FluidSynth's reverb keeps a tiny offset against denormal numbers.
constexpr double Silence = 1e-6;

class CardSysEx : public ::testing::Test {
 protected:
  CardSysEx() {
    font_path_ = WriteSf2(dir_, "tones.sf2", Tones());
    vcard = NewCard();
  }

  static FixtureFont Tones() {
    FixtureFont font;
    font.presets = {{"Sine", 0, 0, Waveform::Sine, 0.5, {}},
                    {"Pluck", 0, 1, Waveform::Saw, 0.5, {{36, -1200}, {37, 1440}}}};
    return font;
  }

  std::unique_ptr<Card> NewCard() const {
    CardConfig config;
    config.emulation_paths[0] = font_path_;
    return std::make_unique<Card>(config);
  }

  // Level of a note held on channel 1 after the card has settled on it.
  double HeldLevel(Card& card) {
    Render(card, 0.05);
    return Rms(Render(card, 0.2).left);
  }

  TempDir dir_;
  std::string font_path_;
  std::unique_ptr<Card> vcard;
};

// Each case on a card whose channel 1 has MIDI state of every kind the reset
// touches: a program and a pending bank select, a card NRPN, volume 0, and
// the master volume at 0.
TEST_F(CardSysEx, OnlyWholeGmAndGsResetsResetTheChannels) {
  struct Case {
    const char* what;
    Bytes message;
    bool resets;
  };
  const Case cases[] = {
      {"GM System On, all devices", GmOn, true},
      {"GM System On, device 0", {0xF0, 0x7E, 0x00, 0x09, 0x01, 0xF7}, true},
      {"GS reset, device 10", GsReset, true},
      {"GS reset, device 1F", {0xF0, 0x41, 0x1F, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}, true},
      {"GS reset, wrong checksum", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x40, 0xF7}, false},
      {"GS reset, device 20", {0xF0, 0x41, 0x20, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}, false},
      {"GS mode set to 1, right checksum", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x01, 0x40, 0xF7}, false},
      {"GM System On without F7", {0xF0, 0x7E, 0x7F, 0x09, 0x01}, false},
      {"GM System On, a data byte for F7", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0x01}, false},
      {"GM System On with a byte more", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0x00, 0xF7}, false},
      {"GM System On with a status byte inside", {0xF0, 0x7E, 0x80, 0x09, 0x01, 0xF7}, false},
      {"GM System On without F0", {0x7E, 0x7F, 0x09, 0x01, 0xF7}, false},
      {"GM System Off", {0xF0, 0x7E, 0x7F, 0x09, 0x02, 0xF7}, false},
      {"AWE32 mixer, master 0", AweMixerMaster0(), false},
      {"AWE32 emulation GS", AweEmulationGs(), false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vcard = NewCard();
    Program(*vcard, 0, 0, 1);
    Controller(*vcard, 0, 0, 5);
    AweNrpn(*vcard, 0, 2, 500);  // filter cutoff
    Controller(*vcard, 0, 7, 0);
    vcard->SendSysEx(MasterVolume(0));
    const CardState kept = vcard->KeptState();
    const std::uint64_t kept_changes = vcard->KeptStateChanges();

    vcard->SendSysEx(c.message);
    NoteOn(*vcard, 0, 69);
    const double level = HeldLevel(*vcard);
    const ChannelInfo channel = vcard->Channels()[0];
    if (c.resets) {
      EXPECT_EQ(channel.program, 0);
      EXPECT_EQ(channel.bank_select, 0);
      EXPECT_EQ(channel.preset_name, "Sine");
      EXPECT_FALSE(channel.nrpn[2].has_value());
      EXPECT_EQ(vcard->MasterVolume(), FullMasterVolume);
      EXPECT_GT(level, 0.01);  // volume back at its power-on value
    } else {
      EXPECT_EQ(channel.program, 1);
      EXPECT_EQ(channel.bank_select, 5);
      EXPECT_EQ(channel.nrpn[2], 500);
      EXPECT_EQ(vcard->MasterVolume(), 0);
      EXPECT_LT(level, Silence);
      EXPECT_EQ(vcard->GetSynthBank(), 0);
    }
    EXPECT_TRUE(vcard->KeptState() == kept);
    EXPECT_EQ(vcard->KeptStateChanges(), kept_changes);
  }
}

// Whatever MIDI changed on the channels, a note after GM System On sounds
// sample for sample as on a card fresh from power-on.
TEST_F(CardSysEx, AfterGmSystemOnANoteSoundsAsOnAFreshCard) {
  const std::uint32_t changes[] = {
      Midi(0xB0, 0, 1),      Midi(0xC0, 1),         Midi(0xB0, 7, 30),     Midi(0xB0, 10, 0),
      Midi(0xB0, 11, 60),    Midi(0xB0, 1, 127),    Midi(0xB0, 71, 127),   Midi(0xB0, 74, 0),
      Midi(0xB0, 91, 127),   Midi(0xB0, 93, 127),   Midi(0xE0, 0x7F, 0x7F), Midi(0xD0, 100),
      Midi(0xB0, 101, 0),    Midi(0xB0, 100, 0),    Midi(0xB0, 6, 12),     // bend range 12
      Midi(0xB0, 100, 1),    Midi(0xB0, 6, 20),     // fine tuning
      Midi(0xB0, 99, 120),   Midi(0xB0, 98, 8),     Midi(0xB0, 6, 90),     // FluidSynth's own NRPN: cutoff
      Midi(0xB0, 64, 127),   Midi(0x90, 60, 100),   Midi(0x80, 60, 0),     // a note the pedal holds
      Midi(0xB0, 126, 1),    // mono
  };
  for (const std::uint32_t change : changes) vcard->SendMidi(change);
  AweNrpn(*vcard, 0, 3, 200);  // resonance
  vcard->SendSysEx(GmOn);

  const std::unique_ptr<Card> fresh = NewCard();
  for (Card* card : {vcard.get(), fresh.get()}) {
    card->SendMidi(Midi(0xE0, 0, 0x50));  // a bend, as far as the range says
    NoteOn(*card, 0, 69);
    NoteOn(*card, 0, 76);  // a second note: the channel is poly again
  }
  const Stereo reset = Render(*vcard, 0.5);
  const Stereo expected = Render(*fresh, 0.5);
  ASSERT_GT(Rms(expected.left), 0.01);
  double worst = 0;
  for (std::size_t i = 0; i < expected.left.size(); ++i) {
    worst = std::max({worst, std::fabs(static_cast<double>(reset.left[i] - expected.left[i])),
                      std::fabs(static_cast<double>(reset.right[i] - expected.right[i]))});
  }
  EXPECT_LT(worst, Silence);
}

// The reverb is the effects engine's: a GM System On stops the notes as all
// sound off does, but not what the reverb already holds, and changes none of
// its settings.
TEST_F(CardSysEx, GmSystemOnLetsTheReverbRingOn) {
  const auto tail = [&](const std::function<void(Card&)>& stop) {
    const std::unique_ptr<Card> card = NewCard();
    Controller(*card, 0, 91, 127);
    NoteOn(*card, 0, 60, 127);
    Render(*card, 0.3);
    const EffectsState before = card->Effects();
    stop(*card);
    const Stereo after = Render(*card, 1.0);
    EXPECT_EQ(card->Effects().applied_reverb, before.applied_reverb);
    return Rms(std::span<const float>(after.left).subspan(4410, 30870));
  };
  const double sounds_off = tail([](Card& card) { Controller(card, 0, 120, 0); });
  const double gm_on = tail([](Card& card) { card.SendSysEx(GmOn); });
  ASSERT_GT(sounds_off, 1e-4);
  EXPECT_NEAR(Db(gm_on / sounds_off), 0.0, 1.0);
}

TEST_F(CardSysEx, MasterVolumeScalesTheSynthesizerAndNothingElseTakesItsPlace) {
  NoteOn(*vcard, 0, 69);
  const double full = HeldLevel(*vcard);
  ASSERT_GT(full, 0.01);
  const MixerState mixer = vcard->Mixer();
  const CardState kept = vcard->KeptState();
  const auto db = [&] { return Db(std::max(HeldLevel(*vcard), 1e-12) / full); };
  const double half = Db(8192.0 / FullMasterVolume);
  struct Case {
    const char* what;
    Bytes message;
    double expected_db;  // from a start at half level
  };
  const Case cases[] = {
      {"0x7FF, least significant byte first", {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x7F, 0x0F, 0xF7}, Db(2047.0 / 16383)},
      {"device 10", {0xF0, 0x7F, 0x10, 0x04, 0x01, 0x7F, 0x7F, 0xF7}, 0.0},
      {"full", MasterVolume(FullMasterVolume), 0.0},
      {"cut short", {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0xF7}, half},
      {"without F7", {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x00}, half},
      {"a status byte as level", {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x80, 0xF7}, half},
      {"master balance", {0xF0, 0x7F, 0x7F, 0x04, 0x02, 0x00, 0x00, 0xF7}, half},
      {"non-real-time", {0xF0, 0x7E, 0x7F, 0x04, 0x01, 0x00, 0x00, 0xF7}, half},
      {"AWE32 mixer, master 0", AweMixerMaster0(), half},
  };
  for (const Case& c : cases) {
    vcard->SendSysEx(MasterVolume(8192));
    ASSERT_NEAR(db(), half, 0.05);
    vcard->SendSysEx(c.message);
    EXPECT_NEAR(db(), c.expected_db, 0.05) << c.what;
  }

  vcard->SendSysEx(MasterVolume(0));
  Render(*vcard, 0.05);
  EXPECT_LT(Peak(Render(*vcard, 0.2).left), Silence);
  vcard->SendSysEx(MasterVolume(FullMasterVolume));
  EXPECT_NEAR(db(), 0.0, 0.05);  // the held note was there all along

  // GM System On stops the note and puts the master volume back at full.
  vcard->SendSysEx(MasterVolume(8192));
  vcard->SendSysEx(GmOn);
  NoteOn(*vcard, 0, 69);
  EXPECT_NEAR(db(), 0.0, 0.05);

  EXPECT_EQ(vcard->Mixer().levels, mixer.levels);
  EXPECT_TRUE(vcard->KeptState() == kept);
}

// The wave output is not the synthesizer's: master volume 0 leaves it be.
TEST_F(CardSysEx, MasterVolumeLeavesTheWaveOutput) {
  auto clip = std::make_shared<WaveClip>();
  clip->sample_rate = 44100;
  for (std::int16_t p : SinePoints(1000, 44100, 44100, 0.5)) clip->frames.push_back(p / 32768.0f);
  vcard->SendSysEx(MasterVolume(0));
  vcard->PlayWave(clip);
  EXPECT_NEAR(ToneLevel(Render(*vcard, 0.25).left, 1000), 0.5, 0.02);
}

}  // namespace
}  // namespace vantel::vcard::test
