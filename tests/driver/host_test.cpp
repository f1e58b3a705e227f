// The host: the messages it sends a driver and in which order, waiting for
// MOM_DONE, and the real driver's device offered as a port (loopback
// backend) and played to like any MIDI output.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "driver/driver_host.hpp"
#include "platform/mm/midi_devices.hpp"
#include "sysex/messages.hpp"
#include "tests/driver/driver_fixture.hpp"

namespace vantel::driver::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// ---- A scripted driver --------------------------------------------------------

struct Call {
  bool driver;  // DRIVERPROC, else MODMESSAGE
  std::uint32_t id;  // driver id, or device id
  std::uint16_t message;
  // Lets ElementsAre match whole calls: entry point, id and message must all agree.
  friend bool operator==(const Call&, const Call&) = default;
};
// D and M build the expected entries. M fixes the device id at 0, so a MODMESSAGE call for another
// device would not match.
Call D(std::uint32_t id, std::uint16_t message) { return {true, id, message}; }
Call M(std::uint16_t message) { return {false, 0, message}; }

// The driver a host test loads: records every call, answers from its script,
// and completes long messages late, from a thread of its own, like a driver
// that works in the background.
struct ScriptedDriver {
  std::mutex mutex;
  std::vector<Call> calls;
  // The value DRV_ENABLE answers; with 0 the MidiOutDriver constructor is expected to throw.
  std::int32_t enable_result = 1;
  std::int32_t open_result = 0;
  int busy_answers = 0;  // LONGDATA answers 67 this many times first
  mm::MidiOpenDesc client;
  // Atomic because the completer thread sets it while the test thread reads it.
  std::atomic<bool> completed{false};
  std::thread completer;
  std::uint32_t short_message = 0;

  // The entry points are static functions without an object of their own, so they find their
  // script here. It must be set before the host makes its first call.
  static ScriptedDriver* current;

  static std::int32_t DriverProc(std::uint32_t id, std::uint16_t, std::uint16_t message, std::uintptr_t,
                                 std::uintptr_t) {
    current->Record(D(id, message));
    if (message == DRV_ENABLE) return current->enable_result;
    // DRV_OPEN hands out 77 as the driver id. Being different from the 0 used before the open, it
    // shows that the host passes the returned id on to DRV_CLOSE, DRV_DISABLE and DRV_FREE.
    return message == DRV_OPEN ? 77 : 1;
  }

  static std::int32_t ModMessage(std::uint16_t device, std::uint16_t message, std::uintptr_t, std::uintptr_t param1,
                                 std::uintptr_t param2) {
    ScriptedDriver& self = *current;
    self.Record({false, device, message});
    switch (message) {
      case MODM_GETNUMDEVS:
        return 1;
      case MODM_GETDEVCAPS: {
        const auto caps = DeviceCapabilities();
        // Copies no more than the param2 bytes the caller has room for.
        std::copy_n(caps.begin(), std::min<std::size_t>(param2, caps.size()), reinterpret_cast<std::uint8_t*>(param1));
        return 0;
      }
      case MODM_OPEN:
        // Kept as a copy, since the completer thread needs the callback, handle and instance after
        // this call has returned.
        self.client = *reinterpret_cast<const mm::MidiOpenDesc*>(param1);
        EXPECT_EQ(param2, mm::kCallbackFunction);
        return self.open_result;
      case MODM_DATA:
        self.short_message = static_cast<std::uint32_t>(param1);
        return 0;
      case MODM_LONGDATA: {
        // A busy answer starts no thread, so no MOM_DONE follows it. The call is already recorded,
        // which is why one busy answer makes MODM_LONGDATA appear twice in the expected list.
        if (self.busy_answers > 0) {
          --self.busy_answers;
          return PORTULA_NOT_READY;
        }
        auto* header = reinterpret_cast<mm::MidiHeader*>(param1);
        // Assigning to a std::thread that is still joinable ends the process, so a script can
        // accept one long message in its lifetime.
        self.completer = std::thread([&self, header] {
          // The delay makes a PlayLong that does not wait return while completed is still false.
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          // Set before the done flag and the callback, because either may let the waiting host
          // continue and the test then reads completed at once.
          self.completed = true;
          // The header is shared with the host's thread; the atomic OR adds the done bit and keeps
          // the other flags.
          std::atomic_ref<std::uint32_t>(header->flags).fetch_or(mm::kMidiHeaderDone);
          reinterpret_cast<mm::MidiCallback>(self.client.callback)(self.client.handle, mm::kMomDone,
                                                                  self.client.instance,
                                                                  reinterpret_cast<std::uintptr_t>(header), 0);
        });
        return 0;
      }
      default:
        return 0;
    }
  }

