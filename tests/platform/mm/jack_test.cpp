// Real ports between processes on a JACK server (./test.sh starts one with the
// dummy driver and sets VANTEL_TEST_JACK=1). The other process is
// mm_jack_peer, a plain RtMidi client.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/mm/midi_devices.hpp"
#include "platform/mm/virtual_port.hpp"
#include "tests/fixtures/child_process.hpp"

namespace vantel::mm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The peer's input and output are on pipes; closing its input ends it.
using Child = vantel::test::ChildProcess;

class JackPorts : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* flag = std::getenv("VANTEL_TEST_JACK");
    if (flag == nullptr || std::string(flag) != "1") GTEST_SKIP() << "no JACK test server";
    ASSERT_EQ(SelectMidiBackend(MidiBackendKind::kJack), MmResult::kNoError);
  }

  // Names unique to this test process: the tests share one server.
  static std::string Unique(const std::string& name) {
    return name + " " + std::to_string(getpid());
  }

  static std::unique_ptr<Child> StartPeer(const std::string& mode, const std::string& name) {
    auto peer = std::make_unique<Child>(std::vector<std::string>{MM_JACK_PEER, mode, name});
    EXPECT_TRUE(peer->Started());
    EXPECT_EQ(peer->ReadLine(10s), "ready");
    return peer;
  }

  // Sends timing clock until the peer has printed one, so the ports are
  // joined and the server's cycles run (a loaded server drops cycles at
  // first). Clocks still on their way are skipped by ReadMessage.
  static bool HandshakeWithPeer(const std::function<void()>& send_clock, Child& peer) {
    const auto end = Clock::now() + 10s;
    while (Clock::now() < end) {
      send_clock();
      if (peer.ReadLine(100ms) == "f8") return true;
    }
    return false;
  }
  static std::optional<std::string> ReadMessage(Child& peer) {
    std::optional<std::string> line = peer.ReadLine(5s);
    while (line == "f8") line = peer.ReadLine(5s);
    return line;
  }

  // The device number of the output (or input) whose product name is `name`
  // in a fresh list, or -1.
  static int32_t DeviceNamed(bool output, const std::string& name) {
    const uint32_t count = output ? MidiOutGetNumDevs() : MidiInGetNumDevs();
    for (uint32_t i = 0; i < count; ++i) {
      const auto device = static_cast<int32_t>(i);
      MidiOutCaps out_caps;
      MidiInCaps in_caps;
      const bool known = output ? MidiOutGetDevCaps(device, out_caps) == MmResult::kNoError
                                : MidiInGetDevCaps(device, in_caps) == MmResult::kNoError;
      if (known && (output ? out_caps.Name() : in_caps.Name()) == name) return device;
    }
    return -1;
  }

  // Waits for the device to be listed.
  static int32_t FindDevice(bool output, const std::string& name) {
    const auto end = Clock::now() + 5s;
    int32_t device = DeviceNamed(output, name);
    while (device < 0 && Clock::now() < end) {
      std::this_thread::sleep_for(20ms);
      device = DeviceNamed(output, name);
    }
    return device;
  }
};

// ---- Where messages landed, as the "frames" peer reports it -------------------

struct Landed {
  std::string bytes;  // "90 3c 64"
  int64_t frame = 0;
  int64_t offset = 0;
  int64_t usecs = 0;  // JACK's time of the frame
  double period = 0;  // frames
  double rate = 0;

  double PeriodUs() const { return period * 1e6 / rate; }
  double FrameUs() const { return 1e6 / rate; }
};

std::optional<Landed> ParseLanded(const std::string& line) {
  const size_t fields = line.find(" f=");
  if (fields == std::string::npos) return std::nullopt;
  Landed landed;
  landed.bytes = line.substr(0, fields);
  std::istringstream in(line.substr(fields));
  std::string field;
  while (in >> field) {
    if (field.size() < 3 || field[1] != '=') return std::nullopt;
    const std::string value = field.substr(2);
    switch (field[0]) {
      case 'f': landed.frame = std::stoll(value); break;
      case 'o': landed.offset = std::stoll(value); break;
      case 't': landed.usecs = std::stoll(value); break;
      case 'p': landed.period = std::stod(value); break;
      case 'r': landed.rate = std::stod(value); break;
      default: return std::nullopt;
    }
  }
  return landed.rate > 0 ? std::optional<Landed>(landed) : std::nullopt;
}

