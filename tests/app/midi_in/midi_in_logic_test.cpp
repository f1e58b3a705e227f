// The "Use MIDI IN" logic over a recording engine, view and links, with real
// input ports on loopback. Engine and links write each call as one short line
// into one log ("inparams 130 130 130 60 130 130 130 130" is SETMIDIINPARAMS
// with only the split point), so a test compares whole sequences in order.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/midi_in/midi_in_logic.hpp"
#include "engine/short_message.hpp"
#include "platform/mm/loopback.hpp"
#include "platform/mm/midi_devices.hpp"

namespace vantel::midi_in {
namespace {

using keyboard::InputParams;
using keyboard::KeyboardId;
using keyboard::MessageKind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Engine and links write into the same log, so the order of calls between the two can be compared
// as well.
struct Log {
  std::vector<std::string> lines;
  void Add(std::string line) { lines.push_back(std::move(line)); }
  // Hands over the lines and leaves the log empty, so each comparison covers only the calls since
  // the one before.
  std::vector<std::string> Take() { return std::exchange(lines, {}); }
};

// Joins the values with single spaces: {11, 7, 1, 64} gives "11 7 1 64". MIDI kinds, channels and
// data are all written in decimal.
std::string Numbers(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text += (text.empty() ? "" : " ") + std::to_string(value);
  return text;
}

// Keeps a reference to the log, which must therefore outlive the engine.
class RecordingEngine final : public keyboard::KeyboardEngine {
 public:
  explicit RecordingEngine(Log& log) : log_(log) {}

  void MidiMsg(MessageKind kind, std::int16_t channel, std::int16_t data1, std::int16_t data2) override {
    log_.Add("msg " + Numbers({static_cast<int>(kind), channel, data1, data2}));
  }
  void FxNoteIn(MessageKind kind, std::int16_t channel, std::int16_t note, std::int16_t velocity) override {
    log_.Add("fx " + Numbers({static_cast<int>(kind), channel, note, velocity}));
  }
  void SetMidiInParams(const InputParams& p) override {
    // The order of these eight fields is the numbering that Places uses: 4 is the split point, 5
    // and 6 are the velocities, 7 and 8 the octave shifts. A change of order here breaks the
    // expected lines of the tests.
    log_.Add("inparams " + Numbers({p.output_channel, p.upper_channel, p.lower_channel, p.split_point,
                                    p.upper_velocity, p.lower_velocity, p.upper_shift, p.lower_shift}));
  }
  // Nothing the MIDI IN part should ever call.
  bool StartMidi(std::int16_t) override {
    Unexpected("StartMidi");
    return false;
  }
  void EndMidi() override { Unexpected("EndMidi"); }
  void SetUseAweMan(bool) override { Unexpected("SetUseAweMan"); }
  void MidiSetPatch(std::int16_t, std::int16_t) override { Unexpected("MidiSetPatch"); }
  void MidiPitchBend(std::int16_t, std::int16_t) override { Unexpected("MidiPitchBend"); }
  void Awe32Nrpn(std::int16_t, std::int16_t, std::int16_t) override { Unexpected("Awe32Nrpn"); }
  void KeyWasUsed(bool) override { Unexpected("KeyWasUsed"); }
  void AweClearWav(std::int16_t, std::int16_t) override { Unexpected("AweClearWav"); }
  void ClearInstr(std::int16_t, std::int16_t) override { Unexpected("ClearInstr"); }

 private:
  // An unwanted call does not fail on the spot. It becomes a line in the log and breaks the next
  // exact comparison, which then shows where in the sequence it came.
  void Unexpected(const char* call) { log_.Add(std::string("unexpected ") + call); }
  Log& log_;
};

// The NRPN page, the program list and the message boxes.
class RecordingLinks final : public NrpnConversions, public ProgramSelector, public MidiInDialogs {
 public:
  explicit RecordingLinks(Log& log) : log_(log) {}
  // The two switches are answers the test chooses in advance; the controller asks for them while
  // it handles a message.
  bool bend_conversion = false;
  bool controller_converts = false;
  std::vector<std::string> errors;

