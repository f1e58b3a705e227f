// The MIDI fx pages against the real virtual card, as a user meets them: the
// main window in manager mode on a private awe32d (reached through the real
// libaweman.so), the PC keyboard playing, and the card's own monitor
// (awe32ctl monitor, another process) showing every message the card took.

#include <QTest>
#include <chrono>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/effects/private_card.hpp"
#include "tests/app/shell/shell_fixture.hpp"
#include "tests/fixtures/child_process.hpp"
#include "tests/fixtures/sf2_writer.hpp"
#include "tests/vcard/daemon/card_cleanup.hpp"
#include "vcard/portio/virtual_card_port_io.hpp"

namespace vantel::shell::testing {
namespace {

using namespace std::chrono_literals;
using effects_testing::PrivateCard;

// One message of the monitor: "  16.591 socket 91 3C 5A note on, channel 2, ...".
struct CardMessage {
  int status = 0;
  int data1 = 0;
  int data2 = 0;
};

std::optional<CardMessage> Parse(const std::string& line) {
  static const std::regex pattern(R"(^\s*\d+\.\d+\s+\w+\s+([0-9A-F]{2}) ([0-9A-F]{2})(?: ([0-9A-F]{2}))?)");
  std::smatch match;
  if (!std::regex_search(line, match, pattern)) return std::nullopt;
  return CardMessage{std::stoi(match[1], nullptr, 16), std::stoi(match[2], nullptr, 16),
                     match[3].matched ? std::stoi(match[3], nullptr, 16) : 0};
}

class FxCardTest : public ShellTest {
 protected:
  FxCardTest() {
    ::setenv("AWE32_SOCKET", socket_.c_str(), 1);
    ::unsetenv("BLASTER");
    ::unsetenv("VANTEL_PORTIO");
    vcard::RegisterVirtualCardPortIo();
  }
  ~FxCardTest() override { ::unsetenv("AWE32_SOCKET"); }

  void SetUp() override {
    card_.emplace(socket_, runtime_.path() / "state", "null", "fx test");
    vantel::test::ChildOptions options;
    options.input = vantel::test::ChildStream::Null;
    options.end_with_parent = true;
    monitor_.emplace(std::vector<std::string>{AWE32CTL_PATH, "--socket", socket_.string(), "monitor"}, options);
    ASSERT_TRUE(monitor_->Started());
    // The upper keyboard on channel 1, the lower on channel 2 (the start
    // values); the MIDI fx notebook shown.
    TempHome::Write(home_.Home() / "VANTEL.INI", "[General]\r\nSBPort=220\r\nEmuBase=620\r\nLastPage=1\r\n");
    TfrmPiano& window = Start(true);
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return window.isVisible(); }));
  }

  // What the card received from now on, for `span` of the event loop.
  std::vector<CardMessage> CardReceives(std::chrono::milliseconds span) {
    std::vector<CardMessage> received;
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      while (const std::optional<std::string> line = monitor_->ReadLine(5ms)) {
        if (const auto message = Parse(*line)) received.push_back(*message);
      }
    }
    return received;
  }

  vantel::test::TempDir runtime_;
  std::filesystem::path socket_ = runtime_.path() / "awe32" / "card.sock";
  vcard::test::CardCleanup cleanup_{runtime_.path()};
  std::optional<PrivateCard> card_;
  std::optional<vantel::test::ChildProcess> monitor_;
  const CurrentMessageService bridge_messages_{messages_};
};

TEST_F(FxCardTest, TheEchoPlaysAKeysRepeatsOnTheirChannelsWithTheirPans) {
  CardReceives(300ms);  // the start-up's own messages
  // Six repeats (the default) on the lowest channels that no keyboard
  // plays: 3..8, panned hard right and hard left in turn.
  window_->EchoPage->ckEcho->click();
  std::map<int, int> pans;  // channel 1..16 -> controller 10
  for (const CardMessage& message : CardReceives(500ms)) {
    if ((message.status & 0xF0) == 0xB0 && message.data1 == 10) pans[(message.status & 0x0F) + 1] = message.data2;
  }
  EXPECT_EQ(pans, (std::map<int, int>{{3, 127}, {4, 0}, {5, 127}, {6, 0}, {7, 127}, {8, 0}}));

  // Q plays C5 (60) on the upper keyboard's channel; each repeat comes on
  // its own channel, softer than the one before.
  QTest::keyPress(window_.get(), Qt::Key_Q);
  QTest::keyRelease(window_.get(), Qt::Key_Q);
  std::vector<int> note_on_channels;
  std::vector<int> velocities;
  int note_offs = 0;
  for (const CardMessage& message : CardReceives(1500ms)) {
    if (message.data1 != 60) continue;
    if ((message.status & 0xF0) == 0x90 && message.data2 > 0) {
      note_on_channels.push_back((message.status & 0x0F) + 1);
      velocities.push_back(message.data2);
    } else {
      ++note_offs;
    }
  }
  EXPECT_EQ(note_on_channels, (std::vector<int>{1, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(std::is_sorted(velocities.rbegin(), velocities.rend())) << ::testing::PrintToString(velocities);
  ASSERT_FALSE(velocities.empty());
  EXPECT_LT(velocities.back(), velocities.front());
  // Nothing is left sounding: every note-on got its note-off.
  EXPECT_EQ(note_offs, static_cast<int>(note_on_channels.size()));
}

}  // namespace
}  // namespace vantel::shell::testing