// The next message that is not a handshake clock.
std::optional<Landed> ReadLanded(vantel::test::ChildProcess& peer) {
  for (;;) {
    const std::optional<std::string> line = peer.ReadLine(5s);
    if (!line) return std::nullopt;
    if (line->rfind("f8 ", 0) == 0) continue;
    return ParseLanded(*line);
  }
}

uint64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

std::string NoteOnText(int note) {
  char text[16];
  std::snprintf(text, sizeof text, "90 %02x 64", note);
  return text;
}

constexpr uint32_t NoteOn(int note) { return 0x640090u | (static_cast<uint32_t>(note) << 8); }

// What an input callback received, waitable.
struct InputLog {
  struct Call {
    uint16_t message;
    uintptr_t param1;
    std::vector<uint8_t> long_bytes;
    uintptr_t param2 = 0;
  };
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Call> calls;

  static void Record(uint16_t, uint16_t message, uintptr_t instance, uintptr_t param1,
                     uintptr_t param2) {
    auto* log = reinterpret_cast<InputLog*>(instance);
    Call call{message, param1, {}, param2};
    if (message == kMimLongData) {
      const auto* header = reinterpret_cast<const MidiHeader*>(param1);
      call.long_bytes.assign(header->data, header->data + header->bytes_recorded);
    }
    std::lock_guard lock(log->mutex);
    log->calls.push_back(std::move(call));
    log->changed.notify_all();
  }
  // Waits for `count` calls in all.
  bool WaitFor(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] { return calls.size() >= count; });
  }
  // Waits for `count` calls that WithoutClock keeps.
  bool WaitForMessages(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] { return WithoutClock().size() >= count; });
  }
  // The calls after MIM_OPEN that are not timing clock; under the mutex.
  std::vector<Call> WithoutClock() const {
    std::vector<Call> kept;
    for (size_t i = 1; i < calls.size(); ++i) {
      if (!(calls[i].message == kMimData && calls[i].param1 == 0xF8)) kept.push_back(calls[i]);
    }
    return kept;
  }
};

TEST_F(JackPorts, AutoPicksARealMidiSystemWhenOneRuns) {
  EXPECT_NE(DetectMidiBackend(), MidiBackendKind::kLoopback);
}

TEST_F(JackPorts, AnotherProcessReceivesWhatAnOutputSends) {
  const std::string name = Unique("AWE32 MIDI Synth peer");
  auto peer = StartPeer("sink", name);
  const int32_t device = FindDevice(true, name);
  ASSERT_GE(device, 0);
  MidiOutCaps caps;
  ASSERT_EQ(MidiOutGetDevCaps(device, caps), MmResult::kNoError);
  EXPECT_EQ(caps.manufacturer_id, kManufacturerCreative);
  EXPECT_EQ(MidiOutGetPortId(device), name + ":" + name);

  MidiOutHandle handle = 0;
  ASSERT_EQ(MidiOutOpen(&handle, device), MmResult::kNoError);
  ASSERT_TRUE(HandshakeWithPeer([&] { MidiOutShortMsg(handle, 0xF8); }, *peer));
  EXPECT_EQ(MidiOutShortMsg(handle, 0x643C90), MmResult::kNoError);
  std::vector<uint8_t> sysex = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  MidiHeader header;
  header.data = sysex.data();
  header.buffer_length = static_cast<uint32_t>(sysex.size());
  ASSERT_EQ(MidiOutPrepareHeader(handle, &header), MmResult::kNoError);
  ASSERT_EQ(MidiOutLongMsg(handle, &header), MmResult::kNoError);
  EXPECT_TRUE(HeaderIsDone(header));
  EXPECT_EQ(MidiOutUnprepareHeader(handle, &header), MmResult::kNoError);
  EXPECT_EQ(MidiOutShortMsg(handle, 0x403C80), MmResult::kNoError);

  EXPECT_EQ(ReadMessage(*peer), "90 3c 64");
  EXPECT_EQ(ReadMessage(*peer), "f0 7e 7f 09 01 f7");
  EXPECT_EQ(ReadMessage(*peer), "80 3c 40");
  EXPECT_EQ(MidiOutClose(handle), MmResult::kNoError);
}

