// The engine's three execution contexts at once, for a few seconds, through
// the library's exports on loopback devices and the real timer: a MIDI input
// thread flooding the input callback, the 5 ms effect timer draining the
// queues and running the echo, the chord runs, their loops and the
// arpeggio, and the program calling in, playing notes into the effects and
// switching devices, routes, effects, their settings and patterns and the
// timer meanwhile. Run under ThreadSanitizer in CI; here it checks that
// every context got through and that no event was lost from the pool.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/engine.hpp"
#include "engine/input_ring.hpp"
#include "engine/library_binding.hpp"
#include "engine/message_numbers.hpp"
#include "engine/notevia.h"
#include "engine/short_message.hpp"
#include "platform/mm/loopback.hpp"
#include "platform/mm/midi_devices.hpp"
#include "tests/engine/fakes.hpp"
#include "tests/engine/sounding_check.hpp"
#include "tests/engine/window_recorder.hpp"

namespace vantel::engine::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kInputChannel = 3;    // where the callback plays
constexpr std::uint8_t kProgramChannel = 9;  // what the program sends itself
constexpr std::uint8_t kTimerChannel = 5;    // what the queues hold
constexpr std::uint8_t kChordSource = 6;
constexpr std::uint8_t kChordTarget = 12;
constexpr std::uint8_t kArpeggioChannel = 13;
constexpr std::array<std::uint8_t, 2> kEchoChannels{10, 11};

void LengthPrefixed(std::array<std::uint8_t, 256>& buffer, std::string_view text) {
  buffer[0] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), buffer.begin() + 1);
}

void SetUpEffects() {
  std::array<std::uint8_t, 256> name{}, text{};
  SETUPCHORDS(2);
  LengthPrefixed(name, "Major");
  LengthPrefixed(text, "4,3,5");
  PARSECHORD(name.data(), text.data(), 0);
  LengthPrefixed(name, "Down");
  LengthPrefixed(text, "-2,-1");
  PARSECHORD(name.data(), text.data(), 1);
  CHORDSETUP(0);
  SETCHORDSRCCHANNEL(kChordSource);
  SETCHORDTARGETCHANNEL(kChordTarget);
  SETCHORDDELAY(20);
  SETCHORDNOTES(6);
  SETCHORDLOOPING(1);
  SETARPEGGNOTELEN(15);

  std::array<std::uint8_t, 14 * 5> table{};
  for (std::size_t i = 0; i < kEchoChannels.size(); ++i) table[i * 5] = kEchoChannels[i];
  SETECHONRCHANNELS(static_cast<std::int16_t>(kEchoChannels.size()));
  ECHOCHANTABLE(table.data(), 0);
  SETECHODELAY(15);
  SETECHOSRCCHANNEL(kChordTarget);  // chord notes echoed

  SETARPEGGCHANNEL(kArpeggioChannel);
  SETARPEGGINTERVAL(10);
  SETARPEGGEXTRA(3);
  SETFXECHO(1);
  SETFXCHORD(1);
  SETFXARPEGG(1);
  SETFXCHORD(1);  // both running: the program never does this, the engine must bear it
}

