// The Pseudo-Echo page's handlers over a recording engine: what each sends,
// in order, what the echo channel table and ChnList then hold, and the
// settings of PSECHO.DAT saved and chosen through the real record store.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/app/fxpages/echo/echo_fixture.hpp"

namespace vantel::fxpages::echo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Calls = std::vector<std::string>;

// ApplyEchoTable's sends: the table, ECHOINIT, then bank and program on each
// repeat channel.
Calls Applied(const std::vector<int>& channels, int bank, int program) {
  // For channel 2, bank 5 and program 40 the list is "table", "init", "cc 2 0 5", "patch 2 40".
  // The repeat at index i therefore has its bank at 2 + 2i and its program at 3 + 2i, which a test
  // can use to replace one pair.
  Calls calls{"table", "init"};
  for (const int channel : channels) {
    calls.push_back("cc " + std::to_string(channel) + " 0 " + std::to_string(bank));
    calls.push_back("patch " + std::to_string(channel) + " " + std::to_string(program));
  }
  return calls;
}

Calls Join(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Reads a table the engine was given, where EchoChannels reads the controller's own; comparing
// both shows that the change was sent and not merely stored.
std::vector<int> Channels(const std::vector<EchoEntry>& table, int count) {
  std::vector<int> channels;
  for (int i = 0; i < count; ++i) channels.push_back(table[std::size_t(i)].channel);
  return channels;
}

// ---- The repeats' channels ---------------------------------------------------------------------

TEST_F(EchoTest, TheSourceButtonsGiveTheRepeatsTheLowestChannelsLeft) {
  struct Row {
    const char* what;
    int upper, lower, chord_target, echoes;
    void (EchoController::*button)();
    int source;
    std::vector<int> channels;
  };
  // Sources count from 1, channels from 0. A repeat avoids both keyboards, the source and channel
  // 9. With source 16 and keyboards on 0 and 1, that leaves 2 to 8 and 10 to 14, exactly the
  // twelve channels the second row asks for.
  const Row rows[] = {
      {"source 16", 0, 1, 16, 6, &EchoController::SpeedButton3Click, 16, {2, 3, 4, 5, 6, 7}},
      {"source 16, 12 echoes", 0, 1, 16, 12, &EchoController::SpeedButton3Click, 16,
       {2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14}},
      {"upper 0, lower 2", 0, 2, 1, 6, &EchoController::kupperClick, 1, {1, 3, 4, 5, 6, 7}},
      {"the lower keyboard", 4, 10, 5, 6, &EchoController::klowerClick, 11, {0, 1, 2, 3, 5, 6}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    StartUp(row.upper, row.lower);
    // Set in every row, because the controller lives through the loop and the 12 echoes of the
    // second row would otherwise carry over into the third.
    controller_.EchochsValueChange(row.echoes);
    // After StartUp, which puts the target back on the upper keyboard.
    chords_.target = row.chord_target;
    engine_.Take();
    (controller_.*row.button)();
    EXPECT_EQ(controller_.SourceChannel(), row.source);
    EXPECT_EQ(view_.source_label, "Source channel:  " + std::to_string(row.source));
    EXPECT_THAT(EchoChannels(), ElementsAreArray(row.channels));
    // Calls() and not Take(), since Take() would also throw away the table checked below.
    const Calls calls = engine_.Calls();
    // Stops the test before the iterator arithmetic below could run past the end of a shorter
    // list.
    ASSERT_GE(calls.size(), 3u);
    // The source goes out counted from 0, so source 16 is "src 15". Only the first three calls are
    // compared; whatever follows them is left open here.
    EXPECT_THAT(Calls(calls.begin(), calls.begin() + 3),
                ElementsAre("src " + std::to_string(row.source - 1), "nr " + std::to_string(row.echoes), "table"));
    ASSERT_FALSE(engine_.tables.empty());
    EXPECT_THAT(Channels(engine_.tables.back(), row.echoes), ElementsAreArray(row.channels));
  }
}

TEST_F(EchoTest, StartUpFollowsTheUpperKeyboardAndShowsTheTableWithoutSending) {
  keyboards_[keyboard::KeyboardId::Upper].bank = 3;
  keyboards_[keyboard::KeyboardId::Upper].program = 17;
  keyboards_[keyboard::KeyboardId::Upper].channel = 4;
  // Called directly instead of through StartUp, which would discard the very calls this test
  // compares.
  controller_.FollowUpperKeyboard();
  controller_.StartEchoTable();
  // The match is exact, so an ECHOINIT, a bank or a program sent during start-up would fail here.
  EXPECT_THAT(engine_.Calls(), ElementsAre("src 4", "src 4", "nr 6", "table"));
  EXPECT_EQ(view_.source_label, "Source channel:  5");
  // Goes through the whole table, beyond the six entries in use: the spare ones must carry the
  // source's sound as well, ready for a larger number of echoes.
  for (const EchoEntry& entry : controller_.Table()) {
    EXPECT_EQ(entry.bank, 3);
    EXPECT_EQ(entry.program, 17);
    EXPECT_EQ(entry.pan, 64);
  }
  // Upper on 4, lower still on its start channel 1.
  EXPECT_THAT(EchoChannels(), ElementsAre(0, 2, 3, 5, 6, 7));
  ASSERT_EQ(view_.lines.size(), 6u);
  // The line shows the channel counted from 1, so entry 0 on channel 0 reads 1; then come shift,
  // bank and the program's name, which MadeUpPrograms makes from bank and program.
  EXPECT_EQ(view_.lines[0], "  1    \t   0\t  3\tB3 P17");
  EXPECT_EQ(view_.lines[5], "  8    \t   0\t  3\tB3 P17");
}

TEST_F(EchoTest, WithoutTheTableEveryRepeatSoundsLikeTheSourceUnshifted) {
  StartUp(0, 2);
  // The source is channel 0, so this is the sound the repeats have to take over.
  keyboards_.channels[0] = {.bank = 5, .program = 40};
  // An entry of the table given its own shift and sound first.
  controller_.CkTableClick(true);
  view_.selected = 0;
  // The dialog counts channels from 1: 13 puts entry 0 on channel 12.
  target_.script.push_back(ChannelTarget{.channel = 13, .bank = 9, .program = 9, .note_shift = 12});
  controller_.ChnListMouseDown(true);
  ASSERT_EQ(controller_.Table()[0].note_shift, 12);
  engine_.Take();

  controller_.CkTableClick(false);
  EXPECT_FALSE(view_.list_enabled);
  // Unticking overwrites shift, bank and program but leaves the channel: entry 0 stays on the 12
  // chosen in the dialog and does not return to 1.
  EXPECT_THAT(engine_.Calls(), ElementsAreArray(Applied({12, 3, 4, 5, 6, 7}, 5, 40)));
  // The engine gets the shifts already cleared.
  ASSERT_EQ(engine_.tables.size(), 1u);
  // The recorded copy shows the order of the steps: had the shifts been cleared after the send,
  // entry 0 would still hold 12 here.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(engine_.tables[0][std::size_t(i)].note_shift, 0) << i;
  // The sound is also written to the keyboard state's record of each repeat channel, not just sent
  // to the engine.
  for (const int channel : {12, 3, 4, 5, 6, 7}) {
    EXPECT_EQ(keyboards_.channels[channel].bank, 5);
    EXPECT_EQ(keyboards_.channels[channel].program, 40);
  }
  EXPECT_EQ(view_.lines[0], " 13    \t   0\t  5\tB5 P40");
}

// ---- Enable, sliders, options -----------------------------------------------------------------

TEST_F(EchoTest, EnablingStopsTheArpeggioWhenItIsOnSilencesThePlayedChannelsAndAppliesTheTable) {
  struct Row {
    bool arpeggio;
    Calls before_init;
  };
  const Row rows[] = {{false, {"fx 1"}}, {true, {"fx 1", "arpstop"}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arpeggio);
    StartUp(0, 1);
    // A channel of its own, so that silencing it shows up as a third call, "cc 10 123 0", apart
    // from those for the keyboards on 0 and 1.
    chords_.target = 11;
    arpeggio_.checked = row.arpeggio;
    controller_.ckEchoClick(true);
    // Controller 123 is MIDI's All Notes Off. The arpeggio has to stop ahead of it, since a
    // running one could start new notes after the silencing; the table comes last.
    EXPECT_THAT(engine_.Take(), ElementsAreArray(Join({row.before_init,
                                                       {"init", "cc 0 123 0", "cc 1 123 0", "cc 10 123 0"},
                                                       Applied({2, 3, 4, 5, 6, 7}, 0, 0)})));
    EXPECT_TRUE(view_.options_enabled);
    controller_.ckEchoClick(false);
    // Switching off sends this one call: no silencing and no table.
    EXPECT_THAT(engine_.Take(), ElementsAre("fx 0"));
    EXPECT_FALSE(view_.options_enabled);
  }
}

TEST_F(EchoTest, SlidersPassTheirValueAndShowItAfterTheirLabel) {
  struct Row {
    void (EchoController::*change)(int);
    void (EchoController::*double_click)();
    EchoSlider slider;
    int value;
    const char* call;
    const char* label;
    const char* reset_call;
    const char* reset_label;
  };
  // Each first value differs from the one a double-click restores, so both steps are real changes.
  // Double-click gives 0 for the first two sliders and 110 for the delay.
  const Row rows[] = {
      {&EchoController::slInitValueChange, &EchoController::slInitThumbDblClick, EchoSlider::Init, -50, "first -50",
       "Initial:-50", "first 0", "Initial:0"},
      {&EchoController::slNextValueChange, &EchoController::slNextThumbDblClick, EchoSlider::Next, 100, "next 100",
       "Next:100", "next 0", "Next:0"},
      {&EchoController::slDelayValueChange, &EchoController::slDelayThumbDblClick, EchoSlider::Delay, 1000,
       "delay 1000", "Delay:1000", "delay 110", "Delay:110"},
  };
  // Once is enough for all rows, as each row works a slider of its own.
  StartUp();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    (controller_.*row.change)(row.value);
    EXPECT_THAT(engine_.Take(), ElementsAre(row.call));
    EXPECT_EQ(view_.sliders[std::size_t(row.slider)].label, row.label);
    (controller_.*row.double_click)();
    EXPECT_THAT(engine_.Take(), ElementsAre(row.reset_call));
    EXPECT_EQ(view_.sliders[std::size_t(row.slider)].label, row.reset_label);
    // Already there: the value does not change, nothing runs.
    (controller_.*row.double_click)();
    EXPECT_THAT(engine_.Take(), IsEmpty());
  }
}

TEST_F(EchoTest, PannedAndTheNumberOfEchoesReachTheEngine) {
  StartUp(0, 1);
  controller_.CbPannedClick(false);
  // ECHOINIT follows the new setting, but the table is not sent again.
  EXPECT_THAT(engine_.Take(), ElementsAre("panned 0", "init"));
  controller_.EchochsValueChange(3);
  // The table goes out twice: first with the source and the new count, then once more as part of
  // applying it with the sounds.
  EXPECT_THAT(engine_.Take(), ElementsAreArray(Join({{"src 0", "nr 3", "table"}, Applied({2, 3, 4}, 0, 0)})));
  EXPECT_EQ(view_.lines.size(), 3u);
  controller_.CkTableClick(true);
  // Ticking the box only opens the list for editing; the entries already hold what the engine has.
  // Unticking is the direction that sends.
  EXPECT_THAT(engine_.Take(), IsEmpty());
  EXPECT_TRUE(view_.list_enabled);
}

// ---- ChnList and TfrmCTarget ---------------------------------------------------------------

TEST_F(EchoTest, ARightClickOnASelectedLineEditsItsEntryInTfrmCTarget) {
  StartUp(0, 1);
  // Without this the right-click below would be ignored.
  controller_.CkTableClick(true);
  view_.selected = 1;
  target_.script.push_back(ChannelTarget{.channel = 12, .bank = 9, .program = 33, .note_shift = -12});
  controller_.ChnListMouseDown(true);

  ASSERT_EQ(target_.opened.size(), 1u);
  EXPECT_EQ(target_.opened[0].first, TargetRole::Settings);
  // Entry 1 is on channel 3, which the dialog is given as 4.
  EXPECT_EQ(target_.opened[0].second, (ChannelTarget{.channel = 4, .bank = 0, .program = 0, .note_shift = 0}));
  const EchoEntry& entry = controller_.Table()[1];
  // The answer's channel 12 is stored as 11. The pan keeps its 64, because the dialog's answer
  // carries none.
  EXPECT_EQ(entry, (EchoEntry{.channel = 11, .note_shift = -12, .bank = 9, .program = 33, .pan = 64}));
  Calls expected = Applied({2, 11, 4, 5, 6, 7}, 0, 0);
  // Entry 1 has its pair at indexes 4 and 5, after "table", "init" and the two calls for entry 0.
  // The other repeats keep the source's bank and program.
  expected[4] = "cc 11 0 9";
  expected[5] = "patch 11 33";
  EXPECT_THAT(engine_.Take(), ElementsAreArray(expected));
  EXPECT_EQ(view_.lines[1], " 12    \t -12\t  9\tB9 P33");
  // RecordingView drops the selection when the lines are replaced, so this holds only if the
  // controller selects the line again.
  EXPECT_EQ(view_.selected, 1);
  EXPECT_EQ(keyboards_.channels[11].program, 33);

  // Cancel, the left button, no line, a table not in use: nothing.
  controller_.ChnListMouseDown(true);
  controller_.ChnListMouseDown(false);
  view_.selected = -1;
  controller_.ChnListMouseDown(true);
  view_.selected = 0;
  controller_.CkTableClick(false);
  // Unticking the table has just sent it again; those calls must not count against the check at
  // the end.
  engine_.Take();
  controller_.ChnListMouseDown(true);
  // The edit above and the cancelled one, whose script was empty. The other three clicks did not
  // open the dialog at all.
  EXPECT_EQ(target_.opened.size(), 2u);
  EXPECT_THAT(engine_.Take(), IsEmpty());
}

// ---- Reset and the other pages ------------------------------------------------------------------

TEST_F(EchoTest, ResetStopsLoopingAndTheArpeggioThenSilencesAndReappliesEverything) {
  StartUp(0, 1);
  // Channel 2 is also the first repeat's channel; it is silenced as the chord target all the same,
  // and the repeats stay where they were.
  chords_.target = 3;
  arpeggio_.checked = true;
  controller_.BRefreshClick();
  // Counted in the fake and not in the engine's list, so its place among the engine calls is not
  // checked.
  EXPECT_EQ(chords_.stop_looping, 1);
  EXPECT_THAT(engine_.Take(), ElementsAreArray(Join({{"arpstop", "init", "cc 0 123 0", "cc 1 123 0", "cc 2 123 0"},
                                                     Applied({2, 3, 4, 5, 6, 7}, 0, 0)})));
  // Without the other pages Reset still silences the keyboards.
  controller_.SetChordLink(nullptr);
  controller_.SetArpeggioLink(nullptr);
  controller_.BRefreshClick();
  EXPECT_THAT(engine_.Take(), ElementsAreArray(Join({{"init", "cc 0 123 0", "cc 1 123 0"},
                                                     Applied({2, 3, 4, 5, 6, 7}, 0, 0)})));
}

TEST_F(EchoTest, TheSourceFollowsAKeyboardUnlessItIsTheChordTarget) {
  struct Row {
    const char* what;
    int old_channel, new_channel, chord_target, source;
  };
  // Keyboard channels count from 0, chord target and source from 1. The source starts on 1, which
  // is channel 0. In the first row that is the old channel, so the source becomes 5; in the second
  // the chord target holds it; in the third channel 3 was not the source.
  const Row rows[] = {
      {"was on the old channel", 0, 4, 7, 5},
      {"is the chord target", 0, 4, 1, 1},
      {"was elsewhere", 3, 4, 7, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Puts the source back on 1, from where the first row has moved it.
    StartUp(0, 1);
    chords_.target = row.chord_target;
    controller_.EffectsFollowChannel(row.old_channel, row.new_channel);
    EXPECT_EQ(controller_.SourceChannel(), row.source);
    // Calls are expected exactly when the source moved; one that stays on 1 must send nothing.
    EXPECT_EQ(engine_.Take().empty(), row.source == 1);
  }
}

TEST_F(EchoTest, AProgramChangeOnTheSourceReappliesTheTableWhileTheEchoIsOn) {
  StartUp(0, 1);
  // The change is on the source's channel, but the echo is still off.
  controller_.KeyboardProgramChanged(0);
  EXPECT_THAT(engine_.Take(), IsEmpty());
  controller_.ckEchoClick(true);
  engine_.Take();
  keyboards_.channels[0] = {.bank = 2, .program = 7};
  // The source is on 0, so a change reported for 1 leaves the table alone.
  controller_.KeyboardProgramChanged(1);
  EXPECT_THAT(engine_.Take(), IsEmpty());
  controller_.KeyboardProgramChanged(0);
  EXPECT_THAT(engine_.Take(), ElementsAreArray(Applied({2, 3, 4, 5, 6, 7}, 2, 7)));
}

TEST_F(EchoTest, TheSourceFollowsTheChordTargetOnlyWhenTheEchoIsOnAndWasOnIt) {
  StartUp(0, 1);
  // Both arguments count from 1. It would match the source on 1, but with the echo off the answer
  // is false and nothing moves.
  EXPECT_FALSE(controller_.FollowChordTarget(1, 9));
  controller_.ckEchoClick(true);
  engine_.Take();
  // The echo is on now, but the old target 2 is not the source.
  EXPECT_FALSE(controller_.FollowChordTarget(2, 9));
  EXPECT_THAT(engine_.Take(), IsEmpty());
  EXPECT_TRUE(controller_.FollowChordTarget(1, 9));
  EXPECT_EQ(controller_.SourceChannel(), 9);
  EXPECT_EQ(view_.source_label, "Source channel:  9");
  // ECHOINIT comes before the new source here, and the usual apply follows with its own. Source 9
  // goes out as "src 8"; the repeats keep 2 to 7, as none of them is on 8.
  EXPECT_THAT(engine_.Take(),
              ElementsAreArray(Join({{"init", "src 8", "nr 6", "table"}, Applied({2, 3, 4, 5, 6, 7}, 0, 0)})));

  controller_.ShowChordTargetButton(true);
  EXPECT_TRUE(view_.speed_button3_visible);
  controller_.ShowChordTargetButton(false);
  EXPECT_FALSE(view_.speed_button3_visible);
}

// ---- PSECHO.DAT ------------------------------------------------------------------------------

class EchoSavedTest : public EchoTest {
 protected:
  // The name is queued first because saving asks for it at once.
  void Save(const std::string& name) {
    names_.Answer(name);
    controller_.Saved().SaveNewClick();
  }
  void Choose(int index) {
    // Setting the index by itself runs nothing; the handler has to be called after it, as a real
    // combo box would do on a user's choice.
    saved_list_.index = index;
    controller_.cmbESavedChange();
  }
  // A record as another program might have left it.
  void WriteRecord(const std::string& name, const std::vector<std::uint8_t>& payload) {
    // The record opens with the name's length in byte 0 and its letters from byte 1; the payload
    // starts at 16. A name can therefore have 15 letters at most before the payload would
    // overwrite it. The rest stays zero.
    std::vector<std::uint8_t> record(store::kEchoFile.record_size, 0);
    record[0] = std::uint8_t(name.size());
    std::copy(name.begin(), name.end(), record.begin() + 1);
    std::copy(payload.begin(), payload.end(), record.begin() + 16);
    // Opened for appending, so each further call adds a record behind the last. The temporary
    // stream closes at the end of the statement, so the data is in the file before the controller
    // reads it.
    std::ofstream(folder_ / "PSECHO.DAT", std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(record.data()), std::streamsize(record.size()));
  }
  static std::vector<std::uint8_t> Payload(int init, int next, int delay, int panned, int echoes, int table,
                                           const std::vector<std::array<int, 4>>& entries) {
    // The first three values take two bytes each, low byte first: 500 becomes F4 01 and -10
    // becomes F6 FF. Three single bytes follow, then four for each entry: channel from 0, note
    // shift, bank, program.
    std::vector<std::uint8_t> payload{std::uint8_t(init & 0xFF), std::uint8_t((init >> 8) & 0xFF),
                                      std::uint8_t(next & 0xFF), std::uint8_t((next >> 8) & 0xFF),
                                      std::uint8_t(delay & 0xFF), std::uint8_t((delay >> 8) & 0xFF),
                                      std::uint8_t(panned), std::uint8_t(echoes), std::uint8_t(table)};
    for (const auto& entry : entries) {
      for (const int byte : entry) payload.push_back(std::uint8_t(byte));
    }
    // Entries the caller left out become zeros, so the payload has its full size whatever the
    // number of entries given.
    payload.resize(kPayloadSize, 0);
    return payload;
  }
};

TEST_F(EchoSavedTest, AChosenSettingComesBackThroughTheControlsHandlers) {
  StartUp(0, 1);
  // Every value differs from what start-up leaves, so that each of them has to come back from the
  // file.
  controller_.slInitValueChange(-20);
  controller_.slNextValueChange(50);
  controller_.slDelayValueChange(300);
  controller_.CbPannedClick(false);
  controller_.EchochsValueChange(8);
  controller_.CkTableClick(true);
  view_.selected = 0;
  target_.script.push_back(ChannelTarget{.channel = 14, .bank = 2, .program = 5, .note_shift = 7});
  controller_.ChnListMouseDown(true);
  Save("Mine");
  ASSERT_THAT(saved_list_.names, ElementsAre("Mine"));

  // Moves every control away again. Unticking the table also clears the entry's shift and sound,
  // so what is found there later can only come from the record.
  controller_.slInitValueChange(35);
  controller_.slNextValueChange(10);
  controller_.slDelayValueChange(110);
  controller_.CbPannedClick(true);
  controller_.CkTableClick(false);
  controller_.EchochsValueChange(6);
  engine_.Take();

  Choose(0);
  EXPECT_EQ(controller_.Settings(),
            (EchoSettings{.init = -20, .next = 50, .delay = 300, .panned = false, .echoes = 8, .use_table = true}));
  const Calls calls = engine_.Calls();
  // Looked up one by one: the handlers also apply the table along the way, and this test does not
  // fix how often.
  for (const char* call : {"first -20", "next 50", "delay 300", "panned 0", "nr 8"}) {
    EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;
  }
  EXPECT_EQ(view_.sliders[0].label, "Initial:-20");
  EXPECT_FALSE(view_.panned);
  EXPECT_EQ(view_.echoes, 8);
  EXPECT_TRUE(view_.use_table);
  // The dialog's 14 was saved as 13 and comes back as 13, together with its shift and sound.
  EXPECT_EQ(controller_.Table()[0], (EchoEntry{.channel = 13, .note_shift = 7, .bank = 2, .program = 5, .pan = 64}));
  EXPECT_EQ(view_.lines.size(), 8u);
  EXPECT_EQ(view_.lines[0], " 14    \t   7\t  2\tB2 P5");
  EXPECT_THAT(dialogs_.shown, IsEmpty());
}

TEST_F(EchoSavedTest, ASettingSavedWithoutTheTableIgnoresItsStoredEntries) {
  // Written before StartUp, which fills the list from the file; a record added later would not be
  // in it.
  WriteRecord("No table", Payload(35, 10, 110, 1, 6, 0, {{12, 5, 9, 9}, {13, 5, 9, 9}}));
  StartUp(0, 1);
  keyboards_.channels[0] = {.bank = 4, .program = 20};
  // Ticked beforehand, so that loading the record really has to untick it.
  controller_.CkTableClick(true);
  engine_.Take();
  Choose(0);
  EXPECT_FALSE(controller_.Settings().use_table);
  // Applied once by the unticking and once more at the end of the load. The match is exact, so
  // controls whose stored value equals the present one, such as init 35 or delay 110, send
  // nothing.
  EXPECT_THAT(engine_.Take(), ElementsAreArray(Join({Applied({2, 3, 4, 5, 6, 7}, 4, 20),  // CkTable unchecked
                                                     Applied({2, 3, 4, 5, 6, 7}, 4, 20)})));
  // Channel 2 and not the stored 12, and the sound of the source instead of bank 9 and program 9.
  EXPECT_EQ(controller_.Table()[0], (EchoEntry{.channel = 2, .note_shift = 0, .bank = 4, .program = 20, .pan = 64}));
}

TEST_F(EchoSavedTest, DeletingTheSecondOfThreeThenChoosingTheNewSecondLoadsTheFormerThird) {
  StartUp(0, 1);
  for (const int init : {1, 2, 3}) {
    controller_.slInitValueChange(init);
    Save("Init " + std::to_string(init));
  }
  // Index 1 is "Init 2". The Yes has to be queued before the delete asks for it.
  saved_list_.index = 1;
  dialogs_.Answer(dialogs::Answer::Yes);
  controller_.Saved().DeleteClick();
  EXPECT_THAT(saved_list_.names, ElementsAre("Init 1", "Init 3"));
  // A value none of the records holds, so the 3 below must have been read from the file. It shows
  // that list and records still match by position after the delete: index 1 now reaches "Init 3".
  controller_.slInitValueChange(50);
  Choose(1);
  EXPECT_EQ(controller_.Settings().init, 3);
}

TEST_F(EchoSavedTest, CorruptStoredBytesAreLeftAloneAndEntriesOnPlayedChannelsMove) {
  // init 500, panned 7 and the first entry's channel 20 cannot be shown;
  // entries 1 and 2 name the upper and lower keyboard's channels.
  WriteRecord("Broken", Payload(500, -10, 200, 7, 12, 1,
                                {{20, 0, 0, 0}, {0, 1, 2, 3}, {1, 0, 0, 0}, {4, 0, 0, 0}, {5, 0, 0, 0}, {6, 0, 0, 0},
                                 {7, 0, 0, 0}, {8, 0, 0, 0}, {10, 0, 0, 0}, {11, 0, 0, 0}, {12, 0, 0, 0},
                                 {13, 0, 200, 0}}));
  StartUp(0, 1);
  Choose(0);
  const EchoSettings& settings = controller_.Settings();
  EXPECT_EQ(settings.init, 35);
  EXPECT_EQ(settings.next, -10);
  EXPECT_EQ(settings.delay, 200);
  EXPECT_TRUE(settings.panned);
  EXPECT_EQ(settings.echoes, 12);
  EXPECT_TRUE(settings.use_table);
  // Entry 0 kept what it had (2), entry 11 (bank 200) too (14); 1 and 2
  // moved to the lowest channels no other entry uses, passing 9 by.
  std::vector<int> channels;
  for (int i = 0; i < kMaxEchoes; ++i) channels.push_back(controller_.Table()[std::size_t(i)].channel);
  // Entries 1 and 2 gave up channels 0 and 1. The others hold 2, 4 to 8, 10 to 12 and 14, so entry
  // 1 gets 3 and entry 2, with 9 passed over, gets 13. That 13 is free because entry 11 was
  // refused as a whole and stayed on 14.
  EXPECT_THAT(channels, ElementsAre(2, 3, 13, 4, 5, 6, 7, 8, 10, 11, 12, 14));
  // Moving an entry changes its channel alone; the stored program stays with it.
  EXPECT_EQ(controller_.Table()[1].program, 3);
  EXPECT_EQ(controller_.Table()[11].bank, 0);
  // One message for the whole record, however many of its values were refused.
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].kind, dialogs::MessageKind::Warning);
}

TEST_F(EchoSavedTest, ARecordThatCannotBeReadLeavesTheControlsAsTheyAre) {
  StartUp(0, 1);
  controller_.slInitValueChange(80);
  Save("Gone");
  // The name remains in the list, so it can still be chosen although its record is gone.
  std::filesystem::remove(folder_ / "PSECHO.DAT");
  // Differs from the saved 80, so a load that went through in spite of the missing file would
  // show.
  controller_.slInitValueChange(20);
  engine_.Take();
  // A copy, not a reference: Settings() gives access to the controller's own settings, and
  // comparing those with themselves would prove nothing.
  const EchoSettings before = controller_.Settings();
  Choose(0);
  EXPECT_EQ(controller_.Settings(), before);
  EXPECT_THAT(engine_.Calls(), IsEmpty());
  EXPECT_THAT(dialogs_.Texts(), ElementsAre("File \"PSECHO.DAT\" not found!"));
}

}  // namespace
}  // namespace vantel::fxpages::echo::testing