TEST_F(JackPorts, MessagesFromAnotherProcessReachTheInputCallback) {
  const std::string name = Unique("Peer Keys");
  auto peer = StartPeer("source", name);
  const int32_t device = FindDevice(false, name);
  ASSERT_GE(device, 0);
  InputLog log;
  MidiInHandle handle = 0;
  ASSERT_EQ(MidiInOpen(&handle, device, InputLog::Record, reinterpret_cast<uintptr_t>(&log)),
            MmResult::kNoError);
  std::vector<uint8_t> storage(64);
  MidiHeader header;
  header.data = storage.data();
  header.buffer_length = static_cast<uint32_t>(storage.size());
  ASSERT_EQ(MidiInPrepareHeader(handle, &header), MmResult::kNoError);
  ASSERT_EQ(MidiInAddBuffer(handle, &header), MmResult::kNoError);
  ASSERT_EQ(MidiInStart(handle), MmResult::kNoError);

  // Timing clock until one arrives: then the ports are joined and running.
  const auto end = Clock::now() + 10s;
  bool joined = false;
  while (!joined && Clock::now() < end) {
    EXPECT_TRUE(peer->WriteLine("f8"));
    joined = log.WaitFor(2, 100ms);
  }
  ASSERT_TRUE(joined);
  EXPECT_TRUE(peer->WriteLine("90 40 50"));
  EXPECT_TRUE(peer->WriteLine("f0 7d 01 02 f7"));
  EXPECT_TRUE(peer->WriteLine("fe"));
  ASSERT_TRUE(log.WaitForMessages(3, 5s));
  MidiInReset(handle);
  MidiInUnprepareHeader(handle, &header);
  ASSERT_EQ(MidiInClose(handle), MmResult::kNoError);

  std::lock_guard lock(log.mutex);
  EXPECT_EQ(log.calls[0].message, kMimOpen);
  const std::vector<InputLog::Call> calls = log.WithoutClock();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].message, kMimData);
  EXPECT_EQ(calls[0].param1, 0x504090u);
  EXPECT_EQ(calls[1].message, kMimLongData);
  EXPECT_EQ(calls[1].long_bytes, (std::vector<uint8_t>{0xF0, 0x7D, 0x01, 0x02, 0xF7}));
  EXPECT_EQ(calls[2].message, kMimData);
  EXPECT_EQ(calls[2].param1, 0xFEu);
}

