/*
 * Builds small SoundFont banks and wave files in memory and checks what the parsers and the writer
 * make of them. Most bank tests start from the same three presets, turn them into bytes, parse
 * those and compare fields, often after a second trip through WriteSoundFont. Extraction and
 * conversion are checked on the parsed result of that trip, so the written file has to be readable
 * too. Damaged or foreign input must end in FormatError or WaveError.
 */
#include "vcard/core/soundfont.hpp"

#include <gtest/gtest.h>

#include <random>

#include "tests/fixtures/sf2_writer.hpp"
#include "vcard/core/wave_file.hpp"

namespace vantel::vcard::sf {
namespace {

using vantel::test::BuildSbk;
using vantel::test::BuildSf2;
using vantel::test::BuildWave;
using vantel::test::FixtureFont;
using vantel::test::Waveform;

// The presets differ in name, bank or program, and waveform, so a mix-up between them shows.
// Strings also carries an extra generator.
FixtureFont ThreePresets() {
  FixtureFont font;
  font.name = "Three";
  font.presets = {{"Piano", 0, 0, Waveform::Sine, 0.5, {}},
                  {"Strings", 0, 48, Waveform::Saw, 0.5, {{52, 10}}},
                  {"Kit", 128, 0, Waveform::Square, 0.5, {}}};
  font.sample_frames = 1000;
  return font;
}

TEST(SoundFontRead, GivesPresetsNamesAndSampleWords) {
  const SoundFont font = ParseSoundFont(BuildSf2(ThreePresets()));
  EXPECT_EQ(font.format, Format::SoundFont2);
  EXPECT_EQ(font.name, "Three");
  ASSERT_EQ(font.presets.size(), 3u);
  EXPECT_EQ(font.presets[1].name, "Strings");
  EXPECT_EQ(font.presets[1].program, 48);
  EXPECT_EQ(font.presets[2].bank, 128);
  // Each sample's 1000 words are followed by 46 words of padding, 3138 in all; PresetSampleWords
  // below counts the 1000 without it.
  EXPECT_EQ(font.sample_words, 3u * (1000 + 46));
  EXPECT_EQ(font.FindPreset(128, 0), 2);
  EXPECT_EQ(font.FindPreset(1, 0), -1);
  EXPECT_EQ(PresetSampleWords(font, 1), 1000u);
  EXPECT_FALSE(UsesMissingSamples(font));
}

TEST(SoundFontWrite, KeepsWhatItReads) {
  const SoundFont original = ParseSoundFont(BuildSf2(ThreePresets()));
  const SoundFont again = ParseSoundFont(WriteSoundFont(original));
  ASSERT_EQ(again.presets.size(), original.presets.size());
  for (std::size_t i = 0; i < original.presets.size(); ++i) {
    EXPECT_EQ(again.presets[i].name, original.presets[i].name);
    EXPECT_EQ(again.presets[i].bank, original.presets[i].bank);
    // Zones are compared whole, so a generator lost or reordered on the way fails here.
    EXPECT_EQ(again.presets[i].zones, original.presets[i].zones);
  }
  ASSERT_EQ(again.instruments.size(), original.instruments.size());
  for (std::size_t i = 0; i < original.instruments.size(); ++i) {
    EXPECT_EQ(again.instruments[i].zones, original.instruments[i].zones);
  }
  ASSERT_EQ(again.samples.size(), original.samples.size());
  EXPECT_EQ(again.samples[2].start, original.samples[2].start);
  EXPECT_EQ(again.samples[2].loop_end, original.samples[2].loop_end);
  EXPECT_EQ(again.sample_data, original.sample_data);
}

TEST(SoundFontExtract, TakesOnePresetWithItsOwnSamples) {
  const SoundFont font = ParseSoundFont(BuildSf2(ThreePresets()));
  // Hands out the words from start up to but not including end, counted from the beginning of the
  // bank's sample data.
  const auto read = [&font](std::uint32_t start, std::uint32_t end) {
    return std::vector<std::int16_t>(font.sample_data.begin() + start, font.sample_data.begin() + end);
  };
  const SoundFont single = ParseSoundFont(WriteSoundFont(ExtractPreset(font, 1, read)));
  ASSERT_EQ(single.presets.size(), 1u);
  EXPECT_EQ(single.presets[0].name, "Strings");
  EXPECT_EQ(single.presets[0].bank, 0);
  // The preset was program 48 in the bank; on its own it moves to bank 0, program 0.
  EXPECT_EQ(single.presets[0].program, 0);
  ASSERT_EQ(single.instruments.size(), 1u);
  // The same zone, now playing the single's own sample 0.
  std::vector<Generator> expected = font.instruments[1].zones.at(0).generators;
  // The zone's last generator names its sample. It was 1 in the bank of three and has to become 0,
  // since the single holds one sample.
  expected.back().amount = 0;
  EXPECT_EQ(single.instruments[0].zones.at(0).generators, expected);
  ASSERT_EQ(single.samples.size(), 1u);
  const SampleHeader& s = single.samples[0];
  EXPECT_EQ(s.Length(), 1000u);
  // The loop is checked by its length, since its absolute position depends on where the sample
  // lies in each file.
  EXPECT_EQ(s.loop_end - s.loop_start, 1000u);
  const SampleHeader& source = font.samples[1];
  EXPECT_TRUE(std::equal(single.sample_data.begin() + s.start, single.sample_data.begin() + s.end,
                         font.sample_data.begin() + source.start));
}

TEST(SoundFontOne, IsReadAndBecomesSoundFontTwo) {
  const SoundFont sbk = ParseSoundFont(BuildSbk(ThreePresets()));
  EXPECT_EQ(sbk.format, Format::SoundFont1);
  ASSERT_EQ(sbk.samples.size(), 3u);
  EXPECT_EQ(sbk.samples[1].name, "Strings");
  EXPECT_FALSE(UsesMissingSamples(sbk));
  const SoundFont converted = ParseSoundFont(WriteSoundFont(AsSoundFont2(sbk)));
  EXPECT_EQ(converted.format, Format::SoundFont2);
  EXPECT_EQ(converted.presets.size(), 3u);
  // Conversion may change headers, but the sample words must come through unchanged.
  EXPECT_EQ(converted.sample_data, sbk.sample_data);
}

TEST(SoundFontOne, BankForTheRomIsRecognised) {
  const SoundFont sbk = ParseSoundFont(BuildSbk(ThreePresets(), true));
  EXPECT_EQ(sbk.rom_name, "1MGM");
  // One sample in ROM is enough: the last one is there while the first is not.
  EXPECT_TRUE(UsesMissingSamples(sbk));
  EXPECT_TRUE(sbk.samples[2].InRom());
  EXPECT_FALSE(sbk.samples[0].InRom());
}

TEST(SoundFontRead, RefusesTruncatedAndForeignFiles) {
  const std::vector<std::byte> good = BuildSf2(ThreePresets());
  std::vector<std::vector<std::byte>> bad = {{}, std::vector<std::byte>(12, std::byte{'R'})};
  // A cut at 11 falls inside the 12-byte RIFF header; the last two fall in the tail, where a
  // SoundFont keeps its preset tables. The ul suffix gives the literals the type of good.size(),
  // as a braced list needs one type.
  for (std::size_t cut : {11ul, 40ul, good.size() / 2, good.size() - 300, good.size() - 10}) {
    bad.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
  }
  for (const auto& bytes : bad) {
    EXPECT_THROW(ParseSoundFont(bytes), FormatError) << bytes.size() << " bytes";
  }
}

// Damaged banks must be refused or read within their bounds, never crash
// (run under the address sanitizer in CI).
TEST(SoundFontRead, SurvivesDamagedBytes) {
  const std::vector<std::byte> good = BuildSf2(ThreePresets());
  // The fixed seed gives the same damage on every run, so a failing round can be repeated.
  std::mt19937 random(6);
  int refused = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::byte> bytes = good;
    for (int flips = 0; flips < 4; ++flips) {
      bytes[random() % bytes.size()] = static_cast<std::byte>(random() & 0xFF);
    }
    try {
      const SoundFont font = ParseSoundFont(bytes);
      // A bank that still parses may hold damaged indices, so its presets are walked as well. Any
      // exception other than FormatError fails the test.
      for (std::size_t p = 0; p < font.presets.size(); ++p) (void)PresetSampleWords(font, p);
      (void)UsesMissingSamples(font);
    } catch (const FormatError&) {
      ++refused;
    }
  }
  // Damage to sample words alone leaves a readable bank, so only some rounds have to be refused.
  EXPECT_GT(refused, 0);
}

TEST(WaveRead, TakesPcmAndFloatInAnyRate) {
  const std::vector<std::int16_t> stereo = {1000, -1000, 32767, -32768};
  const WaveClip clip = ParseWave(BuildWave(stereo, 22050, 2));
  EXPECT_EQ(clip.sample_rate, 22050u);
  EXPECT_EQ(clip.channels, 2);
  ASSERT_EQ(clip.FrameCount(), 2u);
  // Frames are interleaved, so index 2 is the left side of the second frame: 32767 / 32768 is
  // about 0.99997.
  EXPECT_NEAR(clip.frames[2], 1.0, 1e-4);
  // The sides are averaged: 1000 and -1000 give 0, and 32767 and -32768 give -0.5, which also ends
  // as 0.
  EXPECT_EQ(clip.MonoPcm16(), (std::vector<std::int16_t>{0, 0}));
  // A SoundFont is a RIFF file too, so the RIFF tag alone must not be enough.
  EXPECT_THROW(ParseWave(BuildSf2(ThreePresets())), WaveError);
  EXPECT_THROW(ParseWave(std::vector<std::byte>(10)), WaveError);
}

}  // namespace
}  // namespace vantel::vcard::sf