  bool PitchBendConversionOn() const override { return bend_conversion; }
  void ConvertPitchBend(int value) override { log_.Add("convert bend " + std::to_string(value)); }
  bool ConvertController(int channel, int controller, int value) override {
    // The question is logged whatever the answer. True tells the controller that the message was
    // used up, so it must not go to the engine too.
    log_.Add("convert cc " + Numbers({channel, controller, value}));
    return controller_converts;
  }
  void EnableMidiInControls(bool enabled) override { log_.Add(enabled ? "nrpn controls 1" : "nrpn controls 0"); }
  void SelectProgramLine(int line) override { log_.Add("program " + std::to_string(line)); }
  // Errors stay out of the shared log and are compared separately. The text is copied, because a
  // string_view does not own it.
  void ShowError(std::string_view text) override { errors.emplace_back(text); }

 private:
  Log& log_;
};

// Holds the state of the controls as plain fields: a setter writes what the matching getter reads.
// No setter starts a handler, so handler calls seen in the log come from the controller or from
// the test itself.
class RecordingView final : public MidiInView {
 public:
  bool use_midi_in = false;
  std::vector<std::string> devices;
  int device_index = -1;
  bool devices_enabled = false;
  bool note_velocity = false;
  bool note_velocity_enabled = false;
  bool split = false;
  bool split_enabled = false;
  int split_value = kDesignedSplitLevel;
  std::string split_name = "C5";
  int up_oct = 0;
  int lo_oct = 0;
  bool split_controls_enabled = false;

  bool CbMIDIINChecked() const override { return use_midi_in; }
  void SetCbMIDIIN(bool checked) override { use_midi_in = checked; }
  void AddCmbMidiINItem(std::string_view name) override { devices.emplace_back(name); }
  int CmbMidiINIndex() const override { return device_index; }
  void SetCmbMidiINIndex(int index) override { device_index = index; }
  void SetCmbMidiINEnabled(bool enabled) override { devices_enabled = enabled; }
  bool CkNoteVelChecked() const override { return note_velocity; }
  void SetCkNoteVel(bool checked) override { note_velocity = checked; }
  void SetCkNoteVelEnabled(bool enabled) override { note_velocity_enabled = enabled; }
  bool CbSplitChecked() const override { return split; }
  void SetCbSplit(bool checked) override { split = checked; }
  void SetCbSplitEnabled(bool enabled) override { split_enabled = enabled; }
  int SSplitValue() const override { return split_value; }
  void SetSSplit(int value) override { split_value = value; }
  void SetLSplit(std::string_view text) override { split_name = text; }
  int UpOctValue() const override { return up_oct; }
  void SetUpOct(int octaves) override { up_oct = octaves; }
  int LoOctValue() const override { return lo_oct; }
  void SetLoOct(int octaves) override { lo_oct = octaves; }
  void SetSplitControlsEnabled(bool enabled) override { split_controls_enabled = enabled; }
};

// "inparams" with only the given places set (1-based, as the engine lists
// them), 130 elsewhere.
std::string Places(std::initializer_list<std::pair<int, int>> places) {
  // The list uses places 1 to 8, the array indexes 0 to 7. Places({{4, 60}}) gives "inparams 130
  // 130 130 60 130 130 130 130".
  int values[8] = {130, 130, 130, 130, 130, 130, 130, 130};
  for (const auto& [place, value] : places) values[place - 1] = value;
  return "inparams " + Numbers({values[0], values[1], values[2], values[3], values[4], values[5], values[6],
                                values[7]});
}

class MidiInLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The controller member already exists at this point, but it lists the ports only in
    // CreateMidiInputs, so the loopback backend is chosen in time.
    ASSERT_EQ(mm::SelectMidiBackend(mm::MidiBackendKind::kLoopback), mm::MmResult::kNoError);
  }

  // The user clicks a check box: the box changes, then its handler runs.
  void ClickUseMidiIn(bool checked) {
    view.use_midi_in = checked;
    controller.cbMIDIINClick(checked);
  }
  void ClickSplit(bool checked) {
    view.split = checked;
    controller.cbSplitClick(checked);
  }
  void ChooseDevice(int index) {
    // The selection is changed before the handler runs, as with a real list, so the handler finds
    // the view in its new state.
    view.device_index = index;
    controller.cmbMidiINChange(index);
  }
  // The index is the position in the list made by CreateMidiInputs, so this works only after
  // FirstShow; at() throws for a position that is not there.
  bool PortOpen(int index) const { return controller.MidiInputs().at(static_cast<std::size_t>(index))->IsOpen(); }

