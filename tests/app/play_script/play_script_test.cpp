// `vantel --play SHOW.MPS`, as a stage set-up uses it: the program starts on
// a private virtual card (MIDI over the JACK server of ./test.sh) and runs
// the script by itself: a SoundFont loaded into a user bank, the mixer set,
// two MIDI files played with a pause between. The card's monitor shows what
// the files sent to the card's MIDI port, and the card lists the bank.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/fixtures/child_process.hpp"
#include "tests/fixtures/program_run.hpp"
#include "tests/fixtures/sf2_writer.hpp"

namespace vantel::play_script_testing {
namespace {

using namespace std::chrono_literals;
using test::ChildOptions;
using test::ChildProcess;
using test::ChildStream;

using Bytes = std::vector<std::uint8_t>;

// A format 0 file at 120 beats a minute (96 ticks a quarter note = 500 ms):
// each key held for an eighth note, one after another.
Bytes SongOf(const std::vector<std::uint8_t>& keys) {
  Bytes track{0x00, 0xC0, 0x00};  // program 0 on channel 1
  for (const std::uint8_t key : keys) {
    const Bytes note{0x00, 0x90, key, 0x64, 0x30, 0x80, key, 0x40};
    track.insert(track.end(), note.begin(), note.end());
  }
  const Bytes end{0x00, 0xFF, 0x2F, 0x00};
  track.insert(track.end(), end.begin(), end.end());
  Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  const auto size = static_cast<std::uint32_t>(track.size());
  for (const int shift : {24, 16, 8, 0}) file.push_back(static_cast<std::uint8_t>(size >> shift));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

template <typename Container>
void Write(const std::filesystem::path& file, const Container& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// "  3.187 port   90 3C 64 note on, ..." gives "90 3C 64"; other lines nothing.
std::string PortBytes(const std::string& line) {
  const std::size_t source = line.find(" port ");
  if (source == std::string::npos) return {};
  std::string bytes;
  std::size_t start = source + 6;
  while (start < line.size() && line[start] == ' ') ++start;
  for (std::size_t at = start; at + 2 <= line.size() && line[at] != ' ' && std::isxdigit(static_cast<unsigned char>(line[at])); at += 3) {
    bytes += (bytes.empty() ? "" : " ") + line.substr(at, 2);
  }
  return bytes;
}

// Seconds since the card started, the first field of a monitor line.
double SecondsOf(const std::string& line) { return std::stod(line); }

class PlayScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::TestJackServerRunning()) GTEST_SKIP() << "needs the JACK server of ./test.sh";
    home_ = world_.Home();
    std::filesystem::create_directories(home_ / "SHOW");
  }

  void TearDown() override {
    if (program_) {
      EXPECT_TRUE(program_->Stop()) << "the program had to be killed\n" << ProgramLog();
    }
    program_.reset();
    monitor_.reset();
    if (card_) {
      EXPECT_TRUE(card_->Stop()) << "awe32d had to be killed";
    }
  }

  void StartCard() {
    ASSERT_TRUE(world_.StartCard(card_, AWE32D_FILE)) << world_.Log("awe32d");
    ASSERT_TRUE(world_.StartMonitor(monitor_, AWE32CTL_FILE));
  }

  void StartProgram(const std::filesystem::path& script) {
    std::ofstream(home_ / "VANTEL.INI", std::ios::binary) << "[General]\r\nSBPort=220\r\nEmuBase=620\r\n";
    program_.emplace(std::vector<std::string>{VANTEL_FILE, "--home", home_.string(), "--play", script.string()},
                     world_.LoggedOptions("vantel"));
    ASSERT_TRUE(program_->Started());
  }

  std::string ProgramLog() const { return world_.Log("vantel"); }

  // Monitor lines of notes and program changes from the card's port, until
  // `count` came (the player's silencing controllers between pieces are
  // not counted).
  std::vector<std::string> PortLines(std::size_t count, std::chrono::milliseconds timeout) {
    std::vector<std::string> lines;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (lines.size() < count && std::chrono::steady_clock::now() < deadline) {
      const std::optional<std::string> line = monitor_->ReadLine(200ms);
      if (!line) continue;
      const std::string bytes = PortBytes(*line);
      if (!bytes.empty() && (bytes[0] == '8' || bytes[0] == '9' || bytes[0] == 'C')) lines.push_back(*line);
    }
    return lines;
  }

  std::string CardPresets(int bank) {
    ChildOptions options;
    options.environment = world_.Environment();
    options.input = ChildStream::Null;
    ChildProcess presets({AWE32CTL_FILE, "--socket", world_.Socket().string(), "presets", std::to_string(bank)},
                         options);
    return presets.ReadRest();
  }

  test::ProgramWorld world_;
  std::filesystem::path home_;
  std::optional<ChildProcess> card_, monitor_, program_;
};

TEST_F(PlayScriptTest, TheScriptLoadsABankSetsTheMixerAndPlaysTwoFilesWithAPauseBetween) {
  test::FixtureFont font;
  test::FixturePreset piano;
  piano.name = "Stage Piano";
  font.presets = {piano};
  Write(home_ / "SHOW" / "PIANO.SF2", test::BuildSf2(font));
  Write(home_ / "SHOW" / "FIRST.MID", SongOf({60, 64}));
  Write(home_ / "SHOW" / "SECOND.MID", SongOf({67}));
  // File names without a folder are the script's neighbours.
  std::ofstream(home_ / "SHOW" / "EVENING.MPS", std::ios::binary)
      << "* the evening show\r\nLOAD 1,PIANO.SF2\r\nMIXER -,20\r\nPLAY FIRST.MID\r\nPAUSE 1\r\nPLAY SECOND.MID\r\n";
  ASSERT_NO_FATAL_FAILURE(StartCard());
  ASSERT_NO_FATAL_FAILURE(StartProgram(home_ / "SHOW" / "EVENING.MPS"));

  // The program change, two notes, then (after the pause) the second file.
  const std::vector<std::string> lines = PortLines(8, 30s);
  std::vector<std::string> bytes;
  for (const std::string& line : lines) bytes.push_back(PortBytes(line));
  ASSERT_THAT(bytes, ::testing::ElementsAre("C0 00", "90 3C 64", "80 3C 40", "90 40 64", "80 40 40", "C0 00",
                                            "90 43 64", "80 43 40"))
      << ProgramLog();
  // An eighth note is 250 ms; PAUSE 1 waits a second between the files.
  EXPECT_GE(SecondsOf(lines[2]) - SecondsOf(lines[1]), 0.2);
  EXPECT_GE(SecondsOf(lines[5]) - SecondsOf(lines[4]), 0.9);
  EXPECT_THAT(CardPresets(1), ::testing::HasSubstr("Stage Piano")) << ProgramLog();
  EXPECT_THAT(ProgramLog(), ::testing::Not(::testing::HasSubstr("Playscript aborted")));
}

}  // namespace
}  // namespace vantel::play_script_testing
