// libnotevia's exports on the loopback backend: the same code as in the
// shared library, linked into the test so that the test's loopback ports and
// windows are the engine's.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <string>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/engine.hpp"
#include "engine/input_ring.hpp"
#include "engine/library_binding.hpp"
#include "engine/message_numbers.hpp"
#include "engine/notevia.h"
#include "engine/notevia.hpp"
#include "platform/mm/loopback.hpp"
#include "platform/mm/midi_devices.hpp"
#include "tests/engine/fakes.hpp"
#include "tests/engine/window_recorder.hpp"

namespace vantel::engine::testing {
namespace {

using namespace std::chrono_literals;
using mm::LoopbackMessage;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives the exported calls and their C++ wrappers from end to end inside one process. A test
// creates loopback ports, opens an output with STARTMIDI, sends or feeds in messages, and compares
// what the port recorded. Short messages are packed with the status in the lowest byte, so
// 0x643C90 is 90 3C 64. The engine behind the exports outlives each test, so settings must be put
// back by TearDown or by the test that changed them.
std::string Name(std::int16_t device) {
  // Room for the longest string the boundary can carry: one length byte and 255 characters, with
  // no terminating zero to rely on.
  std::uint8_t text[256];
  MIDINAME(text, device);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

class Notevia : public ::testing::Test {
 protected:
  // Also runs after a failed ASSERT. The timer goes first because killing it can still send
  // pending note-offs, which need the output that ENDMIDI closes.
  void TearDown() override {
    KILLMIDITIMER();
    ENDMIDI();
    SETUSEAWEMAN(0);
    SetManagerRoute(nullptr);
    SETMAINHANDLE(0);
    SETMIDIINPARAMS(0, 0, 0, 0, 0, 0, 0, 0);
  }
};

TEST_F(Notevia, AnswersDeviceQueriesAndPlaysTheMappersDevice) {
  mm::LoopbackOutputPort plain("Plain Port");
  mm::LoopbackOutputPort synth("AWE32 MIDI Synth", 2, 3);
  ASSERT_EQ(MIDIOUTDEVS(), 2);
  EXPECT_EQ(Name(1), "AWE32 MIDI Synth");
  EXPECT_EQ(MIDIMANUFACTURER(1), 2);
  EXPECT_EQ(MIDIPRODUCTID(1), 3);
  EXPECT_EQ(Name(7), "");
  EXPECT_EQ(MIDIMANUFACTURER(7), 0);
  EXPECT_FALSE(STARTMIDI(7));

  // -1 asks for the mapper's choice, here device 1, the synth, although the plain port comes
  // first; the plain port's count of 0 at the end confirms it.
  ASSERT_TRUE(STARTMIDI(-1));
  // An output is already open, so a second start is refused and the synth stays in use.
  EXPECT_FALSE(STARTMIDI(0));
  EXPECT_TRUE(MIDIOPEN());
  // 5 and 0 arrive as note 60 (5 * 12 + 0), the 3C in the first message.
  EXPECT_EQ(MIDINOTEON(0, 5, 0, 100), 0);
  // 8192 is the centre of the 14-bit range; split into 7-bit halves it is 00 and 40, low half
  // first.
  MIDIPITCHBEND(1, 8192);
  // Becomes four controller messages on channel 0: 63 and 62 select parameter 7F/15 (21 is 0x15),
  // then 06 and 26 carry the value. A value of 0 goes out as 40 00, the centre, not as 00 00.
  AWE32NRPN(0, 21, 0);
  ENDMIDI();
  EXPECT_FALSE(MIDIOPEN());
  // With the output closed a send reports 0 and goes nowhere, so the list below ends with the NRPN
  // messages.
  EXPECT_EQ(MIDIMSG(9, 0, 61, 100), 0);

  EXPECT_THAT(synth.Messages(),
              ElementsAre(LoopbackMessage::Short(0x643C90), LoopbackMessage::Short(0x4000E1),
                          LoopbackMessage::Short(0x7F63B0), LoopbackMessage::Short(0x1562B0),
                          LoopbackMessage::Short(0x4006B0), LoopbackMessage::Short(0x0026B0)));
  EXPECT_EQ(plain.Count(), 0u);
}

TEST_F(Notevia, SendsEachSysExOnlyOnceTheDeviceReturnedThePrevious) {
  mm::LoopbackOutputPort port("Slow Cable");
  ASSERT_EQ(MIDIOUTDEVS(), 1);
  ASSERT_TRUE(STARTMIDI(0));
  // From here the port keeps each long buffer until CompleteLongMessages, like a device that is
  // still transmitting it.
  port.HoldLongMessages(true);
  // The leading 3 is the length prefix, not part of the message.
  const std::uint8_t first[] = {3, 0xF0, 0x01, 0xF7};
  const std::uint8_t second[] = {3, 0xF0, 0x02, 0xF7};
  MIDISYSEX(first);

  std::atomic<bool> returned{false};
  std::thread device([&] {
    std::this_thread::sleep_for(50ms);
    // Set before the buffer is given back, so a MIDISYSEX that really waited cannot return while
    // this is still false.
    returned = true;
    port.CompleteLongMessages();
  });
  MIDISYSEX(second);  // waits for the first buffer
  EXPECT_TRUE(returned);
  device.join();
  // The second buffer is still held at this point; it is returned before TearDown closes the
  // output.
  port.CompleteLongMessages();
  EXPECT_THAT(port.Messages(), ElementsAre(LoopbackMessage::Long({0xF0, 0x01, 0xF7}),
                                           LoopbackMessage::Long({0xF0, 0x02, 0xF7})));
}

// Global because the route is a plain function pointer with no room for a context; the test clears
// it before use.
std::vector<std::uint32_t> manager_messages;
void RecordManagerMessage(std::int16_t high, std::int16_t low) {
  // Both halves go through uint16 first. A low half of 0x8000 or more is negative as int16, and
  // widening it directly would fill the upper 16 bits with ones and overwrite the high half.
  manager_messages.push_back((static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16) |
                             static_cast<std::uint16_t>(low));
}

TEST_F(Notevia, ManagerRouteTakesShortMessagesAndTheDeviceKeepsSysEx) {
  mm::LoopbackOutputPort port("Card");
  ASSERT_EQ(MIDIOUTDEVS(), 1);
  ASSERT_TRUE(STARTMIDI(0));
  manager_messages.clear();
  SetManagerRoute(&RecordManagerMessage);
  SETUSEAWEMAN(1);
  EXPECT_TRUE(USEAWEMAN());
  notevia::MidiMsg(notevia::MessageKind::Controller, 2, 7, 90);
  notevia::MidiSysEx(std::vector<std::uint8_t>{0xF0, 0x41, 0xF7});
  // Controller 7 with value 90 on channel 2 is B2 07 5A, split into high 0x005A and low 0x07B2.
  // The SysEx is absent here and appears on the port instead.
  EXPECT_THAT(manager_messages, ElementsAre(0x5A07B2u));
  EXPECT_THAT(port.Messages(), ElementsAre(LoopbackMessage::Long({0xF0, 0x41, 0xF7})));
}

TEST_F(Notevia, WrapperCutsSysExLongerThanTheBoundaryCarries) {
  mm::LoopbackOutputPort port("Card");
  ASSERT_EQ(notevia::MidiOutDevs(), 1);
  EXPECT_EQ(notevia::MidiName(0), "Card");
  ASSERT_TRUE(notevia::StartMidi(0));
  // 300 bytes do not fit behind a single length byte, so the first 255 go out and the other 45 are
  // dropped.
  std::vector<std::uint8_t> message(300, 0x11);
  message.front() = 0xF0;
  notevia::MidiSysEx(message);
  const auto received = port.Messages();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].bytes, std::vector<std::uint8_t>(message.begin(), message.begin() + 255));
}

TEST_F(Notevia, SendsFailQuietlyWhenTheDeviceGoesAway) {
  // Held by pointer so that the port can be destroyed while the engine still has it open.
  auto port = std::make_unique<mm::LoopbackOutputPort>("Unplugged");
  ASSERT_EQ(MIDIOUTDEVS(), 1);
  ASSERT_TRUE(STARTMIDI(0));
  port.reset();
  EXPECT_EQ(MIDIMSG(9, 0, 60, 100), static_cast<int32_t>(mm::MmResult::kMidiNoDevice));
  const std::uint8_t sysex[] = {3, 0xF0, 0x01, 0xF7};
  // Has no result to check: the point is that it returns, and that ENDMIDI can still close the
  // output afterwards.
  MIDISYSEX(sysex);
  ENDMIDI();
  EXPECT_FALSE(MIDIOPEN());
}

TEST_F(Notevia, InputFromADeviceIsPlayedPostedAndItsSysExQueued) {
  mm::LoopbackOutputPort synth("Synth");
  mm::LoopbackInputPort keys("Keys");
  ASSERT_EQ(MIDIOUTDEVS(), 1);
  ASSERT_EQ(MIDIINDEVS(), 1);
  ASSERT_TRUE(STARTMIDI(0));
  WindowRecorder main_window, component_window;
  SETMAINHANDLE(main_window.Handle());
  notevia::SetMidiInParams({.output_channel = 3, .upper_channel = 3, .lower_channel = 3, .split_point = -1,
                            .upper_velocity = -1, .lower_velocity = -1, .upper_shift = 0, .lower_shift = 0});

  InputRing ring;
  InputCallbackRecord record;
  // The callback gets this record as a bare address, so the record, the ring and the window must
  // all stay alive until the input is closed.
  record.ring = &ring.Buffer();
  record.window = component_window.Handle();
  mm::MidiInHandle input = 0;
  ASSERT_EQ(mm::MidiInOpen(&input, 0, notevia::MidiHandler(), reinterpret_cast<std::uintptr_t>(&record)),
            mm::MmResult::kNoError);
  std::vector<std::uint8_t> sysex_storage(64);
  mm::MidiHeader header;
  // The header only points at the storage; the vector must not be resized or destroyed while the
  // input holds the buffer.
  header.data = sysex_storage.data();
  header.buffer_length = static_cast<std::uint32_t>(sysex_storage.size());
  ASSERT_EQ(mm::MidiInPrepareHeader(input, &header), mm::MmResult::kNoError);
  ASSERT_EQ(mm::MidiInAddBuffer(input, &header), mm::MmResult::kNoError);
  ASSERT_EQ(mm::MidiInStart(input), mm::MmResult::kNoError);

  // A note-on with velocity 0 on channel 5, an active sensing byte and a SysEx. The note comes out
  // as a note-off with velocity 64 on channel 3 (83 3C 40), FE leaves no trace, and the SysEx
  // fills the header with 4 bytes. The checks do not wait for the synth, so they rely on Send
  // having delivered everything when it returns.
  keys.Send(std::vector<std::uint8_t>{0x95, 0x3C, 0x00, 0xFE, 0xF0, 0x01, 0x02, 0xF7});

  EXPECT_THAT(synth.Messages(), ElementsAre(LoopbackMessage::Short(0x403C83)));
  const auto& notified = main_window.Pump();
  ASSERT_EQ(notified.size(), 1u);
  EXPECT_EQ(notified[0].message, ToNumber(WindowMessage::MidiInNotify));
  EXPECT_EQ(notified[0].lParam, 0x403C83);
  const auto& told = component_window.Pump();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].message, ToNumber(InputMessage::Data));
  const auto queued = ring.Buffer().Take();
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->header, &header);
  EXPECT_EQ(header.bytes_recorded, 4u);

  // Reset ends the input's use of its buffers; only then can the header be unprepared and the
  // input closed.
  mm::MidiInReset(input);
  mm::MidiInUnprepareHeader(input, &header);
  EXPECT_EQ(mm::MidiInClose(input), mm::MmResult::kNoError);
}

