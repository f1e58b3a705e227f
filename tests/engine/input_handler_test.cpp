// The MIDI input callback: a table of input messages under given settings,
// each with the exact messages played and posted.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "engine/input_ring.hpp"
#include "engine/message_numbers.hpp"
#include "tests/engine/fakes.hpp"

namespace vantel::engine::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// An arbitrary number: RecordingWindows stores it and the expected posts repeat it.
constexpr std::uint16_t kMainWindow = 7;
constexpr std::uint16_t kMidiInNotify = ToNumber(WindowMessage::MidiInNotify);

// Every setting given, none left at "unchanged".
InputParams Settings(std::int16_t output, std::int16_t upper, std::int16_t lower, std::int16_t split,
                     std::int16_t upper_velocity = -1, std::int16_t lower_velocity = -1,
                     std::int16_t upper_shift = 0, std::int16_t lower_shift = 0) {
  // The order is that of InputParams' members. A split of -1 leaves the keyboard whole, a velocity
  // of -1 keeps the one played, and shifts count octaves: a lower shift of -1 turns note 59 into
  // 47.
  return {output, upper, lower, split, upper_velocity, lower_velocity, upper_shift, lower_shift};
}

// Messages are packed with the status in the low byte, then the two data bytes: 0x643C90 is a
// note-on on channel 0, note 60, velocity 100.
struct InputCase {
  const char* name;
  InputParams settings;
  std::uint32_t input;                 // the packed message from the device
  std::vector<std::uint32_t> played;   // what reached the output
  std::vector<std::uint32_t> posted;   // what the main window was told
  // The arpeggiator's channel is 2 in every case; this only decides whether it is on.
  bool arpeggiator_on_2 = false;
};