  // The first show with these [MIDI IN] values.
  void FirstShow(std::string driver, bool use_it, int split_level) {
    // The saved values must be in place before CreateMidiInputs, which restores from them. The
    // ports of a test must exist by then too, or they will not be in the list.
    setup.driver = std::move(driver);
    setup.use_it = use_it;
    setup.split_level = split_level;
    controller.CreateMidiInputs();
  }

  // The order of the members matters: the log comes before the engine and links that refer to it,
  // and the controller, built from all the others, comes last.
  Log log;
  keyboard::KeyboardState keyboards;
  lifecycle::MidiInSetup setup;
  keyboard::ApplicationFlags flags;
  RecordingView view;
  RecordingEngine engine{log};
  RecordingLinks links{log};
  MidiInController controller{
      MidiInParts{view, engine, keyboards, setup, flags, links, links, links, MidiInputOptions{}}};
};

TEST(NoteNameTest, NameAndOctaveOfTheSplitNote) {
  // The octave is the note divided by 12 and the name comes from the remainder: 61 is 5 and 1,
  // "C#5"; 127 is 10 and 7, "G10". Notes outside 0 to 127 have no name and give an empty text.
  const std::pair<int, const char*> cases[] = {{60, "C5"}, {61, "C#5"}, {0, "C0"},  {36, "C3"},
                                               {71, "B5"}, {127, "G10"}, {-1, ""}, {128, ""}};
  for (const auto& [note, name] : cases) EXPECT_EQ(NoteName(note), name) << note;
}

TEST_F(MidiInLogicTest, SplitAndOctaveShiftsReachTheCallback) {
  ClickSplit(true);
  controller.UpOctChangeValue(1);
  controller.LoOctValueChange(-1);
  // Each change sends just its own place, so a shift does not disturb the split sent before it.
  // The 60 is where the slider stands from the start.
  EXPECT_THAT(log.Take(), ElementsAre(Places({{4, 60}}), Places({{7, 1}}), Places({{8, -1}})));
  EXPECT_TRUE(view.split_controls_enabled);
  EXPECT_EQ(controller.SplitLevel(), 60);

  view.split_value = 61;
  controller.SSplitValueChange(61);
  EXPECT_EQ(view.split_name, "C#5");
  EXPECT_THAT(log.Take(), ElementsAre(Places({{4, 61}})));
  // The setup follows each change at once, not only at shutdown.
  EXPECT_EQ(setup.split_level, 61);
  EXPECT_EQ(setup.upper_shift, 1);
  EXPECT_EQ(setup.lower_shift, -1);

  ClickSplit(false);
  EXPECT_THAT(log.Take(), ElementsAre(Places({{4, -1}})));
  EXPECT_FALSE(view.split_controls_enabled);
  // -1 stands for no split both in the call and in the saved value; the slider's 61 is not kept in
  // the setup.
  EXPECT_EQ(setup.split_level, -1);
  // Out of range shifts are kept within -5..5.
  controller.UpOctChangeValue(9);
  EXPECT_THAT(log.Take(), ElementsAre(Places({{7, 5}})));
}

TEST_F(MidiInLogicTest, SplitSliderMovedWhileTheSplitIsOffLeavesItOff) {
  view.split_value = 40;
  controller.SSplitValueChange(40);
  EXPECT_EQ(view.split_name, "E3");
  // The label follows the slider (40 is 3 * 12 + 4, "E3"), but the call carries -1, because the
  // check box and not the slider decides whether there is a split.
  EXPECT_THAT(log.Take(), ElementsAre(Places({{4, -1}})));
  EXPECT_EQ(setup.split_level, 36);  // the read default, untouched until first show
  EXPECT_EQ(controller.SplitLevel(), -1);
}

