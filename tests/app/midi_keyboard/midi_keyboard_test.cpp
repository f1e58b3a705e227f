// A MIDI keyboard plays the card through the program, as a user meets it:
// the program in manager mode on a private virtual card, a keyboard in
// another process on the JACK server of ./test.sh (a plain libjack client
// with one output port), and the card's monitor showing every message that
// reached the card. The saved settings name the keyboard and tick "Use
// MIDI IN", so the program opens the keyboard's port when it first shows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/fixtures/child_process.hpp"
#include "tests/fixtures/program_run.hpp"
#include "tests/fixtures/sf2_writer.hpp"

namespace vantel::midi_keyboard_testing {
namespace {

using namespace std::chrono_literals;
using test::ChildOptions;
using test::ChildProcess;
using test::ReadFile;
using ::testing::ElementsAre;

// The keyboard's JACK client, named for this process so that no other
// test's keyboard is taken for it.
std::string KeyboardClient() { return "vantel-keys-" + std::to_string(getpid()); }
// The device name the program lists for the keyboard's port "out".
std::string KeyboardDevice() { return KeyboardClient() + ":out"; }

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return text;
}

// The bytes of a monitor line for a message the card took from its socket
// ("  16.591 socket 90 3C 7F note on, ..." gives "90 3C 7F"); empty for
// other lines.
std::string SocketBytes(const std::string& line) {
  const std::size_t source = line.find(" socket ");
  if (source == std::string::npos) return {};
  std::string bytes;
  std::size_t at = source + 8;
  while (at + 2 <= line.size() && std::isxdigit(static_cast<unsigned char>(line[at])) &&
         std::isxdigit(static_cast<unsigned char>(line[at + 1])) &&
         (at + 2 == line.size() || line[at + 2] == ' ')) {
    bytes += (bytes.empty() ? "" : " ") + line.substr(at, 2);
    at += 3;
  }
  return bytes;
}

class MidiKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::TestJackServerRunning()) GTEST_SKIP() << "needs the JACK server of ./test.sh";
    home_ = world_.Home();
  }

  void TearDown() override {
    StopProgram();
    monitor_.reset();
    if (card_) {
      EXPECT_TRUE(card_->Stop()) << "awe32d had to be killed";
    }
    card_.reset();
    keyboard_.reset();
  }

  // The keyboard, the card and its monitor, then the program with these
  // settings (the base addresses are known, so no start-up question waits).
  void Start(const std::string& midi_in_section) {
    ChildOptions keyboard_options;
    keyboard_options.environment = world_.Environment();
    keyboard_.emplace(std::vector<std::string>{KEYBOARD_PEER_FILE, KeyboardClient()}, keyboard_options);
    ASSERT_TRUE(keyboard_->Started());
    ASSERT_EQ(keyboard_->ReadLine(5s), "ready");

    ASSERT_TRUE(world_.StartCard(card_, AWE32D_FILE)) << world_.Log("awe32d");
    ASSERT_TRUE(world_.StartMonitor(monitor_, AWE32CTL_FILE));

    std::ofstream(home_ / "VANTEL.INI", std::ios::binary)
        << "[General]\r\nSBPort=220\r\nEmuBase=620\r\n[MIDI IN]\r\nDriver=" << KeyboardDevice()
        << "\r\nUseIt=1\r\n" << midi_in_section;
    program_.emplace(std::vector<std::string>{VANTEL_FILE, "--home", home_.string()}, world_.LoggedOptions("vantel"));
    ASSERT_TRUE(program_->Started());
    ASSERT_TRUE(KnockUntilHeard()) << "the keyboard never reached the card\n" << ProgramLog();
  }

  void StopProgram() {
    if (program_) {
      EXPECT_TRUE(program_->Stop()) << "the program had to be killed\n" << ProgramLog();
    }
    program_.reset();
  }

  std::string ProgramLog() const { return world_.Log("vantel"); }

  // The keys pressed on the keyboard: each line hex bytes of one message.
  void Play(const std::vector<std::string>& messages) {
    for (const std::string& message : messages) ASSERT_TRUE(keyboard_->WriteLine(message));
  }

  // What the card took from its socket until the knock came back: the
  // knock (volume 99 on the current keyboard's channel, a controller the
  // program forwards as it is) marks the end of what was played before it.
  std::vector<std::string> CardReceivedUntilKnock(std::chrono::milliseconds timeout = 10s) {
    Play({"b5 07 63"});
    std::vector<std::string> received;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::optional<std::string> line = monitor_->ReadLine(200ms);
      if (!line) continue;
      const std::string bytes = SocketBytes(*line);
      if (bytes == "B0 07 63") return received;
      if (!bytes.empty()) received.push_back(bytes);
    }
    ADD_FAILURE() << "the knock never came back; received so far: " << ::testing::PrintToString(received);
    return received;
  }

  // The program opens the keyboard once its window shows: knock until the
  // card hears it, then forget what came before (the program's own start).
  bool KnockUntilHeard() {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      Play({"b5 07 63"});
      for (auto until = std::chrono::steady_clock::now() + 300ms; std::chrono::steady_clock::now() < until;) {
        const std::optional<std::string> line = monitor_->ReadLine(100ms);
        if (line && SocketBytes(*line) == "B0 07 63") {
          // Knocks still on their way come back first.
          while (const std::optional<std::string> more = monitor_->ReadLine(300ms)) (void)more;
          return true;
        }
      }
    }
    return false;
  }

  test::ProgramWorld world_;
  std::filesystem::path home_;
  std::optional<ChildProcess> keyboard_, card_, monitor_, program_;
};

