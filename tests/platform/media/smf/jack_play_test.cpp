// A MIDI file played through MmMidiSink to another process's port on a JACK
// server (./test.sh starts one with the dummy driver and sets
// VANTEL_TEST_JACK=1). The other process is mm_jack_peer, a plain RtMidi
// client that prints each message it receives as a line of hex bytes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/media/smf/midi_file.hpp"
#include "platform/media/smf/midi_sequencer.hpp"
#include "platform/media/smf/midi_sink.hpp"
#include "platform/mm/midi_devices.hpp"
#include "tests/fixtures/child_process.hpp"
#include "tests/platform/media/smf/smf_bytes.hpp"

namespace vantel::media {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Bytes;
using test::TrackBody;

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string line;
  for (std::uint8_t byte : bytes) {
    char text[4];
    std::snprintf(text, sizeof text, "%s%02x", line.empty() ? "" : " ", byte);
    line += text;
  }
  return line;
}

std::string HexShort(std::uint32_t message) {
  const std::uint8_t status = message & 0xFF;
  const std::size_t size = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
  const std::uint8_t bytes[3] = {status, std::uint8_t(message >> 8), std::uint8_t(message >> 16)};
  return Hex(std::span(bytes, size));
}

// A track from events at absolute ticks (in order).
Bytes Track(const std::vector<std::pair<std::uint32_t, Bytes>>& events) {
  TrackBody body;
  std::uint32_t last = 0;
  for (const auto& [tick, bytes] : events) {
    body.At(tick - last, bytes);
    last = tick;
  }
  body.At(0, test::EndOfTrack());
  return body.Chunk();
}

// Two tracks at a millisecond a tick (500 ticks a quarter at 120 bpm): a GM
// reset and programs, then runs of notes on two channels.
Bytes Piece() {
  std::vector<std::pair<std::uint32_t, Bytes>> first = {{0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
                                                        {0, {0xC0, 0x05}}};
  std::vector<std::pair<std::uint32_t, Bytes>> second = {{0, {0xC1, 0x30}}};
  for (std::uint32_t i = 0; i < 20; ++i) {
    const std::uint32_t on = 10 + 10 * i;
    first.push_back({on, {0x90, std::uint8_t(60 + i), 0x64}});
    first.push_back({on + 5, {0x80, std::uint8_t(60 + i), 0x40}});
    second.push_back({on + 2, {0x91, std::uint8_t(40 + i), 0x50}});
    second.push_back({on + 6, {0x81, std::uint8_t(40 + i), 0x40}});
  }
  return test::Smf(1, 500, {Track(first), Track(second)});
}

class JackPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* flag = std::getenv("VANTEL_TEST_JACK");
    if (flag == nullptr || std::string(flag) != "1") GTEST_SKIP() << "no JACK test server";
    ASSERT_EQ(mm::SelectMidiBackend(mm::MidiBackendKind::kJack), mm::MmResult::kNoError);
  }

  static std::int32_t FindOutput(const std::string& name) {
    const auto end = Clock::now() + 5s;
    while (Clock::now() < end) {
      const std::uint32_t count = mm::MidiOutGetNumDevs();
      for (std::uint32_t i = 0; i < count; ++i) {
        mm::MidiOutCaps caps;
        if (mm::MidiOutGetDevCaps(std::int32_t(i), caps) == mm::MmResult::kNoError && caps.Name() == name) {
          return std::int32_t(i);
        }
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }
};

TEST_F(JackPlay, AFilePlayedToAPeerArrivesCompleteAndInOrder) {
  MidiFileResult read = ParseMidiFile(Piece());
  ASSERT_TRUE(std::holds_alternative<MidiFile>(read));
  const auto file = std::make_shared<const MidiFile>(std::get<MidiFile>(std::move(read)));
  ASSERT_EQ(file->events.size(), 83u);

  const std::string name = "Vantel Player Peer " + std::to_string(::getpid());
  vantel::test::ChildProcess peer({MM_JACK_PEER, "sink", name});
  ASSERT_TRUE(peer.Started());
  ASSERT_EQ(peer.ReadLine(10s), "ready");
  const std::int32_t device = FindOutput(name);
  ASSERT_GE(device, 0);
  std::string reason;
  std::unique_ptr<MmMidiSink> sink = MmMidiSink::Open(device, &reason);
  ASSERT_NE(sink, nullptr) << reason;

  // Timing clock until the peer has printed one: the ports are joined and
  // the server's cycles run.
  bool joined = false;
  for (const auto end = Clock::now() + 10s; !joined && Clock::now() < end;) {
    ASSERT_TRUE(sink->SendShort(0xF8));
    joined = peer.ReadLine(100ms) == "f8";
  }
  ASSERT_TRUE(joined);

  std::mutex mutex;
  std::condition_variable changed;
  std::optional<SequencerEnd> ended;
  MidiSequencer sequencer(file, *sink, [&](SequencerEnd end) {
    std::lock_guard lock(mutex);
    ended = end;
    changed.notify_all();
  });
  sequencer.Play();
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return ended.has_value(); }));
    EXPECT_EQ(*ended, SequencerEnd::Completed);
  }

  std::vector<std::string> expected;
  for (const MidiFileEvent& event : file->events) {
    expected.push_back(event.IsSysEx() ? Hex(file->SysEx(event)) : HexShort(event.short_message));
  }
  for (std::uint32_t channel = 0; channel < 16; ++channel) {  // the silencing at the end
    expected.push_back(HexShort(0xB0 | channel | 64 << 8));
    expected.push_back(HexShort(0xB0 | channel | 123 << 8));
  }
  std::vector<std::string> received;
  while (received.size() < expected.size()) {
    std::optional<std::string> line = peer.ReadLine(5s);
    while (line == "f8") line = peer.ReadLine(5s);  // handshake clocks still on their way
    if (!line) break;
    received.push_back(*line);
  }
  EXPECT_EQ(received, expected);
}

}  // namespace
}  // namespace vantel::media