TEST_F(MidiInLogicTest, StartUpShowsTheSetupAndSendsAllEightPlaces) {
  setup.force_upper_velocity = true;
  setup.force_lower_velocity = false;
  setup.upper_shift = 2;
  setup.lower_shift = -3;
  keyboards[KeyboardId::Upper].channel = 2;
  keyboards[KeyboardId::Upper].note_velocity = 100;
  keyboards[KeyboardId::Lower].channel = 5;
  // Showing fills the controls and the velocity overrides of the keyboards from the setup but
  // sends nothing; ApplyMidiInSetup is the step that reaches the engine.
  controller.ShowMidiInSetup();
  EXPECT_TRUE(view.note_velocity);
  EXPECT_EQ(view.up_oct, 2);
  EXPECT_EQ(view.lo_oct, -3);
  EXPECT_TRUE(keyboards[KeyboardId::Upper].velocity_override);
  EXPECT_FALSE(keyboards[KeyboardId::Lower].velocity_override);
  EXPECT_THAT(log.Take(), IsEmpty());  // shown only

  controller.ApplyMidiInSetup();
  keyboards.current = KeyboardId::Lower;
  keyboards[KeyboardId::Lower].velocity_override = true;
  keyboards[KeyboardId::Lower].note_velocity = 90;
  controller.ApplyMidiInSetup();
  // The first place is the channel of the current keyboard: 2 for the upper, then 5 once the lower
  // is current. Places 2 and 3 are the two channels, and -1 is no split. A velocity is sent only
  // with its override on, else -1, so the lower place goes from -1 to 90. The shifts 2 and -3 come
  // last.
  EXPECT_THAT(log.Take(), ElementsAre("inparams 2 2 5 -1 100 -1 2 -3", "inparams 5 2 5 -1 100 90 2 -3"));
}

TEST_F(MidiInLogicTest, VelocityOverrideGoesToTheCurrentKeyboardsPlace) {
  keyboards[KeyboardId::Upper].note_velocity = 100;
  keyboards[KeyboardId::Lower].note_velocity = 80;
  view.note_velocity = true;
  controller.ckNoteVelClick(true);
  keyboards.current = KeyboardId::Lower;
  // Although the lower keyboard is now current, a box that is already checked brings no change, so
  // nothing is sent and the lower override is not set here.
  controller.ShowVelocityOverride(true);  // the box is already checked: no handler
  view.note_velocity = false;
  controller.ckNoteVelClick(false);
  controller.ShowVelocityOverride(true);  // changes the box: its handler runs
  // The upper keyboard uses place 5 and the lower place 6. Switching the override off sends -1,
  // and switching it on sends that keyboard's own velocity, 100 or 80.
  EXPECT_THAT(log.Take(), ElementsAre(Places({{5, 100}}), Places({{6, -1}}), Places({{6, 80}})));
  EXPECT_TRUE(view.note_velocity);
  EXPECT_TRUE(keyboards[KeyboardId::Upper].velocity_override);
  EXPECT_TRUE(keyboards[KeyboardId::Lower].velocity_override);
  EXPECT_TRUE(setup.force_upper_velocity);
  EXPECT_TRUE(setup.force_lower_velocity);
}

// One message posted by the input callback and what the handler does with it.
struct NotifyCase {
  // Printed when a case fails, since the loop runs all of them in one test.
  const char* what;
  // A short message as one number: status in the lowest byte, then the two data bytes.
  std::uint32_t packed;
  // False is the reduced mode without the manager.
  bool manager = true;
  bool bend_conversion = false;
  bool controller_converts = false;
  // The exact lines in order; an empty list means that the message is dropped.
  std::vector<std::string> expected;
};

TEST_F(MidiInLogicTest, PostedMessagesGoWhereTheirKindSays) {
  using engine::PackShortMessage;
  // A bend value is put together from two 7-bit halves: 0x50 * 128 + 0x10 = 10256. Unconverted,
  // the halves go on as 80 and 16, low one first. Without the manager the conversion switch has no
  // effect. Notes go to the effects only, because the callback has already played them. The last
  // four cases are dropped: two system messages with status 0xF0 or above, a value whose low byte
  // 0x3C is below 0x80 and so no status, and a data byte of 200, above 127.
  const NotifyCase cases[] = {
      {"program change: the program list only", PackShortMessage(12, 7, 5, 0), true, false, false, {"program 5"}},
      {"modulation, not converted", PackShortMessage(11, 7, 1, 64), true, false, false,
       {"convert cc 7 1 64", "msg 11 7 1 64"}},
      {"modulation, converted", PackShortMessage(11, 7, 1, 64), true, false, true, {"convert cc 7 1 64"}},
      {"bend, converted", PackShortMessage(14, 2, 0x10, 0x50), true, true, false, {"convert bend 10256"}},
      {"bend, no conversion", PackShortMessage(14, 2, 0x10, 0x50), true, false, false, {"msg 14 2 16 80"}},
      {"bend, reduced mode", PackShortMessage(14, 2, 0x10, 0x50), false, true, false, {"msg 14 2 16 80"}},
      {"note on: the effects only", PackShortMessage(9, 3, 60, 100), true, false, false, {"fx 9 3 60 100"}},
      {"note off: the effects only", PackShortMessage(8, 3, 60, 64), true, false, false, {"fx 8 3 60 64"}},
      {"key pressure", PackShortMessage(10, 4, 60, 30), true, false, false, {"msg 10 4 60 30"}},
      {"channel pressure", PackShortMessage(13, 4, 50, 0), true, false, false, {"msg 13 4 50 0"}},
      {"system reset", 0xFF, true, false, false, {}},
      {"song position", 0x0402F2, true, false, false, {}},
      {"no status", 0x3C, true, false, false, {}},
      {"data byte out of range", PackShortMessage(11, 0, 7, 200), true, false, false, {}},
  };
  for (const NotifyCase& c : cases) {
    // The controller reads the flag and the link switches anew for each message, so one controller
    // can serve all cases.
    flags.manager_present = c.manager;
    links.bend_conversion = c.bend_conversion;
    links.controller_converts = c.controller_converts;
    controller.MidiInNotify(c.packed);
    // Taking the log here also empties it, so the lines of one case cannot leak into the next.
    EXPECT_EQ(log.Take(), c.expected) << c.what;
  }
}

