// The driver entry and the device entry: results, the capability record,
// the client and its notifications, and configuration from PORTULA.INI.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/win/window_messages.hpp"
#include "sysex/messages.hpp"
#include "tests/driver/driver_fixture.hpp"

namespace vantel::driver::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// These tests call the driver entry and the device entry directly, as the host would, and check
// return values, buffers and notifications. Most device tests follow a client's life: open claims
// the single device, long data completes a header, and close frees the device for the next client.
// The notification tests repeat that sequence for function, window and task callbacks and compare
// what arrives. The configuration tests write PORTULA.INI, send DRV_CONFIGURE and then play a
// reverb message, because the ports it touches reveal which base address is really in use.
TEST_F(DriverTest, DriverMessagesGiveTheirFixedResults) {
  struct Case {
    std::uint16_t message;
    std::int32_t result;
  };
  // The last case is a message number without a fixed result of its own, which answers 0.
  for (const Case& c : {Case{DRV_LOAD, 1}, Case{DRV_ENABLE, 1}, Case{DRV_OPEN, 1}, Case{DRV_CLOSE, 1},
                        Case{DRV_DISABLE, 1}, Case{DRV_FREE, 1}, Case{DRV_QUERYCONFIGURE, 1},
                        Case{DRV_INSTALL, DRVCNF_RESTART}, Case{DRV_REMOVE, DRVCNF_RESTART},
                        Case{0x4000, 0}}) {
    EXPECT_EQ(DRIVERPROC(1, 1, c.message, 0, 0), c.result) << "message " << c.message;
  }
  EXPECT_THAT(boxes_.Shown(), IsEmpty());
  EXPECT_THAT(ManagerMessages(), IsEmpty());
}

TEST_F(DriverTest, DeviceMessagesOfDeviceZero) {
  EXPECT_EQ(MODMESSAGE(0, MODM_GETNUMDEVS, 0, 0, 0), 1);
  // The packed short message is a note-on: status 0x90 in the low byte, then key 0x3C and velocity
  // 0x7F. It is accepted with 0 but must not reach the card.
  EXPECT_EQ(MODMESSAGE(0, MODM_DATA, 0, 0x7F3C90, 0), 0);
  EXPECT_EQ(MODMESSAGE(0, MODM_RESET, 0, 0, 0), 0);
  EXPECT_EQ(MODMESSAGE(0, 10, 0, 0, 0), PORTULA_NOT_SUPPORTED);
  EXPECT_EQ(MODMESSAGE(0, 0x4000, 0, 0, 0), PORTULA_NOT_SUPPORTED);
  EXPECT_THAT(PortLog(), IsEmpty()) << "short messages are dropped";
}

TEST_F(DriverTest, AnyOtherDeviceIsABadDeviceIdForEveryMessage) {
  Client client;
  mm::MidiHeader header;
  for (std::uint16_t message = 1; message <= 10; ++message) {
    // Open expects a description and the others are given a header, so each call carries a valid
    // record. The refusal can then only come from the device number.
    const std::uintptr_t param1 = message == MODM_OPEN ? reinterpret_cast<std::uintptr_t>(&client.description)
                                                       : reinterpret_cast<std::uintptr_t>(&header);
    EXPECT_EQ(MODMESSAGE(1, message, 0, param1, sizeof header), PORTULA_BAD_DEVICE_ID) << "message " << message;
  }
  // Prepare and long data would have set bits here, so zero shows that the header was left alone.
  EXPECT_EQ(header.flags, 0u);
  EXPECT_THAT(client.notifications, IsEmpty());
  EXPECT_EQ(client.Open(7), 0) << "device 0 was left closed";
}

