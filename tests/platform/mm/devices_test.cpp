// The device model on the loopback backend: enumeration, the mapper, short and
// long messages, input callbacks, vanished ports, concurrent senders.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/mm/loopback.hpp"
#include "platform/mm/midi_devices.hpp"
#include "platform/mm/virtual_port.hpp"

namespace vantel::mm {

// Readable failures: "short 0x643c90" / "long f0 7e .. f7".
void PrintTo(const LoopbackMessage& message, std::ostream* out) {
  // GoogleTest finds PrintTo through the argument's namespace, so it stands in vantel::mm beside
  // LoopbackMessage and outside the unnamed namespace.
  if (!message.is_long) {
    *out << "short 0x" << std::hex << message.short_message << std::dec;
    return;
  }
  *out << "long";
  for (uint8_t byte : message.bytes) *out << ' ' << std::hex << int{byte} << std::dec;
}

namespace {

using ::testing::ElementsAre;

// Pack(0x90, 60, 100) is 0x643C90. Nothing is masked, so data bytes above 127 go through, and a
// data byte may stand in the status place to test running status.
constexpr uint32_t Pack(uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0) {
  return status | (uint32_t{data1} << 8) | (uint32_t{data2} << 16);
}

class LoopbackDevices : public ::testing::Test {
 protected:
  // A fatal failure in SetUp skips the test body, so no test runs on another backend when the
  // loopback can't be selected.
  void SetUp() override { ASSERT_EQ(SelectMidiBackend(MidiBackendKind::kLoopback), MmResult::kNoError); }
};

// Everything a device callback received, in order.
struct CallbackLog {
  struct Call {
    uint16_t handle;
    uint16_t message;
    uintptr_t instance;
    // For a finished or received long message this is the header's address, and for short input
    // the packed message. With input, param2 holds the milliseconds since the start.
    uintptr_t param1;
    uintptr_t param2;
  };
  std::mutex mutex;
  std::vector<Call> calls;