// Notes written by another client at known frames, spread over several
// cycles and over the whole period: each reaches the callback in order with
// the time of its own frame (start + param2 ms within the millisecond the
// frame falls in), not the time the callback got round to it.
TEST_F(JackPorts, InputEventsCarryTheTimesOfTheirFrames) {
  const std::string name = Unique("Stamping Keys");
  auto peer = StartPeer("stamp", name);
  const int32_t device = FindDevice(false, name);
  ASSERT_GE(device, 0);
  InputLog log;
  MidiInHandle handle = 0;
  ASSERT_EQ(MidiInOpen(&handle, device, InputLog::Record, reinterpret_cast<uintptr_t>(&log)),
            MmResult::kNoError);
  uint64_t start_ns = 0;
  EXPECT_EQ(MidiInGetStartTimeNs(handle, &start_ns), MmResult::kMidiNotReady);
  EXPECT_EQ(MidiInGetStartTimeNs(handle, nullptr), MmResult::kInvalidParam);
  const uint64_t before_start = MonotonicNs();
  ASSERT_EQ(MidiInStart(handle), MmResult::kNoError);
  ASSERT_EQ(MidiInGetStartTimeNs(handle, &start_ns), MmResult::kNoError);
  EXPECT_LE(start_ns, before_start + 1'000'000);
  EXPECT_GT(start_ns + 1'000'000, before_start);
  EXPECT_EQ(start_ns % 1'000'000, 0u);

  const auto end = Clock::now() + 10s;
  bool joined = false;
  while (!joined && Clock::now() < end) {
    EXPECT_TRUE(peer->WriteLine("f8"));
    joined = log.WaitFor(2, 100ms);
  }
  ASSERT_TRUE(joined);
  // 331 frames is prime against any period: the offsets cover the cycle.
  constexpr int kNotes = 40;
  EXPECT_TRUE(peer->WriteLine("burst " + std::to_string(kNotes) + " 331"));
  std::vector<Landed> written;
  while (written.size() < static_cast<size_t>(kNotes)) {
    std::optional<Landed> next = ReadLanded(*peer);
    if (!next) break;
    written.push_back(*next);
  }
  ASSERT_EQ(written.size(), static_cast<size_t>(kNotes));
  ASSERT_TRUE(log.WaitForMessages(kNotes, 5s));
  EXPECT_EQ(MidiInStop(handle), MmResult::kNoError);
  uint64_t stopped_start_ns = 0;
  EXPECT_EQ(MidiInGetStartTimeNs(handle, &stopped_start_ns), MmResult::kNoError);
  EXPECT_EQ(stopped_start_ns, start_ns);
  ASSERT_EQ(MidiInClose(handle), MmResult::kNoError);
  EXPECT_EQ(MidiInGetStartTimeNs(handle, &start_ns), MmResult::kInvalidHandle);

  std::lock_guard lock(log.mutex);
  std::vector<InputLog::Call> calls = log.WithoutClock();
  std::erase_if(calls, [](const InputLog::Call& call) { return call.message == kMimClose; });
  ASSERT_EQ(calls.size(), static_cast<size_t>(kNotes));
  EXPECT_GT(written.back().frame - written.front().frame, 2 * static_cast<int64_t>(written[0].period));
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i));
    EXPECT_EQ(calls[i].message, kMimData);
    EXPECT_EQ(calls[i].param1, NoteOn(40 + static_cast<int>(i)));
    const double stamped_us =
        static_cast<double>(start_ns) / 1000.0 + static_cast<double>(calls[i].param2) * 1000.0;
    const double frame_us = static_cast<double>(written[i].usecs);
    // The stamp is the frame's millisecond: at most 1 ms before it, never after
    // (a frame's worth of rounding either way).
    EXPECT_LE(stamped_us, frame_us + written[i].FrameUs());
    EXPECT_GT(stamped_us, frame_us - 1000.0 - written[i].FrameUs());
  }
}

TEST_F(JackPorts, VirtualPortsTalkToAnotherProcess) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::vector<uint8_t>> received;
  bool joined = false;  // under mutex; from then on, clocks are not kept
  const std::string in_name = Unique("Vantel Virtual In");
  MmResult result = MmResult::kError;
  auto port = VirtualInputPort::Open(
      in_name,
      [&](const VirtualMidiMessage& m) {
        std::lock_guard lock(mutex);
        if (joined && m.short_message == 0xF8) return;  // late handshake clocks
        received.emplace_back(m.bytes.begin(), m.bytes.end());
        changed.notify_all();
      },
      &result);
  ASSERT_NE(port, nullptr) << ToCode(result);
  auto sender = StartPeer("send", in_name);
  const auto joined_by = Clock::now() + 10s;
  {
    std::unique_lock lock(mutex);
    while (!joined && Clock::now() < joined_by) {  // clock until one arrives
      lock.unlock();
      EXPECT_TRUE(sender->WriteLine("f8"));
      lock.lock();
      joined = changed.wait_for(lock, 100ms, [&] { return !received.empty(); });
    }
    ASSERT_TRUE(joined);
    received.clear();
  }
  EXPECT_TRUE(sender->WriteLine("b0 07 64"));
  EXPECT_TRUE(sender->WriteLine("f0 41 57 45 33 32 52 01 f7"));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 5s, [&] { return received.size() >= 2; }));
    EXPECT_EQ(received[0], (std::vector<uint8_t>{0xB0, 0x07, 0x64}));
    EXPECT_EQ(received[1],
              (std::vector<uint8_t>{0xF0, 0x41, 0x57, 0x45, 0x33, 0x32, 0x52, 0x01, 0xF7}));
  }

  // The other way: a peer's port connected to our virtual output.
  const std::string out_name = Unique("Vantel Virtual Out");
  const std::string sink_name = Unique("Peer Listener");
  auto out = VirtualOutputPort::Open(out_name);
  ASSERT_NE(out, nullptr);
  auto listener = StartPeer("sink", sink_name);
  Child connect({"jack_connect", out_name + ":" + out_name, sink_name + ":" + sink_name});
  ASSERT_TRUE(connect.Wait(10s).has_value());
  const auto end = Clock::now() + 5s;
  std::optional<std::string> line;
  while (!line && Clock::now() < end) {  // the connection may take a cycle
    EXPECT_EQ(out->SendShort(0x7F3099), MmResult::kNoError);
    line = listener->ReadLine(200ms);
  }
  EXPECT_EQ(line, "99 30 7f");
}

