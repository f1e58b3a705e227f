// The output layer on recording devices: message packing, the two routes,
// the device's life cycle, long messages and the device queries.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "tests/engine/fakes.hpp"

namespace vantel::engine::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Drives the output layer against recording devices and compares the packed messages and the
// device events with literal values. The table test plays its rows one at a time, on a newly built
// rig with device 0 open, so no state passes from one row to the next. The other tests depend on
// the order of their calls: a short message reaches a device only after a successful Start, and
// goes to the manager instead while that route is switched on. The log keeps short messages apart
// from events such as opening, long messages, releases and closing.
struct PackingCase {
  const char* name;
  std::function<void(OutputLayer&)> call;
  std::vector<std::uint32_t> expected;  // packed messages on the device
};

TEST(OutputLayer, PacksEveryKindOfMessage) {
  // The low byte holds kind and channel, the next the first data value, the third the second: 9,
  // 3, 60, 100 gives 0x643C93. Octave and note combine as octave * 12 + note, so 4 and 7 give 55,
  // or 0x37. Bends are split into 7-bit halves, low half first. NRPN and data entry values are
  // signed and get 8192 added before the split, high half first: 100 becomes 8292 = 64 * 128 +
  // 100, sent as 0x40 on controller 6 and 0x64 on controller 38.
  const PackingCase cases[] = {
      {"note on", [](OutputLayer& o) { o.Send(9, 3, 60, 100); }, {0x643C93}},
      {"note on from octave and note", [](OutputLayer& o) { o.NoteOn(0, 5, 0, 90); }, {0x5A3C90}},
      {"note off from octave and note", [](OutputLayer& o) { o.NoteOff(15, 4, 7, 64); }, {0x40378F}},
      {"program change alone", [](OutputLayer& o) { o.SetPatch(5, 33); }, {0x0021C5}},
      {"pitch bend centre", [](OutputLayer& o) { o.PitchBend(0, 8192); }, {0x4000E0}},
      {"pitch bend extremes", [](OutputLayer& o) { o.PitchBend(1, 0); o.PitchBend(1, 16383); },
       {0x0000E1, 0x7F7FE1}},
      {"NRPN of value 0",
       [](OutputLayer& o) { o.Nrpn(0, 21, 0); },
       {0x7F63B0, 0x1562B0, 0x4006B0, 0x0026B0}},
      {"NRPN of the lowest value", [](OutputLayer& o) { o.Nrpn(2, 21, -8192); },
       {0x7F63B2, 0x1562B2, 0x0006B2, 0x0026B2}},
      {"NRPN of the highest value", [](OutputLayer& o) { o.Nrpn(2, 21, 8191); },
       {0x7F63B2, 0x1562B2, 0x7F06B2, 0x7F26B2}},
      {"NRPN uses the parameter's low 8 bits", [](OutputLayer& o) { o.Nrpn(0, 0x115, 0); },
       {0x7F63B0, 0x1562B0, 0x4006B0, 0x0026B0}},
      {"data entry alone", [](OutputLayer& o) { o.DataEntry(4, 100); }, {0x4006B4, 0x6426B4}},
      // Callers keep values in range; wider ones are cut to their field so
      // they cannot change the neighbouring one.
      {"out-of-range values stay in their field", [](OutputLayer& o) { o.Send(9, 17, 200, 300); },
       {0x2CC891}},
  };
  // The last row shows the field widths: channel 17 is cut to 1, 200 passes whole as 0xC8, and 300
  // loses its ninth bit and becomes 0x2C.
  for (const PackingCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRig rig;
    ASSERT_TRUE(rig.engine.Output().Start(0));
    c.call(rig.engine.Output());
    EXPECT_THAT(rig.log.Messages(), ElementsAreArray(c.expected));
  }
}

// With nothing started, a short message returns 0, the same value the manager route gives, so 0
// alone does not prove delivery.
TEST(OutputLayer, SendsNothingWithoutDeviceOrManager) {
  EngineRig rig;
  EXPECT_EQ(rig.engine.Output().Send(9, 0, 60, 100), 0u);
  rig.engine.Output().SendSysEx(std::vector<std::uint8_t>{0xF0, 0x7E, 0xF7});
  EXPECT_THAT(rig.log.sent, IsEmpty());
  EXPECT_THAT(rig.log.events, IsEmpty());
}

TEST(OutputLayer, ReturnsTheDevicesResult) {
  ManualClock clock;
  MidiLog log;
  // The last field, 68, is the result this device gives for a short message; opening it still
  // succeeds.
  RecordingMidi midi(clock, log, {{"Gone", 0, 0, false, 68}});
  OutputLayer output(midi);
  ASSERT_TRUE(output.Start(0));
  EXPECT_EQ(output.Send(9, 0, 60, 100), 68u);
}

