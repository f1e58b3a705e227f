// Sample memory, banks and the resolution of bank and program per channel,
// through the manager operations the bridge sends.

#include <gtest/gtest.h>

#include "tests/vcard/core/card_test_support.hpp"

namespace vantel::vcard::test {
namespace {

// Each preset is counted with a sample of its own, one word per frame, plus 46 words. Three
// presets of 4400 frames take 3 * 4446 = 13338 words. The default has to agree with the frame
// count the fixture font uses when a test sets none.
constexpr std::uint32_t FixtureWords(std::size_t presets, std::uint32_t frames = 4400) {
  return static_cast<std::uint32_t>(presets * (frames + 46));
}

FixturePreset Preset(std::string name, std::uint16_t bank, std::uint16_t program) {
  FixturePreset p;
  p.name = std::move(name);
  p.bank = bank;
  p.program = program;
  return p;
}

// The prefix is part of each preset name, so a test can tell from the name alone which emulation
// is playing. Both fonts have the same banks and programs, with one variation in bank 8 and two
// kits in bank 128.
FixtureFont EmulationFont(const std::string& prefix) {
  FixtureFont font;
  font.name = prefix + " emulation";
  font.presets = {Preset(prefix + " Piano", 0, 0),      Preset(prefix + " Bright", 0, 1),
                  Preset(prefix + " Strings", 0, 5),    Preset(prefix + " Variation", 8, 1),
                  Preset(prefix + " Kit", 128, 0),      Preset(prefix + " Power Kit", 128, 16)};
  font.sample_frames = 500;
  return font;
}

FixtureFont UserFont() {
  FixtureFont font;
  font.name = "Bank A";
  // Program 1 is left out on purpose of the fallback tests: asking for it in this bank has to lead
  // to the emulation. The piano and the kit share program 0 in different banks.
  font.presets = {Preset("A Piano", 0, 0), Preset("A Strings", 0, 5), Preset("A Drums", 128, 0)};
  return font;
}

class CardBanks : public ::testing::Test {
 protected:
  CardBanks()
      : emulation_gm(WriteSf2(dir, "gm.sf2", EmulationFont("GM"))),
        emulation_gs(WriteSf2(dir, "gs.sf2", EmulationFont("GS"))),
        bank_a(WriteSf2(dir, "a.sf2", UserFont())) {}

  CardConfig Config() const {
    CardConfig config;
    // Slots 2 and 3 have no file, which the tests for refused emulations rely on.
    config.emulation_paths = {emulation_gm, emulation_gs, "", ""};
    return config;
  }

  // Selects bank and program and returns a copy of the channel's state straight afterwards, so a
  // later change on the card does not alter the result.
  ChannelInfo Play(Card& card, int channel, int bank, int program) {
    Program(card, channel, bank, program);
    return card.Channels()[static_cast<std::size_t>(channel)];
  }