// A JACK output opened on the "frames" peer, joined and running.
class JackTimedOutput : public JackPorts {
 protected:
  void SetUp() override {
    JackPorts::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string name = Unique("Frame Counter");
    peer_ = StartPeer("frames", name);
    const int32_t device = FindDevice(true, name);
    ASSERT_GE(device, 0);
    ASSERT_EQ(MidiOutOpen(&handle_, device), MmResult::kNoError);
    ASSERT_TRUE(HandshakeWithPeer(
        [&] { MidiOutShortMsg(handle_, 0xF8); },
        [&] {
          const std::optional<std::string> line = peer_->ReadLine(100ms);
          return line && line->rfind("f8 ", 0) == 0;
        }));
  }
  void TearDown() override {
    if (handle_ != 0) {
      EXPECT_EQ(MidiOutClose(handle_), MmResult::kNoError);
    }
  }

  static bool HandshakeWithPeer(const std::function<void()>& send_clock,
                                const std::function<bool()>& clock_arrived) {
    const auto end = Clock::now() + 10s;
    while (Clock::now() < end) {
      send_clock();
      if (clock_arrived()) return true;
    }
    return false;
  }

  // The next `count` messages.
  std::vector<Landed> Read(size_t count) {
    std::vector<Landed> landed;
    while (landed.size() < count) {
      std::optional<Landed> next = ReadLanded(*peer_);
      if (!next) break;
      landed.push_back(*next);
    }
    return landed;
  }

  std::unique_ptr<Child> peer_;
  MidiOutHandle handle_ = 0;
};

// 48 notes 0.5 ms apart (so they span more than one cycle of 1024 frames at
// 48 kHz): each lands one period after its time, at the frame of that time.
TEST_F(JackTimedOutput, TimedSendsLandAtTheFramesOfTheirTimesOnePeriodLate) {
  EXPECT_TRUE(MidiOutIsTimed(handle_));
  constexpr int kNotes = 48;
  constexpr uint64_t kSpacingNs = 500'000;
  const uint64_t base = MonotonicNs() + 30'000'000;  // all sent before they are due
  for (int i = 0; i < kNotes; ++i) {
    ASSERT_EQ(MidiOutShortMsgAt(handle_, NoteOn(30 + i), base + i * kSpacingNs), MmResult::kNoError);
  }
  const std::vector<Landed> landed = Read(kNotes);
  ASSERT_EQ(landed.size(), static_cast<size_t>(kNotes));
  const double tolerance_us = 2 * landed[0].FrameUs();
  for (int i = 0; i < kNotes; ++i) {
    const Landed& note = landed[static_cast<size_t>(i)];
    EXPECT_EQ(note.bytes, NoteOnText(30 + i));
    const double due_us = static_cast<double>(base + i * kSpacingNs) / 1000.0;
    EXPECT_NEAR(static_cast<double>(note.usecs) - due_us, note.PeriodUs(), tolerance_us)
        << "note " << i;
    const double expected_frames = i * (kSpacingNs / 1e9) * note.rate;
    EXPECT_NEAR(static_cast<double>(note.frame - landed[0].frame), expected_frames, 2.0)
        << "note " << i;
  }
  EXPECT_GT(landed.back().frame - landed.front().frame, static_cast<int64_t>(landed[0].period));
}

