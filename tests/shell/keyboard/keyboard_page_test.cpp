// The Keyboard page's handlers: what each sends, records and shows.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/shell/keyboard/keyboard_fixture.hpp"

namespace vantel::keyboard::testing {
namespace {
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using Calls = std::vector<std::string>;

// The min keeps a short log from being read past its end; the comparison then fails on the
// differing lengths.
Calls Prefix(const Calls& calls, std::size_t count) {
  return Calls(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(std::min(count, calls.size())));
}

// ---- Output device -----------------------------------------------------------

TEST_F(KeyboardPage, OutputEntriesOpenTheManagerRouteOrADevice) {
  // One row gives the mode, the chosen entry and the engine's answer, then the calls and the error
  // text they must lead to. An empty error means that the selection has to survive.
  struct Case {
    const char* name;
    bool manager;
    int entry;
    bool opens;
    Calls expected;  // what the change sends first
    std::string error;
  };
  const std::string kManagerError = "Cannot open midi device";
  const std::string kReducedError = "Can't open this MIDI device. Choose another one.";
  // With the manager, entry 0 is the route and starts no device, so devices are shifted by one and
  // entry 3 starts device 2. In reduced mode the entry is the device number itself. An entry of -1
  // starts nothing and reports an error in both modes.
  const Case cases[] = {
      {"manager route", true, 0, true, {"end", "aweman 0", "aweman 1"}, ""},
      {"device entry - 1", true, 3, true, {"end", "aweman 0", "start 2"}, ""},
      {"device refused", true, 3, false, {"end", "aweman 0", "start 2"}, kManagerError},
      {"no selection", true, -1, true, {"end", "aweman 0"}, kManagerError},
      {"reduced: entry = device", false, 0, true, {"end", "start 0", "cc 1 0 0"}, ""},
      {"reduced: refused", false, 2, false, {"end", "start 2", "cc 1 0 0"}, kReducedError},
      {"reduced: empty list", false, -1, true, {"end", "cc 1 0 0"}, kReducedError},
  };
  for (const Case& c : cases) {
    flags.manager_present = c.manager;
    // Manager mode stops after opening when the state is not to be resent;
    // reduced mode always goes on.
    flags.skip_state_resend = true;
    engine.start_succeeds = c.opens;
    view.output_entry = c.entry;
    // The rows share one fixture, so errors from the previous row would otherwise be counted
    // again. The engine's log needs no such step, since Take empties it in each row.
    view.errors.clear();
    page.LMidiDevsChange();
    const Calls calls = engine.Take();
    if (c.manager) EXPECT_EQ(calls, c.expected) << c.name;
    else EXPECT_EQ(Prefix(calls, c.expected.size()), c.expected) << c.name;
    if (c.error.empty()) {
      EXPECT_THAT(view.errors, IsEmpty()) << c.name;
      EXPECT_EQ(view.output_entry, c.entry) << c.name;
    } else {
      EXPECT_THAT(view.errors, ElementsAre(c.error)) << c.name;
      // A failed opening also drops the selection, so the list does not go on showing a device
      // that is not open.
      EXPECT_EQ(view.output_entry, -1) << c.name;
    }
  }
}

// Programs and bend are sent for both keyboards whatever their values, while NRPNs and controllers
// are sent only where they differ from the not-set or default value.
TEST_F(KeyboardPage, ReopeningTheOutputSendsBothKeyboardsState) {
  KeyboardRecord& upper = state[KeyboardId::Upper];
  upper.bank = 2;
  upper.program = 5;
  upper.nrpn[3] = 40;
  // The seven controllers are stored in the order 1, 7, 10, 11, 64, 91, 93, so index 1 is
  // controller 7. Its default is 100, so 90 counts as changed and goes out as "cc 0 7 90".
  upper.controllers[1] = 90;
  KeyboardRecord& lower = state[KeyboardId::Lower];
  lower.program = 7;
  lower.pitch_bend = 1000;
  lower.bend_sensitivity = 4;
  // A negative NRPN value is a real setting and has to be sent, not taken for one that is not set.
  lower.nrpn[26] = -5;

  page.LMidiDevsChange();
  EXPECT_THAT(engine.Take(),
              ElementsAre("end", "aweman 0", "aweman 1",
                          // programs, the keyboard that is not current first
                          "cc 1 0 0", "patch 1 7", "cc 0 0 2", "patch 0 5",
                          // the NRPNs that are set
                          "nrpn 0 3 40", "nrpn 1 26 -5",
                          // controllers away from their defaults
                          "cc 0 7 90",
                          // bend sensitivity and bend
                          "cc 0 101 0", "cc 0 100 0", "cc 0 6 2", "bend 0 8192",  //
                          "cc 1 101 0", "cc 1 100 0", "cc 1 6 4", "bend 1 1000"));
  // This resend also records what it sends: channel 0 takes over bank 2, program 5 and volume 90
  // from the upper keyboard.
  EXPECT_EQ(state.channels[0], (ChannelRecord{2, 5, {0, 90, 64, 127, 0, 0, 0}}));
  EXPECT_EQ(state.channels[1].program, 7);

  // The flag holds back only the state; the device itself is still closed and opened again.
  flags.skip_state_resend = true;
  page.LMidiDevsChange();
  EXPECT_THAT(engine.Take(), ElementsAre("end", "aweman 0", "aweman 1"));
}

TEST_F(KeyboardPage, StartUpSendsProgramsAndReverbUnlessTheStateIsNotToBeResent) {
  page.SendStartState();
  EXPECT_THAT(engine.Take(),
              ElementsAre("cc 1 0 0", "patch 1 0", "cc 0 0 0", "patch 0 0", "cc 0 91 64", "cc 1 91 64"));
  EXPECT_EQ(view.knobs[5], 64);
  // The starting reverb of 64 differs from the default of 0 in the controller table, so it has to
  // reach the knob, both channel records and both keyboard records to keep them in step.
  for (int channel : {0, 1}) EXPECT_EQ(state.channels[channel].controllers[5], 64);
  for (const KeyboardRecord& keyboard : state.keyboards) EXPECT_EQ(keyboard.controllers[5], 64);

  flags.skip_state_resend = true;
  page.SendStartState();
  EXPECT_THAT(engine.Take(), IsEmpty());
}

TEST_F(KeyboardPage, TheBracketResendsBothKeyboardsThenEveryChannelRecord) {
  state[KeyboardId::Upper].controllers[1] = 90;  // remembered, never sent
  state.channels[5].bank = 3;
  state.channels[5].program = 9;
  state.channels[5].controllers[2] = 20;
  state.current = KeyboardId::Lower;

  page.ResendAfterSynthBracket();
  const Calls calls = engine.Take();
  // Thirteen calls for one keyboard: bank and program, the seven controllers, three for the bend
  // sensitivity and one for the bend. Defaults are sent here too, unlike when the output is
  // reopened.
  const Calls upper_reapply{"cc 0 0 0",    "patch 0 0",   "cc 0 1 0",   "cc 0 7 90",   "cc 0 10 64",
                            "cc 0 11 127", "cc 0 64 0",   "cc 0 91 0",  "cc 0 93 0",   "cc 0 101 0",
                            "cc 0 100 0",  "cc 0 6 2",    "bend 0 8192"};
  const Calls channel5{"cc 5 0 3",    "patch 5 9", "cc 5 1 0",  "cc 5 7 100", "cc 5 10 20",
                       "cc 5 11 127", "cc 5 64 0", "cc 5 91 0", "cc 5 93 0"};
  // Two keyboards of 13 calls and sixteen channels of 9 make 26 + 144 = 170. This is an ASSERT
  // because the iterators below would run past the end of a shorter log.
  ASSERT_EQ(calls.size(), 2 * upper_reapply.size() + 16 * channel5.size());
  EXPECT_EQ(Prefix(calls, upper_reapply.size()), upper_reapply);
  // The lower keyboard starts right after the upper one's 13 calls. The upper one goes first even
  // though the lower one is current.
  EXPECT_EQ(calls[upper_reapply.size()], "cc 1 0 0");
  // Channel 5 follows both keyboards and the five channels 0 to 4, so its block begins at 26 + 45
  // = 71.
  const auto channel5_at = calls.begin() + static_cast<std::ptrdiff_t>(2 * upper_reapply.size() + 5 * 9);
  EXPECT_EQ(Calls(channel5_at, channel5_at + 9), channel5);
  // The reapply does not record the controllers it sends.
  EXPECT_EQ(state.channels[0].controllers[1], 100);
  EXPECT_EQ(state.current, KeyboardId::Lower);

  flags.skip_state_resend = true;
  page.ResendAfterSynthBracket();
  EXPECT_THAT(engine.Take(), IsEmpty());
}

// ---- Keyboard switch -----------------------------------------------------------

TEST_F(KeyboardPage, SwitchingShowsTheOtherKeyboardEverywhere) {
  state[KeyboardId::Lower].bank = 4;
  state[KeyboardId::Lower].program = 9;
  state[KeyboardId::Lower].nrpn[2] = 300;
  page.UpperKeybClick();
  EXPECT_EQ(state.current, KeyboardId::Lower);
  // Engine channels count from 0 and the page shows them from 1, so the lower keyboard's channel 1
  // appears as 2 in the labels and the spin edit below.
  EXPECT_THAT(engine.Take(), ElementsAre("inparams 1 130 130 130 130 130 130 130"));
  EXPECT_EQ(view.glyph, "KEYB1");
  EXPECT_EQ(view.glyph2, "KEYB1");
  EXPECT_EQ(view.lkeys, "Lower keys");
  EXPECT_EQ(view.lkeys2, "Lower keys");
  EXPECT_EQ(view.lcchan, "for MIDI channel 2 -");
  EXPECT_EQ(view.lredir, "redirected to selected channel: 2");
  EXPECT_EQ(view.spin_chan, 2);
  EXPECT_EQ(view.octave, 3);
  EXPECT_EQ(view.velocity, 127);
  EXPECT_EQ(view.nvel, "127");
  EXPECT_EQ(view.bend, 8192);
  EXPECT_EQ(view.pb_senz, 2);
  EXPECT_EQ(view.bank, 4);
  EXPECT_EQ(view.instr, 9);
  // Stops the test before the index below if nothing was shown.
  ASSERT_EQ(view.nrpn_shown.size(), 1u);
  EXPECT_EQ(view.nrpn_shown[0][2], 300);
  EXPECT_THAT(others.calls, ElementsAre("refresh"));

  page.UpperKeybClick();
  EXPECT_EQ(view.glyph, "KEYB0");
  EXPECT_EQ(view.lkeys, "Upper keys");
}

// The switch itself still works in reduced mode. The fields that belong to the manager pages keep
// the empty start values of the recording view, which shows that they were not written.
TEST_F(KeyboardPage, ReducedModeShowsNothingOfTheManagerPages) {
  flags.manager_present = false;
  page.UpperKeybClick();
  EXPECT_EQ(view.glyph, "KEYB1");
  EXPECT_EQ(view.glyph2, "");
  EXPECT_EQ(view.lkeys2, "");
  EXPECT_THAT(view.nrpn_shown, IsEmpty());
  EXPECT_THAT(others.calls, IsEmpty());
}

TEST_F(KeyboardPage, ThePedalAndTheVelocityOverrideFollowTheShownKeyboard) {
  state[KeyboardId::Lower].controllers[kPedalIndex] = kPedalDown;
  state[KeyboardId::Lower].velocity_override = true;
  // With this left false, the plain switch test sees only "refresh" from the collaborators. With
  // it set, a switch also reports the velocity override of the keyboard now shown.
  others.use_midi_in = true;
  page.UpperKeybClick();
  EXPECT_TRUE(view.pedal);
  // The pedal line comes from the check box changing from off to on. When both keyboards have the
  // pedal up, as in the plain switch test, the switch sends no controller 64.
  EXPECT_THAT(engine.Take(), ElementsAre("inparams 1 130 130 130 130 130 130 130", "cc 1 64 100"));
  EXPECT_THAT(others.calls, Contains("override 1"));

  page.UpperKeybClick();
  EXPECT_FALSE(view.pedal);
  EXPECT_THAT(engine.Take(), ElementsAre("inparams 0 130 130 130 130 130 130 130", "cc 0 64 0"));
  EXPECT_THAT(others.calls, Contains("override 0"));
}

TEST_F(KeyboardPage, TheLowerVolumeKnobIsTheLowerKeyboards) {
  page.UpperKeybClick();
  // Drops the "inparams" line that the switch sent.
  engine.Take();
  page.Tuner_2ValueChange(1001, 90);
  EXPECT_THAT(engine.Take(), ElementsAre("cc 1 7 90"));
  EXPECT_EQ(state.channels[1].controllers[1], 90);

  // Back on the upper keyboard the knob shows its untouched default of 100; the 90 returns only
  // with the lower keyboard, so the two volumes are kept apart.
  page.UpperKeybClick();
  EXPECT_EQ(view.knobs[1], 100);
  page.UpperKeybClick();
  EXPECT_EQ(view.knobs[1], 90);
}

// ---- Controls -------------------------------------------------------------------

TEST_F(KeyboardPage, EachKnobSendsItsControllerFoundByItsTag) {
  struct Case {
    int tag;
    int index;
    std::string sent;
  };
  // A tag is 1000 plus the controller's index. Tag 1004 is left out because index 4 is the pedal,
  // which is a check box and has no knob.
  const Case cases[] = {{1000, 0, "cc 0 1 5"},   {1001, 1, "cc 0 7 90"},  {1002, 2, "cc 0 10 30"},
                        {1003, 3, "cc 0 11 1"},  {1005, 5, "cc 0 91 40"}, {1006, 6, "cc 0 93 127"}};
  for (const Case& c : cases) {
    // The value to set is the last number of the expected line, so "cc 0 10 30" gives 30 and the
    // two cannot drift apart.
    const int value = std::stoi(c.sent.substr(c.sent.rfind(' ') + 1));
    page.Tuner_2ValueChange(c.tag, value);
    EXPECT_THAT(engine.Take(), ElementsAre(c.sent)) << c.tag;
    EXPECT_EQ(state.Current().controllers[static_cast<std::size_t>(c.index)], value) << c.tag;
    // A knob writes to two records, the keyboard's and that of the channel it plays on; a later
    // resend may read either one.
    EXPECT_EQ(state.channels[0].controllers[static_cast<std::size_t>(c.index)], value) << c.tag;

    page.Tuner_2DblClick(c.tag);
    const int default_value = kDefaultControllerValues[static_cast<std::size_t>(c.index)];
    EXPECT_EQ(view.knobs[static_cast<std::size_t>(c.index)], default_value) << c.tag;
    EXPECT_EQ(state.Current().controllers[static_cast<std::size_t>(c.index)], default_value) << c.tag;
    // Returning to the default must send one message, not one for the knob and another for the
    // handler.
    EXPECT_EQ(engine.Take().size(), 1u) << c.tag;
  }
  // Covers the tags just outside the range on both sides, and the pedal's tag inside it.
  for (int tag : {999, 1004, 1007}) {
    page.Tuner_2ValueChange(tag, 9);
    page.Tuner_2DblClick(tag);
  }
  EXPECT_THAT(engine.Take(), IsEmpty());
}

TEST_F(KeyboardPage, ThePedalSends100) {
  page.CPedalClick(true);
  page.CPedalClick(false);
  EXPECT_THAT(engine.Take(), ElementsAre("cc 0 64 100", "cc 0 64 0"));
  // Pressed once more so that the records end on 100, since the click before left them at 0.
  page.CPedalClick(true);
  EXPECT_EQ(state.Current().controllers[kPedalIndex], 100);
  EXPECT_EQ(state.channels[0].controllers[kPedalIndex], 100);
}

TEST_F(KeyboardPage, BendSensitivityOctaveAndVelocity) {
  page.sLBendValueChange(1000);
  page.sLBendThumbDblClick();
  page.SpinPbsenzChange(5);
  page.SpinOctaveChange(7);
  page.SNVelValueChange(80);  // no override: the MIDI input is not told
  // The sensitivity takes three messages in a fixed order: controllers 101 and 100 select
  // registered parameter 0, then controller 6 carries the value. The bend is a 14-bit number with
  // its centre at 8192, which the double click restores. The octave and the velocity send nothing
  // here.
  EXPECT_THAT(engine.Take(),
              ElementsAre("bend 0 1000", "bend 0 8192", "cc 0 101 0", "cc 0 100 0", "cc 0 6 5"));
  EXPECT_EQ(view.bend, 8192);
  EXPECT_EQ(view.nvel, "80");
  const KeyboardRecord& upper = state[KeyboardId::Upper];
  EXPECT_EQ(upper.pitch_bend, 8192);
  EXPECT_EQ(upper.bend_sensitivity, 5);
  EXPECT_EQ(upper.octave, 7);
  EXPECT_EQ(upper.note_velocity, 80);

  state[KeyboardId::Upper].velocity_override = true;
  page.SNVelThumbDblClick();
  // The double click gives 100, not the 127 that a keyboard shows at the start.
  EXPECT_EQ(view.velocity, 100);
  state[KeyboardId::Lower].velocity_override = true;
  page.UpperKeybClick();
  // Removes what the double click and the switch sent, so that only the lower velocity change is
  // left to check.
  engine.Take();
  page.SNVelValueChange(70);
  // The lower velocity is the sixth number; the upper one, fifth, stays at 130.
  EXPECT_THAT(engine.Take(), ElementsAre("inparams 130 130 130 130 130 70 130 130"));
}

TEST_F(KeyboardPage, VelocityOverrideTellsTheInputTheUpperVelocity) {
  state[KeyboardId::Upper].velocity_override = true;
  page.SNVelValueChange(64);
  EXPECT_THAT(engine.Take(), ElementsAre("inparams 130 130 130 130 64 130 130 130"));
}

// The spin edit counts from 1, so 3 becomes channel 2 in the record and in the "follow" line,
// which names keyboard 0, the old channel 0 and the new channel 2.
TEST_F(KeyboardPage, AChannelChangeMovesTheEffectsThatFollowedTheKeyboard) {
  page.SpinChanValueChange(3);
  EXPECT_EQ(state[KeyboardId::Upper].channel, 2);
  EXPECT_THAT(others.calls, ElementsAre("follow 0 0 2"));
  EXPECT_EQ(view.lcchan, "for MIDI channel 3 -");
  EXPECT_EQ(view.lredir, "redirected to selected channel: 3");
  // The first three numbers are the output, upper and lower channels. The lower one is sent along
  // although it has not changed.
  EXPECT_THAT(engine.Take(), ElementsAre("inparams 2 2 1 130 130 130 130 130"));
}

TEST_F(KeyboardPage, ChoosingAProgramSendsBankAndProgram) {
  // The character after the three digits marks a loaded instrument; ordinary lines have a colon
  // there. The space after \xAB matters, because a hex digit in its place would be read as part of
  // the escape.
  view.program_lines[5] = "005\xAB Loaded piano";
  page.SUBankChange(3);
  // A bank select takes effect with the next program change, so the program is sent again even
  // though only the bank changed.
  EXPECT_THAT(engine.Take(), ElementsAre("cc 0 0 3", "patch 0 0"));
  page.UInstrChange(5);
  EXPECT_TRUE(view.instr_clear_enabled);
  EXPECT_THAT(engine.Take(), ElementsAre("cc 0 0 3", "patch 0 5"));
  EXPECT_EQ(state.channels[0].bank, 3);
  EXPECT_EQ(state.channels[0].program, 5);
  EXPECT_THAT(others.calls, ElementsAre("refresh", "echo 0"));

  page.UInstrChange(6);
  EXPECT_FALSE(view.instr_clear_enabled);
  // A list without a selection reports -1, which must not be stored as a program; the 6 chosen
  // before it stays.
  page.UInstrChange(-1);  // no selection
  EXPECT_EQ(state.Current().program, 6);
}

TEST_F(KeyboardPage, ClearingALoadedInstrumentResendsThePrograms) {
  state[KeyboardId::Upper].bank = 3;
  state[KeyboardId::Upper].program = 5;
  page.BInstClearClick();
  // Both the wave data and the instrument are cleared before the programs go out again. These are
  // plain program changes without a bank select, and the current keyboard comes last.
  EXPECT_THAT(engine.Take(), ElementsAre("clearwav 3 5", "clearinstr 3 5", "patch 1 0", "patch 0 5"));
  EXPECT_THAT(others.calls, ElementsAre("refresh"));

  flags.manager_present = false;
  page.BInstClearClick();
  EXPECT_THAT(engine.Take(), IsEmpty());
}

// ---- Reset -----------------------------------------------------------------------

TEST_F(KeyboardPage, ResetSendsTheDefaultsThenNotesOffAndResetAllControllers) {
  page.Tuner_2ValueChange(1001, 90);
  // Calling CPedalClick directly does not tick the box in the recording view, so it is set by
  // hand. Reset then finds a ticked box to clear, which produces the last "cc 0 64 0".
  view.pedal = true;
  page.CPedalClick(true);
  page.sLBendValueChange(1000);
  page.SpinPbsenzChange(5);
  state.Current().nrpn[16] = 100;
  // Only what the reset itself sends should remain in the log.
  engine.Take();

  page.bLResetClick();
  EXPECT_THAT(engine.Take(),
              ElementsAre("cc 0 0 0", "patch 0 0",
                          // the seven defaults
                          "cc 0 1 0", "cc 0 7 100", "cc 0 10 64", "cc 0 11 127", "cc 0 64 0", "cc 0 91 0",
                          "cc 0 93 0",
                          // all notes off, reset all controllers
                          "cc 0 123 0", "cc 0 121 0",
                          // the knobs set to their defaults, with their handler
                          "cc 0 1 0", "cc 0 7 100", "cc 0 10 64", "cc 0 11 127", "cc 0 91 0", "cc 0 93 0",
                          // the pedal unchecked
                          "cc 0 64 0"));
  const KeyboardRecord& upper = state[KeyboardId::Upper];
  EXPECT_EQ(upper.controllers, kDefaultControllerValues);
  // The bend and its sensitivity return to their defaults in the record and on the page, but the
  // list above has no bend or sensitivity message for them.
  EXPECT_EQ(upper.pitch_bend, 8192);
  EXPECT_EQ(upper.bend_sensitivity, 2);
  EXPECT_EQ(upper.nrpn, AllNrpnsNotSet());
  EXPECT_EQ(state.channels[0].controllers, kDefaultControllerValues);
  // The -1 in the fifth place is the pedal's slot, which is never set as a knob.
  EXPECT_THAT(view.knobs, ElementsAre(0, 100, 64, 127, -1, 0, 0));
  EXPECT_FALSE(view.pedal);
  EXPECT_EQ(view.bend, 8192);
  EXPECT_EQ(view.pb_senz, 2);
  ASSERT_EQ(view.nrpn_shown.size(), 1u);
  for (std::int16_t value : view.nrpn_shown[0]) EXPECT_EQ(NrpnValueLabel(value), "-");
  EXPECT_EQ(view.cnrpns_cleared, 1);
}

// ---- Settings ---------------------------------------------------------------------

class TempFolder {
 public:
  // mkdtemp replaces the X characters in place with a unique ending, so it needs a writable
  // buffer, and afterwards the pattern holds the real path.
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantel-keyboard-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  // Two copies would each delete the same folder, the first while the other was still using it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path operator/(const char* name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

TEST_F(KeyboardPage, SavedSettingsComeBackThroughTheControlsHandlers) {
  TempFolder folder;
  settings::SettingsFile file(folder / "VANTEL.INI");
  // Each value differs from its default, so a setting that was lost on the way would show up after
  // the reset.
  const std::pair<int, int> knobs[] = {{1000, 1}, {1001, 90}, {1002, 30}, {1003, 110}, {1005, 20}, {1006, 10}};
  for (auto [tag, value] : knobs) page.Tuner_2ValueChange(tag, value);
  page.SNVelValueChange(80);
  page.SpinPbsenzChange(5);
  page.sLBendValueChange(1000);
  // A copy, not a reference, because the reset below changes the record it is compared with.
  const KeyboardRecord saved = state.Current();
  page.KSaveClick(file);
  EXPECT_EQ(file.ReadInteger("UpperKeyb", "Panning", -1), 30);
  EXPECT_EQ(file.ReadInteger("UpperKeyb", "Bend Sensitivity", -1), 5);
  // The keys appear in the order they are written, and there is none for the pedal, the channel or
  // the program.
  EXPECT_THAT(file.ListKeys("UpperKeyb"), ElementsAre("Panning", "Volume", "Modulation", "Expression", "Reverb",
                                                      "Chorus", "NoteVel", "Bend Sensitivity", "Bend"));

  page.bLResetClick();
  // The velocity is moved away by hand as well, so the 80 found later has to come from the file.
  page.SNVelValueChange(127);
  engine.Take();
  page.KRestoreClick(file);
  EXPECT_EQ(state.Current(), saved);
  // The controls are restored in the order of the saved keys, panning first and bend last. The
  // velocity lies between chorus and sensitivity but sends nothing, because no override is on.
  EXPECT_THAT(engine.Take(), ElementsAre("cc 0 10 30", "cc 0 7 90", "cc 0 1 1", "cc 0 11 110", "cc 0 91 20",
                                         "cc 0 93 10", "cc 0 101 0", "cc 0 100 0", "cc 0 6 5", "bend 0 1000"));
  EXPECT_EQ(state.channels[0].controllers[2], 30);
  EXPECT_THAT(view.knobs, ElementsAre(1, 90, 30, 110, -1, 20, 10));
  EXPECT_EQ(view.velocity, 80);
  EXPECT_EQ(view.pb_senz, 5);
  EXPECT_EQ(view.bend, 1000);
}

TEST_F(KeyboardPage, RestoringANeverSavedKeyboardGivesTheDefaults) {
  TempFolder folder;
  settings::SettingsFile file(folder / "VANTEL.INI");
  page.UpperKeybClick();  // the lower keyboard; the file has no section for it
  engine.Take();

  page.KRestoreClick(file);
  const KeyboardRecord& lower = state[KeyboardId::Lower];
  EXPECT_EQ(lower.controllers, kDefaultControllerValues);
  EXPECT_EQ(lower.note_velocity, 100);
  EXPECT_EQ(lower.bend_sensitivity, 1);  // 0 raised to the spin edit's minimum
  // A missing bend is read as 0, not as the centre of 8192 that a reset gives.
  EXPECT_EQ(lower.pitch_bend, 0);
  EXPECT_THAT(engine.Take(), Contains("cc 1 6 1"));

  page.KSaveClick(file);
  // Saving writes only the section of the keyboard being shown, so the upper one still has no
  // keys.
  EXPECT_THAT(file.ListKeys("UpperKeyb"), IsEmpty());
  EXPECT_EQ(file.ReadInteger("LowerKeyb", "Bend Sensitivity", -1), 1);
}

TEST(KeyboardSettings, StartValuesAreReadWithinRangeAndWrittenBack) {
  TempFolder folder;
  {
    // The stream is a temporary that closes at the end of this statement, so the whole text is on
    // disk before the settings are opened. Binary mode keeps the line ends exactly as given.
    std::ofstream(folder / "VANTEL.INI", std::ios::binary)
        << "[UpperKeyb]\r\nChan=16\r\nInstr=5\r\nBank=2\r\nOctave=11\r\n[LowerKeyb]\r\nChan=0\r\nInstr=x\r\n";
  }
  settings::SettingsFile file(folder / "VANTEL.INI");
  KeyboardState state;
  ReadKeyboardStartValues(file, state);
  const KeyboardRecord& upper = state[KeyboardId::Upper];
  // The file counts channels from 1, so "Chan" 16 is channel 15, the last one in the table.
  EXPECT_EQ(upper.channel, 15);
  EXPECT_EQ(upper.program, 5);
  EXPECT_EQ(upper.bank, 2);
  // 11 is above the limit and becomes 10; the limited value is also what is written back at
  // shutdown.
  EXPECT_EQ(upper.octave, 10);
  // Reading the start values also fills the record of the channel the keyboard plays on, not just
  // the keyboard's own.
  EXPECT_EQ(state.channels[15].bank, 2);
  EXPECT_EQ(state.channels[15].program, 5);
  const KeyboardRecord& lower = state[KeyboardId::Lower];
  EXPECT_EQ(lower.channel, 0);  // "Chan" 0 kept at channel number 1
  // "x" is not a number and is read as 0, and the shutdown write then replaces it with 0 in the
  // file.
  EXPECT_EQ(lower.program, 0);
  // This section has no "Octave" key, so the start value of 3 is kept.
  EXPECT_EQ(lower.octave, 3);

  WriteKeyboardShutdownValues(file, state);
  EXPECT_EQ(file.ReadInteger("UpperKeyb", "Chan", 0), 16);
  EXPECT_EQ(file.ReadInteger("UpperKeyb", "Octave", 0), 10);
  EXPECT_EQ(file.ReadInteger("LowerKeyb", "Chan", 0), 1);
  EXPECT_EQ(file.ReadInteger("LowerKeyb", "Instr", -1), 0);
}

TEST(KeyboardSettings, WithoutAFileTheKeyboardsStartOnChannels1And2) {
  TempFolder folder;
  KeyboardState state;
  // The folder is empty, so opening the settings must cope with a file that does not exist.
  ReadKeyboardStartValues(settings::SettingsFile(folder / "VANTEL.INI"), state);
  EXPECT_EQ(state[KeyboardId::Upper], StartRecord(KeyboardId::Upper));
  EXPECT_EQ(state[KeyboardId::Lower].channel, 1);
  EXPECT_EQ(state[KeyboardId::Lower].octave, 3);
}

// A record is laid out as bank, program and then the seven controllers. Channel 1 therefore starts
// at byte 9, and its controller 4 is at 9 + 2 + 4 = 15.
TEST(ChannelTable, IsSixteenRecordsOfNineBytes) {
  ChannelTable table;
  table[1].bank = 7;
  table[1].controllers[4] = 100;
  const auto bytes = table.bytes();
  EXPECT_EQ(bytes[9], 7);
  EXPECT_EQ(bytes[9 + 2 + 4], 100);
  EXPECT_EQ(bytes[2 + 1], 100);  // channel 0's volume default
}

TEST(GeneralMidiNames, MakeTheProgramListOfReducedMode) {
  const std::vector<std::string> lines = GeneralMidiProgramList();
  // Stops here on a short list, because the last index used below is 127.
  ASSERT_EQ(lines.size(), 128u);
  EXPECT_EQ(lines[0], "000:Acoustic Grand Piano");
  EXPECT_EQ(lines[82], "082:Lead 3 (caliope lead)");
  EXPECT_EQ(lines[127], "127:Gunshot");
  // Programs run from 0 to 127, so 128 is the first number without a line and gives an empty
  // string.
  EXPECT_EQ(GeneralMidiProgramLine(128), "");
}

}  // namespace
}  // namespace vantel::keyboard::testing