// One round of the program's effect work: notes into the effects, and now
// and then a setting, a pattern or a switch.
void DriveEffects(int round, std::mt19937& random) {
  const auto note = static_cast<std::int16_t>(40 + random() % 60);
  FXNOTEIN(9, kChordSource, note, 100);
  FXNOTEIN(8, kChordSource, note, 64);
  FXNOTEIN(9, kArpeggioChannel, note, 90);
  if (round % 3 == 0) FXNOTEIN(8, kArpeggioChannel, note, 64);
  switch (round % 40) {
    case 1: SETCHORDTYPE(static_cast<std::int16_t>(random() % 4)); break;
    case 3: SETCHORDINDEX(static_cast<std::int16_t>(random() % 2)); break;
    case 5: SETARPEGGREVERSE(static_cast<std::uint8_t>(random() % 2)); break;
    case 7: SETARPEGGSORT(static_cast<std::uint8_t>(random() % 2)); break;
    case 9: SETARPEGGBACK(static_cast<std::uint8_t>(random() % 2)); break;
    case 11: SETARPEGGMODE(static_cast<std::int16_t>(random() % 2)); break;
    case 13: SETCHORDINVERTED(static_cast<std::uint8_t>(random() % 2)); break;
    case 15: SETCHORDSTOPONNEW(static_cast<std::uint8_t>(random() % 2)); break;
    case 17: SETECHOSRCCHANNEL(random() % 2 ? kChordTarget : kArpeggioChannel); break;
    case 19: ECHOINIT(-1, -1, nullptr); break;
    case 21: ARPEGGSTOP(); break;
    case 23: SETCHORDGUESSING(static_cast<std::uint8_t>(random() % 2)); break;
    case 25: SETCHORDFIXLEN(static_cast<std::uint8_t>(random() % 2)); break;
    case 27: SETCHORDLOOPING(static_cast<std::uint8_t>(random() % 2)); break;
    case 29: SETARPEGGEXTRA(static_cast<std::int16_t>(random() % 6)); break;
    case 31: SETFXARPEGG(static_cast<std::uint8_t>(random() % 2)); break;
    case 33: SETFXCHORD(1); break;
    case 35:
      RECORDSTART();
      FXNOTEIN(9, kChordSource, 60, 100);
      FXNOTEIN(9, kChordSource, 64, 100);
      RECORDSTOP();
      RECREPLACECHORD(1);
      break;
    default: break;
  }
}

std::atomic<int> manager_calls{0};
void CountManagerCall(std::int16_t, std::int16_t) { manager_calls.fetch_add(1, std::memory_order_relaxed); }