// Timed and untimed sends leave in the order they were sent: a note due later
// holds back those sent after it, even one due earlier; a note already late
// goes at the start of the next cycle.
TEST_F(JackTimedOutput, UntimedSendsKeepTheirOrderWithTimedOnes) {
  const uint64_t now = MonotonicNs();
  ASSERT_EQ(MidiOutShortMsgAt(handle_, NoteOn(70), now + 15'000'000), MmResult::kNoError);
  ASSERT_EQ(MidiOutShortMsg(handle_, NoteOn(71)), MmResult::kNoError);
  ASSERT_EQ(MidiOutShortMsgAt(handle_, NoteOn(72), now + 2'000'000), MmResult::kNoError);
  ASSERT_EQ(MidiOutShortMsgAt(handle_, NoteOn(73), now - 1'000'000'000), MmResult::kNoError);
  ASSERT_EQ(MidiOutShortMsg(handle_, NoteOn(74)), MmResult::kNoError);
  const std::vector<Landed> landed = Read(5);
  ASSERT_EQ(landed.size(), 5u);
  for (size_t i = 0; i < landed.size(); ++i) {
    EXPECT_EQ(landed[i].bytes, NoteOnText(70 + static_cast<int>(i)));
    if (i > 0) {
      EXPECT_GE(landed[i].frame, landed[i - 1].frame);
    }
  }
  const double due_us = static_cast<double>(now + 15'000'000) / 1000.0;
  EXPECT_NEAR(static_cast<double>(landed[0].usecs) - due_us, landed[0].PeriodUs(),
              2 * landed[0].FrameUs());

  // Alone and a second late: at frame 0 of the cycle it is written in.
  ASSERT_EQ(MidiOutShortMsgAt(handle_, NoteOn(75), MonotonicNs() - 1'000'000'000),
            MmResult::kNoError);
  const std::vector<Landed> late = Read(1);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].bytes, NoteOnText(75));
  EXPECT_EQ(late[0].offset, 0);
}

// A time far ahead (a wrong clock, a garbage value) would hold back all that
// follows it; it is held a second at most.
TEST_F(JackTimedOutput, ATimeFarAheadHoldsTheOutputASecondAtMost) {
  const uint64_t sent = MonotonicNs();
  ASSERT_EQ(MidiOutShortMsgAt(handle_, NoteOn(80), sent + 3'600'000'000'000), MmResult::kNoError);
  ASSERT_EQ(MidiOutShortMsg(handle_, NoteOn(81)), MmResult::kNoError);
  const std::vector<Landed> landed = Read(2);
  ASSERT_EQ(landed.size(), 2u);
  EXPECT_EQ(landed[0].bytes, NoteOnText(80));
  EXPECT_EQ(landed[1].bytes, NoteOnText(81));
  const double held_us = static_cast<double>(landed[0].usecs) - static_cast<double>(sent) / 1000.0;
  EXPECT_NEAR(held_us, 1e6 + landed[0].PeriodUs(), 2 * landed[0].FrameUs());
}

TEST_F(JackPorts, AnOutputWhosePeerQuitsFailsQuietly) {
  const std::string name = Unique("Short-lived Sink");
  auto peer = StartPeer("sink", name);
  const int32_t device = FindDevice(true, name);
  ASSERT_GE(device, 0);
  MidiOutHandle handle = 0;
  ASSERT_EQ(MidiOutOpen(&handle, device), MmResult::kNoError);
  peer.reset();  // the peer and its port are gone

  // Within a moment the device notices by itself; sends until then go
  // nowhere, and none crashes.
  const auto end = Clock::now() + 5s;
  MmResult sent = MmResult::kNoError;
  while (sent == MmResult::kNoError && Clock::now() < end) {
    sent = MidiOutShortMsg(handle, 0x643C90);
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(sent, MmResult::kMidiNoDevice);
  EXPECT_EQ(MidiOutShortMsgAt(handle, 0x643C90, 0), MmResult::kMidiNoDevice);
  EXPECT_LT(DeviceNamed(true, name), 0);
  std::vector<uint8_t> sysex = {0xF0, 0x01, 0xF7};
  MidiHeader header;
  header.data = sysex.data();
  header.buffer_length = 3;
  MidiOutPrepareHeader(handle, &header);
  EXPECT_EQ(MidiOutLongMsg(handle, &header), MmResult::kMidiNoDevice);
  EXPECT_EQ(MidiOutUnprepareHeader(handle, &header), MmResult::kNoError);
  EXPECT_EQ(MidiOutClose(handle), MmResult::kNoError);
}

}  // namespace
}  // namespace vantel::mm
