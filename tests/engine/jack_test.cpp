// Real MIDI ports between processes on a JACK server (./test.sh starts one
// with the dummy driver and sets VANTEL_TEST_JACK=1): what the engine sends
// reaches jack_midi_dump in another process, and what another process sends
// into a port reaches the input callback.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/message_numbers.hpp"
#include "engine/notevia.h"
#include "platform/mm/midi_devices.hpp"
#include "tests/engine/window_recorder.hpp"
#include "tests/fixtures/child_process.hpp"

namespace vantel::engine::testing {
namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// Another program with its input and output on pipes; ended by closing its
// input and, if it does not go, by signals.
using Child = vantel::test::ChildProcess;

std::string OutputName(std::int16_t device) {
  std::uint8_t text[256];
  MIDINAME(text, device);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The first output (or input) device whose name contains `part`, waiting
// for the other process's port to appear.
template <typename Count, typename NameOf>
std::optional<std::int16_t> FindDevice(const std::string& part, Count count, NameOf name_of) {
  const auto deadline = SteadyClock::now() + 5s;
  while (SteadyClock::now() < deadline) {
    const int devices = count();
    for (std::int16_t device = 0; device < devices; ++device) {
      if (name_of(device).find(part) != std::string::npos) return device;
    }
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

// The hex bytes jack_midi_dump prints for one event ("  0: 90 3c 64 note on ...").
std::string DumpedBytes(const std::string& line) {
  std::istringstream words(line.substr(line.find(':') + 1));
  std::string word, bytes;
  while (words >> word && word.size() == 2 && std::isxdigit(word[0]) && std::isxdigit(word[1])) {
    bytes += (bytes.empty() ? "" : " ") + word;
  }
  return bytes;
}

class JackPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* jack = std::getenv("VANTEL_TEST_JACK");
    if (jack == nullptr || std::string(jack) != "1") GTEST_SKIP() << "needs the JACK server of ./test.sh";
#if defined(__SANITIZE_THREAD__)
    // libjack's lock-free ring buffer is not instrumented, so every message
    // through it is reported as a race, and the reports themselves hold up
    // JACK's process thread until the server drops the client.
    GTEST_SKIP() << "JACK's own code cannot run under ThreadSanitizer";
#endif
    ASSERT_EQ(mm::ActiveMidiBackend(), mm::MidiBackendKind::kJack);
  }
  void TearDown() override {
    ENDMIDI();
    SETMAINHANDLE(0);
  }
};

TEST_F(JackPorts, AnotherProcessReceivesShortAndSysExMessages) {
  // Line-buffered so its lines come as they happen; limited in time so that
  // it goes even when this test is killed.
  Child dump({"timeout", "60", "stdbuf", "-oL", "jack_midi_dump", "vantel-engine-dump"});
  ASSERT_TRUE(dump.Started());
  const auto device = FindDevice("vantel-engine-dump", MIDIOUTDEVS, OutputName);
  ASSERT_TRUE(device) << "jack_midi_dump's port did not appear";
  ASSERT_TRUE(STARTMIDI(*device));

  // The server may drop the first cycles of a new connection on a busy
  // machine: knock with a note-off until the peer hears one, then send.
  const std::string knock = "8f 00 00";
  bool heard = false;
  for (const auto deadline = SteadyClock::now() + 10s; !heard && SteadyClock::now() < deadline;) {
    MIDIMSG(8, 15, 0, 0);
    if (const auto line = dump.ReadLine(200ms)) heard = DumpedBytes(*line) == knock;
  }
  ASSERT_TRUE(heard) << "the peer never heard from the output";

  EXPECT_EQ(MIDIMSG(9, 2, 60, 100), 0);
  const std::uint8_t sysex[] = {6, 0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7};
  MIDISYSEX(sysex);
  AWE32NRPN(0, 21, 0);

  std::vector<std::string> received;
  while (received.size() < 6) {
    const auto line = dump.ReadLine(5s);
    if (!line) break;
    if (const std::string bytes = DumpedBytes(*line); !bytes.empty() && bytes != knock) received.push_back(bytes);
  }
  EXPECT_THAT(received, ::testing::ElementsAre("92 3c 64", "f0 41 10 42 12 f7", "b0 63 7f", "b0 62 15",
                                               "b0 06 40", "b0 26 00"));
}

TEST_F(JackPorts, MessageFromAnotherProcessReachesTheInputCallback) {
  Child keys({ENGINE_JACK_PEER, "vantel-engine-keys"});
  ASSERT_TRUE(keys.Started());
  ASSERT_EQ(keys.ReadLine(5s), "ready");
  const auto input_name = [](std::int16_t device) {
    mm::MidiInCaps caps;
    return mm::MidiInGetDevCaps(device, caps) == mm::MmResult::kNoError ? std::string(caps.Name()) : std::string();
  };
  const auto device = FindDevice("vantel-engine-keys", MIDIINDEVS, input_name);
  ASSERT_TRUE(device) << "the peer's port did not appear";

  WindowRecorder main_window;
  SETMAINHANDLE(main_window.Handle());
  SETMIDIINPARAMS(5, 5, 5, -1, 90, 90, 0, 0);
  mm::MidiInHandle input = 0;
  ASSERT_EQ(mm::MidiInOpen(&input, *device, &MIDIHANDLER, 0), mm::MmResult::kNoError);
  ASSERT_EQ(mm::MidiInStart(input), mm::MmResult::kNoError);

  // The connection between the two clients is made asynchronously by the
  // server, so the first note may leave before it exists: play it again until
  // one arrives.
  std::vector<win::Message> notified;
  for (const auto deadline = SteadyClock::now() + 5s; notified.empty() && SteadyClock::now() < deadline;) {
    EXPECT_TRUE(keys.WriteLine("90 40 20"));
    for (int poll = 0; poll < 25 && notified.empty(); ++poll) {
      notified = main_window.Pump();
      std::this_thread::sleep_for(10ms);
    }
  }
  mm::MidiInReset(input);
  mm::MidiInClose(input);
  ASSERT_FALSE(notified.empty());
  EXPECT_EQ(notified[0].message, ToNumber(WindowMessage::MidiInNotify));
  EXPECT_EQ(notified[0].lParam, 0x5A4095) << "redirected to channel 5 with the fixed velocity";
}

}  // namespace
}  // namespace vantel::engine::testing