TEST_F(MidiInLogicTest, FirstShowWithoutSavedDeviceEnablesNothing) {
  mm::LoopbackInputPort keys("Test Keys");
  mm::LoopbackInputPort pads("Test Pads");
  // The setup says the input is in use but names no device. The name decides: with none to look
  // for, nothing is selected or opened, and the split is not restored.
  FirstShow("", true, 36);
  // The list shows the ports in the order they were created, and the indexes in these tests rely
  // on that.
  EXPECT_THAT(view.devices, ElementsAre("Test Keys", "Test Pads"));
  EXPECT_EQ(view.device_index, -1);
  EXPECT_FALSE(view.devices_enabled);
  EXPECT_FALSE(view.use_midi_in);
  EXPECT_FALSE(view.split);
  EXPECT_FALSE(view.split_enabled);
  EXPECT_FALSE(PortOpen(0));
  EXPECT_FALSE(PortOpen(1));
  EXPECT_THAT(log.Take(), IsEmpty());
  // Shutdown writes what the group shows: no split, not in use.
  EXPECT_EQ(setup.split_level, -1);
  EXPECT_FALSE(setup.use_it);
}

TEST_F(MidiInLogicTest, SplitThatWasNeverOnIsSavedAsNoSplit) {
  // The saved device is not plugged in this time.
  mm::LoopbackInputPort keys("Other Keys");
  // The list holds only "Other Keys", so the saved name is not found. The controls stay off, and
  // the split of 36 is replaced by -1.
  FirstShow("Test Keys", true, 36);
  EXPECT_EQ(setup.split_level, -1);
  EXPECT_EQ(setup.driver, "Test Keys");  // kept for the next start
  EXPECT_FALSE(view.use_midi_in);
}

TEST_F(MidiInLogicTest, FirstShowWithoutUseItSelectsTheDeviceButLeavesItOff) {
  mm::LoopbackInputPort keys("Test Keys");
  FirstShow("Test Keys", false, 40);
  // The name is found, so the entry is selected, but selecting alone does not open the port.
  EXPECT_EQ(view.device_index, 0);
  EXPECT_FALSE(view.devices_enabled);  // usable only with "Use MIDI IN"
  EXPECT_FALSE(view.use_midi_in);
  EXPECT_FALSE(view.split);
  EXPECT_FALSE(PortOpen(0));
  // The saved split of 40 comes back only together with the input. With the input off it counts as
  // no split, and that is what the setup holds afterwards.
  EXPECT_EQ(setup.split_level, -1);
  EXPECT_THAT(log.Take(), IsEmpty());
}