TEST(Concurrency, InputTimerAndProgramRunTogether) {
  mm::LoopbackOutputPort synth("Synth");
  mm::LoopbackInputPort keys("Keys");
  ASSERT_EQ(MIDIOUTDEVS(), 1);
  ASSERT_EQ(MIDIINDEVS(), 1);
  ASSERT_TRUE(STARTMIDI(0));
  WindowRecorder main_window, component_window;
  SETMAINHANDLE(main_window.Handle());
  SETMIDIINPARAMS(kInputChannel, kInputChannel, kInputChannel, -1, -1, -1, 0, 0);

  InputRing ring(64);
  InputCallbackRecord record;
  record.ring = &ring.Buffer();
  record.window = component_window.Handle();
  const auto instance = reinterpret_cast<std::uintptr_t>(&record);
  mm::MidiInHandle input = 0;
  ASSERT_EQ(mm::MidiInOpen(&input, 0, &MIDIHANDLER, instance), mm::MmResult::kNoError);
  ASSERT_EQ(mm::MidiInStart(input), mm::MmResult::kNoError);

  Engine& engine = LibraryEngine();
  EffectScheduler& scheduler = engine.Scheduler();
  SetUpEffects();

  std::atomic<bool> stop{false};
  std::atomic<std::uint32_t> long_inputs{0};
  std::thread midi_input([&] {
    std::uint8_t note = 0;
    while (!stop.load(std::memory_order_relaxed)) {
      for (int i = 0; i < 8; ++i) {
        note = static_cast<std::uint8_t>((note + 7) % 128);
        const std::uint8_t bytes[] = {0x90, note, static_cast<std::uint8_t>(i % 2 ? 0 : 100), 0xFE};
        keys.Send(bytes);
      }
      MIDIHANDLER(input, ToNumber(InputMessage::LongData), instance, 0x1000, 1);
      long_inputs.fetch_add(1, std::memory_order_relaxed);
      std::this_thread::sleep_for(200us);
    }
  });

  std::array<int, 16> sent_on_channel{};
  auto count_sent = [&] {
    for (const mm::LoopbackMessage& message : synth.Take()) {
      if (!message.is_long) ++sent_on_channel[ChannelOf(message.short_message)];
    }
  };
  std::uint32_t taken = 0;
  std::mt19937 random(7);
  const std::uint8_t sysex[] = {4, 0xF0, 0x7D, 0x01, 0xF7};
  const auto end = std::chrono::steady_clock::now() + 3s;
  for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
    MIDIMSG(11, kProgramChannel, 7, round % 128);
    {
      const auto held = scheduler.Busy().Acquire();
      const std::uint32_t now = scheduler.Now();
      for (int i = 0; i < 4; ++i) {
        const auto queue = static_cast<EventQueueId>(random() % 4);
        const auto kind = static_cast<std::uint8_t>(i % 2 ? 8 : 9);
        scheduler.Schedule(held, queue, {kind, kTimerChannel, 60, 64, static_cast<std::uint32_t>(now + 1 + random() % 20)});
      }
    }
    while (ring.Buffer().Take()) ++taken;
    DriveEffects(round, random);
    if (round % 20 == 0) {
      // Now and then the input plays on the arpeggiator's channel, which
      // leaves its notes to it.
      SETMIDIINPARAMS(round % 100 == 0 ? kArpeggioChannel : kInputChannel, 130, 130,
                      static_cast<std::int16_t>(round % 3 ? -1 : 64), 130, 130, 130, 130);
      SETUSEAWEMAN(round % 40 == 0);
      SetManagerRoute(round % 60 == 0 ? nullptr : &CountManagerCall);
      if (round % 80 == 0) SETFXCHORD(0);
      main_window.Pump();
      component_window.Pump();
    }
    if (round % 30 == 0) MIDISYSEX(sysex);
    if (round % 50 == 0) {
      ENDMIDI();
      STARTMIDI(0);
    }
    if (round % 100 == 0) {
      KILLMIDITIMER();
      SETMIDITIMER();
    }
    if (round % 500 == 0) SETFXARPEGG(1);
    if (round % 10 == 0) count_sent();
    std::this_thread::sleep_for(50us);
  }
  stop = true;
  midi_input.join();
  SETFXARPEGG(0);
  SETFXCHORD(0);
  SETFXECHO(0);
  KILLMIDITIMER();
  FREECHORDS();
  SETUSEAWEMAN(0);
  SetManagerRoute(nullptr);
  while (ring.Buffer().Take()) ++taken;
  count_sent();

  EXPECT_GT(sent_on_channel[kInputChannel], 0) << "the input callback played";
  EXPECT_GT(sent_on_channel[kProgramChannel], 0) << "the program sent";
  EXPECT_GT(sent_on_channel[kTimerChannel], 0) << "the timer drained";
  EXPECT_GT(sent_on_channel[kChordTarget], 0) << "chord runs played";
  EXPECT_GT(sent_on_channel[kEchoChannels[0]] + sent_on_channel[kEchoChannels[1]], 0) << "the echo repeated";
  EXPECT_GT(sent_on_channel[kArpeggioChannel], 0) << "the arpeggio played";
  EXPECT_GT(manager_calls.load(), 0) << "the manager route was used";
  EXPECT_GT(taken, 0u);
  EXPECT_LE(taken, long_inputs.load());
  {
    const auto held = scheduler.Busy().Acquire();
    EXPECT_EQ(scheduler.Pool().FreeCount(held), scheduler.Pool().Capacity()) << "every event came back";
  }
  mm::MidiInReset(input);
  mm::MidiInClose(input);
  ENDMIDI();
  SETMAINHANDLE(0);
}