TEST_F(DriverTest, CapabilityRecordAndAShortBuffer) {
  const std::array<std::uint8_t, 50> expected = [] {
    std::array<std::uint8_t, 50> caps{};
    // Version fields are 16 bits wide with the low byte first, so the 2 stands at offset 4 and
    // offset 5 stays zero.
    caps[4] = 2;  // driver version; manufacturer and product ids 0
    const std::string name = "AWE32 Special SysEx driver";
    // The name has 26 characters and fills offsets 6 to 31. The zeros up to offset 37 end the
    // string and complete its field, so the next field starts at 38.
    std::copy(name.begin(), name.end(), caps.begin() + 6);  // zero-terminated in 32 bytes
    caps[38] = 1;                                           // technology: MIDI port
    caps[40] = 1;                                           // voices
    caps[42] = 1;                                           // notes
    caps[44] = 0xFF;                                        // channel mask
    caps[45] = 0xFF;
    return caps;  // support flags 0
  }();

  std::array<std::uint8_t, 64> whole;
  // The fill value 0xCC occurs nowhere in the expected record, so any byte the driver writes
  // beyond its limit shows up.
  whole.fill(0xCC);
  EXPECT_EQ(MODMESSAGE(0, MODM_GETDEVCAPS, 0, reinterpret_cast<std::uintptr_t>(whole.data()), whole.size()), 0);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), whole.begin())) << "the 50-byte record";
  EXPECT_EQ(whole[50], 0xCC) << "never more than 50 bytes";

  std::array<std::uint8_t, 50> part;
  part.fill(0xCC);
  // The size passed is 20 although the array holds 50, so a driver that went by the record size
  // would be caught without writing outside the array. The name is cut after 14 characters, with
  // no terminating zero.
  EXPECT_EQ(MODMESSAGE(0, MODM_GETDEVCAPS, 0, reinterpret_cast<std::uintptr_t>(part.data()), 20), 0);
  EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 20, part.begin()));
  EXPECT_TRUE(std::all_of(part.begin() + 20, part.end(), [](std::uint8_t b) { return b == 0xCC; }))
      << "a 20-byte buffer gets only 20 bytes";
}

TEST_F(DriverTest, NullRecordsAreRefusedInsteadOfFollowed) {
  EXPECT_EQ(MODMESSAGE(0, MODM_GETDEVCAPS, 0, 0, 50), PORTULA_INVALID_PARAM);
  // With a size of zero the null address is never used, so the call succeeds; the same address
  // with a size of 50 is refused.
  EXPECT_EQ(MODMESSAGE(0, MODM_GETDEVCAPS, 0, 0, 0), 0) << "nothing to copy";
  EXPECT_EQ(MODMESSAGE(0, MODM_OPEN, 0, 0, mm::kCallbackFunction), PORTULA_INVALID_PARAM);
  EXPECT_EQ(MODMESSAGE(0, MODM_PREPARE, 0, 0, 0), PORTULA_INVALID_PARAM);
  EXPECT_EQ(MODMESSAGE(0, MODM_LONGDATA, 0, 0, 0), PORTULA_INVALID_PARAM);
  // A header without data is completed like any other.
  mm::MidiHeader empty;
  // The length claims 100 bytes although there is no data, so the driver must look at the data
  // pointer before it goes by the length.
  empty.buffer_length = 100;
  EXPECT_EQ(MODMESSAGE(0, MODM_LONGDATA, 0, reinterpret_cast<std::uintptr_t>(&empty), sizeof empty), 0);
  EXPECT_TRUE(mm::HeaderIsDone(empty));
}

TEST_F(DriverTest, PrepareAndUnprepareOnlyTouchThePreparedFlag) {
  mm::MidiHeader header;
  // The done flag and one further bit are set beforehand. Setting or clearing the prepared flag by
  // assigning the whole field would lose them.
  header.flags = mm::kMidiHeaderDone | 0x100;
  const auto address = reinterpret_cast<std::uintptr_t>(&header);
  EXPECT_EQ(MODMESSAGE(0, MODM_PREPARE, 0, address, sizeof header), 0);
  EXPECT_EQ(header.flags, mm::kMidiHeaderDone | mm::kMidiHeaderPrepared | 0x100);
  EXPECT_EQ(MODMESSAGE(0, MODM_UNPREPARE, 0, address, sizeof header), 0);
  EXPECT_EQ(header.flags, mm::kMidiHeaderDone | 0x100);
}

TEST_F(DriverTest, OneClientHoldsTheDeviceAndHearsOpenDoneAndClose) {
  Client first;
  Client second;
  ASSERT_EQ(first.Open(0x11), 0);
  // The refusal must leave the first client in place; if the second description were stored
  // anyway, the notifications below would go to the wrong client.
  EXPECT_EQ(second.Open(0x22), PORTULA_ALLOCATED);

  LongBuffer buffer(BytesOf("\xF0\x7E\x7F\x09\x01\xF7"));  // General MIDI on: not special
  EXPECT_EQ(Long(buffer), 0);
  EXPECT_EQ(MODMESSAGE(0, MODM_CLOSE, 0, 0, 0), 0);

  // The completion carries the header's address so that the client can tell which buffer is free
  // again; open and close carry 0.
  EXPECT_THAT(first.notifications,
              ElementsAre(Notification{0x11, mm::kMomOpen, first.Instance(), 0},
                          Notification{0x11, mm::kMomDone, first.Instance(), buffer.Address()},
                          Notification{0x11, mm::kMomClose, first.Instance(), 0}));
  EXPECT_THAT(second.notifications, IsEmpty()) << "the first client kept the device";

  EXPECT_EQ(second.Open(0x22), 0) << "free again after the close";
  EXPECT_THAT(second.notifications, ElementsAre(Notification{0x22, mm::kMomOpen, second.Instance(), 0}));
}