TEST_F(MidiInLogicTest, FirstShowRestoresTheSavedDeviceAndSplit) {
  flags.manager_present = true;
  mm::LoopbackInputPort keys("Test Keys");
  mm::LoopbackInputPort pads("Test Pads");
  // The override is set before the first show, so that restoring the input has a velocity to send.
  keyboards[KeyboardId::Upper].velocity_override = true;
  keyboards[KeyboardId::Upper].note_velocity = 110;
  FirstShow("Test Pads", true, 40);

  EXPECT_EQ(view.device_index, 1);
  EXPECT_TRUE(view.use_midi_in);
  EXPECT_TRUE(view.devices_enabled);
  EXPECT_TRUE(view.note_velocity_enabled);
  EXPECT_TRUE(view.note_velocity);
  EXPECT_FALSE(PortOpen(0));
  EXPECT_TRUE(PortOpen(1));
  EXPECT_EQ(controller.CurrentInput(), 1);
  EXPECT_TRUE(view.split);
  EXPECT_TRUE(view.split_enabled);
  EXPECT_TRUE(view.split_controls_enabled);
  EXPECT_EQ(view.split_value, 40);
  EXPECT_EQ(view.split_name, "E3");
  // The order shows the steps of the restore: the NRPN controls, the velocity of 110 for the upper
  // keyboard, the slider and then the check box. The slider step still sends -1, so the saved 40
  // must survive it to be used by the last step.
  EXPECT_THAT(log.Take(), ElementsAre("nrpn controls 1", Places({{5, 110}}),
                                      Places({{4, -1}}),    // SSplit's display step, split still off
                                      Places({{4, 40}})));  // cbSplit's handler
  EXPECT_EQ(setup.split_level, 40);
  EXPECT_EQ(setup.driver, "Test Pads");
  EXPECT_TRUE(setup.use_it);
}

TEST_F(MidiInLogicTest, UncheckingTurnsTheSplitOffAndClosesThePort) {
  flags.manager_present = true;
  mm::LoopbackInputPort keys("Test Keys");
  FirstShow("Test Keys", true, 50);
  ASSERT_TRUE(PortOpen(0));
  ASSERT_TRUE(view.split);
  // Throws away the lines of the start-up, which another test compares.
  log.Take();

  ClickUseMidiIn(false);
  EXPECT_FALSE(PortOpen(0));
  EXPECT_EQ(controller.CurrentInput(), -1);
  EXPECT_FALSE(view.split);
  EXPECT_FALSE(view.split_enabled);
  EXPECT_FALSE(view.split_controls_enabled);
  EXPECT_FALSE(view.devices_enabled);
  EXPECT_FALSE(view.note_velocity_enabled);
  // Unchecking turns the split off through its own handler, so the callback is told with -1 and
  // not left with 50.
  EXPECT_THAT(log.Take(), ElementsAre("nrpn controls 0", Places({{4, -1}})));
  EXPECT_EQ(setup.split_level, -1);
  // With the input switched off no device is in use, so the name is cleared. This differs from a
  // saved device that was merely absent at the start, whose name is kept.
  EXPECT_EQ(setup.driver, "");
  EXPECT_FALSE(setup.use_it);
}

TEST_F(MidiInLogicTest, NrpnControlsFollowUseMidiInInManagerModeOnly) {
  mm::LoopbackInputPort keys("Test Keys");
  // No device is named, so the clicks below open no port, and the log shows only what the check
  // box itself causes.
  FirstShow("", false, -1);
  flags.manager_present = false;
  ClickUseMidiIn(true);
  ClickUseMidiIn(false);
  EXPECT_THAT(log.Take(), IsEmpty());
  flags.manager_present = true;
  ClickUseMidiIn(true);
  ClickUseMidiIn(false);
  // The manager flag is read at each click. There is no split line either: a split that is already
  // off is not switched off again.
  EXPECT_THAT(log.Take(), ElementsAre("nrpn controls 1", "nrpn controls 0"));
}

TEST_F(MidiInLogicTest, ChoosingAnotherDeviceMovesTheInput) {
  mm::LoopbackInputPort keys("Test Keys");
  mm::LoopbackInputPort pads("Test Pads");
  FirstShow("", false, -1);
  // Checking the box without a selected device is no error; it only makes the list usable.
  ClickUseMidiIn(true);
  EXPECT_TRUE(view.devices_enabled);
  EXPECT_EQ(controller.CurrentInput(), -1);  // nothing chosen yet
  ChooseDevice(0);
  EXPECT_TRUE(PortOpen(0));
  EXPECT_EQ(setup.driver, "Test Keys");
  ChooseDevice(1);
  // Only one input is open at a time, so choosing the second closes the first.
  EXPECT_FALSE(PortOpen(0));
  EXPECT_TRUE(PortOpen(1));
  EXPECT_EQ(controller.CurrentInput(), 1);
  EXPECT_EQ(setup.driver, "Test Pads");
  ChooseDevice(1);  // the same again changes nothing
  EXPECT_TRUE(PortOpen(1));
  EXPECT_THAT(links.errors, IsEmpty());
}