// The coupled configuration under load: a MIDI keyboard flooding the
// chord effect's source channel, which the program hands on to the effects
// as it is told of each note, the chord notes echoed (the echo's source is
// the chord target), and the program playing keys of its own, some
// released within the same millisecond, while it toggles the echo and
// changes patterns, note lengths, fresh start and delays. Once the keys are
// up and the queues have emptied, with both effects still on, nothing the
// engine sent may still sound.
TEST(Concurrency, CoupledEffectsUnderAFloodLeaveNothingSounding) {
  mm::LoopbackPortOptions options;
  options.name = "Synth";
  options.capacity = 1 << 20;
  mm::LoopbackOutputPort synth(options);
  mm::LoopbackInputPort keys("Keys");
  ASSERT_EQ(MIDIOUTDEVS(), 1);
  ASSERT_EQ(MIDIINDEVS(), 1);
  ASSERT_TRUE(STARTMIDI(0));
  WindowRecorder main_window;
  SETMAINHANDLE(main_window.Handle());
  SETMIDIINPARAMS(kChordSource, kChordSource, kChordSource, -1, -1, -1, 0, 0);
  InputRing ring(64);
  InputCallbackRecord record;
  record.ring = &ring.Buffer();
  const auto instance = reinterpret_cast<std::uintptr_t>(&record);
  mm::MidiInHandle input = 0;
  ASSERT_EQ(mm::MidiInOpen(&input, 0, &MIDIHANDLER, instance), mm::MmResult::kNoError);
  ASSERT_EQ(mm::MidiInStart(input), mm::MmResult::kNoError);

  SetUpEffects();
  SETFXARPEGG(0);
  SETCHORDLOOPING(0);
  SETCHORDNOTES(4);
  SETCHORDTYPE(0);
  SETCHORDGUESSING(0);
  SETFXCHORD(1);

  std::atomic<bool> stop{false};
  std::thread flood([&] {
    std::mt19937 random(3);
    while (!stop.load(std::memory_order_relaxed)) {
      const auto note = static_cast<std::uint8_t>(36 + random() % 48);
      keys.SendShort(0x640090u | (static_cast<std::uint32_t>(note) << 8) | kChordSource);
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
      // Half of the releases as note-ons of velocity 0.
      keys.SendShort((random() % 2 ? 0x400080u : 0x000090u) | (static_cast<std::uint32_t>(note) << 8) | kChordSource);
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 1000));
    }
  });

  // The program's side: every note it is told of goes into the effects.
  std::size_t told = 0;
  const auto hand_on = [&] {
    const auto& notified = main_window.Pump();
    for (; told < notified.size(); ++told) {
      if (notified[told].message != ToNumber(WindowMessage::MidiInNotify)) continue;
      const auto message = static_cast<std::uint32_t>(notified[told].lParam);
      FXNOTEIN(static_cast<std::int16_t>(KindOf(message)), static_cast<std::int16_t>(ChannelOf(message)),
               static_cast<std::int16_t>(Data1Of(message)), static_cast<std::int16_t>(Data2Of(message)));
    }
  };
  std::mt19937 random(17);
  const auto end = std::chrono::steady_clock::now() + 4s;
  for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
    hand_on();
    const auto note = static_cast<std::int16_t>(40 + random() % 50);
    FXNOTEIN(9, kChordSource, note, 100);
    if (random() % 3 != 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 20'000));
    FXNOTEIN(8, kChordSource, note, 64);
    if (round % 25 == 0) SETFXECHO(static_cast<std::uint8_t>(random() % 2));
    if (round % 40 == 7) SETCHORDINDEX(static_cast<std::int16_t>(random() % 2));
    if (round % 60 == 11) SETCHORDFIXLEN(static_cast<std::uint8_t>(random() % 2));
    if (round % 45 == 13) SETCHORDSTOPONNEW(static_cast<std::uint8_t>(random() % 2));
    if (round % 30 == 17) SETECHODELAY(static_cast<std::uint16_t>(5 + random() % 40));
    if (round % 35 == 19) SETCHORDDELAY(static_cast<std::uint16_t>(5 + random() % 30));
    if (round % 50 == 23) SETCHORDINVERTED(static_cast<std::uint8_t>(random() % 2));
    if (round % 55 == 29) SETCHORDTYPE(static_cast<std::int16_t>(random() % 4));
    if (round % 65 == 31) SETCHORDGUESSING(static_cast<std::uint8_t>(random() % 2));
  }
  stop = true;
  flood.join();
  std::this_thread::sleep_for(20ms);
  hand_on();
  SETFXECHO(1);
  EXPECT_TRUE(WaitUntilDrained(LibraryEngine().Scheduler(), 10s));

  const Sounding sounding = SoundingOn(synth.Messages());
  EXPECT_EQ(synth.Dropped(), 0u);
  EXPECT_EQ(LibraryEngine().Scheduler().Pool().Dropped(), 0u);
  EXPECT_GT(sounding.note_ons, 1000);
  EXPECT_THAT(sounding.left, ::testing::IsEmpty());

  SETFXCHORD(0);
  SETFXECHO(0);
  KILLMIDITIMER();
  FREECHORDS();
  mm::MidiInReset(input);
  mm::MidiInClose(input);
  ENDMIDI();
  SETMAINHANDLE(0);
  SETMIDIINPARAMS(0, 0, 0, 0, 0, 0, 0, 0);
}