TEST_F(MidiKeyboardTest, SplitShiftsProgramChangeAndControllersReachTheCardAsSet) {
  // Split at C5 (60); upper keys (channel 1) one octave up, lower keys
  // (channel 2) one octave down.
  ASSERT_NO_FATAL_FAILURE(Start("KeybSplitLevel=60\r\nUpperShift=1\r\nLowerShit=-1\r\n"));

  struct Row {
    std::string name;
    std::vector<std::string> played;
    std::vector<std::string> card;
  };
  const std::vector<Row> rows = {
      {"60 is the split point: lower keyboard, an octave down",
       {"90 3c 64", "80 3c 40"},
       {"91 30 64", "81 30 40"}},
      {"62 is above it: upper keyboard, an octave up; velocity 0 ends it",
       {"93 3e 50", "93 3e 00"},
       {"90 4A 50", "80 4A 40"}},
      {"a program change on channel 7 selects the sound of the current keyboard on its own channel",
       {"c6 05"},
       {"B0 00 00", "C0 05"}},
      {"modulation is forwarded on the current keyboard's channel", {"b3 01 40"}, {"B0 01 40"}},
      {"a system reset from the keyboard is not passed on", {"ff"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Play(row.played);
    std::vector<std::string> expected;
    for (const std::string& bytes : row.card) expected.push_back(Upper(bytes));
    EXPECT_EQ(CardReceivedUntilKnock(), expected);
  }

  // The split was the user's: it is kept for the next start.
  StopProgram();
  const std::string settings = ReadFile(home_ / "VANTEL.INI");
  EXPECT_NE(settings.find("KeybSplitLevel=60"), std::string::npos) << settings;
  EXPECT_NE(settings.find("UseIt=1"), std::string::npos) << settings;
}

TEST_F(MidiKeyboardTest, WithoutASplitEveryNotePlaysOnTheCurrentKeyboardAndNoSplitIsSavedForNextTime) {
  ASSERT_NO_FATAL_FAILURE(Start("KeybSplitLevel=-1\r\n"));
  Play({"95 24 40", "85 24 40", "95 60 7f", "85 60 00"});
  EXPECT_THAT(CardReceivedUntilKnock(), ElementsAre("90 24 40", "80 24 40", "90 60 7F", "80 60 00"));

  StopProgram();
  const std::string settings = ReadFile(home_ / "VANTEL.INI");
  EXPECT_NE(settings.find("KeybSplitLevel=-1"), std::string::npos) << settings;
}

TEST_F(MidiKeyboardTest, TheConversionTableTurnsAMappedControllerIntoItsNrpnAndPassesTheOthers) {
  // The saved table maps modulation (CC 1) to "21: Initial Filter".
  ASSERT_NO_FATAL_FAILURE(Start("KeybSplitLevel=-1\r\nLoadCCTable=1\r\n[CC Conversion]\r\nCC001=21\r\n"));
  // NRPN 21 on the current keyboard's channel: 99 = 127, 98 = 21, then the
  // value + 8192 as data entry (127 -> 06 40 26 7F, 64 -> 06 40 26 40).
  Play({"b3 01 7f", "b3 01 40"});
  EXPECT_THAT(CardReceivedUntilKnock(), ElementsAre("B0 63 7F", "B0 62 15", "B0 06 40", "B0 26 7F", "B0 63 7F",
                                                    "B0 62 15", "B0 06 40", "B0 26 40"));
  // Expression has no line: it goes through as it came.
  Play({"b3 0b 50"});
  EXPECT_THAT(CardReceivedUntilKnock(), ElementsAre("B0 0B 50"));
}

}  // namespace
}  // namespace vantel::midi_keyboard_testing