TEST_F(MidiInLogicTest, FailedOpenIsShownAndUnchecksUseMidiIn) {
  // Held by pointer, so that the port can be destroyed in the middle of the test, as if it were
  // unplugged.
  auto keys = std::make_unique<mm::LoopbackInputPort>("Gone Keys");
  mm::LoopbackInputPort pads("Test Pads");
  FirstShow("", false, -1);
  keys.reset();  // unplugged after the list was made
  // Only the field is set and no change handler runs, so the open is tried by the click that
  // follows.
  view.device_index = 0;
  ClickUseMidiIn(true);

  // The name in the message comes from the list made earlier, as the port itself no longer exists.
  EXPECT_THAT(links.errors, ElementsAre("Cannot open the MIDI input \"Gone Keys\": The MIDI port is no longer present."));
  EXPECT_FALSE(view.use_midi_in);
  EXPECT_FALSE(view.devices_enabled);
  EXPECT_FALSE(view.split_enabled);
  EXPECT_FALSE(PortOpen(0));
  EXPECT_FALSE(PortOpen(1));  // not the port that took its number
  EXPECT_EQ(controller.CurrentInput(), -1);
  // The failure takes the same way back as unchecking by hand: the controls are off again, and the
  // setup names no device.
  EXPECT_FALSE(setup.use_it);
  EXPECT_EQ(setup.driver, "");
}

TEST_F(MidiInLogicTest, FailedOpenOfAChosenDeviceUnchecksUseMidiIn) {
  mm::LoopbackInputPort keys("Test Keys");
  auto pads = std::make_unique<mm::LoopbackInputPort>("Gone Pads");
  FirstShow("Test Keys", true, -1);
  ASSERT_TRUE(PortOpen(0));
  pads.reset();
  // The old input is left before the new one is tried. When that fails there is no return to the
  // first port, and the whole input is switched off.
  ChooseDevice(1);
  EXPECT_THAT(links.errors, ElementsAre("Cannot open the MIDI input \"Gone Pads\": The MIDI port is no longer present."));
  EXPECT_FALSE(PortOpen(0));  // the one it left
  EXPECT_FALSE(view.use_midi_in);
  EXPECT_EQ(setup.driver, "");
  EXPECT_FALSE(setup.use_it);
}

TEST_F(MidiInLogicTest, PortThatVanishesInUseIsReportedOnceAndTurnedOff) {
  auto keys = std::make_unique<mm::LoopbackInputPort>("Pulled Keys");
  FirstShow("Pulled Keys", true, 48);
  ASSERT_TRUE(PortOpen(0));
  // While the port is there the check reports nothing and leaves the input open.
  controller.CheckInputPort();
  EXPECT_THAT(links.errors, IsEmpty());
  log.Take();

  keys.reset();
  controller.CheckInputPort();
  // The first check has already switched the input off, so the second finds nothing in use and
  // stays silent. Without that, a check that is repeated would show the same message again and
  // again.
  controller.CheckInputPort();
  EXPECT_THAT(links.errors,
              ElementsAre("The MIDI input \"Pulled Keys\" is no longer present. \"Use MIDI IN\" has been turned off."));
  EXPECT_FALSE(PortOpen(0));
  EXPECT_FALSE(view.use_midi_in);
  EXPECT_FALSE(view.split);
  // The port is gone, yet the NRPN controls and the split are switched off in the same order as
  // when the user unchecks the box.
  EXPECT_THAT(log.Take(), ElementsAre("nrpn controls 0", Places({{4, -1}})));
  EXPECT_EQ(setup.split_level, -1);
  EXPECT_FALSE(setup.use_it);

  // Plugged in again: found by its name, used again.
  mm::LoopbackInputPort again("Pulled Keys");
  // The device list has not been made again and the old entry is still selected, so one click is
  // enough to use the new port of the same name.
  ClickUseMidiIn(true);
  EXPECT_TRUE(PortOpen(0));
  EXPECT_EQ(setup.driver, "Pulled Keys");
}

}  // namespace
}  // namespace vantel::midi_in