  void Record(Call call) {
    const std::lock_guard lock(mutex);
    calls.push_back(call);
  }
  ~ScriptedDriver() {
    // Destroying a joinable thread would end the process, and the thread still uses this object's
    // members.
    if (completer.joinable()) completer.join();
  }
};
ScriptedDriver* ScriptedDriver::current = nullptr;

class HostTest : public ::testing::Test {
 protected:
  HostTest() { ScriptedDriver::current = &driver_; }
  // Runs before driver_ is destroyed, so current never points to a dead script.
  ~HostTest() override { ScriptedDriver::current = nullptr; }
  static DriverEntries Entries() { return {&ScriptedDriver::DriverProc, &ScriptedDriver::ModMessage}; }
  ScriptedDriver driver_;
};

TEST_F(HostTest, LoadsOpensPlaysAndClosesTheWayTheMultimediaLayerDoes) {
  {
    // The inner scope destroys the device first and then the driver, so MODM_CLOSE and the closing
    // DRV_ messages are recorded before the list is checked.
    MidiOutDriver driver(Entries());
    DriverDevice device(driver);
    EXPECT_EQ(device.ProductName(), "AWE32 Special SysEx driver");
    driver_.busy_answers = 1;
    EXPECT_EQ(device.PlayLong(Special('Z', {1, 2, 3})), 0);
    EXPECT_TRUE(driver_.completed) << "PlayLong returns only after MOM_DONE";
    // Packed from the low byte up: 0x90 is note on for the first channel, 0x3C is note 60 and 0x7F
    // is velocity 127.
    EXPECT_EQ(device.PlayShort(0x7F3C90), 0);
    EXPECT_EQ(driver_.short_message, 0x7F3C90u);
  }
  EXPECT_THAT(driver_.calls,
              ElementsAre(D(0, DRV_LOAD), D(0, DRV_ENABLE), D(0, DRV_OPEN), M(MODM_GETNUMDEVS), M(MODM_GETDEVCAPS),
                          M(MODM_OPEN), M(MODM_PREPARE), M(MODM_LONGDATA), M(MODM_LONGDATA) /* after 67 */,
                          M(MODM_UNPREPARE), M(MODM_DATA), M(MODM_CLOSE), D(77, DRV_CLOSE), D(77, DRV_DISABLE),
                          D(77, DRV_FREE)));
}

TEST_F(HostTest, ADriverThatRefusesIsUndoneAndSaysWhy) {
  driver_.enable_result = 0;
  EXPECT_THROW(MidiOutDriver{Entries()}, HostError);
  // Only the load is undone: DRV_FREE follows directly, with no DRV_OPEN, DRV_CLOSE or
  // DRV_DISABLE, and the id is still 0.
  EXPECT_THAT(driver_.calls, ElementsAre(D(0, DRV_LOAD), D(0, DRV_ENABLE), D(0, DRV_FREE)));

  driver_.calls.clear();
  driver_.enable_result = 1;
  // Now the driver itself loads, and the refusal comes from MODM_OPEN, so it is the DriverDevice
  // constructor that must throw.
  driver_.open_result = PORTULA_ALLOCATED;
  MidiOutDriver driver(Entries());
  try {
    DriverDevice device(driver);
    ADD_FAILURE() << "opened a device in use";
  } catch (const HostError& error) {
    EXPECT_THAT(error.what(), HasSubstr("cannot be opened"));
  }
}