TEST(OutputLayer, ManagerRouteWinsOverTheDeviceButLongMessagesStayOnTheDevice) {
  EngineRig rig;
  OutputLayer& output = rig.engine.Output();
  output.SetManagerRoute(&rig.manager);
  ASSERT_TRUE(output.Start(1));
  output.SetUseManager(true);
  EXPECT_TRUE(output.UsesManager());

  EXPECT_EQ(output.Send(9, 1, 60, 100), 0u);
  // The manager route is still on here, yet the long message is logged as an event of the open
  // device.
  output.SendSysEx(std::vector<std::uint8_t>{0xF0, 0x41, 0xF7});
  output.SetUseManager(false);
  output.Send(8, 1, 60, 64);

  EXPECT_THAT(rig.log.sent, ElementsAre(Sent{1000, Route::Manager, 0x643C91}, Sent{1000, Route::Device, 0x403C81}));
  EXPECT_THAT(rig.log.events, ElementsAre("open AWE32 MIDI Synth", "long 1: F0 41 F7"));
}

TEST(OutputLayer, ManagerRouteNeedsNoDeviceAndLongMessagesThenGoNowhere) {
  EngineRig rig;
  OutputLayer& output = rig.engine.Output();
  output.SetManagerRoute(&rig.manager);
  output.SetUseManager(true);
  output.Send(11, 0, 7, 100);
  output.SendSysEx(std::vector<std::uint8_t>{0xF0, 0x41, 0xF7});
  EXPECT_THAT(rig.log.sent, ElementsAre(Sent{1000, Route::Manager, 0x6407B0}));
  EXPECT_THAT(rig.log.events, IsEmpty());
}

// A missing bridge does not fall back to device 0, although it is open. This holds both before a
// route was ever set and after it was cleared with null.
TEST(OutputLayer, ManagerRouteWithoutBridgeLosesTheMessage) {
  EngineRig rig;
  OutputLayer& output = rig.engine.Output();
  ASSERT_TRUE(output.Start(0));
  output.SetUseManager(true);
  EXPECT_EQ(output.Send(9, 0, 60, 100), 0u);
  output.SetManagerRoute(&rig.manager);
  output.SetManagerRoute(nullptr);
  output.Send(9, 0, 61, 100);
  EXPECT_THAT(rig.log.sent, IsEmpty());
}

TEST(OutputLayer, StartingTwiceKeepsTheFirstDevice) {
  EngineRig rig;
  OutputLayer& output = rig.engine.Output();
  EXPECT_FALSE(output.IsOpen());
  EXPECT_TRUE(output.Start(0));
  // The refused Start must not touch device 1 either: the log shows no opening of it until End has
  // closed the first.
  EXPECT_FALSE(output.Start(1));
  EXPECT_TRUE(output.IsOpen());
  output.Send(9, 0, 60, 1);
  output.End();
  EXPECT_FALSE(output.IsOpen());
  // A second End is harmless: only one close is logged.
  output.End();
  EXPECT_TRUE(output.Start(1));

  EXPECT_THAT(rig.log.events, ElementsAre("open Port A", "close Port A", "open AWE32 MIDI Synth"));
  EXPECT_THAT(rig.log.Messages(), ElementsAre(0x013C90u));
}

TEST(OutputLayer, DeviceThatCannotBeOpenedLeavesTheOutputClosed) {
  ManualClock clock;
  MidiLog log;
  RecordingMidi midi(clock, log, {{"Busy", 0, 0, true}});
  OutputLayer output(midi);
  EXPECT_FALSE(output.Start(0));
  // The list has one device, so index 5 fails for being out of range, while index 0 fails because
  // the device refuses to open.
  EXPECT_FALSE(output.Start(5));
  EXPECT_FALSE(output.IsOpen());
}

// The device may still be reading a long buffer after the call returns, so the layer holds it
// until the next long message or End. The numbers in the log pair each release with its own
// buffer.
TEST(OutputLayer, ReleasesEachLongBufferBeforeTheNextAndBeforeClosing) {
  EngineRig rig;
  OutputLayer& output = rig.engine.Output();
  ASSERT_TRUE(output.Start(0));
  output.SendSysEx(std::vector<std::uint8_t>{0xF0, 0x01, 0xF7});
  output.SendSysEx(std::vector<std::uint8_t>{0xF0, 0x02, 0x03, 0xF7});
  output.SendSysEx({});  // nothing to send, but the last buffer is done with
  output.SendSysEx(std::vector<std::uint8_t>{0xF0, 0x04, 0xF7});
  output.End();
  EXPECT_THAT(rig.log.events,
              ElementsAre("open Port A", "long 1: F0 01 F7", "release 1", "long 2: F0 02 03 F7",
                          "release 2", "long 3: F0 04 F7", "release 3", "close Port A"));
}

TEST(OutputLayer, AnswersDeviceQueries) {
  EngineRig rig;
  OutputLayer& output = rig.engine.Output();
  EXPECT_EQ(output.OutputDeviceCount(), 2);
  EXPECT_EQ(output.InputDeviceCount(), 1);
  EXPECT_EQ(output.DeviceName(1), "AWE32 MIDI Synth");
  EXPECT_EQ(output.Manufacturer(1), 2);
  EXPECT_EQ(output.ProductId(1), 3);
  // 2 is the first index past the two devices; bad indexes give an empty name and zeros.
  for (std::int16_t bad : {std::int16_t{2}, std::int16_t{-5}}) {
    EXPECT_EQ(output.DeviceName(bad), "");
    EXPECT_EQ(output.Manufacturer(bad), 0);
    EXPECT_EQ(output.ProductId(bad), 0);
  }
}

}  // namespace
}  // namespace vantel::engine::testing