  // The callback is a plain function, so the log's address travels as the instance value given at
  // open and is turned back into a pointer here.
  static void Record(uint16_t handle, uint16_t message, uintptr_t instance, uintptr_t param1,
                     uintptr_t param2) {
    auto* log = reinterpret_cast<CallbackLog*>(instance);
    std::lock_guard lock(log->mutex);
    log->calls.push_back({handle, message, instance, param1, param2});
  }
  // The device keeps this address until it is closed, so the log must stay in place and outlive
  // the handle.
  uintptr_t Instance() { return reinterpret_cast<uintptr_t>(this); }
  std::vector<uint16_t> Messages() {
    std::lock_guard lock(mutex);
    std::vector<uint16_t> numbers;
    for (const Call& call : calls) numbers.push_back(call.message);
    return numbers;
  }
};

// A prepared-able long message with its own storage.
struct LongBuffer {
  // The header points into `bytes`, so the vector must not be resized while the header is in use.
  // A copy of this struct would still point at the first one's storage.
  explicit LongBuffer(std::vector<uint8_t> content) : bytes(std::move(content)) {
    header.data = bytes.data();
    header.buffer_length = static_cast<uint32_t>(bytes.size());
  }
  std::vector<uint8_t> bytes;
  MidiHeader header;
};

MidiOutCaps OutCaps(int32_t device) {
  MidiOutCaps caps;
  // EXPECT and not ASSERT, because an ASSERT can't be used in a function that returns a value. On
  // failure the caller gets the default capabilities.
  EXPECT_EQ(MidiOutGetDevCaps(device, caps), MmResult::kNoError) << device;
  return caps;
}

TEST_F(LoopbackDevices, ListsPortsInOrderWithTheirCapabilities) {
  LoopbackOutputPort synth("Test Synth", kManufacturerCreative, 7);
  LoopbackOutputPort other("A port with a name much longer than thirty-one bytes");
  LoopbackInputPort keys("Test Keys", 0, 3);

  // Counting is what refreshes the device list. Numbers given to the other calls refer to the list
  // as it was last counted.
  ASSERT_EQ(MidiOutGetNumDevs(), 2u);
  const MidiOutCaps first = OutCaps(0);
  EXPECT_EQ(first.Name(), "Test Synth");
  EXPECT_EQ(first.manufacturer_id, kManufacturerCreative);
  EXPECT_EQ(first.product_id, 7);
  EXPECT_EQ(first.technology, kTechnologySynth);
  const MidiOutCaps second = OutCaps(1);
  EXPECT_EQ(second.Name(), "A port with a name much longer ");  // 31 bytes
  EXPECT_EQ(second.manufacturer_id, 0);
  // Compared with the port's own name, not with the name in the capabilities, which is cut at 31
  // bytes.
  EXPECT_EQ(MidiOutGetPortId(1), other.Name());

  ASSERT_EQ(MidiInGetNumDevs(), 1u);
  MidiInCaps in;
  ASSERT_EQ(MidiInGetDevCaps(0, in), MmResult::kNoError);
  EXPECT_EQ(in.Name(), "Test Keys");
  EXPECT_EQ(in.product_id, 3);

  MidiOutCaps none;
  // With two outputs, 2 is the first number past the end, as 1 is for the single input. The mapper
  // exists for output only, so input refuses its number.
  EXPECT_EQ(MidiOutGetDevCaps(2, none), MmResult::kBadDeviceId);
  EXPECT_EQ(MidiInGetDevCaps(1, in), MmResult::kBadDeviceId);
  EXPECT_EQ(MidiInGetDevCaps(kMidiMapper, in), MmResult::kBadDeviceId);
}

TEST_F(LoopbackDevices, OpenDeviceKeepsItsPortWhenTheListChanges) {
  auto first = std::make_unique<LoopbackOutputPort>("First");
  LoopbackOutputPort second("Second");
  ASSERT_EQ(MidiOutGetNumDevs(), 2u);
  MidiOutHandle handle = 0;
  // Number 1 is "Second" at this point. The handle must stay with that port whatever the number
  // means later.
  ASSERT_EQ(MidiOutOpen(&handle, 1, nullptr, 0), MmResult::kNoError);

  first.reset();
  LoopbackOutputPort third("Third");
  // Until counted again, device numbers keep meaning the old list.
  EXPECT_EQ(OutCaps(1).Name(), "Second");
  // The new count drops "First", so "Second" moves from 1 to 0 and "Third" becomes 1.
  ASSERT_EQ(MidiOutGetNumDevs(), 2u);
  EXPECT_EQ(OutCaps(0).Name(), "Second");
  EXPECT_EQ(OutCaps(1).Name(), "Third");

  // The handle was opened as number 1, which now means "Third", yet the message must arrive at
  // "Second".
  EXPECT_EQ(MidiOutShortMsg(handle, Pack(0x90, 60, 100)), MmResult::kNoError);
  EXPECT_THAT(second.Messages(), ElementsAre(LoopbackMessage::Short(Pack(0x90, 60, 100))));
  EXPECT_EQ(third.Count(), 0u);
  EXPECT_EQ(MidiOutClose(handle), MmResult::kNoError);
}

TEST_F(LoopbackDevices, MapperOpensFirstCardPortElseDeviceZero) {
  struct Case {
    std::vector<uint16_t> manufacturers;
    std::optional<size_t> expected;  // port that gets the message; none: no device
  };
  // In the first case ports 1 and 2 both match and the lower number wins. With no match the mapper
  // falls back to port 0, and with no ports at all the open fails.
  const Case cases[] = {
      {{0, kManufacturerCreative, kManufacturerCreative}, 1},
      {{0, 0}, 0},
      {{kManufacturerCreative}, 0},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Made anew for each case and destroyed at its end, so no ports are left over for the next
    // one.
    std::vector<std::unique_ptr<LoopbackOutputPort>> ports;
    for (size_t i = 0; i < c.manufacturers.size(); ++i) {
      ports.push_back(std::make_unique<LoopbackOutputPort>("Port " + std::to_string(i),
                                                           c.manufacturers[i]));
    }
    // Without this count the mapper would choose from the list of the case before.
    MidiOutGetNumDevs();
    MidiOutHandle handle = 0;
    const MmResult opened = MidiOutOpen(&handle, kMidiMapper);
    if (!c.expected) {
      EXPECT_EQ(opened, MmResult::kMidiNoDevice);
      // A failed open leaves the handle at 0.
      EXPECT_EQ(handle, 0);
      continue;
    }
    ASSERT_EQ(opened, MmResult::kNoError);
    // One message shows where the mapper went: the expected port counts 1 and all others 0.
    MidiOutShortMsg(handle, Pack(0xC0, 5));
    for (size_t i = 0; i < ports.size(); ++i) {
      EXPECT_EQ(ports[i]->Count(), i == *c.expected ? 1u : 0u) << "port " << i;
    }
    MidiOutCaps caps;
    ASSERT_EQ(MidiOutGetDevCaps(kMidiMapper, caps), MmResult::kNoError);
    EXPECT_EQ(caps.Name(), ports[*c.expected]->Name());
    // Closed before the ports go at the end of the case, so no open handle is carried into the
    // next one.
    MidiOutClose(handle);
  }
}

TEST_F(LoopbackDevices, RefusesBadDeviceNumbersAndHandles) {
  LoopbackOutputPort port("Only");
  LoopbackInputPort keys("Keys");
  MidiOutGetNumDevs();
  MidiInGetNumDevs();
  MidiOutHandle out = 0;
  MidiInHandle in = 0;
  // With one output, 1 is just past the end and 99 far past it. -2 is a negative number that isn't
  // the mapper's.
  for (int32_t device : {1, 99, -2}) {
    EXPECT_EQ(MidiOutOpen(&out, device), MmResult::kBadDeviceId) << device;
    EXPECT_EQ(out, 0);
  }
  EXPECT_EQ(MidiInOpen(&in, 1, nullptr), MmResult::kBadDeviceId);
  EXPECT_EQ(MidiInOpen(&in, kMidiMapper, nullptr), MmResult::kBadDeviceId);
  EXPECT_EQ(MidiOutOpen(nullptr, 0), MmResult::kInvalidParam);

  EXPECT_EQ(MidiOutShortMsg(0, Pack(0x90, 60, 1)), MmResult::kInvalidHandle);
  ASSERT_EQ(MidiOutOpen(&out, 0), MmResult::kNoError);
  ASSERT_EQ(MidiInOpen(&in, 0, nullptr), MmResult::kNoError);
  // Both handles are open here, so it is the wrong direction alone that makes each call fail.
  EXPECT_EQ(MidiInStart(out), MmResult::kInvalidHandle);  // an output's handle
  EXPECT_EQ(MidiOutShortMsg(in, Pack(0x90, 60, 1)), MmResult::kInvalidHandle);
  ASSERT_EQ(MidiOutClose(out), MmResult::kNoError);
  ASSERT_EQ(MidiInClose(in), MmResult::kNoError);
  // Closed handles stay invalid, also once their slot is in use again.
  MidiOutHandle again = 0;
  ASSERT_EQ(MidiOutOpen(&again, 0), MmResult::kNoError);
  // The device number is the same but the handle must be new. If the value came back, the old
  // handle would reach the new device.
  EXPECT_NE(again, out);
  EXPECT_EQ(MidiOutShortMsg(out, Pack(0x90, 60, 1)), MmResult::kInvalidHandle);
  EXPECT_EQ(MidiOutClose(out), MmResult::kInvalidHandle);
  EXPECT_EQ(MidiInClose(in), MmResult::kInvalidHandle);
  MidiOutClose(again);
  // None of the refused sends above may have reached the port.
  EXPECT_EQ(port.Count(), 0u);
}

TEST_F(LoopbackDevices, ShortAndLongMessagesArriveInOrderAndComeBackDone) {
  LoopbackOutputPort synth("Test Synth", kManufacturerCreative);
  MidiOutGetNumDevs();
  CallbackLog log;
  MidiOutHandle handle = 0;
  ASSERT_EQ(MidiOutOpen(&handle, 0, CallbackLog::Record, log.Instance()), MmResult::kNoError);

  LongBuffer sysex({0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7});
  // An unprepared header is refused before anything is sent: the port's list below holds the SysEx
  // once, and the log has one done message.
  EXPECT_EQ(MidiOutLongMsg(handle, &sysex.header), MmResult::kMidiUnprepared);
  ASSERT_EQ(MidiOutPrepareHeader(handle, &sysex.header), MmResult::kNoError);
  EXPECT_EQ(MidiOutShortMsg(handle, Pack(0x90, 60, 100)), MmResult::kNoError);
  EXPECT_EQ(MidiOutLongMsg(handle, &sysex.header), MmResult::kNoError);
  // The loopback finishes a long message within the call unless told to hold it, so the header is
  // done and out of the queue on return.
  EXPECT_TRUE(HeaderIsDone(sysex.header));
  EXPECT_EQ(LoadHeaderFlags(sysex.header) & kMidiHeaderInQueue, 0u);
  EXPECT_EQ(MidiOutShortMsg(handle, Pack(0x80, 60, 64)), MmResult::kNoError);
  // Out-of-range data bytes reach the device as they are.
  EXPECT_EQ(MidiOutShortMsg(handle, Pack(0x93, 200, 255)), MmResult::kNoError);
  ASSERT_EQ(MidiOutUnprepareHeader(handle, &sysex.header), MmResult::kNoError);
  EXPECT_EQ(LoadHeaderFlags(sysex.header) & kMidiHeaderPrepared, 0u);
  // Closing comes before the log is read, as its calls are then looked at directly, without the
  // lock.
  ASSERT_EQ(MidiOutClose(handle), MmResult::kNoError);

  EXPECT_THAT(synth.Messages(),
              ElementsAre(LoopbackMessage::Short(Pack(0x90, 60, 100)),
                          LoopbackMessage::Long(sysex.bytes),
                          LoopbackMessage::Short(Pack(0x80, 60, 64)),
                          LoopbackMessage::Short(Pack(0x93, 200, 255))));
  // Short messages cause no callback, so the long one's return is all that stands between open and
  // close.
  EXPECT_THAT(log.Messages(), ElementsAre(kMomOpen, kMomDone, kMomClose));
  // The header's address comes back with the done message, which is how an owner with several
  // buffers knows which one is free.
  EXPECT_EQ(log.calls[1].param1, reinterpret_cast<uintptr_t>(&sysex.header));
  EXPECT_EQ(log.calls[1].handle, handle);
  EXPECT_EQ(log.calls[1].instance, log.Instance());
}

TEST_F(LoopbackDevices, HeldLongMessageStaysQueuedUntilThePortIsDone) {
  LoopbackOutputPort slow("Slow Cable");
  slow.HoldLongMessages(true);
  MidiOutGetNumDevs();
  CallbackLog log;
  MidiOutHandle handle = 0;
  ASSERT_EQ(MidiOutOpen(&handle, 0, CallbackLog::Record, log.Instance()), MmResult::kNoError);
  LongBuffer first({0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
  LongBuffer second({0xF0, 0x43, 0x10, 0xF7});
  MidiOutPrepareHeader(handle, &first.header);
  MidiOutPrepareHeader(handle, &second.header);

  ASSERT_EQ(MidiOutLongMsg(handle, &first.header), MmResult::kNoError);
  EXPECT_FALSE(HeaderIsDone(first.header));
  // While the port holds the header, sending it again, unpreparing it and closing the device are
  // all refused, since each would disturb memory that is still in use.
  EXPECT_EQ(MidiOutLongMsg(handle, &first.header), MmResult::kMidiStillPlaying);
  EXPECT_EQ(MidiOutUnprepareHeader(handle, &first.header), MmResult::kMidiStillPlaying);
  EXPECT_EQ(MidiOutClose(handle), MmResult::kMidiStillPlaying);

  // The result is the number of messages handed back, here the one being held.
  EXPECT_EQ(slow.CompleteLongMessages(), 1u);
  EXPECT_TRUE(HeaderIsDone(first.header));
  EXPECT_EQ(MidiOutUnprepareHeader(handle, &first.header), MmResult::kNoError);

  // A reset hands back what the port still holds.
  ASSERT_EQ(MidiOutLongMsg(handle, &second.header), MmResult::kNoError);
  EXPECT_FALSE(HeaderIsDone(second.header));
  ASSERT_EQ(MidiOutReset(handle), MmResult::kNoError);
  EXPECT_TRUE(HeaderIsDone(second.header));
  // The reset has already returned the second header, so the port has nothing left to complete and
  // can't return it twice.
  EXPECT_EQ(slow.CompleteLongMessages(), 0u);
  EXPECT_EQ(MidiOutUnprepareHeader(handle, &second.header), MmResult::kNoError);
  EXPECT_EQ(MidiOutClose(handle), MmResult::kNoError);
  // One done message comes from the completion and the other from the reset.
  EXPECT_THAT(log.Messages(), ElementsAre(kMomOpen, kMomDone, kMomDone, kMomClose));

  // The reset silenced all 16 channels after the two long messages.
  const auto messages = slow.Messages();
  // Held messages are recorded when they are sent, so the two long ones come first. Channel index
  // 0 is then at index 2 with status 0xB0, and channel index 15 at 2 + 15 = 17 with 0xBF.
  ASSERT_EQ(messages.size(), 2u + 16u);
  EXPECT_EQ(messages[2], LoopbackMessage::Short(Pack(0xB0, 123, 0)));
  EXPECT_EQ(messages[17], LoopbackMessage::Short(Pack(0xBF, 123, 0)));
}

TEST_F(LoopbackDevices, ShortMessagesUseRunningStatusAndRefuseNonMessages) {
  LoopbackOutputPort port("Port");
  MidiOutGetNumDevs();
  MidiOutHandle handle = 0;
  ASSERT_EQ(MidiOutOpen(&handle, 0), MmResult::kNoError);
  EXPECT_EQ(MidiOutShortMsg(handle, Pack(0x3C, 1)), MmResult::kInvalidParam);  // no status yet
  MidiOutShortMsg(handle, Pack(0x91, 60, 100));
  // The port gets a whole message: 62 and 90 move up one place and the last status 0x91 goes in
  // front, which gives Pack(0x91, 62, 90).
  MidiOutShortMsg(handle, Pack(62, 90));  // running status: data in the low bytes
  MidiOutShortMsg(handle, Pack(0xF8));
  MidiOutShortMsg(handle, Pack(64, 80));  // real-time keeps running status
  // 0xF0 and 0xF7 belong to SysEx, which goes through the long path, and MIDI leaves 0xF4 and 0xF9
  // undefined. None of them may reach the port as a short message.
  for (uint8_t status : {0xF0, 0xF7, 0xF4, 0xF9}) {
    EXPECT_EQ(MidiOutShortMsg(handle, status), MmResult::kInvalidParam) << int{status};
  }
  MidiOutClose(handle);
  EXPECT_THAT(port.Messages(),
              ElementsAre(LoopbackMessage::Short(Pack(0x91, 60, 100)),
                          LoopbackMessage::Short(Pack(0x91, 62, 90)),
                          LoopbackMessage::Short(Pack(0xF8)),
                          LoopbackMessage::Short(Pack(0x91, 64, 80))));
}

// Loopback ports cannot place a message in time: a timed send goes at once,
// with the short path's checks and running status, whatever its time.
TEST_F(LoopbackDevices, TimedSendsGoAtOnceWhereNoTimeCanBeKept) {
  auto port = std::make_unique<LoopbackOutputPort>("Untimed");
  MidiOutGetNumDevs();
  MidiOutHandle handle = 0;
  ASSERT_EQ(MidiOutOpen(&handle, 0), MmResult::kNoError);
  EXPECT_FALSE(MidiOutIsTimed(handle));
  // So far ahead that a message held for its time could not arrive during the test.
  constexpr uint64_t kFarFuture = uint64_t{1} << 62;
  EXPECT_EQ(MidiOutShortMsgAt(handle, Pack(0x3C, 1), 0), MmResult::kInvalidParam);
  EXPECT_EQ(MidiOutShortMsgAt(handle, Pack(0x92, 60, 100), kFarFuture), MmResult::kNoError);
  EXPECT_EQ(port->Messages().size(), 1u);  // already there, not held for its time
  EXPECT_EQ(MidiOutShortMsg(handle, Pack(0x82, 60, 0)), MmResult::kNoError);
  // The status 0x82 was set by the untimed send just before, so both ways of sending share one
  // running status.
  EXPECT_EQ(MidiOutShortMsgAt(handle, Pack(62, 90), 0), MmResult::kNoError);  // running status
  EXPECT_EQ(MidiOutShortMsgAt(handle, Pack(0xF0), 0), MmResult::kInvalidParam);
  EXPECT_THAT(port->Messages(),
              ElementsAre(LoopbackMessage::Short(Pack(0x92, 60, 100)),
                          LoopbackMessage::Short(Pack(0x82, 60, 0)),
                          LoopbackMessage::Short(Pack(0x82, 62, 90))));
  port.reset();
  // A missing port and a closed handle give different errors. The handle stays valid without its
  // port until it is closed.
  EXPECT_EQ(MidiOutShortMsgAt(handle, Pack(0x90, 60, 100), 0), MmResult::kMidiNoDevice);
  EXPECT_EQ(MidiOutClose(handle), MmResult::kNoError);
  EXPECT_EQ(MidiOutShortMsgAt(handle, Pack(0x90, 60, 100), 0), MmResult::kInvalidHandle);
  // For a closed handle or 0 the answer is plain false, as this call has no error result.
  EXPECT_FALSE(MidiOutIsTimed(handle));
  EXPECT_FALSE(MidiOutIsTimed(0));
}

TEST_F(LoopbackDevices, PortThatDisappearsMakesSendsFailQuietly) {
  auto port = std::make_unique<LoopbackOutputPort>("Unplugged");
  auto keys = std::make_unique<LoopbackInputPort>("Unplugged Keys");
  MidiOutGetNumDevs();
  MidiInGetNumDevs();
  MidiOutHandle out = 0;
  MidiInHandle in = 0;
  ASSERT_EQ(MidiOutOpen(&out, 0), MmResult::kNoError);
  ASSERT_EQ(MidiInOpen(&in, 0, nullptr), MmResult::kNoError);
  // One buffer will be in the port's queue when the port goes, the other is prepared but not sent
  // until afterwards. The two must end differently.
  LongBuffer held({0xF0, 0x02, 0xF7});
  LongBuffer sysex({0xF0, 0x01, 0xF7});
  ASSERT_EQ(MidiOutPrepareHeader(out, &held.header), MmResult::kNoError);
  ASSERT_EQ(MidiOutPrepareHeader(out, &sysex.header), MmResult::kNoError);
  port->HoldLongMessages(true);
  ASSERT_EQ(MidiOutLongMsg(out, &held.header), MmResult::kNoError);

  port.reset();
  EXPECT_TRUE(HeaderIsDone(held.header));  // handed back by the leaving port
  EXPECT_EQ(MidiOutUnprepareHeader(out, &held.header), MmResult::kNoError);
  keys.reset();
  EXPECT_EQ(MidiOutShortMsg(out, Pack(0x90, 60, 100)), MmResult::kMidiNoDevice);
  EXPECT_EQ(MidiOutLongMsg(out, &sysex.header), MmResult::kMidiNoDevice);
  // A refused message was never queued, so it isn't marked done, and its owner can unprepare it at
  // once.
  EXPECT_FALSE(HeaderIsDone(sysex.header));
  EXPECT_EQ(MidiOutUnprepareHeader(out, &sysex.header), MmResult::kNoError);
  EXPECT_EQ(MidiInStart(in), MmResult::kMidiNoDevice);
  EXPECT_EQ(MidiOutGetNumDevs(), 0u);
  // Closing still works with the port gone, so the handles can be given back.
  EXPECT_EQ(MidiOutClose(out), MmResult::kNoError);
  EXPECT_EQ(MidiInClose(in), MmResult::kNoError);
}

TEST_F(LoopbackDevices, InputCheckTellsWhenTheOpenPortHasGone) {
  auto keys = std::make_unique<LoopbackInputPort>("Pulled Keys");
  LoopbackInputPort other("Other Keys");
  MidiInGetNumDevs();
  MidiInHandle pulled = 0;
  MidiInHandle stays = 0;
  ASSERT_EQ(MidiInOpen(&pulled, 0, nullptr), MmResult::kNoError);
  ASSERT_EQ(MidiInOpen(&stays, 1, nullptr), MmResult::kNoError);
  EXPECT_EQ(MidiInCheck(pulled), MmResult::kNoError);

  keys.reset();
  EXPECT_EQ(MidiInCheck(pulled), MmResult::kMidiNoDevice);
  EXPECT_EQ(MidiInCheck(stays), MmResult::kNoError);  // only the pulled port's device
  EXPECT_EQ(MidiInClose(pulled), MmResult::kNoError);
  // After the close the handle itself is invalid, which comes before the question of whether its
  // port is there.
  EXPECT_EQ(MidiInCheck(pulled), MmResult::kInvalidHandle);
  EXPECT_EQ(MidiInCheck(0), MmResult::kInvalidHandle);
  EXPECT_EQ(MidiInClose(stays), MmResult::kNoError);
}

TEST_F(LoopbackDevices, InputCallbackGetsOpenDataLongDataAndClose) {
  LoopbackInputPort keys("Test Keys");
  MidiInGetNumDevs();
  CallbackLog log;
  MidiInHandle handle = 0;
  ASSERT_EQ(MidiInOpen(&handle, 0, CallbackLog::Record, log.Instance()), MmResult::kNoError);
  std::array<uint8_t, 16> storage{};
  MidiHeader header;
  header.data = storage.data();
  header.buffer_length = storage.size();
  EXPECT_EQ(MidiInAddBuffer(handle, &header), MmResult::kMidiUnprepared);
  ASSERT_EQ(MidiInPrepareHeader(handle, &header), MmResult::kNoError);
  // The buffer is queued before the start, so the SysEx below has somewhere to go.
  ASSERT_EQ(MidiInAddBuffer(handle, &header), MmResult::kNoError);

  keys.SendShort(Pack(0x90, 1, 1));  // not started: not delivered
  ASSERT_EQ(MidiInStart(handle), MmResult::kNoError);
  // Read in order this gives a note-on for key 60, one for key 62 with velocity 0, the clock, the
  // SysEx and active sensing. The clock is delivered as soon as it arrives, so it comes before the
  // SysEx that surrounds it.
  const uint8_t cable[] = {0x90, 60, 100, 62, 0,  // running status
                           0xF0, 0x7E, 0x7F, 0xF8, 0x09, 0x01, 0xF7,  // clock inside SysEx
                           0xFE};
  keys.Send(cable);
  // Makes a gap between two messages that the times checked at the end must show.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  keys.SendShort(Pack(0xB0, 7, 100));
  ASSERT_EQ(MidiInStop(handle), MmResult::kNoError);
  keys.SendShort(Pack(0x80, 60, 0));  // stopped: not delivered
  // Works because the SysEx has already brought the buffer back. One still queued would be
  // refused.
  ASSERT_EQ(MidiInUnprepareHeader(handle, &header), MmResult::kNoError);
  ASSERT_EQ(MidiInClose(handle), MmResult::kNoError);

  EXPECT_THAT(log.Messages(), ElementsAre(kMimOpen, kMimData, kMimData, kMimData, kMimLongData,
                                          kMimData, kMimData, kMimClose));
  const auto& calls = log.calls;
  for (const auto& call : calls) {
    EXPECT_EQ(call.instance, log.Instance());
    EXPECT_EQ(call.handle, handle);
  }
  EXPECT_EQ(calls[1].param1, Pack(0x90, 60, 100));
  EXPECT_EQ(calls[2].param1, Pack(0x90, 62, 0));
  EXPECT_EQ(calls[3].param1, Pack(0xF8));
  EXPECT_EQ(calls[4].param1, reinterpret_cast<uintptr_t>(&header));
  EXPECT_EQ(calls[5].param1, Pack(0xFE));  // active sensing is the user's to drop
  EXPECT_EQ(calls[6].param1, Pack(0xB0, 7, 100));
  EXPECT_TRUE(HeaderIsDone(header));
  // Six of the 16 bytes are used. The clock was delivered by itself and must not be among them.
  EXPECT_EQ(std::vector<uint8_t>(storage.begin(), storage.begin() + header.bytes_recorded),
            (std::vector<uint8_t>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
  // Milliseconds since start: small, in order, and the pause shows.
  EXPECT_LT(calls[1].param2, 1000u);
  // Calls 1 to 6 are the deliveries. Open and close, at 0 and 7, are left out.
  for (size_t i = 2; i <= 6; ++i) EXPECT_GE(calls[i].param2, calls[i - 1].param2);
  // Five milliseconds less than the sleep, to leave room for rounding and the clock's steps.
  EXPECT_GE(calls[6].param2 - calls[5].param2, 15u);
}

TEST_F(LoopbackDevices, SysExInputFillsBuffersInTurn) {
  LoopbackInputPort keys("Keys");
  MidiInGetNumDevs();
  CallbackLog log;
  MidiInHandle handle = 0;
  ASSERT_EQ(MidiInOpen(&handle, 0, CallbackLog::Record, log.Instance()), MmResult::kNoError);
  std::array<std::array<uint8_t, 4>, 3> storage{};
  std::array<MidiHeader, 3> headers{};
  for (size_t i = 0; i < headers.size(); ++i) {
    headers[i].data = storage[i].data();
    headers[i].buffer_length = 4;
    ASSERT_EQ(MidiInPrepareHeader(handle, &headers[i]), MmResult::kNoError);
    ASSERT_EQ(MidiInAddBuffer(handle, &headers[i]), MmResult::kNoError);
  }
  // A queued buffer can't be queued twice or unprepared, and the device can't be closed while it
  // holds any.
  EXPECT_EQ(MidiInAddBuffer(handle, &headers[0]), MmResult::kMidiStillPlaying);
  EXPECT_EQ(MidiInUnprepareHeader(handle, &headers[0]), MmResult::kMidiStillPlaying);
  EXPECT_EQ(MidiInClose(handle), MmResult::kMidiStillPlaying);
  ASSERT_EQ(MidiInStart(handle), MmResult::kNoError);

  // Six bytes span two buffers; the next SysEx is cut short by a note.
  keys.Send(std::vector<uint8_t>{0xF0, 1, 2, 3, 4, 0xF7, 0xF0, 9, 0x90, 60, 1});
  // With no buffer left, SysEx is lost but notes still come.
  keys.Send(std::vector<uint8_t>{0xF0, 5, 0xF7, 0x80, 60, 0});

  // The first buffer takes F0 1 2 3 and the second 4 F7. The third gets F0 9 and comes back as an
  // error when the note-on interrupts it. The second Send finds no buffer, so just its note-off
  // arrives.
  EXPECT_THAT(log.Messages(), ElementsAre(kMimOpen, kMimLongData, kMimLongData, kMimLongError,
                                          kMimData, kMimData));
  EXPECT_EQ(headers[0].bytes_recorded, 4u);
  EXPECT_EQ(headers[1].bytes_recorded, 2u);
  EXPECT_EQ(storage[1][1], 0xF7);
  EXPECT_EQ(headers[2].bytes_recorded, 2u);
  EXPECT_EQ(log.calls[3].param1, reinterpret_cast<uintptr_t>(&headers[2]));

  // Reset returns what is still queued; then the device may close.
  std::array<uint8_t, 4> spare_storage{};
  MidiHeader spare;
  spare.data = spare_storage.data();
  spare.buffer_length = 4;
  MidiInPrepareHeader(handle, &spare);
  MidiInAddBuffer(handle, &spare);
  ASSERT_EQ(MidiInReset(handle), MmResult::kNoError);
  EXPECT_TRUE(HeaderIsDone(spare));
  // A buffer returned by a reset holds nothing, and the count of 0 tells its owner so.
  EXPECT_EQ(spare.bytes_recorded, 0u);
  EXPECT_EQ(MidiInClose(handle), MmResult::kNoError);
}

TEST_F(LoopbackDevices, ThreeThreadsSendingAtOnceLoseAndReorderNothing) {
  LoopbackOutputPort port("Busy Synth", kManufacturerCreative);
  MidiOutGetNumDevs();
  MidiOutHandle handle = 0;
  ASSERT_EQ(MidiOutOpen(&handle, kMidiMapper), MmResult::kNoError);
  constexpr int kPerThread = 3000;
  std::vector<std::thread> senders;
  // Each thread has its own channel, so the channel in a recorded message tells which thread sent
  // it.
  for (uint8_t channel = 0; channel < 3; ++channel) {
    senders.emplace_back([=] {
      for (int i = 0; i < kPerThread; ++i) {
        const auto sequence = static_cast<uint16_t>(i);
        // The counter is split into two data bytes of 7 bits. 300 becomes 44 and 2, and is read
        // back as 2 * 128 + 44. The largest, 2999, still fits.
        MidiOutShortMsg(handle, Pack(static_cast<uint8_t>(0x90 | channel), sequence & 0x7F,
                                     static_cast<uint8_t>(sequence >> 7)));
      }
    });
  }
  // All senders must be finished before the handle is closed, or late messages would be refused
  // and missed in the count.
  for (std::thread& sender : senders) sender.join();
  MidiOutClose(handle);

  const auto messages = port.Messages();
  ASSERT_EQ(messages.size(), 3u * kPerThread);
  // Holds the next number due on each channel. How the threads mix is left open, and just the
  // order within each one is checked.
  std::array<int, 3> next{};
  for (const LoopbackMessage& m : messages) {
    const int channel = m.short_message & 0x0F;
    const int sequence = ((m.short_message >> 8) & 0x7F) | (((m.short_message >> 16) & 0x7F) << 7);
    ASSERT_EQ(sequence, next[channel]) << "channel " << channel;
    ++next[channel];
  }
}

TEST_F(LoopbackDevices, VirtualPortsAreDevicesOfTheLoopback) {
  std::vector<std::vector<uint8_t>> received;
  // The callback writes to `received` by reference, so that list is declared first and outlives
  // the port.
  auto card = VirtualInputPort::Open("AWE32 MIDI Synth", [&](const VirtualMidiMessage& m) {
    received.emplace_back(m.bytes.begin(), m.bytes.end());
  });
  ASSERT_NE(card, nullptr);
  auto keyboard = VirtualOutputPort::Open("Virtual Keys");
  ASSERT_NE(keyboard, nullptr);
  // Open virtual ports hold the backend as an open device does, so a change to another one is
  // refused.
  EXPECT_EQ(SelectMidiBackend(MidiBackendKind::kJack), MmResult::kAllocated);

  ASSERT_EQ(MidiOutGetNumDevs(), 1u);
  // Open was given a name and no manufacturer, yet the device must report this one.
  EXPECT_EQ(OutCaps(0).manufacturer_id, kManufacturerCreative);
  MidiOutHandle out = 0;
  ASSERT_EQ(MidiOutOpen(&out, kMidiMapper), MmResult::kNoError);
  MidiOutShortMsg(out, Pack(0x99, 36, 127));
  LongBuffer sysex({0xF0, 0x41, 0x57, 0x45, 0x33, 0x32, 0x45, 0x01, 0xF7});
  MidiOutPrepareHeader(out, &sysex.header);
  MidiOutLongMsg(out, &sysex.header);
  EXPECT_TRUE(HeaderIsDone(sysex.header));
  MidiOutUnprepareHeader(out, &sysex.header);
  MidiOutClose(out);
  // A short message arrives as its separate bytes, with the status first, and SysEx arrives whole.
  EXPECT_THAT(received, ElementsAre(std::vector<uint8_t>{0x99, 36, 127}, sysex.bytes));

  ASSERT_EQ(MidiInGetNumDevs(), 1u);
  CallbackLog log;
  MidiInHandle in = 0;
  ASSERT_EQ(MidiInOpen(&in, 0, CallbackLog::Record, log.Instance()), MmResult::kNoError);
  MidiInStart(in);
  EXPECT_EQ(keyboard->SendShort(Pack(0xE0, 0, 64)), MmResult::kNoError);
  // SysEx can't be sent as a short message here either. The log below shows one data message, so
  // nothing of it got through.
  EXPECT_EQ(keyboard->SendShort(Pack(0xF0)), MmResult::kInvalidParam);
  MidiInClose(in);
  ASSERT_THAT(log.Messages(), ElementsAre(kMimOpen, kMimData, kMimClose));
  EXPECT_EQ(log.calls[1].param1, Pack(0xE0, 0, 64));

  card.reset();
  keyboard.reset();
  // Destroying a virtual port takes its device away, which the new count shows.
  EXPECT_EQ(MidiOutGetNumDevs(), 0u);
}

// Uses no fixture, so it selects the loopback itself before making a port.
TEST(MidiBackendChoice, BackendCannotChangeUnderAnOpenDevice) {
  ASSERT_EQ(SelectMidiBackend(MidiBackendKind::kLoopback), MmResult::kNoError);
  EXPECT_EQ(ActiveMidiBackend(), MidiBackendKind::kLoopback);
  LoopbackOutputPort port("Port");
  MidiOutGetNumDevs();
  MidiOutHandle handle = 0;
  ASSERT_EQ(MidiOutOpen(&handle, 0), MmResult::kNoError);
  EXPECT_EQ(SelectMidiBackend(MidiBackendKind::kJack), MmResult::kAllocated);
  // Asking for the backend already in use succeeds even with a device open, since nothing has to
  // change.
  EXPECT_EQ(SelectMidiBackend(MidiBackendKind::kLoopback), MmResult::kNoError);  // no change
  MidiOutClose(handle);
  EXPECT_STREQ(MidiBackendName(MidiBackendKind::kAlsa), "alsa");
}

}  // namespace
}  // namespace vantel::mm