  // Must stay the first member: the constructor writes the three fonts into this folder, and
  // members are initialised in the order of their declaration.
  TempDir dir;
  std::string emulation_gm;
  std::string emulation_gs;
  std::string bank_a;
};

TEST_F(CardBanks, MemoryIsCountedInWordsAcrossLoadClearAndOverflow) {
  CardConfig config = Config();
  config.dram_megabytes = 1;
  Card card(config);
  // One megabyte is 1024 * 512 = 524288 words of two bytes.
  const std::uint32_t total = 1024 * 512;
  EXPECT_EQ(card.GetDramInfo().total_words, total);
  // The emulation font is already configured, yet all words are free, so it does not count against
  // this memory.
  EXPECT_EQ(card.GetDramInfo().free_words, total);

  ASSERT_EQ(card.LoadSbk(1, bank_a), Result::Ok);
  EXPECT_EQ(card.GetDramInfo().free_words, total - FixtureWords(3));

  // A bank that does not fit fails and leaves memory and banks as they were.
  FixtureFont big = UserFont();
  big.name = "Big";
  // Three samples of 200046 words make 600138, more than the 524288 of the whole memory. The load
  // into bank 1 therefore has to fail even if the old bank were freed first, and the old bank must
  // survive.
  big.sample_frames = 200000;
  const std::string big_path = WriteSf2(dir, "big.sf2", big);
  EXPECT_EQ(card.LoadSbk(2, big_path), Result::NoMemory);
  EXPECT_FALSE(card.LastError().empty());
  EXPECT_EQ(card.GetDramInfo().free_words, total - FixtureWords(3));
  EXPECT_EQ(card.GetSbkInfo(2).text, "");
  EXPECT_EQ(card.LoadSbk(1, big_path), Result::NoMemory);
  EXPECT_EQ(card.GetSbkInfo(1).text, "Bank A");

  // Singles and waves count what they hold; replacing frees the old.
  ASSERT_EQ(card.LoadInstrument(0, 5, bank_a, 0, 5), Result::Ok);
  // The same slot is loaded twice, and the sum below contains 4400 just once. A replaced
  // instrument has to give its words back.
  ASSERT_EQ(card.LoadInstrument(0, 5, bank_a, 0, 0), Result::Ok);
  const std::string wave = (dir / "tone.wav").string();
  WriteFile(wave, BuildWave(SinePoints(440, 22050, 3000, 0.5), 22050));
  ASSERT_EQ(card.LoadWave(3, 7, wave), Result::Ok);
  // A single instrument and a wave count their frames alone, without the 46 extra words per sample
  // that a bank adds.
  EXPECT_EQ(card.GetDramInfo().free_words, total - FixtureWords(3) - 4400 - 3000);

  EXPECT_EQ(card.ClearSbk(1), Result::Ok);
  // The instrument was loaded with destination bank 0 but is cleared under 128, where it is kept.
  EXPECT_EQ(card.ClearInstrument(128, 5), Result::Ok);
  // A loaded wave is removed by the same call as an instrument.
  EXPECT_EQ(card.ClearInstrument(3, 7), Result::Ok);
  EXPECT_EQ(card.GetDramInfo().free_words, total);
  // Clearing what is not there is no error (the pages clear freely).
  EXPECT_EQ(card.ClearInstrument(128, 9), Result::Ok);
  EXPECT_EQ(card.ClearSbk(9), Result::Ok);

  EXPECT_EQ(card.SetDramMegabytes(28), Result::Ok);
  EXPECT_EQ(card.GetDramInfo().total_words, 28u * 1024 * 512);
}

TEST_F(CardBanks, ChannelPlaysTheUserPresetElseTheEmulationsBankZero) {
  Card card(Config());
  ASSERT_EQ(card.LoadSbk(3, bank_a), Result::Ok);
  struct Case {
    int bank, program;
    PresetSource source;
    const char* name;
  };
  // Bank 3 has no program 1, so the channel falls back to bank 0 of the emulation. Bank 8 exists
  // in the emulation and is used directly, while bank 9 exists nowhere and also ends at bank 0.
  const Case cases[] = {
      {3, 5, PresetSource::UserBank, "A Strings"},   {3, 1, PresetSource::Emulation, "GM Bright"},
      {8, 1, PresetSource::Emulation, "GM Variation"}, {9, 1, PresetSource::Emulation, "GM Bright"},
      {0, 0, PresetSource::Emulation, "GM Piano"},
  };
  for (const Case& c : cases) {
    const ChannelInfo info = Play(card, 0, c.bank, c.program);
    EXPECT_EQ(info.source, c.source) << c.bank << ":" << c.program;
    EXPECT_EQ(info.preset_name, c.name) << c.bank << ":" << c.program;
  }
  // Bank select alone changes nothing until the next program change.
  Play(card, 1, 3, 5);
  // Controller 0 is the MIDI bank select. The channel keeps bank 3 and its preset because no
  // program change follows.
  Controller(card, 1, 0, 0);
  EXPECT_EQ(card.Channels()[1].preset_name, "A Strings");
  // What was loaded goes with the clear.
  ASSERT_EQ(card.ClearSbk(3), Result::Ok);
  // No new program change is sent. The channel is resolved again by itself and finds program 5 in
  // the emulation.
  EXPECT_EQ(card.Channels()[1].preset_name, "GM Strings");
}

TEST_F(CardBanks, Bank128SinglesTakeTheEmulationProgramsPlace) {
  Card card(Config());
  ASSERT_EQ(card.LoadInstrument(0, 5, bank_a, 0, 0), Result::Ok);  // destination bank 0 is 128
  EXPECT_EQ(card.GetInstrumentInfo(128, 5).text, "A Piano");
  // The emulation's own bank 0 is still reported as before. The single instrument takes its place
  // when a channel plays, not in this listing.
  EXPECT_EQ(card.GetInstrumentInfo(0, 5).text, "GM Strings");
  const ChannelInfo info = Play(card, 0, 0, 5);
  EXPECT_EQ(info.source, PresetSource::Single);
  EXPECT_EQ(info.preset_name, "A Piano");

  // The emulation's drum kits sound on channel 10 but are no bank 128 instruments.
  const ChannelInfo drums = Play(card, DrumChannel, 0, 16);
  EXPECT_EQ(drums.source, PresetSource::EmulationDrums);
  EXPECT_EQ(drums.preset_name, "GM Power Kit");
  // There is no kit at program 40, so the channel gets the kit at program 0 and does not stay on
  // the Power Kit chosen before.
  EXPECT_EQ(Play(card, DrumChannel, 0, 40).preset_name, "GM Kit");
  EXPECT_EQ(card.GetInstrumentInfo(128, 0).text, "");
  EXPECT_EQ(card.GetInstrumentInfo(128, 16).text, "");
  // The list for bank 128 holds the one loaded instrument and leaves out the two kits of the
  // emulation.
  ASSERT_EQ(card.Presets(128).size(), 1u);
  EXPECT_EQ(card.Presets(128)[0].program, 5);

  ASSERT_EQ(card.ClearInstrument(128, 5), Result::Ok);
  // Once the single is gone, the channel returns to the emulation's program 5 without a new
  // program change.
  EXPECT_EQ(card.Channels()[0].preset_name, "GM Strings");
}

TEST_F(CardBanks, EmulationChangeSwitchesBankZero) {
  Card card(Config());
  EXPECT_EQ(card.GetSynthBank(), 0);
  EXPECT_EQ(card.GetSbkInfo(0).text, "GM emulation");
  Play(card, 0, 0, 1);
  ASSERT_EQ(card.SelectSynthBank(1), Result::Ok);
  EXPECT_EQ(card.GetSynthBank(), 1);
  EXPECT_EQ(card.SynthBankName(), "GS");
  // The channel was set before the switch and keeps program 1, now taken from the other font.
  EXPECT_EQ(card.Channels()[0].preset_name, "GS Bright");
  EXPECT_EQ(card.GetInstrumentInfo(0, 0).text, "GS Piano");

  // An emulation without a file, or with a file that is not there, is refused.
  EXPECT_NE(card.SelectSynthBank(2), Result::Ok);
  // The refused change leaves the earlier emulation active.
  EXPECT_EQ(card.GetSynthBank(), 1);
  EXPECT_EQ(card.SetSynthPath(2, (dir / "missing.sf2").string()), Result::File);
  // The slot was empty before and stays so, because a path that leads to no file is not stored.
  EXPECT_EQ(card.GetSynthPath(2).text, "");
  EXPECT_EQ(card.SelectSynthBank(7), Result::BadParameter);

  // Setting a path for an emulation that is not active does not switch to it. The selection below
  // does that.
  ASSERT_EQ(card.SetSynthPath(3, emulation_gm), Result::Ok);
  EXPECT_EQ(card.GetSynthPath(3).text, emulation_gm);
  ASSERT_EQ(card.SelectSynthBank(3), Result::Ok);
  EXPECT_EQ(card.Channels()[0].preset_name, "GM Bright");

  // A new file for the active emulation plays at once.
  ASSERT_EQ(card.SetSynthPath(3, emulation_gs), Result::Ok);
  EXPECT_EQ(card.Channels()[0].preset_name, "GS Bright");
}

TEST_F(CardBanks, ReportsDescriptionsNamesAndWavePaths) {
  Card card(Config());
  FixtureFont unnamed = UserFont();
  // Without a name inside the font, the report falls back to the file name.
  unnamed.name = "";
  const std::string unnamed_path = WriteSf2(dir, "NONAME.SF2", unnamed);
  ASSERT_EQ(card.LoadSbk(3, bank_a), Result::Ok);
  ASSERT_EQ(card.LoadSbk(4, unnamed_path), Result::Ok);
  EXPECT_EQ(card.GetSbkInfo(3).text, "Bank A");
  EXPECT_EQ(card.GetSbkInfo(4).text, "NONAME.SF2");
  // A valid but empty bank is answered with Ok and an empty text, while a number out of range is
  // BadParameter. Callers have to look at the result to tell the two apart.
  EXPECT_EQ(card.GetSbkInfo(5).result, Result::Ok);
  EXPECT_EQ(card.GetSbkInfo(5).text, "");
  EXPECT_EQ(card.GetSbkInfo(129).result, Result::BadParameter);
  EXPECT_EQ(card.GetInstrumentInfo(3, 5).text, "A Strings");
  EXPECT_EQ(card.GetInstrumentInfo(3, 1).text, "");
  EXPECT_EQ(card.GetInstrumentInfo(3, 128).result, Result::BadParameter);

  const std::vector<UserBankInfo> banks = card.UserBanks();
  ASSERT_EQ(banks.size(), 2u);
  EXPECT_EQ(banks[0].bank, 3);
  EXPECT_EQ(banks[0].path, bank_a);
  EXPECT_EQ(banks[0].preset_count, 2);  // programs 0 and 5 (the kit is program 0 too)

  const std::string wave = (dir / "TONE.WAV").string();
  WriteFile(wave, BuildWave(SinePoints(440, 44100, 4000, 0.5), 44100));
  ASSERT_EQ(card.LoadWave(3, 7, wave), Result::Ok);
  // The wave query returns the path as it was given, and the instrument query returns the file
  // name alone.
  EXPECT_EQ(card.GetWaveInfo(7).text, wave);
  EXPECT_EQ(card.GetWaveInfo(8).text, "");
  EXPECT_EQ(card.GetInstrumentInfo(3, 7).text, "TONE.WAV");
  // Bank 3 already holds a user bank without program 7, so the wave fills a gap there.
  EXPECT_EQ(Play(card, 2, 3, 7).source, PresetSource::Wave);

  // A wave at bank 0 stands in for the emulation program; 913 with bank 0 clears it.
  ASSERT_EQ(card.LoadWave(0, 1, wave), Result::Ok);
  EXPECT_EQ(card.GetWaveInfo(1).text, wave);
  EXPECT_EQ(Play(card, 2, 0, 1).source, PresetSource::Wave);
  ASSERT_EQ(card.ClearInstrument(0, 1), Result::Ok);
  EXPECT_EQ(card.GetWaveInfo(1).text, "");
  // The emulation's program 1 comes back on the channel as soon as the wave is cleared.
  EXPECT_EQ(card.Channels()[2].preset_name, "GM Bright");
}

TEST_F(CardBanks, SoundFontOneBanksAreConvertedUnlessTheyNeedTheRom) {
  Card card(Config());
  const auto sbk = dir / "OLD.SBK";
  WriteFile(sbk, BuildSbk(UserFont()));
  ASSERT_EQ(card.LoadSbk(6, sbk.string()), Result::Ok) << card.LastError();
  EXPECT_EQ(card.GetSbkInfo(6).text, "Bank A");
  EXPECT_EQ(Play(card, 0, 6, 5).preset_name, "A Strings");
  // A single preset can be taken from an old-format file too, not just a whole bank.
  ASSERT_EQ(card.LoadInstrument(7, 2, sbk.string(), 0, 5), Result::Ok);
  EXPECT_EQ(card.GetInstrumentInfo(7, 2).text, "A Strings");

  const auto rom = dir / "ROM.SBK";
  // The second argument builds a font that depends on the ROM. It has to be refused without using
  // memory or leaving a description in bank 8.
  WriteFile(rom, BuildSbk(UserFont(), true));
  const std::uint32_t before = card.GetDramInfo().free_words;
  EXPECT_EQ(card.LoadSbk(8, rom.string()), Result::Failed);
  EXPECT_EQ(card.GetDramInfo().free_words, before);
  EXPECT_EQ(card.GetSbkInfo(8).text, "");
}

TEST_F(CardBanks, BadRequestsFailAndChangeNothing) {
  Card card(Config());
  ASSERT_EQ(card.LoadSbk(1, bank_a), Result::Ok);
  const auto garbage = dir / "garbage.sf2";
  // The file exists and can be read, but its 300 equal bytes are no SoundFont. This separates the
  // result Failed from File, which stands for a name that leads to no file.
  WriteFile(garbage, std::vector<std::byte>(300, std::byte{0x41}));
  const std::string missing = (dir / "missing.sf2").string();
  const std::uint32_t free_before = card.GetDramInfo().free_words;
  struct Case {
    const char* what;
    std::function<Result()> request;
    Result expected;
  };
  // The failing loads of a missing and of a garbage file go to bank 1, which is already in use.
  // The checks after the loop can then show that a failed load keeps the old bank. Banks 0 and 128
  // lie just outside the range for user banks.
  const Case cases[] = {
      {"bank 0", [&] { return card.LoadSbk(0, bank_a); }, Result::BadParameter},
      {"bank 128", [&] { return card.LoadSbk(128, bank_a); }, Result::BadParameter},
      {"missing file", [&] { return card.LoadSbk(1, missing); }, Result::File},
      {"no SoundFont", [&] { return card.LoadSbk(1, garbage.string()); }, Result::Failed},
      {"empty name", [&] { return card.LoadSbk(1, ""); }, Result::File},
      {"no such preset", [&] { return card.LoadInstrument(1, 0, bank_a, 0, 99); }, Result::Failed},
      {"program 128", [&] { return card.LoadInstrument(1, 128, bank_a, 0, 0); }, Result::BadParameter},
      {"wave that is no wave", [&] { return card.LoadWave(1, 0, bank_a); }, Result::Failed},
      {"missing wave", [&] { return card.LoadWave(1, 0, missing); }, Result::File},
      {"reverb 8", [&] { return card.SetEffects(8, 0); }, Result::BadParameter},
      {"treble 12", [&] { return card.SetEffectsAndEqualizer(0, 0, 0, 12); }, Result::BadParameter},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.request(), c.expected) << c.what;
    EXPECT_FALSE(card.LastError().empty()) << c.what;
  }
  EXPECT_EQ(card.GetDramInfo().free_words, free_before);
  EXPECT_EQ(card.GetSbkInfo(1).text, "Bank A");
  // The refused instrument and wave loads must not leave an entry behind.
  EXPECT_TRUE(card.Instruments().empty());
}

TEST_F(CardBanks, NamesInRequestsGoThroughThePathResolver) {
  CardConfig config = Config();
  // Knows a single name and turns down everything else, including real paths on the host.
  config.resolve_path = [this](std::string_view name) -> std::optional<std::filesystem::path> {
    if (name == "C:\\BANKS\\A.SF2") return std::filesystem::path(bank_a);
    return std::nullopt;
  };
  Card card(config);
  ASSERT_EQ(card.LoadSbk(2, "C:\\BANKS\\A.SF2"), Result::Ok);
  // The report keeps the name from the request, not the path it was resolved to.
  EXPECT_EQ(card.UserBanks().at(0).path, "C:\\BANKS\\A.SF2");
  // The file is there, but the resolver does not know its host path. A name that is turned down
  // must not be tried directly on the disk.
  EXPECT_EQ(card.LoadSbk(3, bank_a), Result::File);
}

TEST(CardBanksFluidR3, PlaysAsEmulationAndAsUserBank) {
  // The font is large and comes from the system, so a machine without it skips the test instead of
  // failing.
  if (!std::filesystem::exists(FluidR3Gm)) GTEST_SKIP() << "FluidR3_GM is not installed";
  CardConfig config;
  config.emulation_paths[0] = FluidR3Gm.string();
  Card card(config);
  EXPECT_FALSE(card.GetInstrumentInfo(0, 0).text.empty());
  EXPECT_EQ(card.Presets(0).size(), 128u);
  // The font's drum kits are not listed under bank 128, though the drum channel plays them below.
  EXPECT_TRUE(card.Presets(128).empty());
  Program(card, DrumChannel, 0, 0);
  EXPECT_EQ(card.Channels()[DrumChannel].source, PresetSource::EmulationDrums);

  // The bank is far larger than the card's 28 MB.
  EXPECT_EQ(card.LoadSbk(1, FluidR3Gm.string()), Result::NoMemory);
  // The memory is raised so that the same load, refused a moment ago, goes through.
  ASSERT_EQ(card.SetDramMegabytes(256), Result::Ok);
  ASSERT_EQ(card.LoadSbk(1, FluidR3Gm.string()), Result::Ok);
  EXPECT_EQ(card.UserBanks().at(0).preset_count, 128);
  Program(card, 0, 1, 0);
  EXPECT_EQ(card.Channels()[0].source, PresetSource::UserBank);
  NoteOn(card, 0, 60);
  // A level above the threshold shows that the user bank really sounds and is not just listed as
  // the source.
  EXPECT_GT(Rms(Render(card, 0.2).left), 1e-3);
}

}  // namespace
}  // namespace vantel::vcard::test
