// Preset headers and wave formats read from generated banks and waves, and
// from the General MIDI bank Debian installs.

#include "app/sounds/info/sound_file_headers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "tests/app/sounds/info/riff_builder.hpp"
#include "tests/fixtures/sf2_writer.hpp"

namespace {

using namespace vantel::sounds::info;
namespace build = vantel::test::riff;

// Each case goes through a real file in a temporary folder, because the readers take a path.
// Writing under the same name again replaces the earlier file, so the loops below can reuse one
// name.
class SoundFileHeadersTest : public ::testing::Test {
 protected:
  std::filesystem::path Write(const build::Bytes& bytes, const std::string& name = "bank.sf2") {
    const auto path = dir_ / name;
    vantel::test::WriteFile(path, bytes);
    return path;
  }
  vantel::test::TempDir dir_;
};

TEST_F(SoundFileHeadersTest, ReadsEveryRecordWithTheTerminalLast) {
  const auto path = Write(build::Bank(build::PresetRecords(
      {{"Piano", 0, 0}, {"Standard Kit", 0, 128}, {"Exactly20Characters!", 5, 1}})));
  // Headers come back in file order, unsorted, and the terminal record is included: three presets
  // give four headers. Dropping the last one and sorting are left to the caller.
  const auto headers = ReadPresetHeaders(path);
  ASSERT_TRUE(headers);
  ASSERT_EQ(headers->size(), 4u);
  EXPECT_EQ((*headers)[0], (PresetHeader{"Piano", 0, 0}));
  EXPECT_EQ((*headers)[1], (PresetHeader{"Standard Kit", 0, 128}));
  // All 20 name bytes are taken when no NUL ends the name earlier.
  EXPECT_EQ((*headers)[2], (PresetHeader{"Exactly20Characters!", 5, 1}));
  EXPECT_EQ((*headers)[3].name, "EOP");
}

TEST_F(SoundFileHeadersTest, ReadsTheBanksTheCardLoads) {
  vantel::test::FixtureFont font;
  vantel::test::FixturePreset sine;
  sine.name = "Sine";
  sine.program = 3;
  vantel::test::FixturePreset saw;
  saw.name = "Saw";
  saw.bank = 2;
  saw.program = 7;
  font.presets = {sine, saw};
  // The same two presets are written in both bank formats, and the reader must give the same
  // headers for each. The header's numbers are preset first, then bank, so Saw is 7, 2.
  for (const auto& [name, bytes] : {std::pair{"a.sf2", vantel::test::BuildSf2(font)},
                                    std::pair{"a.sbk", vantel::test::BuildSbk(font)}}) {
    SCOPED_TRACE(name);
    const auto headers = ReadPresetHeaders(Write(bytes, name));
    ASSERT_TRUE(headers);
    ASSERT_EQ(headers->size(), 3u);
    EXPECT_EQ((*headers)[0], (PresetHeader{"Sine", 3, 0}));
    EXPECT_EQ((*headers)[1], (PresetHeader{"Saw", 7, 2}));
  }
}

struct BrokenBank {
  const char* name;
  build::Bytes bytes;
};

TEST_F(SoundFileHeadersTest, BrokenBanksAreRefused) {
  // One preset and the terminal record, 76 bytes. Taking one byte off gives 75, which is no
  // multiple of 38.
  const build::Bytes two = build::PresetRecords({{"One", 0, 0}});
  build::Bytes ragged = two;
  ragged.pop_back();
  // A forged phdr size of 38 * 40 = 1520 needs a pdta size of 1532, with 4 bytes for the type and
  // 8 for the phdr header, and a RIFF size of 1544, with 12 more for the outer type and the pdta
  // header. In the overrun case, a pdta size of 12 leaves room for the phdr header but for none of
  // its records.
  const std::vector<BrokenBank> cases = {
      {"only the terminal record", build::Bank(build::PresetRecords({}))},
      {"size not a multiple of 38", build::Bank(ragged)},
      {"phdr size beyond its list", build::Bank(two, 38 * 40)},
      // Every enclosing size forged to match: only the file's size stops it.
      {"sizes beyond the file",
       build::List("RIFF", "sfbk", {build::List("LIST", "pdta", {build::Chunk("phdr", two, 38 * 40)}, 38 * 40 + 12)},
                   38 * 40 + 24)},
      {"phdr overruns pdta", build::Bank(two, std::nullopt, 12)},
      {"no pdta list", build::List("RIFF", "sfbk", {build::List("LIST", "INFO", {})})},
      {"not a bank", build::Wave(1, 22050)},
      {"empty file", {}},
  };
  for (const BrokenBank& bank : cases) {
    SCOPED_TRACE(bank.name);
    EXPECT_FALSE(ReadPresetHeaders(Write(bank.bytes)));
  }
  EXPECT_FALSE(ReadPresetHeaders(dir_ / "missing.sf2"));
}

TEST_F(SoundFileHeadersTest, TruncatedBankIsAShortReadNotAList) {
  build::Bytes bank = build::Bank(build::PresetRecords({{"A", 0, 0}, {"B", 1, 0}}));
  // The whole bank has 170 bytes and phdr is its last chunk. 169 bytes cut into the terminal
  // record; 132 remove exactly that record, so what is left still divides by 38 and only the
  // stated size tells; 20 end right after the header of the INFO list.
  for (std::size_t keep : {bank.size() - 1, bank.size() - 38, std::size_t(20)}) {
    SCOPED_TRACE(keep);
    build::Bytes cut(bank.begin(), bank.begin() + std::ptrdiff_t(keep));
    EXPECT_FALSE(ReadPresetHeaders(Write(cut)));
  }
}

struct WaveCase {
  const char* name;
  build::Bytes bytes;
  std::optional<WaveFormat> expected;
};

TEST_F(SoundFileHeadersTest, WaveFormats) {
  // The expected numbers are format tag, channels, rate, bytes per second and bytes per frame.
  // Stereo at 44100 with 2-byte samples gives 44100 * 2 * 2 = 176400 and 4. These fields end at
  // byte 14, so a format without the bits per sample is accepted, while 10 bytes are too few.
  const std::vector<WaveCase> cases = {
      {"mono 22050", build::Wave(1, 22050), WaveFormat{1, 1, 22050, 44100, 2}},
      {"stereo 44100", build::Wave(2, 44100), WaveFormat{1, 2, 44100, 176400, 4}},
      {"exactly 14 bytes", build::Wave(1, 8000, 14), WaveFormat{1, 1, 8000, 16000, 2}},
      {"10-byte fmt", build::Wave(1, 22050, 10), std::nullopt},
      {"no fmt", build::List("RIFF", "WAVE", {build::Chunk("data", build::Bytes(4))}), std::nullopt},
      {"not a wave", build::Bank(build::PresetRecords({{"A", 0, 0}})), std::nullopt},
  };
  for (const WaveCase& wave : cases) {
    SCOPED_TRACE(wave.name);
    EXPECT_EQ(ReadWaveFormat(Write(wave.bytes, "a.wav")), wave.expected);
  }
  const std::vector<std::int16_t> points(100, 0);
  // The same reader on a wave from the other fixture writer, so the result doesn't rest on
  // riff_builder alone.
  EXPECT_EQ(ReadWaveFormat(Write(vantel::test::BuildWave(points, 22050, 1), "fixture.wav")),
            (WaveFormat{1, 1, 22050, 44100, 2}));
}

TEST(FluidR3Gm, ListsItsPresetHeaders) {
  // The bank belongs to the system and not to the tests, so a machine without it skips this test
  // instead of failing.
  if (!std::filesystem::exists(vantel::test::FluidR3Gm)) GTEST_SKIP() << "FluidR3_GM.sf2 is not installed";
  const auto headers = ReadPresetHeaders(vantel::test::FluidR3Gm);
  ASSERT_TRUE(headers);
  ASSERT_EQ(headers->size(), 190u);  // 189 presets and the terminal record
  auto find = [&](std::uint16_t bank, std::uint16_t preset) -> std::string {
    // Stops before the last header: the terminal record is no preset and must not be found as one.
    const auto it = std::find_if(headers->begin(), headers->end() - 1,
                                 [&](const PresetHeader& h) { return h.bank == bank && h.preset == preset; });
    return it == headers->end() - 1 ? "<none>" : it->name;
  };
  EXPECT_EQ(find(0, 0), "Yamaha Grand Piano");
  EXPECT_EQ(find(0, 40), "Violin");
  EXPECT_EQ(find(128, 0), "Standard");
  EXPECT_EQ(headers->back().name, "EOP");
}

}  // namespace
