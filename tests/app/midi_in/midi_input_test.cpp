// TMidiInput on loopback ports, opened with the engine's real input callback:
// what a port plays reaches a recording main window as MidiInNotify, and a
// port is found again however the device list is renumbered.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/midi_in/midi_input.hpp"
#include "engine/message_numbers.hpp"
#include "engine/notevia.h"
#include "engine/short_message.hpp"
#include "platform/mm/loopback.hpp"
#include "platform/mm/midi_devices.hpp"
#include "tests/engine/window_recorder.hpp"

namespace vantel::midi_in {
namespace {

using engine::PackShortMessage;
using mm::LoopbackInputPort;
using mm::MmResult;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// 35 characters: the product name keeps the first 31, which both share.
constexpr const char* kLongName1 = "USB MIDI Keyboard Controller Port 1";
constexpr const char* kLongName2 = "USB MIDI Keyboard Controller Port 2";
// Differs from the other two long names only in its 35th character, which the cut drops. It
// therefore has the same product name as they do but a port identity of its own.
constexpr const char* kLongName9 = "USB MIDI Keyboard Controller Port 9";
// The first 31 characters of all three long names; the cut falls inside the word "Port".
constexpr const char* kCutName = "USB MIDI Keyboard Controller Po";

// Packs a short message with the status in the lowest byte, then the two data bytes: Wire(0x90,
// 60, 100) gives 0x643C90. The low four bits of the status are the channel, counted from 0.
constexpr std::uint32_t Wire(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  return status | (std::uint32_t{data1} << 8) | (std::uint32_t{data2} << 16);
}

class MidiInputTest : public ::testing::Test {
 protected:
  // The backend is chosen before a test body makes its first port, and the recorder's handle is
  // registered before any callback can post to it.
  void SetUp() override {
    ASSERT_EQ(mm::SelectMidiBackend(mm::MidiBackendKind::kLoopback), MmResult::kNoError);
    SETMAINHANDLE(main_window_.Handle());
    // Everything to channel 3, no split: what arrives is easy to tell apart
    // from what was played.
    SETMIDIINPARAMS(3, 3, 3, -1, -1, -1, 0, 0);
  }
  // The main handle and the MIDI IN parameters are set through free functions and would outlast
  // the fixture. They are put back while main_window_ still exists, since members are destroyed
  // only after TearDown.
  void TearDown() override {
    SETMAINHANDLE(0);
    SETMIDIINPARAMS(0, 0, 0, 0, 0, 0, 0, 0);
  }

  // The MidiInNotify messages posted since the last call.
  std::vector<std::uint32_t> Notified() {
    const std::vector<win::Message>& delivered = main_window_.Pump();
    std::vector<std::uint32_t> messages;
    // seen_ moves past other kinds of message too and is not reset, so a later call in the same
    // test starts where this one ended. This relies on Pump returning the whole list from the
    // beginning, not just the new part.
    for (; seen_ < delivered.size(); ++seen_) {
      const win::Message& message = delivered[seen_];
      if (message.message == engine::ToNumber(engine::WindowMessage::MidiInNotify)) {
        messages.push_back(static_cast<std::uint32_t>(message.lParam));
      }
    }
    return messages;
  }

  engine::testing::WindowRecorder main_window_;
  std::size_t seen_ = 0;
};

TEST_F(MidiInputTest, OpenedPortPlaysIntoTheEngineCallbackWhileStarted) {
  LoopbackInputPort keys("Test Keys", 0, 7);
  TMidiInput port;
  port.SetDeviceNumber(0);
  EXPECT_EQ(port.ProductName(), "Test Keys");
  EXPECT_EQ(port.ProductId(), 7);
  EXPECT_EQ(port.NumDevices(), 1);
  EXPECT_EQ(port.BufferCapacity(), 1024);
  EXPECT_EQ(port.RingBuffer(), nullptr);  // made on the first open
  EXPECT_EQ(port.InstanceRecord(), nullptr);

  ASSERT_EQ(port.Open(), MmResult::kNoError);
  ASSERT_TRUE(port.IsOpen());
  EXPECT_NE(port.Handle(), 0);
  ASSERT_NE(port.InstanceRecord(), nullptr);
  EXPECT_EQ(port.InstanceRecord()->ring, port.RingBuffer());
  EXPECT_EQ(port.RingBuffer()->capacity, 1024);
  // Pointer difference counts elements, so end lies one past the last of the 1024 slots.
  EXPECT_EQ(port.RingBuffer()->end - port.RingBuffer()->first, 1024);

  // Note 59 must be dropped, not held back until Start: the expected list below begins with note
  // 60.
  keys.SendShort(Wire(0x90, 59, 1));  // not started yet
  port.Start();
  keys.SendShort(Wire(0x90, 60, 100));
  keys.SendShort(Wire(0xB5, 7, 90));
  port.Stop();
  keys.SendShort(Wire(0x80, 60, 0));  // stopped
  // The kind of message survives and the channel is replaced: 0x90 becomes 9 on channel 3, and
  // 0xB5, played on channel 5, becomes 11 on channel 3.
  EXPECT_THAT(Notified(), ElementsAre(PackShortMessage(9, 3, 60, 100), PackShortMessage(11, 3, 7, 90)));

  port.Close();
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.Handle(), 0);
  EXPECT_EQ(port.RingBuffer(), nullptr);  // freed with the device
  // The instance record outlives the close; only its ring pointer is cleared, and the next open
  // points it at the new ring.
  ASSERT_NE(port.InstanceRecord(), nullptr);
  EXPECT_EQ(port.InstanceRecord()->ring, nullptr);

