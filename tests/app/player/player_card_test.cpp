// The MIDI file player as a user meets it: the main window in manager mode
// on a private virtual card whose MIDI port is on the JACK server of
// ./test.sh, a MIDI file opened with "MIDI Player" and played with the
// player's buttons, its gauge moving and dragged to seek, and the card's
// own monitor (awe32ctl monitor) showing what reached the card's port.

#include <QTest>
#include <chrono>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/shell/shell_fixture.hpp"
#include "tests/fixtures/child_process.hpp"
#include "tests/fixtures/sf2_writer.hpp"
#include "tests/vcard/daemon/card_cleanup.hpp"
#include "vcard/portio/virtual_card_port_io.hpp"
#include "vcard/protocol/daemon_launcher.hpp"

namespace vantel::shell::testing {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// What came from the card's MIDI port: "  16.591 port   C0 05    program change, ...".
struct PortMessage {
  int status = 0;
  int data1 = 0;
  int data2 = 0;
};

std::optional<PortMessage> FromPort(const std::string& line) {
  static const std::regex pattern(R"(^\s*\d+\.\d+\s+port\s+([0-9A-F]{2}) ([0-9A-F]{2})(?: ([0-9A-F]{2}))?)");
  std::smatch match;
  if (!std::regex_search(line, match, pattern)) return std::nullopt;
  return PortMessage{std::stoi(match[1], nullptr, 16), std::stoi(match[2], nullptr, 16),
                     match[3].matched ? std::stoi(match[3], nullptr, 16) : 0};
}

void AppendVariable(Bytes& track, std::uint32_t value) {
  Bytes reversed{static_cast<std::uint8_t>(value & 0x7F)};
  while ((value >>= 7) != 0) reversed.push_back(static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
  track.insert(track.end(), reversed.rbegin(), reversed.rend());
}

// Four seconds at 120 beats a minute (96 ticks a quarter note): program 5
// at volume 100 for the first second, then program 9 at volume 50; an
// eighth note every quarter note throughout.
Bytes FourSecondSong() {
  Bytes track;
  const auto event = [&track](std::uint32_t delta, Bytes bytes) {
    AppendVariable(track, delta);
    track.insert(track.end(), bytes.begin(), bytes.end());
  };
  event(0, {0xC0, 5});
  event(0, {0xB0, 7, 100});
  for (int beat = 0; beat < 8; ++beat) {
    if (beat == 2) {
      event(0, {0xC0, 9});
      event(0, {0xB0, 7, 50});
    }
    event(0, {0x90, static_cast<std::uint8_t>(60 + beat), 100});
    event(48, {0x80, static_cast<std::uint8_t>(60 + beat), 64});
    event(48, {0xB0, 1, 0});  // nothing sounds between the notes
  }
  event(0, {0xFF, 0x2F, 0});
  Bytes file{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  const auto size = static_cast<std::uint32_t>(track.size());
  for (const int shift : {24, 16, 8, 0}) file.push_back(static_cast<std::uint8_t>(size >> shift));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

class PlayerCardTest : public ShellTest {
 protected:
  PlayerCardTest() {
    ::setenv("AWE32_SOCKET", socket_.c_str(), 1);
    ::unsetenv("BLASTER");
    ::unsetenv("VANTEL_PORTIO");
    vcard::RegisterVirtualCardPortIo();
  }
  ~PlayerCardTest() override { ::unsetenv("AWE32_SOCKET"); }

  void SetUp() override {
    const char* jack = std::getenv("VANTEL_TEST_JACK");
    if (jack == nullptr || std::string(jack) != "1") GTEST_SKIP() << "needs the JACK server of ./test.sh";
    vantel::test::ChildOptions card_options;
    card_options.environment = {{"VANTEL_MIDI", "jack"}, {"XDG_STATE_HOME", (runtime_.path() / "state").string()}};
    card_options.input = vantel::test::ChildStream::Null;
    card_options.output = vantel::test::ChildStream::Null;
    card_options.end_with_parent = true;
    card_.emplace(std::vector<std::string>{AWE32D_PATH, "--audio", "null", "--socket", socket_.string()},
                  card_options);
    control_.emplace(vcard::protocol::WaitForCard(socket_, vcard::protocol::Role::Control, "player test", 20s));

    vantel::test::ChildOptions monitor_options;
    monitor_options.input = vantel::test::ChildStream::Null;
    monitor_options.end_with_parent = true;
    monitor_.emplace(std::vector<std::string>{AWE32CTL_PATH, "--socket", socket_.string(), "monitor"},
                     monitor_options);
    ASSERT_TRUE(monitor_->Started());

    const Bytes song = FourSecondSong();
    TempHome::Write(home_.Home() / "MIDI" / "SONG.MID", std::string(song.begin(), song.end()));
    TempHome::Write(home_.Home() / "VANTEL.INI", "[General]\r\nSBPort=220\r\nEmuBase=620\r\nLastPage=2\r\n");
    TfrmPiano& window = Start(true);
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return window.isVisible(); }));
    ASSERT_NE(window.PlayerStripWidget(), nullptr);
    strip_ = window.PlayerStripWidget();
  }

  void TearDown() override {
    Stop();
    control_.reset();
    if (card_) {
      card_->Signal(SIGTERM);
      card_->Wait(10s);
    }
  }

  // What reached the card's port from now on, for `span` of the event loop.
  std::vector<PortMessage> PortReceives(std::chrono::milliseconds span) {
    std::vector<PortMessage> received;
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      while (const std::optional<std::string> line = monitor_->ReadLine(5ms)) {
        if (const auto message = FromPort(*line)) received.push_back(*message);
      }
    }
    return received;
  }