TEST_F(DriverTest, NoNotificationWithoutACallbackOrOfAnUnknownKind) {
  // The first kind asks for no callback and the other two name no kind the driver serves. In all
  // three cases opening, sending and closing still succeed, only silently.
  for (const std::uint32_t flags : {mm::kCallbackNull, 0x00040000u, 0x00070000u}) {
    Client client;
    ASSERT_EQ(client.Open(5, flags), 0);
    EXPECT_EQ(Long(Special('Z', {})), 0);
    MODMESSAGE(0, MODM_CLOSE, 0, 0, 0);
    EXPECT_THAT(client.notifications, IsEmpty()) << "flags " << flags;
  }
  // The flags ask for a function callback but the address is zero. The driver has to check the
  // address before calling, or the open itself would crash.
  Client without_callback;
  without_callback.description.handle = 5;
  without_callback.description.instance = without_callback.Instance();  // callback stays 0
  ASSERT_EQ(MODMESSAGE(0, MODM_OPEN, 0, reinterpret_cast<std::uintptr_t>(&without_callback.description),
                       mm::kCallbackFunction),
            0);
  EXPECT_EQ(Long(Special('Z', {})), 0);
  EXPECT_EQ(MODMESSAGE(0, MODM_CLOSE, 0, 0, 0), 0);
}

// A window (or a task's queue, which here is a window) gets the messages
// posted, with the client handle as wParam and param1 as lParam.
class RecordingWindow final : public win::MessageSink {
 public:
  void Wake() override {}
  std::int32_t Send(const win::Message&) override { return 0; }
  // Only posted messages are recorded. A notification delivered through Send would be missing from
  // the list and fail the count.
  void Deliver(const win::Message& message) override { delivered.push_back(message); }
  std::vector<win::Message> delivered;
};

TEST_F(DriverTest, WindowAndTaskNotificationsArePosted) {
  for (const std::uint32_t kind : {mm::kCallbackWindow, mm::kCallbackTask}) {
    RecordingWindow window;
    const win::Handle handle = win::RegisterWindow(window);
    ASSERT_NE(handle, 0);
    mm::MidiOpenDesc description;
    description.handle = 0x33;
    // The upper half is filled with other bits on purpose; a driver using the whole value as the
    // window handle would find no window.
    description.callback = 0xABCD0000u | handle;  // only the low word names the window
    ASSERT_EQ(MODMESSAGE(0, MODM_OPEN, 0, reinterpret_cast<std::uintptr_t>(&description), kind), 0);
    LongBuffer buffer(Special('Z', {}));
    Long(buffer);
    MODMESSAGE(0, MODM_CLOSE, 0, 0, 0);
    // Posted messages wait in the queue, so they are pumped out after the close and before the
    // window is unregistered.
    win::Pump(handle);
    win::UnregisterWindow(handle);

    ASSERT_EQ(window.delivered.size(), 3u) << "kind " << kind;
    EXPECT_EQ(window.delivered[0].message, mm::kMomOpen);
    EXPECT_EQ(window.delivered[1].message, mm::kMomDone);
    // Only the low 32 bits are compared, because lParam need not hold a full 64-bit header
    // address.
    EXPECT_EQ(static_cast<std::uint32_t>(window.delivered[1].lParam), static_cast<std::uint32_t>(buffer.Address()));
    EXPECT_EQ(window.delivered[2].message, mm::kMomClose);
    for (const win::Message& message : window.delivered) EXPECT_EQ(message.wParam, 0x33);
  }
}

// ---- DRV_CONFIGURE ------------------------------------------------------------

struct ConfigureCase {
  const char* name;
  const char* portula_ini;  // nullptr: no file
  // One box is shown for each key that is missing or incorrect, so a missing file counts as two.
  int error_boxes;
  const char* information;
  // This is the EMU base plus 0x802: base 0x640 gives 0xE42.
  std::uint16_t pointer_port;  // where the next reverb message selects its registers
  // This is the EMU base plus 0x400: base 0x640 gives 0xA40.
  std::uint16_t first_data_port;
};

// GoogleTest finds this function by argument lookup and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const ConfigureCase& c, std::ostream* out) { *out << c.name; }

class ConfigureTest : public DriverTest, public ::testing::WithParamInterface<ConfigureCase> {};