TEST(HostEntries, MissingEntriesAreAnError) { EXPECT_THROW(MidiOutDriver(DriverEntries{}), HostError); }

// ---- The real driver behind a loopback port -------------------------------------

class HostedDriverTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // In-process ports, whatever MIDI system the machine has.
    ASSERT_EQ(mm::SelectMidiBackend(mm::MidiBackendKind::kLoopback), mm::MmResult::kNoError);
  }
  static DriverEntries Entries() { return {&DRIVERPROC, &MODMESSAGE}; }
};

// The output device a program would open to play to the port.
std::int32_t DeviceNamed(std::string_view name) {
  // The first match wins; a device whose capabilities cannot be read is passed over, and -1 means
  // no match.
  const std::uint32_t count = mm::MidiOutGetNumDevs();
  for (std::uint32_t device = 0; device < count; ++device) {
    mm::MidiOutCaps caps;
    if (mm::MidiOutGetDevCaps(static_cast<std::int32_t>(device), caps) == mm::MmResult::kNoError &&
        caps.Name() == name) {
      return static_cast<std::int32_t>(device);
    }
  }
  return -1;
}

TEST_F(HostedDriverTest, APortPlayedToLikeAnyOutputCarriesOutTheMessages) {
  MidiOutDriver driver(Entries());
  DriverDevice device(driver);
  DriverPort port(device);
  EXPECT_EQ(port.Name(), "AWE32 Special SysEx driver");

  const std::int32_t number = DeviceNamed("AWE32 Special SysEx driver");
  ASSERT_GE(number, 0) << "the port is offered under the device's product name";
  mm::MidiOutHandle output = 0;
  ASSERT_EQ(mm::MidiOutOpen(&output, number), mm::MmResult::kNoError);

  // The header only points to these bytes, so the vector has to stay alive and unchanged until the
  // message is done.
  Bytes reverb = sysex::BuildReverbSysEx(card::ReverbPresets[2]);
  mm::MidiHeader header;
  header.data = reverb.data();
  header.buffer_length = static_cast<std::uint32_t>(reverb.size());
  ASSERT_EQ(mm::MidiOutPrepareHeader(output, &header), mm::MmResult::kNoError);
  ASSERT_EQ(mm::MidiOutLongMsg(output, &header), mm::MmResult::kNoError);
  // Waits at most about a second (200 times 5 ms) for the message to be marked done.
  for (int i = 0; i < 200 && !mm::HeaderIsDone(header); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  mm::MidiOutUnprepareHeader(output, &header);
  EXPECT_EQ(mm::MidiOutShortMsg(output, 0x7F3C90), mm::MmResult::kNoError);
  mm::MidiOutClose(output);

  EXPECT_EQ(DriverCard().CurrentReverb, card::ReverbPresets[2]);
  // The expected port writes come from applying the same preset to a reference card. An exact
  // match also proves that the short message wrote nothing.
  EXPECT_EQ(PortLog(), ReferenceAccesses([](card::Card& card) {
              card.CurrentReverb = card::ReverbPresets[2];
              card.ApplyReverb();
            })) << "and nothing for the note";
}

TEST_F(HostedDriverTest, TheHostLeavesTheDeviceFreeAfterItStops) {
  {
    // Each object is built on the one before, so leaving the scope takes down the port, then the
    // device, then the driver.
    MidiOutDriver driver(Entries());
    DriverDevice device(driver);
    DriverPort port(device);
  }
  EXPECT_EQ(DeviceNamed("AWE32 Special SysEx driver"), -1) << "the port is gone";
  Client client;
  EXPECT_EQ(client.Open(3), 0) << "MODM_CLOSE was sent";
}

}  // namespace
}  // namespace vantel::driver::testing
