// The PC keyboard while another program has the focus, as a user meets it:
// the program itself on a private X server in manager mode on a private
// virtual card, another X client holding the focus, and xdotool typing.
// With Scroll Lock off the keys belong to the other program; with it on
// the upper keyboard's keys play on the card and the other program never
// sees them.

#include <X11/keysym.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <thread>

#include "tests/app/hook/desktop_session.hpp"
#include "tests/fixtures/program_run.hpp"
#include "tests/fixtures/sf2_writer.hpp"

namespace vantel::shell::hook_testing {
namespace {

using namespace std::chrono_literals;
using test::ReadFile;
using test::SocketAnswers;
using test::TempDir;
using ::testing::Contains;
using ::testing::Not;

// A private folder for the home, the runtime folder and the card's
// socket, removed at the end.
// A monitor line for a note-on (velocity above 0) of `key` on channel 1,
// e.g. "  16.591 socket 90 3C 7F note on, channel 1, key 60, velocity 127".
bool NoteOnChannel1(const std::string& line, int key) {
  static const std::regex pattern(R"(note on, channel 1, key (\d+), velocity (\d+))");
  std::smatch match;
  return std::regex_search(line, match, pattern) && std::stoi(match[1]) == key && std::stoi(match[2]) > 0;
}

std::size_t CountNoteOns(const std::vector<std::string>& lines, std::size_t from, int key) {
  return static_cast<std::size_t>(
      std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(),
                    [key](const std::string& line) { return NoteOnChannel1(line, key); }));
}

constexpr int kQNote = 60;  // Q at octave 5
constexpr int kWNote = 62;  // W, the key that shows the hook is there
// Not one of the program's keys: it reaches the focused client directly
// and, typed last, shows that the server has dealt with the keys before.
constexpr KeySym kMarker = XK_F5;
constexpr const char* kMarkerName = "F5";

class BackgroundPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Executable(VANTEL_FILE) || !Executable(AWE32D_FILE) || !Executable(AWE32CTL_FILE) ||
        !std::filesystem::exists(AWEMAN_FILE)) {
      GTEST_SKIP() << "the program, the virtual card or its manager is not built";
    }
    if (!ProgramOnPath("xdotool")) GTEST_SKIP() << "no xdotool to type with";
    x_server_.emplace();
    if (!x_server_->Running()) GTEST_SKIP() << "no Xvfb to run an X server";
    ASSERT_FALSE(folder_.path().empty());

    const std::filesystem::path runtime = folder_.path() / "run";
    const std::filesystem::path home = folder_.path() / "home";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // The base addresses are known, so no start-up message waits for an
    // answer; the rest of the settings are the defaults ("capture PC keys"
    // on, the upper keyboard on channel 1 at octave 5).
    std::filesystem::create_directories(home);
    std::ofstream(home / "VANTEL.INI", std::ios::binary) << "[General]\r\nSBPort=220\r\nEmuBase=620\r\n";

    socket_ = runtime / "card.sock";
    log_ = folder_.path() / "vantel.log";
    const EnvironmentChanges environment = {
        {"DISPLAY", x_server_->display()},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"XDG_SESSION_TYPE", "x11"},
        {"XDG_RUNTIME_DIR", runtime.string()},
        {"AWE32_SOCKET", socket_.string()},
        {"QT_QPA_PLATFORM", "xcb"},
        // The program plays through the card manager (its socket); its
        // device list needs no real MIDI ports.
        {"VANTEL_MIDI", "loopback"},
        {"VANTEL_HOME", std::nullopt},
        {"VANTEL_LIBRARY_PATH", std::nullopt},
    };

    card_.emplace(std::vector<std::string>{AWE32D_FILE, "--audio", "null", "--socket", socket_.string()},
                  environment, ChildProcess::Output::Discard, folder_.path() / "awe32d.log");
    ASSERT_TRUE(WaitUntil([&] { return SocketAnswers(socket_); }, 10s)) << ReadFile(folder_.path() / "awe32d.log");
    monitor_.emplace(std::vector<std::string>{AWE32CTL_FILE, "--socket", socket_.string(), "monitor"},
                     environment, ChildProcess::Output::Pipe);
    ASSERT_TRUE(monitor_->Started());
    card_messages_.emplace(monitor_->output());

    other_.emplace(x_server_->display());
    ASSERT_TRUE(other_->Ready());
    program_.emplace(std::vector<std::string>{VANTEL_FILE, "--home", home.string()}, environment,
                     ChildProcess::Output::Discard, log_);
    ASSERT_TRUE(program_->Started());
  }

  void TearDown() override {
    // The program first, so that it lets go of the keyboard and the card
    // while both are still there.
    if (program_) {
      EXPECT_TRUE(program_->Stop()) << "the program had to be killed\n" << ReadFile(log_);
    }
    program_.reset();
    other_.reset();
    monitor_.reset();
    if (card_) {
      EXPECT_TRUE(card_->Stop()) << "awe32d had to be killed";
    }
    card_.reset();
    x_server_.reset();
  }

  template <typename Condition>
  static bool WaitUntil(Condition condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  bool Type(const std::vector<std::string>& keys) {
    std::vector<std::string> arguments{"key"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    return Xdotool(x_server_->display(), arguments);
  }

  // Types the keys and then the marker; the other client's presses from
  // this call on.
  std::vector<KeySym> TypeToOtherClient(const std::vector<std::string>& keys) {
    const std::size_t from = other_->presses().size();
    std::vector<std::string> typed = keys;
    typed.push_back(kMarkerName);
    EXPECT_TRUE(Type(typed));
    EXPECT_TRUE(other_->WaitForPress(kMarker)) << "the marker never reached the other client";
    return {other_->presses().begin() + static_cast<std::ptrdiff_t>(from), other_->presses().end()};
  }

  bool WaitForNoteOn(std::size_t from, int key, std::chrono::milliseconds timeout) {
    return card_messages_->WaitForLine(from, [key](const std::string& line) { return NoteOnChannel1(line, key); },
                                       timeout);
  }

  TempDir folder_;
  std::filesystem::path socket_;
  std::filesystem::path log_;
  std::optional<PrivateXServer> x_server_;
  std::optional<ChildProcess> card_;
  std::optional<ChildProcess> monitor_;
  std::optional<LineReader> card_messages_;
  std::optional<OtherClient> other_;
  std::optional<ChildProcess> program_;
};

TEST_F(BackgroundPlayTest, ScrollLockDecidesWhetherAnUpperKeyPlaysOrReachesTheFocusedProgram) {
  const std::optional<Window> main_window = WaitForTopLevel(other_->display(), "vantel", 10s);
  ASSERT_TRUE(main_window.has_value()) << "the main window never came up\n" << ReadFile(log_);

  // With no window manager nobody gives the program the focus when its
  // window appears, so it never becomes the active program and can never
  // be left. The focus goes to it and then to the other client, as a
  // window manager moves it when the user clicks one window and then the
  // other. Scroll Lock is switched on in between, in the program: X itself
  // does not light Scroll Lock, the program does for the presses it sees,
  // and leaving it with the light on starts background play.
  ASSERT_TRUE(other_->GiveFocusTo(*main_window));
  ASSERT_FALSE(ScrollLockLit(other_->display()));
  ASSERT_TRUE(Type({"Scroll_Lock"}));
  ASSERT_TRUE(WaitUntil([&] { return ScrollLockLit(other_->display()); }, 5s))
      << "Scroll Lock pressed in the program did not light\n" << ReadFile(log_);
  ASSERT_TRUE(other_->TakeFocus());

  // Leaving the program hooks the PC keys once the toolkit has given up
  // waiting for the focus to come back; W is typed until it plays. Until
  // then each W simply reaches the other client.
  bool hooked = false;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!hooked && std::chrono::steady_clock::now() < deadline) {
    const std::size_t from = card_messages_->lines().size();
    ASSERT_TRUE(Type({"w"}));
    hooked = WaitForNoteOn(from, kWNote, 300ms);
  }
  ASSERT_TRUE(hooked) << "leaving the program never hooked the PC keys\n" << ReadFile(log_);
  TypeToOtherClient({});  // reads away the Ws of the wait

  // Scroll Lock off: Q is the other program's and plays nothing.
  const std::size_t from = card_messages_->lines().size();
  EXPECT_THAT(TypeToOtherClient({"Scroll_Lock", "q"}), Contains(XK_q));
  // Scroll Lock on: Q plays its note and the other program never sees it.
  EXPECT_THAT(TypeToOtherClient({"Scroll_Lock", "q"}), Not(Contains(XK_q)));
  ASSERT_TRUE(WaitForNoteOn(from, kQNote, 3s)) << "Q with Scroll Lock on played nothing";
  // The card takes the messages in the order they were sent, so a note of
  // the first Q would have come before this one.
  EXPECT_EQ(CountNoteOns(card_messages_->lines(), from, kQNote), 1u);
}

}  // namespace
}  // namespace vantel::shell::hook_testing