TEST_P(ConfigureTest, ReadsThePortsShowsTheInformationAndUsesThem) {
  const ConfigureCase& c = GetParam();
  if (c.portula_ini != nullptr) home_.WriteFile("WINDOWS/PORTULA.INI", c.portula_ini);

  // The low word of param1, 7, is the owner window. The high word is set to 5 so that using the
  // full value would show up as a wrong owner.
  EXPECT_EQ(DRIVERPROC(1, 1, DRV_CONFIGURE, 0x50007, 0), 0);

  // The error boxes come first and the information box is always last, which is why it is read
  // from the back.
  ASSERT_EQ(boxes_.Shown().size(), static_cast<std::size_t>(c.error_boxes + 1));
  for (int i = 0; i < c.error_boxes; ++i) {
    EXPECT_EQ(boxes_.Shown()[i].text, "Incorrect or missing PORTULA.INI in your windows dir");
    EXPECT_EQ(boxes_.Shown()[i].caption, "Error");
    EXPECT_EQ(boxes_.Shown()[i].owner, 7);
  }
  const dialogs::Message& information = boxes_.Shown().back();
  EXPECT_EQ(information.caption, "Driver information");
  EXPECT_EQ(information.text, std::string("AWE32 Special SysEx driver version 1.2 beta\r") + c.information);
  EXPECT_EQ(information.owner, 7) << "the low word of param1";

  // The contents of the block do not matter here; the first pointer write and the first data write
  // are enough to show the base.
  Long(sysex::BuildReverbSysEx({}));
  const auto log = PortLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0].port, c.pointer_port);
  EXPECT_EQ(log[1].port, c.first_data_port);
}

// Each key falls back to its own default without affecting the other. In the last case 10000 is
// read as hexadecimal and exceeds 16 bits, so SBPort returns to 220 while EmuBase keeps 640. The
// value 62O ends in a letter O, not a zero.
INSTANTIATE_TEST_SUITE_P(
    PortulaIni, ConfigureTest,
    ::testing::Values(
        ConfigureCase{"Missing", nullptr, 2, "SBPort=220h, EMUBase=620h", 0xE22, 0xA20},
        ConfigureCase{"BothKeys", "[Ports]\r\nSBPort=240\r\nEmuBase=640\r\n", 0, "SBPort=240h, EMUBase=640h", 0xE42,
                      0xA40},
        ConfigureCase{"LowerCaseHex", "[ports]\r\nsbport=2a0\r\nemubase=6e0\r\n", 0, "SBPort=2a0h, EMUBase=6e0h",
                      0xEE2, 0xAE0},
        ConfigureCase{"EmuBaseMissing", "[Ports]\r\nSBPort=240\r\n", 1, "SBPort=240h, EMUBase=620h", 0xE22, 0xA20},
        ConfigureCase{"EmptyValue", "[Ports]\r\nSBPort=\r\nEmuBase=660\r\n", 1, "SBPort=220h, EMUBase=660h", 0xE62,
                      0xA60},
        // No hexadecimal number: taken as incorrect, never as some other port.
        ConfigureCase{"NotHexadecimal", "[Ports]\r\nSBPort=0x240\r\nEmuBase=62O\r\n", 2,
                      "SBPort=220h, EMUBase=620h", 0xE22, 0xA20},
        ConfigureCase{"TooLarge", "[Ports]\r\nSBPort=10000\r\nEmuBase=640\r\n", 1, "SBPort=220h, EMUBase=640h",
                      0xE42, 0xA40}),
    [](const ::testing::TestParamInfo<ConfigureCase>& param) { return std::string(param.param.name); });

TEST_F(DriverTest, UntilConfiguredTheDefaultBasesHold) {
  // The file is valid and names other bases, yet load, enable and open do not read it. The pointer
  // port is therefore 0x620 + 0x802 = 0xE22 and not 0xE42.
  home_.WriteFile("WINDOWS/PORTULA.INI", "[Ports]\r\nSBPort=240\r\nEmuBase=640\r\n");
  DRIVERPROC(0, 0, DRV_LOAD, 0, 0);
  DRIVERPROC(0, 0, DRV_ENABLE, 0, 0);
  DRIVERPROC(0, 0, DRV_OPEN, 0, 0);
  Client client;
  client.Open(1);
  Long(sysex::BuildReverbSysEx({}));
  ASSERT_FALSE(PortLog().empty());
  EXPECT_EQ(PortLog()[0].port, 0xE22);
  EXPECT_THAT(boxes_.Shown(), IsEmpty());
}

}  // namespace
}  // namespace vantel::driver::testing