  static std::vector<int> NotesOn(const std::vector<PortMessage>& messages) {
    std::vector<int> keys;
    for (const PortMessage& m : messages) {
      if ((m.status & 0xF0) == 0x90 && m.data2 > 0) keys.push_back(m.data1);
    }
    return keys;
  }

  static bool Has(const std::vector<PortMessage>& messages, int status, int data1, int data2 = -1) {
    for (const PortMessage& m : messages) {
      if (m.status == status && m.data1 == data1 && (data2 < 0 || m.data2 == data2)) return true;
    }
    return false;
  }

  vantel::test::TempDir runtime_;
  std::filesystem::path socket_ = runtime_.path() / "awe32" / "card.sock";
  vcard::test::CardCleanup cleanup_{runtime_.path()};
  std::optional<vantel::test::ChildProcess> card_;
  std::optional<vcard::protocol::CardConnection> control_;
  std::optional<vantel::test::ChildProcess> monitor_;
  const CurrentMessageService bridge_messages_{messages_};
  QPointer<player::TPlayerStrip> strip_;
};

TEST_F(PlayerCardTest, AMidiFilePlaysOnTheCardWithAMovingGaugeAndADragSeeksWithItsSoundsChased) {
  files_.Answer("C:\\MIDI\\SONG.MID");
  strip_->UseMPlayer->click();
  ASSERT_EQ(strip_->LMidf->text(), "SONG.MID") << ::testing::PrintToString(messages_.Shown().size());
  ASSERT_TRUE(strip_->btPlay->isEnabled());
  PortReceives(200ms);  // what switching the player on sent

  strip_->btPlay->click();
  const std::vector<PortMessage> first = PortReceives(1300ms);
  EXPECT_TRUE(Has(first, 0xC0, 5)) << "the piece's first program";
  EXPECT_TRUE(Has(first, 0xB0, 7, 100));
  const std::vector<int> first_keys = NotesOn(first);
  ASSERT_GE(first_keys.size(), 2u);
  EXPECT_EQ(first_keys[0], 60);
  EXPECT_EQ(first_keys[1], 61);
  EXPECT_GT(strip_->GMIDFile->Value(), 10) << "the gauge follows the piece";
  EXPECT_TRUE(strip_->btPause->isEnabled());
  EXPECT_TRUE(strip_->btStop->isEnabled());

  // A drag to three quarters of the gauge: the piece goes on from there
  // (three seconds in, the seventh note) with the program and volume it
  // had set by then.
  controls::TDragGauge* gauge = strip_->GMIDFile;
  const QPoint at(gauge->width() * 3 / 4, gauge->height() / 2);
  QTest::mousePress(gauge, Qt::LeftButton, {}, at);
  QTest::mouseRelease(gauge, Qt::LeftButton, {}, at);
  const std::vector<PortMessage> after = PortReceives(900ms);
  EXPECT_TRUE(Has(after, 0xC0, 9)) << "the program chased";
  EXPECT_TRUE(Has(after, 0xB0, 7, 50)) << "the volume chased";
  const std::vector<int> later_keys = NotesOn(after);
  ASSERT_FALSE(later_keys.empty());
  EXPECT_GE(later_keys.front(), 66);
  EXPECT_GE(strip_->GMIDFile->Value(), 70);

  // Stop: silence, only Play left.
  strip_->btStop->click();
  const std::vector<PortMessage> stopped = PortReceives(300ms);
  EXPECT_TRUE(Has(stopped, 0xB0, 123));
  EXPECT_TRUE(NotesOn(PortReceives(300ms)).empty());
  EXPECT_TRUE(strip_->btPlay->isEnabled());
  EXPECT_FALSE(strip_->btStop->isEnabled());
  EXPECT_TRUE(messages_.Shown().empty());
}

}  // namespace
}  // namespace vantel::shell::testing