// Each case sends one message through a fresh engine. With the split at 59 and the lower side on
// channel 1 an octave down, 0x643B90 is note 59 and belongs to the lower side, so it leaves as
// note 47 on channel 1, 0x642F91. Note 60 lies above the split and stays 0x643C90.
TEST(InputHandler, ProcessesShortMessages) {
  // Without a split the output channel picks the velocity: equal to the upper channel, a note-on
  // takes 100 (0x64), otherwise the lower 20 (0x14). The note shifted off the keyboard is 120,
  // which an octave up would be 132, above the highest MIDI note 127, so it is neither played nor
  // posted.
  const InputCase cases[] = {
      {"note-on of velocity 0 is a note-off of velocity 64", Settings(3, 3, 3, -1), 0x003C90,
       {0x403C83}, {0x403C83}},
      {"the incoming channel is replaced", Settings(3, 3, 3, -1), 0x503C9A, {0x503C93}, {0x503C93}},
      {"split: the split note is lower, shifted", Settings(0, 0, 1, 59, -1, -1, 0, -1), 0x643B90,
       {0x642F91}, {0x642F91}},
      {"split: above it upper, unshifted", Settings(0, 0, 1, 59, -1, -1, 0, -1), 0x643C90,
       {0x643C90}, {0x643C90}},
      {"split: upper shift and upper velocity", Settings(0, 2, 1, 59, 110, 20, 1, -1), 0x104080,
       {0x104C82}, {0x104C82}},
      {"split: a note-on takes the side's velocity", Settings(0, 2, 1, 59, 110, 20, 1, -1), 0x104090,
       {0x6E4C92}, {0x6E4C92}},
      {"no split, output is upper: upper velocity", Settings(0, 0, 1, -1, 100, 20), 0x1E3C90,
       {0x643C90}, {0x643C90}},
      {"no split: note-offs keep their velocity", Settings(0, 0, 1, -1, 100, 20), 0x143C80,
       {0x143C80}, {0x143C80}},
      {"no split, output is not upper: lower velocity", Settings(2, 0, 1, -1, 100, 20), 0x1E3C90,
       {0x143C92}, {0x143C92}},
      {"no split: notes are not shifted", Settings(2, 0, 1, -1, -1, -1, 2, 2), 0x1E3C90,
       {0x1E3C92}, {0x1E3C92}},
      {"a controller is posted on the output channel, not played", Settings(4, 0, 1, 59), 0x0A07B5,
       {}, {0x0A07B4}},
      {"active sensing is dropped", Settings(0, 0, 0, -1), 0xFE, {}, {}},
      {"timing clock is dropped", Settings(0, 0, 0, -1), 0xF8, {}, {}},
      {"a system message keeps its status", Settings(3, 3, 3, -1), 0xFA, {}, {0xFA}},
      {"no status byte: no message", Settings(0, 0, 0, -1), 0x00403C, {}, {}},
      {"a status byte among the data: no message", Settings(0, 0, 0, -1), 0x00903C90, {}, {}},
      {"the top byte is ignored", Settings(0, 0, 0, -1), 0xAB643C90, {0x643C90}, {0x643C90}},
      {"a note shifted off the keyboard goes nowhere", Settings(0, 0, 0, 10, -1, -1, 1, 0), 0x647890,
       {}, {}},
      {"the arpeggiator's channel is left to it", Settings(2, 2, 2, -1), 0x643C90, {}, {0x643C92}, true},
      {"other channels still play with the arpeggiator on", Settings(1, 1, 1, -1), 0x643C90,
       {0x643C91}, {0x643C91}, true},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case keeps held keys, logs and posts from leaking into the next one.
    EngineRig rig;
    rig.engine.Windows().main = kMainWindow;
    ASSERT_TRUE(rig.engine.Output().Start(0));
    rig.engine.Switches().arpeggiator_on = c.arpeggiator_on_2;
    rig.engine.Switches().arpeggiator_channel = 2;
    rig.engine.Input().SetParams(c.settings);

    // The arguments are device, message number, callback record, packed data and time stamp. Short
    // messages need no record here, and only packed values are compared, so the stamp has no
    // bearing on the result.
    rig.engine.Input().Handle(1, ToNumber(InputMessage::Data), 0, c.input, 1234);

    // Order and count must match exactly; an empty list demands that nothing was played.
    EXPECT_THAT(rig.log.Messages(), ElementsAreArray(c.played));
    std::vector<Posted> posted;
    for (std::uint32_t message : c.posted) {
      posted.push_back({kMainWindow, kMidiInNotify, 0, static_cast<std::int32_t>(message)});
    }
    EXPECT_THAT(rig.windows.posted, ElementsAreArray(posted));
  }
}

// ---- A release ends what its note-on started ---------------------------------

// One step of a key's life: settings from the program, or a message from the
// device.
struct Step {
  // When set, the step changes settings and its input is not used; when empty, the step is a
  // message.
  std::optional<InputParams> settings;
  std::uint32_t input = 0;
};
Step Set(const InputParams& settings) { return {settings, 0}; }
Step In(std::uint32_t input) { return {std::nullopt, input}; }

struct KeyCase {
  const char* name;
  // Steps share one engine and run in order, so a later step meets the keys that earlier ones left
  // down.
  std::vector<Step> steps;
  std::vector<std::uint32_t> played;
  std::vector<std::uint32_t> posted;
  bool arpeggiator_on_2 = false;
};