// Keys of an external keyboard held while the program moves every input
// setting at random on its own thread: whatever each note-on met, every note
// played and every note posted is ended by a note-off on its own channel and
// note.
TEST(Concurrency, HeldInputKeysAreReleasedWhereTheyPlayedWhileSettingsChange) {
  EngineRig rig;
  rig.engine.Windows().main = 1;
  ASSERT_TRUE(rig.engine.Output().Start(0));
  InputHandler& input = rig.engine.Input();
  input.SetParams({0, 0, 0, -1, -1, -1, 0, 0});

  std::atomic<bool> done{false};
  std::thread keyboard([&] {
    std::mt19937 random(11);
    const auto deliver = [&](std::uint32_t message) {
      input.Handle(1, ToNumber(InputMessage::Data), 0, message, 0);
    };
    for (int round = 0; round < 20'000; ++round) {
      // A few distinct keys at once, on any incoming channel, released in
      // another order; half of the releases as note-ons of velocity 0.
      std::vector<std::uint32_t> keys;
      const int held = 1 + static_cast<int>(random() % 6);
      for (int i = 0; i < held; ++i) {
        const std::uint32_t key = (random() % 16) | ((random() % 128) << 8);
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
      }
      for (std::uint32_t key : keys) deliver(0x90 | key | (100u << 16));
      std::shuffle(keys.begin(), keys.end(), random);
      for (std::uint32_t key : keys) deliver(random() % 2 ? 0x80 | key | (30u << 16) : 0x90 | key);
    }
    done = true;
  });
  std::mt19937 random(5);
  const auto any = [&](int low, int high) { return static_cast<std::int16_t>(low + static_cast<int>(random() % (high - low + 1))); };
  while (!done.load()) {
    input.SetParams({any(0, 15), any(0, 15), any(0, 15), any(-1, 127), any(-1, 127), any(-1, 127),
                     any(-2, 2), any(-2, 2)});
    std::this_thread::yield();
  }
  keyboard.join();

  // Sounding notes per channel and note: note-ons count up, note-offs down.
  const auto balance = [](const std::vector<std::uint32_t>& messages) {
    std::array<int, 16 * 128> sounding{};
    int notes = 0;
    for (std::uint32_t message : messages) {
      const unsigned kind = KindOf(message);
      if (kind != 8 && kind != 9) continue;
      sounding[ChannelOf(message) * 128 + Data1Of(message)] += kind == 9 ? 1 : -1;
      notes += kind == 9;
    }
    const auto left = static_cast<int>(std::count_if(sounding.begin(), sounding.end(), [](int n) { return n != 0; }));
    return std::pair{notes, left};
  };
  const auto [played, left_playing] = balance(rig.log.Messages());
  std::vector<std::uint32_t> posted;
  for (const Posted& message : rig.windows.posted) posted.push_back(static_cast<std::uint32_t>(message.lparam));
  const auto [notified, left_notified] = balance(posted);
  EXPECT_GT(played, 10'000);
  EXPECT_EQ(left_playing, 0) << "notes left sounding";
  EXPECT_EQ(notified, played);
  EXPECT_EQ(left_notified, 0) << "notes the main window was never told had ended";
}

// The ring's two sides on two threads: nothing is lost, nothing read twice.
TEST(Concurrency, RingBufferKeepsEveryEventInOrder) {
  InputRing ring(16);
  constexpr std::uint32_t kEvents = 200'000;
  std::thread writer([&] {
    for (std::uint32_t i = 0; i < kEvents;) {
      if (ring.Buffer().Put({i, 0, nullptr})) ++i;
    }
  });
  std::uint32_t expected = 0;
  while (expected < kEvents) {
    if (const auto event = ring.Buffer().Take()) {
      ASSERT_EQ(event->time, expected);
      ++expected;
    }
  }
  writer.join();
  EXPECT_EQ(ring.Buffer().held.load(), 0);
}

}  // namespace
}  // namespace vantel::engine::testing