  // Opened again, with a new ring.
  ASSERT_EQ(port.Open(), MmResult::kNoError);
  port.Start();
  keys.SendShort(Wire(0x90, 62, 80));
  EXPECT_THAT(Notified(), ElementsAre(PackShortMessage(9, 3, 62, 80)));
  EXPECT_EQ(port.InstanceRecord()->ring, port.RingBuffer());
}

TEST_F(MidiInputTest, PortIsFoundByItsIdentityAfterTheListIsRenumbered) {
  auto front = std::make_unique<LoopbackInputPort>("Front Keys");
  LoopbackInputPort first(kLongName1);
  auto second = std::make_unique<LoopbackInputPort>(kLongName2);
  TMidiInput port;
  // The list is Front Keys 0, first 1, second 2. Choosing 2 makes the port remember that device's
  // name and identity as well as its number.
  port.SetDeviceNumber(2);
  EXPECT_EQ(port.ProductName(), kCutName);  // the same for both long ports
  EXPECT_EQ(port.PortId(), kLongName2);

  // Device 2 is now another port, and the first one of the same product
  // name comes before ours.
  front.reset();
  LoopbackInputPort newcomer("Newcomer");
  ASSERT_EQ(port.Open(), MmResult::kNoError);
  // With Front Keys gone the list is first 0, second 1, Newcomer 2. The old number would open
  // Newcomer and the product name alone would stop at first, so only the identity leads to 1.
  EXPECT_EQ(port.DeviceNumber(), 1);
  port.Start();
  // Each port plays a different note, so the one that arrives tells which device was really
  // opened.
  first.SendShort(Wire(0x90, 1, 1));
  newcomer.SendShort(Wire(0x90, 2, 2));
  second->SendShort(Wire(0x90, 64, 64));
  EXPECT_THAT(Notified(), ElementsAre(PackShortMessage(9, 3, 64, 64)));

  // Unplugged and plugged in again after another port appeared: now behind
  // it, at the end of the list.
  port.Close();
  second.reset();
  LoopbackInputPort other("Other Keys");
  LoopbackInputPort back(kLongName2);
  ASSERT_EQ(port.Open(), MmResult::kNoError);
  // The list is now first 0, Newcomer 1, Other Keys 2, back 3. The new port object carries the
  // same full name, so it matches by identity.
  EXPECT_EQ(port.DeviceNumber(), 3);
  port.Start();
  other.SendShort(Wire(0x90, 3, 3));
  back.SendShort(Wire(0x90, 66, 66));
  EXPECT_THAT(Notified(), ElementsAre(PackShortMessage(9, 3, 66, 66)));
}

TEST_F(MidiInputTest, PortPluggedInAgainIsFoundByItsProductName) {
  auto keys = std::make_unique<LoopbackInputPort>(kLongName1);
  TMidiInput port;
  port.SetDeviceNumber(0);
  keys.reset();
  LoopbackInputPort other("Other Keys");
  LoopbackInputPort again(kLongName9);  // same product, new identity

  ASSERT_EQ(port.Open(), MmResult::kNoError);
  EXPECT_EQ(port.DeviceNumber(), 1);
  // No port has the old identity any more, so the shared 31-character name decides, and the port
  // takes over the identity of the device it found.
  EXPECT_EQ(port.PortId(), kLongName9);
  port.Start();
  other.SendShort(Wire(0x90, 1, 1));
  again.SendShort(Wire(0x90, 65, 30));
  EXPECT_THAT(Notified(), ElementsAre(PackShortMessage(9, 3, 65, 30)));
}

TEST_F(MidiInputTest, PortThatIsGoneIsNotOpenedInsteadOfAnother) {
  auto keys = std::make_unique<LoopbackInputPort>("Gone Keys");
  TMidiInput port;
  port.SetDeviceNumber(0);
  keys.reset();
  LoopbackInputPort other("Other Keys");  // now device 0

  // Number 0 is valid again but belongs to Other Keys. Neither identity nor product name matches,
  // so Open fails rather than fall back on the number.
  EXPECT_EQ(port.Open(), MmResult::kMidiNoDevice);
  EXPECT_EQ(port.LastError(), MmResult::kMidiNoDevice);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_NO_THROW(port.Start());  // a closed port does nothing
  other.SendShort(Wire(0x90, 60, 100));
  EXPECT_THAT(Notified(), IsEmpty());
}

TEST_F(MidiInputTest, DeviceNumberIsRefusedOutOfRangeAndWhileOpen) {
  LoopbackInputPort keys0("Keys 0");
  LoopbackInputPort keys1("Keys 1");
  TMidiInput port;
  LoopbackInputPort later("Later Keys");  // counted after the port was made
  struct Case {
    int device;
    const char* error;
  };
  // Two ports existed when TMidiInput was made, so 2 is the first number refused, although Later
  // Keys now has it.
  for (const Case& c : {Case{2, kInvalidDeviceIdText}, Case{3, kInvalidDeviceIdText},
                        Case{-1, kInvalidDeviceIdText}}) {
    try {
      port.SetDeviceNumber(c.device);
      // Reached only if the call did not throw; an exception of another type would leave the loop
      // and fail the test.
      ADD_FAILURE() << "device " << c.device << " was taken";
    } catch (const EMidiInputError& error) {
      EXPECT_STREQ(error.what(), c.error) << c.device;
    }
  }
  // A refused number changes nothing: the port still has device 0, which it selected when it was
  // made.
  EXPECT_EQ(port.DeviceNumber(), 0);
  EXPECT_EQ(port.ProductName(), "Keys 0");

  port.SetDeviceNumber(1);
  EXPECT_EQ(port.ProductName(), "Keys 1");
  ASSERT_EQ(port.Open(), MmResult::kNoError);
  try {
    port.SetDeviceNumber(0);
    ADD_FAILURE() << "changed while open";
  } catch (const EMidiInputError& error) {
    EXPECT_STREQ(error.what(), kChangeWhileOpenText);
  }
  EXPECT_EQ(port.ProductName(), "Keys 1");
}

TEST_F(MidiInputTest, VanishedPortIsNoticedAndClosesCleanly) {
  auto keys = std::make_unique<LoopbackInputPort>("Unplugged Keys");
  TMidiInput port;
  port.SetDeviceNumber(0);
  EXPECT_FALSE(port.PortVanished());  // closed: nothing to lose
  ASSERT_EQ(port.Open(), MmResult::kNoError);
  port.Start();
  EXPECT_FALSE(port.PortVanished());

  keys.reset();
  EXPECT_TRUE(port.PortVanished());
  try {
    // Unlike a closed port, where Start does nothing, an open port whose device is gone throws.
    port.Start();
    ADD_FAILURE() << "started a vanished port";
  } catch (const EMidiInputError& error) {
    EXPECT_EQ(error.what(), mm::MmErrorText(mm::ToCode(MmResult::kMidiNoDevice)));
  }
  EXPECT_NO_THROW(port.Stop());
  EXPECT_NO_THROW(port.Close());
  EXPECT_FALSE(port.IsOpen());
  // Once closed, the port has no device to lose, so the answer is false again.
  EXPECT_FALSE(port.PortVanished());
}

TEST_F(MidiInputTest, DestroyingAnOpenPortClosesItsDevice) {
  LoopbackInputPort keys("Test Keys");
  mm::MidiInHandle handle = 0;
  {
    TMidiInput port;
    port.SetDeviceNumber(0);
    ASSERT_EQ(port.Open(), MmResult::kNoError);
    port.Start();
    handle = port.Handle();
    // Shows the handle was valid inside the scope, so the kInvalidHandle below is the destructor's
    // doing.
    ASSERT_EQ(mm::MidiInCheck(handle), MmResult::kNoError);
  }
  EXPECT_EQ(mm::MidiInCheck(handle), MmResult::kInvalidHandle);
  keys.SendShort(Wire(0x90, 60, 100));
  EXPECT_THAT(Notified(), IsEmpty());
}

TEST(MidiInErrorTextTest, SystemTextOrOutOfRange) {
  EXPECT_EQ(MidiInErrorText(MmResult::kMidiNoDevice), "The MIDI port is no longer present.");
  EXPECT_EQ(MidiInErrorText(MmResult::kAllocated), mm::MmErrorText(mm::ToCode(MmResult::kAllocated)));
  // A number without a text of its own gets this fixed sentence.
  EXPECT_EQ(MidiInErrorText(static_cast<MmResult>(1234)), "Specified error number is out of range");
}

}  // namespace
}  // namespace vantel::midi_in