// A release has to go to the channel and note its note-on used, whatever the settings are by then.
// In the first case note 60 plays on the upper side, channel 0. Moving the split to 64 would put
// it on the lower side, channel 1, yet the release still leaves as 0x253C80 on channel 0.
TEST(InputHandler, ReleaseEndsTheNoteItsNoteOnPlayed) {
  // Settings given by member name change only that member; the others keep what the first step
  // set. When a held key is struck again after the output moved from channel 3 to 5, the old note
  // first gets a release of velocity 64 (0x403C83), then the new one starts (0x503C95), and the
  // key's own release goes to channel 5.
  const KeyCase cases[] = {
      {"split moved: released on the upper side it was played on",
       {Set(Settings(0, 0, 1, 59)), In(0x643C90), Set({.split_point = 64}), In(0x253C80)},
       {0x643C90, 0x253C80}, {0x643C90, 0x253C80}},
      {"upper shift changed: the shifted note is released",
       {Set(Settings(0, 0, 1, 59, -1, -1, 1, 0)), In(0x643C90), Set({.upper_shift = 0}), In(0x253C80)},
       {0x644890, 0x254880}, {0x644890, 0x254880}},
      {"lower shift changed: the shifted note is released",
       {Set(Settings(0, 0, 1, 59, -1, -1, 0, -1)), In(0x643090), Set({.lower_shift = 1}), In(0x253080)},
       {0x642491, 0x252481}, {0x642491, 0x252481}},
      {"output channel changed",
       {Set(Settings(3, 3, 3, -1)), In(0x643C90), Set({.output_channel = 5}), In(0x253C80)},
       {0x643C93, 0x253C83}, {0x643C93, 0x253C83}},
      {"upper channel changed",
       {Set(Settings(0, 2, 1, 59)), In(0x643C90), Set({.upper_channel = 4}), In(0x253C80)},
       {0x643C92, 0x253C82}, {0x643C92, 0x253C82}},
      {"lower channel changed",
       {Set(Settings(0, 2, 1, 59)), In(0x643090), Set({.lower_channel = 6}), In(0x253080)},
       {0x643091, 0x253081}, {0x643091, 0x253081}},
      {"a note the shift dropped stays silent when the shift comes back",
       {Set(Settings(0, 0, 0, 10, -1, -1, 1, 0)), In(0x647890), Set({.upper_shift = 0}), In(0x257880)},
       {}, {}},
      {"velocity-0 release: velocity 64, where the note was played",
       {Set(Settings(0, 0, 1, 59)), In(0x643C90), Set({.split_point = 64}), In(0x003C90)},
       {0x643C90, 0x403C80}, {0x643C90, 0x403C80}},
      {"a release without a note-on follows the current settings",
       {Set(Settings(0, 0, 1, 59)), Set({.split_point = 64}), In(0x253C80)},
       {0x253C81}, {0x253C81}},
      {"a release is used once: the next one follows the current settings",
       {Set(Settings(0, 0, 1, 59)), In(0x643C90), Set({.split_point = 64}), In(0x253C80), In(0x263C80)},
       {0x643C90, 0x253C80, 0x263C81}, {0x643C90, 0x253C80, 0x263C81}},
      {"the incoming channel is part of the key",
       {Set(Settings(3, 3, 3, -1)), In(0x643C90), Set({.output_channel = 5}), In(0x253C81), In(0x263C80)},
       {0x643C93, 0x253C85, 0x263C83}, {0x643C93, 0x253C85, 0x263C83}},
      {"the arpeggiator's channel: not played, the release posted to it",
       {Set(Settings(2, 2, 2, -1)), In(0x643C90), Set({.output_channel = 1}), In(0x253C80)},
       {}, {0x643C92, 0x253C82}, true},
      {"played before the output moved to the arpeggiator's channel: released by the callback",
       {Set(Settings(1, 1, 1, -1)), In(0x643C90), Set({.output_channel = 2}), In(0x253C80)},
       {0x643C91, 0x253C81}, {0x643C91, 0x253C81}, true},
      {"struck again elsewhere: the first note is ended first",
       {Set(Settings(3, 3, 3, -1)), In(0x643C90), Set({.output_channel = 5}), In(0x503C90), In(0x253C80)},
       {0x643C93, 0x403C83, 0x503C95, 0x253C85}, {0x643C93, 0x403C83, 0x503C95, 0x253C85}},
      {"struck again in the same place: no release in between",
       {Set(Settings(3, 3, 3, -1)), In(0x643C90), In(0x503C90), In(0x253C80)},
       {0x643C93, 0x503C93, 0x253C83}, {0x643C93, 0x503C93, 0x253C83}},
      {"struck again off the keyboard: the first note is ended, the release dropped",
       {Set(Settings(0, 0, 0, 10, -1, -1, 0, 0)), In(0x647890), Set({.upper_shift = 1}), In(0x507890),
        In(0x257880)},
       {0x647890, 0x407880}, {0x647890, 0x407880}},
      {"a dropped note struck again on the keyboard plays and is released",
       {Set(Settings(0, 0, 0, 10, -1, -1, 1, 0)), In(0x647890), Set({.upper_shift = 0}), In(0x507890),
        In(0x257880)},
       {0x507890, 0x257880}, {0x507890, 0x257880}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The rig is made outside the step loop because the engine must remember the held keys from
    // one step to the next.
    EngineRig rig;
    rig.engine.Windows().main = kMainWindow;
    ASSERT_TRUE(rig.engine.Output().Start(0));
    rig.engine.Switches().arpeggiator_on = c.arpeggiator_on_2;
    rig.engine.Switches().arpeggiator_channel = 2;
    for (const Step& step : c.steps) {
      if (step.settings) {
        rig.engine.Input().SetParams(*step.settings);
      } else {
        rig.engine.Input().Handle(1, ToNumber(InputMessage::Data), 0, step.input, 0);
      }
    }

    // Played and posted are checked apart, since notes on the arpeggiator's channel are posted
    // without being played.
    EXPECT_THAT(rig.log.Messages(), ElementsAreArray(c.played));
    std::vector<Posted> posted;
    for (std::uint32_t message : c.posted) {
      posted.push_back({kMainWindow, kMidiInNotify, 0, static_cast<std::int32_t>(message)});
    }
    EXPECT_THAT(rig.windows.posted, ElementsAreArray(posted));
  }
}

// ---- On a timed output, notes keep the times they arrived at -----------------

// Device 1 was started at kStarted; device 2's start is not known.
constexpr std::uint32_t kStarted = 5000;
// On false, start_ms is left untouched and the handler has no start to add the stamp to, so the
// note is expected at the clock's present time.
bool StartOfDeviceOne(std::uint16_t device, std::uint32_t& start_ms) noexcept {
  if (device != 1) return false;
  start_ms = kStarted;
  return true;
}
// This start lies 256 ms before the 32-bit clock wraps, so a stamp of 0x200 comes out at 0x100.
bool StartedJustBeforeTheWrap(std::uint16_t, std::uint32_t& start_ms) noexcept {
  start_ms = 0xFFFFFF00u;
  return true;
}

struct Stamped {
  std::uint16_t device = 1;
  std::uint32_t input = 0;
  std::uint32_t stamp = 0;  // the callback's param2: ms since the device's start
  // Applied just before this input, so a setting can change while a key is down.
  std::optional<InputParams> settings = std::nullopt;  // given first
};

struct ArrivalCase {
  const char* name;
  bool timed_port;
  // May be null, which one case uses to stand for an engine without the service.
  InputHandler::StartTimeQuery query;
  std::vector<Stamped> inputs;
  std::vector<Sent> sent;  // time: the due time on a timed port, else the clock's
  bool arpeggiator_on_0 = false;
};

// The due time is the device's start plus the stamp: 5000 + 1234 = 6234, although the clock reads
// 1000. If the output is untimed or the start is unknown, the note is logged at 1000 instead.
TEST(InputHandler, NotesPlayedThroughATimedOutputKeepTheirArrivalTimes) {
  constexpr std::uint32_t kNow = 1000;  // the rig's clock
  // The three inputs stamped 7 are all due at 5007, so only their place in the log shows that
  // order was kept. Likewise the release at 5012 must stand before the new strike at 5012, or it
  // would come after the note that replaces it.
  const ArrivalCase cases[] = {
      {"a note-on and its release, each at its own time", true, &StartOfDeviceOne,
       {{1, 0x643C90, 1234}, {1, 0x253C80, 1301}},
       {{kStarted + 1234, Route::Device, 0x643C90}, {kStarted + 1301, Route::Device, 0x253C80}}},
      {"notes within one millisecond keep their order", true, &StartOfDeviceOne,
       {{1, 0x643C90, 7}, {1, 0x643E90, 7}, {1, 0x003C90, 7}},
       {{kStarted + 7, Route::Device, 0x643C90}, {kStarted + 7, Route::Device, 0x643E90},
        {kStarted + 7, Route::Device, 0x403C80}}},
      {"a key struck again elsewhere: the first note ends at the new strike's time", true,
       &StartOfDeviceOne, {{1, 0x643C90, 10}, {1, 0x503C90, 12, InputParams{.output_channel = 5}}},
       {{kStarted + 10, Route::Device, 0x643C90}, {kStarted + 12, Route::Device, 0x403C80},
        {kStarted + 12, Route::Device, 0x503C95}}},
      {"the time wraps with the clock", true, &StartedJustBeforeTheWrap, {{1, 0x643C90, 0x200}},
       {{0x100, Route::Device, 0x643C90}}},
      {"a device whose start is not known: at once", true, &StartOfDeviceOne, {{2, 0x643C90, 1234}},
       {{kNow, Route::Device, 0x643C90}}},
      {"no start-time service: at once", true, nullptr, {{1, 0x643C90, 1234}},
       {{kNow, Route::Device, 0x643C90}}},
      {"an untimed output: at once, as always", false, &StartOfDeviceOne, {{1, 0x643C90, 1234}},
       {{kNow, Route::Device, 0x643C90}}},
      {"the arpeggiator's channel is still left to it", true, &StartOfDeviceOne,
       {{1, 0x643C90, 1234}}, {}, true},
  };
  for (const ArrivalCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRig rig(kDefaultEventPoolCapacity, c.timed_port);
    rig.clock.Set(kNow);
    rig.engine.Windows().main = kMainWindow;
    ASSERT_TRUE(rig.engine.Output().Start(0));
    rig.engine.Switches().arpeggiator_on = c.arpeggiator_on_0;
    // Channel 0 is where these cases play, so switching the arpeggiator on is enough to silence
    // them.
    rig.engine.Switches().arpeggiator_channel = 0;
    rig.engine.Input().SetParams(Settings(0, 0, 0, -1));
    // Has to be in place before the first input, because the due time is worked out from it.
    rig.engine.Input().SetStartTimeQuery(c.query);
    for (const Stamped& in : c.inputs) {
      if (in.settings) rig.engine.Input().SetParams(*in.settings);
      rig.engine.Input().Handle(in.device, ToNumber(InputMessage::Data), 0, in.input, in.stamp);
    }
    // Whole records are compared here, times and route included, not just the packed values.
    EXPECT_THAT(rig.log.sent, ElementsAreArray(c.sent));
  }
}

// The second call gives 0x0182, whose low byte is 130, so the output channel stays 3. The split's
// 0x013B has the low byte 0x3B and becomes 59, replacing the -1 set before. The upper and lower
// channels are not named and stay 4 and 5.
TEST(InputHandler, ArgumentOf130LeavesItsSettingUnchanged) {
  EngineRig rig;
  ASSERT_TRUE(rig.engine.Output().Start(0));
  InputHandler& input = rig.engine.Input();
  input.SetParams(Settings(3, 4, 5, -1));
  // Only the low 8 bits count: 0x0182 is "unchanged" as well, 0x013B is 59.
  input.SetParams({.output_channel = 0x0182, .split_point = 0x013B});

  input.Handle(1, ToNumber(InputMessage::Data), 0, 0x643B90, 0);  // note 59: lower side
  input.Handle(1, ToNumber(InputMessage::Data), 0, 0x643C90, 0);  // note 60: upper side
  input.Handle(1, ToNumber(InputMessage::Data), 0, 0x0001C0, 0);  // not a note: output channel
  EXPECT_THAT(rig.log.Messages(), ElementsAre(0x643B95u, 0x643C94u));
  // The third message is posted but not played, and its status C3 shows that the output channel is
  // still 3.
  EXPECT_EQ(rig.windows.posted.back().lparam, 0x0001C3);
}

// The data is a note-on that would play if it came as Data, so the message number alone must keep
// it out.
TEST(InputHandler, IgnoresOtherDeviceMessages) {
  EngineRig rig;
  ASSERT_TRUE(rig.engine.Output().Start(0));
  for (InputMessage message : {InputMessage::Open, InputMessage::Close, InputMessage::Error}) {
    rig.engine.Input().Handle(1, ToNumber(message), 0, 0x643C90, 0);
  }
  EXPECT_THAT(rig.log.sent, IsEmpty());
  EXPECT_THAT(rig.windows.posted, IsEmpty());
}

// Long input reaches the engine through a record that names the component's ring and window. The
// fixture fills in that record, and each test then changes it or the message to suit its case.
class LongInput : public ::testing::Test {
 protected:
  static constexpr std::uint16_t kComponentWindow = 12;
  LongInput() {
    record.ring = &ring.Buffer();
    record.window = kComponentWindow;
  }
  // The record's address travels as the callback's instance value. The header is a made-up number
  // that points at nothing, so it may be stored and compared but not read through.
  void Deliver(InputMessage message, std::uintptr_t header, std::uint32_t time) {
    rig.engine.Input().Handle(1, ToNumber(message), reinterpret_cast<std::uintptr_t>(&record), header, time);
  }

  EngineRig rig;
  InputRing ring{2};
  InputCallbackRecord record;
};

// Long errors are queued just like long data, and both tell the component's window with the Data
// number. The third message finds the ring of two full: it is not stored, and the window gets the
// User number instead.
TEST_F(LongInput, QueuesLongDataAndTellsTheComponent) {
  Deliver(InputMessage::LongData, 0x1000, 55);
  Deliver(InputMessage::LongError, 0x2000, 56);
  Deliver(InputMessage::LongData, 0x3000, 57);  // the ring holds two

  const Posted data{kComponentWindow, ToNumber(InputMessage::Data), 0, 0};
  const Posted full{kComponentWindow, ToNumber(WindowMessage::User), 0, 0};
  EXPECT_THAT(rig.windows.posted, ElementsAre(data, data, full));
  const auto first = ring.Buffer().Take();
  const auto second = ring.Buffer().Take();
  // Both entries must be there before the lines below look inside them.
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->time, 55u);
  EXPECT_EQ(first->message, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(first->header), 0x1000u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second->header), 0x2000u);
  // An empty ring after two takes shows that the third header was not kept.
  EXPECT_FALSE(ring.Buffer().Take());
}

// Three conditions are tried in turn, each of which must stop the message by itself: a disabled
// record, no record at all, and a record without a ring.
TEST_F(LongInput, IgnoresLongDataWhenDisabledOrWithoutRecordOrRing) {
  record.disabled = 1;
  Deliver(InputMessage::LongData, 0x1000, 1);
  // Enabled again, so that the last case is stopped by the null ring and not by this flag.
  record.disabled = 0;
  // Calls the handler directly, because Deliver always passes the record's address.
  rig.engine.Input().Handle(1, ToNumber(InputMessage::LongData), 0, 0x1000, 1);
  record.ring = nullptr;
  Deliver(InputMessage::LongData, 0x1000, 1);
  EXPECT_THAT(rig.windows.posted, IsEmpty());
  // The ring's own count confirms that nothing was queued silently, without a post.
  EXPECT_EQ(ring.Buffer().held.load(), 0);
}

}  // namespace
}  // namespace vantel::engine::testing