TEST_F(Notevia, TimerDrainsDueEventsAndKillingItSendsThePendingNoteOffs) {
  mm::LoopbackOutputPort synth("Synth");
  ASSERT_EQ(MIDIOUTDEVS(), 1);
  ASSERT_TRUE(STARTMIDI(0));
  EffectScheduler& scheduler = LibraryEngine().Scheduler();
  LibraryEngine().Switches().echo_on = true;
  SETMIDITIMER();
  {
    // Schedule takes the held lock as an argument; the block releases it before the test starts
    // waiting for the timer.
    const auto held = scheduler.Busy().Acquire();
    const std::uint32_t now = scheduler.Now();
    scheduler.Schedule(held, EventQueueId::Echo, {9, 0, 60, 100, now + 20});
    // This event and the next are due far beyond the 5-second wait, so only KILLMIDITIMER can deal
    // with them.
    scheduler.Schedule(held, EventQueueId::Echo, {9, 0, 61, 100, now + 60'000});
    scheduler.Schedule(held, EventQueueId::Echo, {8, 0, 61, 64, now + 60'001});
  }
  EXPECT_TRUE(synth.WaitForCount(1, 5s));
  KILLMIDITIMER();
  LibraryEngine().Switches().echo_on = false;
  // The queued note-off at once, the queued note-on dropped, and the note
  // that did sound ended.
  EXPECT_THAT(synth.Messages(), ElementsAre(LoopbackMessage::Short(0x643C90), LoopbackMessage::Short(0x403D80),
                                            LoopbackMessage::Short(0x403C80)));
}

TEST_F(Notevia, PatternTableCrossesTheBoundaryAsPrefixedStrings) {
  // Two patterns, so the valid indexes are 0 and 1; the one parsed into index 2 below is dropped
  // and reads back as an empty string.
  notevia::SetupChords(2);
  notevia::ParseChord("Major", "4,3,5", 0);
  notevia::ParseChord("A Twenty-Char Name!!", "-5,-3,-4", 1);
  notevia::ParseChord("Nowhere", "1", 2);
  EXPECT_EQ(notevia::ChordForSave(0), "4,3,5");
  EXPECT_EQ(notevia::ChordForSave(1), "-5,-3,-4");
  EXPECT_EQ(notevia::ChordForSave(2), "");
  EXPECT_EQ(notevia::GetChordCount(1), 3);
  EXPECT_EQ(notevia::GetChordCount(-1), 0);
  notevia::ChordSetup(1);
  EXPECT_EQ(notevia::GetChordIndex(), 1);
  EXPECT_EQ(notevia::GetCurChordCount(), 3);
  // Differs from the stored name only in its last two characters, yet deletes it: at most the
  // first 18 of the 20 take part in the match.
  notevia::DeleteChord("A Twenty-Char Name??");
  EXPECT_EQ(notevia::GetChordCount(1), 0);
  std::uint8_t text[256];
  // Filled with a marker so that the length and text checked below must have been written by the
  // call.
  std::fill(std::begin(text), std::end(text), 0xEE);
  CHORDFORSAVE(text, 0);
  EXPECT_EQ(text[0], 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text + 1), 5), "4,3,5");
  PARSECHORD(nullptr, nullptr, 0);  // no strings at all: an unnamed empty pattern
  EXPECT_EQ(notevia::GetChordCount(0), 0);
  notevia::FreeChords();
  EXPECT_EQ(notevia::GetCurChordCount(), 0);
}

TEST_F(Notevia, EchoTablesAreTheCallersBytes) {
  std::array<notevia::EchoChannelEntry, 16> table{};
  for (std::uint8_t i = 0; i < table.size(); ++i) table[i] = {static_cast<std::uint8_t>(i + 3), -7, 1, 2, 64};
  notevia::SetEchoNrChannels(3);
  // False hands the table to the engine, true reads it back. Entries 0 and 1 are spoiled in
  // between, so their channels 3 and 4 can only come from the engine.
  notevia::EchoChanTable(table, false);
  table[0] = table[1] = {0, 5, 9, 9, 9};
  notevia::EchoChanTable(table, true);
  EXPECT_EQ(table[0].channel, 3);
  EXPECT_EQ(table[1].channel, 4);
  EXPECT_EQ(table[1].note_shift, 5) << "only channels come back";
  EXPECT_EQ(table[1].bank, 9);

  std::array<std::uint8_t, notevia::kChannelStateBytes> state{};
  notevia::SetEchoPanned(true);
  notevia::EchoInit(-1, -1, state);
  // Each channel has 9 bytes, with the pan value at offset 4. The three echo channels 3, 4 and 5
  // alternate between 127 and 0; channel 6 is not among them and keeps its 0.
  EXPECT_EQ(state[3 * 9 + 4], 127);
  EXPECT_EQ(state[4 * 9 + 4], 0);
  EXPECT_EQ(state[5 * 9 + 4], 127);
  ECHOINIT(-1, -1, nullptr);  // no table: the controllers only
  ECHOCHANTABLE(nullptr, 0);
  EXPECT_EQ(state[6 * 9 + 4], 0);

  // TearDown does not touch the echo tables, so plain ones are put back here for the tests that
  // follow.
  std::array<notevia::EchoChannelEntry, 16> defaults{};
  for (std::uint8_t i = 0; i < defaults.size(); ++i) defaults[i] = {static_cast<std::uint8_t>(i < 6 ? i : 0), 0, 0, 0, 64};
  notevia::SetEchoNrChannels(14);
  notevia::EchoChanTable(defaults, false);
  notevia::SetEchoNrChannels(6);
}

TEST_F(Notevia, EchoRepeatsAPlayedNoteOnTheRealTimer) {
  mm::LoopbackOutputPort synth("Synth");
  ASSERT_EQ(MIDIOUTDEVS(), 1);
  ASSERT_TRUE(STARTMIDI(0));
  notevia::SetEchoSrcChannel(9);
  notevia::SetEchoNrChannels(2);
  notevia::SetEchoDelay(10);
  notevia::SetFxEcho(true);
  EXPECT_TRUE(notevia::FxEcho());
  // Only the repeats are sent, not the note itself, so channel 9 is missing from the output. Two
  // echo channels give two repeats, which makes the list below exact; no note-off follows, so the
  // key still counts as held.
  notevia::FxNoteIn(notevia::MessageKind::NoteOn, 9, 60, 100);
  EXPECT_TRUE(synth.WaitForCount(2, 5s));
  notevia::SetFxEcho(false);
  // Switched off with the key still held: the repeats that sounded end.
  EXPECT_THAT(synth.Messages(), ElementsAre(LoopbackMessage::Short(0x413C90), LoopbackMessage::Short(0x373C91),
                                            LoopbackMessage::Short(0x403C80), LoopbackMessage::Short(0x403C81)));
  // Echo settings also survive TearDown and are restored by hand.
  notevia::SetEchoSrcChannel(14);
  notevia::SetEchoNrChannels(6);
  notevia::SetEchoDelay(110);
}

TEST_F(Notevia, KeyboardHookNeedsThePlatformsHook) {
  EXPECT_FALSE(HOOKKEYB());
  FakeKeyboardHook platform;
  SetKeyboardHook(&platform);
  EXPECT_TRUE(HOOKKEYB());
  UNHOOKKEYB();
  // The platform hook is local to this test while the engine lives on, so the engine must let go
  // of it before it is destroyed.
  SetKeyboardHook(nullptr);
  EXPECT_EQ(platform.installs, 1);
  EXPECT_EQ(platform.removals, 1);
}

}  // namespace
}  // namespace vantel::engine::testing
