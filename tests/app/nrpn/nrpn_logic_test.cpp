// The NRPN page's logic: what start-up puts on the sliders, what a drag,
// a double-click, the chooser, Reapply and a saved set send and show, the
// saved sets in NRPN.DAT byte for byte, and the pitch-bend conversion.

#include <gmock/gmock.h>

#include "tests/app/nrpn/nrpn_fixture.hpp"

namespace vantel::nrpn::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// ---- Start-up ------------------------------------------------------------------------

TEST_F(NrpnLogicTest, FirstStartCarriesParameters0To11WithEveryValueLabelShowingDash) {
  // Without an [NRPNs] section slider i carries parameter i.
  StartWith("");
  for (int i = 0; i < kSliderCount; ++i) {
    EXPECT_EQ(page_.SliderParameter(i), i);
    const RecordingView::SliderShown& slider = view_.Slider(i);
    EXPECT_EQ(slider.name, ParameterOf(i).name);
    EXPECT_EQ(slider.minimum, ParameterOf(i).range.minimum);
    EXPECT_EQ(slider.maximum, ParameterOf(i).range.maximum);
    // Values not set have no position of their own, so the slider rests at 0 and only the dash
    // tells this from a real 0.
    EXPECT_EQ(slider.position, 0) << i;
    EXPECT_EQ(slider.label, "-") << i;
  }
  ASSERT_EQ(view_.conversion_list.size(), 27u);
  // The list is in number order, so the index in the list is the parameter number itself.
  EXPECT_EQ(view_.conversion_list[16], "16: Initial pitch");
  EXPECT_EQ(view_.de_range, "(0,0)");
  EXPECT_FALSE(page_.ConversionParameter());
  EXPECT_THAT(output_.All(), IsEmpty());
}

TEST_F(NrpnLogicTest, StoredParametersAreTakenAndUnusableOnesFallBackToTheFirstFreeParameter) {
  // Usable entries are settled for all sliders before any fallback is handed out. With 27, -1, abc
  // and 0, slider 3 holds 0 and slider 2 its default 2, so sliders 0 and 1 get 1 and 3, the lowest
  // numbers left. In the last case slider 7 loses 26 to slider 2 and gets 8, as 7 has gone to
  // slider 8.
  const struct {
    const char* ini;
    std::array<int, kSliderCount> carried;
  } cases[] = {
      {"[NRPNs]\r\nNRPN0=21\r\nNRPN1=16\r\n", {21, 16, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      // Hexadecimal with the prefix reads as a number.
      {"[NRPNs]\r\nNRPN3=0x10\r\n", {0, 1, 2, 16, 4, 5, 6, 7, 8, 9, 10, 11}},
      // Outside the catalogue: the lowest parameter no slider carries; no
      // number at all reads as the slider's default.
      {"[NRPNs]\r\nNRPN0=27\r\nNRPN1=-1\r\nNRPN2=abc\r\nNRPN3=0\r\n", {1, 3, 2, 0, 4, 5, 6, 7, 8, 9, 10, 11}},
      // A duplicate: the first slider keeps it, the later one falls back.
      {"[NRPNs]\r\nNRPN0=5\r\n", {5, 1, 2, 3, 4, 0, 6, 7, 8, 9, 10, 11}},
      {"[NRPNs]\r\nNRPN2=26\r\nNRPN7=26\r\nNRPN8=7\r\nNRPN9=2\r\n", {0, 1, 26, 3, 4, 5, 6, 8, 7, 2, 10, 11}},
  };
  for (const auto& c : cases) {
    StartWith(c.ini);
    EXPECT_EQ(page_.SliderParameters(), c.carried) << c.ini;
    // The names in the view have to follow as well, not just the page's own list.
    for (int i = 0; i < kSliderCount; ++i) EXPECT_EQ(view_.Slider(i).name, ParameterOf(c.carried[i]).name);
  }
}

TEST_F(NrpnLogicTest, SlidersShowTheCurrentKeyboardsValuesAndShowingSendsNothing) {
  // Set before StartWith, because setting up the sliders also shows the current keyboard's values.
  Current().nrpn[3] = 100;
  Current().nrpn[16] = 8192;  // beyond what the slider carries
  StartWith("[NRPNs]\r\nNRPN0=16\r\n");
  EXPECT_EQ(view_.Slider(0).position, 8191);
  EXPECT_EQ(view_.Slider(0).maximum, 8191);
  EXPECT_EQ(view_.Slider(3).label, "100");

  keyboard::NrpnValues lower = keyboard::AllNrpnsNotSet();
  // Indexed by parameter and not by slider: 16 appears on slider 0, which carries it, and 1 on
  // slider 1.
  lower[1] = 42;
  lower[16] = -300;
  page_.ShowNrpnSliders(lower);
  EXPECT_EQ(view_.Slider(0).label, "-300");
  EXPECT_EQ(view_.Slider(1).label, "42");
  EXPECT_EQ(view_.Slider(1).position, 42);
  // The current keyboard still holds 100 for parameter 3; the dash shows that only the values
  // passed in are displayed.
  EXPECT_EQ(view_.Slider(3).label, "-");
  EXPECT_EQ(view_.Slider(3).position, 0);
  EXPECT_THAT(output_.All(), IsEmpty());
}

// ---- Dragging ------------------------------------------------------------------------

TEST_F(NrpnLogicTest, DraggingSlider3CarryingInitialFilterSelectsOnceThenSendsDataEntryOnly) {
  StartWith("[NRPNs]\r\nNRPN3=21\r\n");
  // Pressing the thumb sends the selection alone: controller 99, then 98 with the parameter
  // number. No value goes out until the slider moves.
  page_.Slider0SlideBegin(3);
  EXPECT_EQ(output_.Take(), (SentList{Cc(0, 99, 127), Cc(0, 98, 21)}));
  for (const int value : {10, 64, 127}) page_.Slider0ValueChange(3, value);
  page_.Slider0SlideEnd(3);
  EXPECT_EQ(output_.Take(), (SentList{De(0, 10), De(0, 64), De(0, 127)}));
  EXPECT_EQ(view_.Slider(3).label, "127");
  // The value is kept under the parameter number 21, not under slider 3, so it survives a change
  // of the slider's parameter.
  EXPECT_EQ(Current().nrpn[21], 127);
}

TEST_F(NrpnLogicTest, ABendConversionDuringTheDragMakesTheNextDataEntrySelectAgain) {
  StartWith("[NRPNs]\r\nNRPN3=21\r\n");
  // Choosing the parameter and switching the conversion on both send a selection, which is dropped
  // below to leave the drag alone in the record.
  page_.cbNRPNChange(16);
  page_.cbConvertClick(true);
  output_.Take();
  page_.Slider0SlideBegin(3);
  page_.Slider0ValueChange(3, 20);
  // A channel has one selected NRPN at a time. The bend moves it to 16, so without a new selection
  // the drag's next value would change the pitch and not the filter. The value after that needs no
  // further selection.
  page_.ConvertPitchBend(8192);
  page_.Slider0ValueChange(3, 21);
  page_.Slider0ValueChange(3, 22);
  page_.Slider0SlideEnd(3);
  EXPECT_EQ(output_.Take(), (SentList{Cc(0, 99, 127), Cc(0, 98, 21), De(0, 20),  // the press, the drag
                                      Cc(0, 99, 127), Cc(0, 98, 16), De(0, 0),   // the bend
                                      Cc(0, 99, 127), Cc(0, 98, 21), De(0, 21),  // back on 21
                                      De(0, 22)}));
}

TEST_F(NrpnLogicTest, AnyNrpnThePageSendsDuringTheDragCountsAsAnotherSelection) {
  StartWith("[NRPNs]\r\nNRPN3=21\r\n");
  // Two more set values, one below and one above 21, so that Reapply ends on 22 and the drag has
  // lost its selection.
  Current().nrpn[1] = 5;
  Current().nrpn[22] = 7;
  page_.Slider0SlideBegin(3);
  page_.Slider0ValueChange(3, 30);
  // The 30 from the drag is already in the keyboard's memory, so Reapply sends it for NRPN 21 too.
  page_.SpeedButton6Click();  // Reapply: NRPN 1, 21 and 22, 22 last
  page_.Slider0ValueChange(3, 31);
  page_.Slider0ValueChange(3, 32);
  page_.Slider0SlideEnd(3);
  EXPECT_EQ(output_.Take(), (SentList{Cc(0, 99, 127), Cc(0, 98, 21), De(0, 30), Nrpn(0, 1, 5), Nrpn(0, 21, 30),
                                      Nrpn(0, 22, 7), Cc(0, 99, 127), Cc(0, 98, 21), De(0, 31), De(0, 32)}));
}

TEST_F(NrpnLogicTest, AChangeOutsideASlideSelectsItsParameterFirst) {
  StartWith("");
  // A full slide first leaves parameter 2 as the page's last selection. The later change has to
  // select it again all the same.
  page_.Slider0SlideBegin(2);
  page_.Slider0SlideEnd(2);
  output_.Take();
  // Another page may have selected RPN 0 since: the page does not trust
  // its own memory between slides.
  page_.Slider0ValueChange(2, 1000);
  EXPECT_EQ(output_.Take(), (SentList{Cc(0, 99, 127), Cc(0, 98, 2), De(0, 1000)}));
}

TEST_F(NrpnLogicTest, ValuesBeyondTheSlidersRangeAreKeptWithinBeforeTheyAreSentAndKept) {
  // NRPN 16 takes -8192..8191 on a slider and NRPN 17 takes -127..127, so 8192 becomes 8191, -9000
  // becomes -8192 and 300 becomes 127.
  StartWith("[NRPNs]\r\nNRPN0=16\r\nNRPN1=17\r\n");
  page_.Slider0SlideBegin(0);
  page_.Slider0ValueChange(0, 8192);
  page_.Slider0ValueChange(0, -9000);
  page_.Slider0SlideEnd(0);
  page_.Slider0SlideBegin(1);
  page_.Slider0ValueChange(1, 300);
  page_.Slider0SlideEnd(1);
  EXPECT_EQ(output_.Take(), (SentList{Cc(0, 99, 127), Cc(0, 98, 16), De(0, 8191), De(0, -8192), Cc(0, 99, 127),
                                      Cc(0, 98, 17), De(0, 127)}));
  // The memory holds the last value after limiting, the same number that was sent, so a later
  // Reapply repeats what was heard.
  EXPECT_EQ(Current().nrpn[16], -8192);
  EXPECT_EQ(Current().nrpn[17], 127);
  EXPECT_EQ(view_.Slider(1).label, "127");
}

TEST_F(NrpnLogicTest, TheDragGoesToTheCurrentKeyboardsChannelAndMemory) {
  // The page looks up the channel and the memory through the current keyboard, so this one change
  // must redirect both.
  keyboards_.current = keyboard::KeyboardId::Lower;  // channel 1
  StartWith("");
  page_.Slider0SlideBegin(1);
  page_.Slider0ValueChange(1, 99);
  page_.Slider0SlideEnd(1);
  EXPECT_EQ(output_.Take(), (SentList{Cc(1, 99, 127), Cc(1, 98, 1), De(1, 99)}));
  EXPECT_EQ(keyboards_[keyboard::KeyboardId::Lower].nrpn[1], 99);
  // The other keyboard's value must stay untouched.
  EXPECT_EQ(keyboards_[keyboard::KeyboardId::Upper].nrpn[1], kNotSet);
}

TEST_F(NrpnLogicTest, DoubleClickPutsTheSliderAtItsMaximumAndSendsThatAsTheNrpn) {
  StartWith("[NRPNs]\r\nNRPN0=21\r\nNRPN1=16\r\n");
  // Sliders 2 and 6 keep their default parameters, whose maximum values are 5900 and 8191.
  const struct {
    int slider, number, value;
  } cases[] = {{0, 21, 127}, {1, 16, 8191}, {2, 2, 5900}, {6, 6, 8191}};
  for (const auto& c : cases) {
    page_.Slider0ThumbDblClick(c.slider);
    // One complete NRPN goes out, with no separate selection and data entry as in a drag.
    EXPECT_EQ(output_.Take(), (SentList{Nrpn(0, c.number, c.value)})) << c.number;
    EXPECT_EQ(view_.Slider(c.slider).position, c.value);
    EXPECT_EQ(view_.Slider(c.slider).label, std::to_string(c.value));
    EXPECT_EQ(Current().nrpn[std::size_t(c.number)], c.value);
  }
}

// ---- The chooser ---------------------------------------------------------------------

TEST_F(NrpnLogicTest, TheChooserOffersTheFifteenOthersInNumberOrderAndOkReplaces) {
  // With 21 on slider 3, parameter 3 is free, so it heads the offer while 21 is left out: 27
  // parameters less 12 on sliders makes 15.
  StartWith("[NRPNs]\r\nNRPN3=21\r\n");
  // Stored before the parameter is on any slider, to show that the slider takes over the
  // remembered value when 25 moves onto it.
  Current().nrpn[25] = 200;
  host_.choices = {13u};  // "25: Chorus": 3, 12..20, 22..26 offered
  page_.Slider0MouseDown(5, true);
  ASSERT_EQ(host_.offered.size(), 1u);
  EXPECT_THAT(host_.offered[0],
              ElementsAre("03: LFO2 freq", "12: Env2 hold", "13: Env2 decay", "14: Env2 sustain", "15: Env2 release",
                          "16: Initial pitch", "17: LFO1 to pitch", "18: LFO2 to pitch", "19: Env1 to pitch",
                          "20: LFO1 to volume", "22: Initial Resonance", "23: LFO1 to Filter", "24: Env1 to Filter",
                          "25: Chorus", "26: Reverb"));
  EXPECT_EQ(page_.SliderParameter(5), 25);
  EXPECT_EQ(view_.Slider(5).name, "25: Chorus");
  EXPECT_EQ(view_.Slider(5).maximum, 255);
  EXPECT_EQ(view_.Slider(5).label, "200");
  // Putting another parameter on a slider is a matter of display and sends nothing.
  EXPECT_THAT(output_.All(), IsEmpty());
}

TEST_F(NrpnLogicTest, TheChooserNeverOffersAParameterOnASlider) {
  StartWith("[NRPNs]\r\nNRPN0=26\r\nNRPN5=13\r\n");
  // Keep replacing: each time, the offer and the sliders never meet, and
  // together they are the whole catalogue.
  for (int round = 0; round < 30; ++round) {
    // Copied before the click, because the choice changes what the sliders carry while the offer
    // was made from the state before it.
    const std::array<int, kSliderCount> carried = page_.SliderParameters();
    // 7 has no common factor with 15, nor 5 with 12, so the rounds reach all 15 positions of the
    // offer and all 12 sliders.
    host_.choices = {std::size_t((round * 7) % 15)};
    page_.Slider0MouseDown((round * 5) % kSliderCount, true);
    ASSERT_EQ(host_.offered.size(), std::size_t(round + 1));
    // Counts each parameter over sliders and offer together. A 2 would mean one offered although
    // it is on a slider, a 0 one that can no longer be reached.
    std::array<int, kParameterCount> seen{};
    for (const int number : carried) ++seen[std::size_t(number)];
    for (const std::string& name : host_.offered.back()) ++seen[std::size_t(*NumberFromLabel(name))];
    EXPECT_EQ(seen, (std::array<int, kParameterCount>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                      1, 1, 1, 1, 1, 1, 1}))
        << "round " << round;
  }
}

TEST_F(NrpnLogicTest, CancelAndOtherButtonsChangeNothing) {
  StartWith("");
  page_.Slider0MouseDown(4, false);  // the left button is the slider's own
  EXPECT_THAT(host_.offered, IsEmpty());
  // The chooser does open this time, but the empty queue of choices answers Cancel and the slider
  // keeps its parameter.
  page_.Slider0MouseDown(4, true);  // no choice scripted: Cancel
  EXPECT_EQ(host_.offered.size(), 1u);
  EXPECT_EQ(page_.SliderParameter(4), 4);
  EXPECT_EQ(view_.Slider(4).name, "04: Env1 delay");
}

// ---- Reapply and Reset all -------------------------------------------------------------

TEST_F(NrpnLogicTest, ReapplySendsEverySetValueOfTheCurrentKeyboard) {
  StartWith("");
  // Three of 27 values are set. The others must be skipped and not sent as 0, and the order is
  // that of the parameter numbers.
  Current().nrpn[0] = 100;
  Current().nrpn[16] = -50;
  Current().nrpn[26] = 255;
  page_.SpeedButton6Click();
  EXPECT_EQ(output_.Take(), (SentList{Nrpn(0, 0, 100), Nrpn(0, 16, -50), Nrpn(0, 26, 255)}));
}

TEST_F(NrpnLogicTest, ResetAllRunsTheKeyboardsResetAndTheResetClearsTheSetSelection) {
  StartWith("");
  view_.sets = {"one"};
  view_.set_index = 0;
  page_.BResetNRPNClick();
  EXPECT_EQ(host_.keyboard_resets, 1);
  // The recording host only counts the reset, so the step that clears the selection is called
  // directly here.
  page_.ClearCNRPNSSelection();
  EXPECT_EQ(view_.set_index, -1);
}

// ---- Saved sets ----------------------------------------------------------------------

TEST_F(NrpnLogicTest, ChoosingASetStopsNotesResetsControllersAndSendsOnlyItsSetValues) {
  // The second record sets only 1 and 21; all its other values carry the mark for not set.
  WriteFile(NrpnDat(), Concat({SetRecord("first", {{0, 1}}), SetRecord("pitchless", {{1, 40}, {21, 90}})}));
  StartWith("[NRPNs]\r\nNRPN0=16\r\nNRPN3=21\r\n");
  Current().nrpn[16] = 123;  // the set leaves 16 alone: not set afterwards
  // Puts 123 on slider 0, so the dash expected later can only come from choosing the set.
  page_.ShowNrpnSliders(Current().nrpn);
  page_.FillSetList();
  EXPECT_THAT(view_.sets, ElementsAre("first", "pitchless"));
  // The view does not report a changed selection by itself, so the index is set first and the
  // handler called after it.
  view_.set_index = 1;
  page_.CNRPNSChange();
  // Controller 123 stops the notes and 121 resets the controllers. Both go ahead of the set's
  // values, which are then sent in number order.
  EXPECT_EQ(output_.Take(), (SentList{Cc(0, 123, 0), Cc(0, 121, 0), Nrpn(0, 1, 40), Nrpn(0, 21, 90)}));
  EXPECT_EQ(view_.Slider(0).label, "-");
  EXPECT_EQ(view_.Slider(0).position, 0);
  EXPECT_EQ(view_.Slider(1).label, "40");
  EXPECT_EQ(view_.Slider(3).label, "90");
  // The set replaces the keyboard's values as a whole: what it leaves open is cleared and not kept
  // from before.
  EXPECT_EQ(Current().nrpn[16], kNotSet);
  EXPECT_EQ(Current().nrpn[21], 90);
  EXPECT_THAT(host_.messages, IsEmpty());
}

TEST_F(NrpnLogicTest, ASetsValuesOutOfRangeAreKeptWithinBeforeSendingAndStoring) {
  // Each value breaks its parameter's limit: 500 is cut to 127, 8192 to 8191, -30000 to -127, and
  // -1 is raised to 0. The pairs may come in any order, as the record stores them by number.
  WriteFile(NrpnDat(), SetRecord("wild", {{1, 500}, {16, 8192}, {17, -30000}, {0, -1}}));
  StartWith("[NRPNs]\r\nNRPN2=16\r\n");
  page_.FillSetList();
  view_.set_index = 0;
  page_.CNRPNSChange();
  EXPECT_EQ(output_.Take(), (SentList{Cc(0, 123, 0), Cc(0, 121, 0), Nrpn(0, 0, 0), Nrpn(0, 1, 127),
                                      Nrpn(0, 16, 8191), Nrpn(0, 17, -127)}));
  // The memory must match what was sent, or Reapply would bring the raw values back.
  EXPECT_EQ(Current().nrpn[1], 127);
  EXPECT_EQ(Current().nrpn[16], 8191);
  EXPECT_EQ(Current().nrpn[17], -127);
  EXPECT_EQ(view_.Slider(2).label, "8191");
}

TEST_F(NrpnLogicTest, ASetThatCannotBeReadSendsOnly123And121AndChangesNothingElse) {
  const struct {
    bool file_exists;
    const char* message;
  } cases[] = {
      {false, "File \"NRPN.DAT\" not found!"},
      {true, "Record not found in \"NRPN.DAT\" !"},
  };
  for (const auto& c : cases) {
    // Each case starts without the file, so the one left by an earlier case cannot hide the
    // missing file.
    std::filesystem::remove(NrpnDat());
    if (c.file_exists) WriteFile(NrpnDat(), SetRecord("only", {{1, 1}}));
    StartWith("");
    Current().nrpn[1] = 77;
    page_.ShowNrpnSliders(Current().nrpn);
    host_.messages.clear();
    view_.sets = {"only", "gone"};  // the list says more than the file holds
    // Index 1 is "gone", which has no record in the file. In the first case there is no file, so
    // any name will do.
    view_.set_index = c.file_exists ? 1 : 0;
    page_.CNRPNSChange();
    // Notes and controllers are reset even when the read fails, but not one NRPN follows, and the
    // value 77 stays in memory and on the slider.
    EXPECT_EQ(output_.Take(), (SentList{Cc(0, 123, 0), Cc(0, 121, 0)}));
    EXPECT_THAT(host_.Texts(), ElementsAre(c.message));
    EXPECT_EQ(Current().nrpn[1], 77);
    EXPECT_EQ(view_.Slider(1).label, "77");
  }
}

TEST_F(NrpnLogicTest, NoSelectedSetSendsNothing) {
  StartWith("");
  // The selection is -1 here, so the handler leaves before it sends even 123 and 121.
  page_.CNRPNSChange();
  EXPECT_THAT(output_.All(), IsEmpty());
}

TEST_F(NrpnLogicTest, SavingATwentyCharacterNameStoresItsFirstFifteen) {
  StartWith("");
  Current().nrpn[21] = 64;
  Current().nrpn[16] = -8192;
  // Exactly 20 characters, the most the dialog accepts, while a record holds 15. The name is cut
  // to "Twenty characte" in the file and in the list alike.
  host_.names = {"Twenty characters!!!"};
  page_.SaveNewClick();
  ASSERT_EQ(host_.name_questions.size(), 1u);
  EXPECT_EQ(host_.name_questions[0].caption, "Save NRPN settings");
  EXPECT_EQ(host_.name_questions[0].prompt, "Setting name:");
  EXPECT_EQ(host_.name_questions[0].default_text, "newname");
  EXPECT_EQ(host_.name_questions[0].max_length, 20);
  const std::vector<std::uint8_t> expected = SetRecord("Twenty characte", {{21, 64}, {16, -8192}});
  // Compared byte for byte, so the values not set and the unused bytes have to be right as well.
  EXPECT_EQ(FileBytes(NrpnDat()), expected);
  EXPECT_THAT(view_.sets, ElementsAre("Twenty characte"));
  // The new set is selected after saving, which makes its name the default for the next one.
  EXPECT_EQ(view_.set_index, 0);
}

TEST_F(NrpnLogicTest, SavingThreeSetsAppendsAndAnExistingNameIsOverwrittenOnlyAfterYes) {
  StartWith("");
  for (const char* name : {"Soft", "Bright", "Dark"}) {
    host_.names.push_back(name);
    page_.SaveNewClick();
  }
  // Three records of 70 bytes each: new names are added at the end.
  EXPECT_EQ(FileBytes(NrpnDat()).size(), 210u);
  EXPECT_EQ(host_.name_questions[1].default_text, "Soft");  // the selected set's name

  Current().nrpn[0] = 1;
  // Names are compared without regard to case, so this meets "Bright".
  host_.names = {"BRIGHT"};
  host_.answers = {dialogs::Answer::No};
  page_.SaveNewClick();
  // After No the file must be as it was, although the keyboard's value 0 has changed in the
  // meantime.
  EXPECT_EQ(FileBytes(NrpnDat()), Concat({SetRecord("Soft", {}), SetRecord("Bright", {}), SetRecord("Dark", {})}));

  host_.names = {"BRIGHT"};
  host_.answers = {dialogs::Answer::Yes};
  page_.SaveNewClick();
  // Overwriting keeps the record's place in the file but takes the new spelling and the new
  // values.
  EXPECT_EQ(FileBytes(NrpnDat()),
            Concat({SetRecord("Soft", {}), SetRecord("BRIGHT", {{0, 1}}), SetRecord("Dark", {})}));
  EXPECT_THAT(view_.sets, ElementsAre("Soft", "BRIGHT", "Dark"));
  // The selection moves from "Dark" to the overwritten set in the middle.
  EXPECT_EQ(view_.set_index, 1);
  EXPECT_THAT(host_.Texts(), ElementsAre("This name already exists. Overwrite existing data?",
                                         "This name already exists. Overwrite existing data?"));
}

TEST_F(NrpnLogicTest, AnEmptyNameSavesNothing) {
  StartWith("");
  page_.SaveNewClick();  // no name scripted: Cancel
  // The file must not even be created when the name is empty.
  EXPECT_FALSE(std::filesystem::exists(NrpnDat()));
  EXPECT_THAT(view_.sets, IsEmpty());
}

TEST_F(NrpnLogicTest, RenamingRefusesAnotherSetsNameAndKeepsTheValues) {
  WriteFile(NrpnDat(), Concat({SetRecord("Soft", {{1, 2}}), SetRecord("Bright", {{3, 4}})}));
  StartWith("");
  page_.FillSetList();
  view_.set_index = 1;
  // Differs from "Soft" only in case and is still refused. Unlike saving, renaming offers no
  // overwriting.
  host_.names = {"soft"};
  page_.RenameClick();
  EXPECT_THAT(host_.Texts(), ElementsAre("This name already exists."));
  EXPECT_EQ(host_.name_questions[0].caption, "Rename settings");
  EXPECT_EQ(host_.name_questions[0].prompt, "New name:");
  EXPECT_EQ(host_.name_questions[0].default_text, "Bright");

  host_.names = {"A much longer new name"};
  page_.RenameClick();
  // Only the name changes, again cut to 15 characters; the value 4 for NRPN 3 stays in the record.
  EXPECT_EQ(FileBytes(NrpnDat()), Concat({SetRecord("Soft", {{1, 2}}), SetRecord("A much longer n", {{3, 4}})}));
  EXPECT_THAT(view_.sets, ElementsAre("Soft", "A much longer n"));
  EXPECT_EQ(view_.set_index, 1);
}

TEST_F(NrpnLogicTest, DeletingAsksFirstAndRemovesTheRecordAndTheEntry) {
  WriteFile(NrpnDat(), Concat({SetRecord("Soft", {{1, 2}}), SetRecord("Bright", {{3, 4}})}));
  StartWith("");
  page_.FillSetList();
  view_.set_index = 0;
  // The first click is answered No, the second Yes, so the same question appears twice.
  host_.answers = {dialogs::Answer::No, dialogs::Answer::Yes};
  page_.DeleteClick();
  // Two records of 70 bytes: after No both are still there.
  EXPECT_EQ(FileBytes(NrpnDat()).size(), 140u);
  page_.DeleteClick();
  EXPECT_THAT(host_.Texts(), ElementsAre("\"Soft\" settings will be lost. Are you sure ?",
                                         "\"Soft\" settings will be lost. Are you sure ?"));
  EXPECT_EQ(FileBytes(NrpnDat()), SetRecord("Bright", {{3, 4}}));
  EXPECT_THAT(view_.sets, ElementsAre("Bright"));
  // No other set is selected in its place, though "Bright" is now at index 0; selecting it would
  // not match what is sounding.
  EXPECT_EQ(view_.set_index, -1);
}

TEST_F(NrpnLogicTest, TheMenuOffersNoSysExAndRenameAndDeleteOnlyWithASelection) {
  StartWith("");
  // Without a selected set there is nothing that renaming or deleting could apply to.
  EXPECT_EQ(page_.MixerMenuPopup(), (mixer::PresetMenuRules{.sysex = false, .rename = false, .remove = false}));
  view_.sets = {"Soft"};
  view_.set_index = 0;
  EXPECT_EQ(page_.MixerMenuPopup(), (mixer::PresetMenuRules{.sysex = false, .rename = true, .remove = true}));
}

// ---- Pitch-bend conversion -----------------------------------------------------------

TEST_F(NrpnLogicTest, ChoosingAConversionParameterShowsItsRangeAndSelectsIt) {
  StartWith("");
  page_.cbNRPNChange(16);
  EXPECT_EQ(view_.de_range, "(-8192,8192)");
  // The parameter is selected as soon as it is chosen, before the conversion is switched on.
  EXPECT_EQ(output_.Take(), (SentList{Cc(0, 99, 127), Cc(0, 98, 16)}));
  page_.cbNRPNChange(21);
  EXPECT_EQ(view_.de_range, "(0,127)");
  EXPECT_EQ(output_.Take(), (SentList{Cc(0, 99, 127), Cc(0, 98, 21)}));
  page_.cbConvertClick(true);
  EXPECT_TRUE(page_.PitchBendConversionOn());
  // Switching on selects once more, since other NRPNs may have been sent since the choice;
  // switching off sends nothing.
  EXPECT_EQ(output_.Take(), (SentList{Cc(0, 99, 127), Cc(0, 98, 21)}));
  page_.cbConvertClick(false);
  EXPECT_FALSE(page_.PitchBendConversionOn());
  EXPECT_THAT(output_.Take(), IsEmpty());
}

TEST_F(NrpnLogicTest, BendConversionSelectsBeforeEveryDataEntry) {
  StartWith("");
  // The bend's range 0..16383 is spread over the parameter's: the centre 8192 gives 0 on NRPN 16
  // and 64 on NRPN 21, and the ends give the lowest and highest value that can be sent.
  const struct {
    int number, bend, value;
  } cases[] = {{16, 0, -8192}, {16, 8192, 0}, {16, 16383, 8191}, {21, 0, 0}, {21, 8192, 64}, {21, 16383, 127}};
  for (const auto& c : cases) {
    page_.cbNRPNChange(c.number);
    output_.Take();
    // The same bend twice must give two selections: unlike a drag, the conversion does not rely on
    // an earlier one. It also works without cbConvertClick, so whether conversion is on is for the
    // caller to check.
    page_.ConvertPitchBend(c.bend);
    page_.ConvertPitchBend(c.bend);
    EXPECT_EQ(output_.Take(), (SentList{Cc(0, 99, 127), Cc(0, 98, c.number), De(0, c.value), Cc(0, 99, 127),
                                        Cc(0, 98, c.number), De(0, c.value)}))
        << c.number << " @ " << c.bend;
  }
}

TEST_F(NrpnLogicTest, WithoutAChosenParameterTheConversionSendsNothing) {
  StartWith("");
  // The conversion can be switched on with no parameter chosen. Neither this click nor the bend
  // may send then, as there is no NRPN to select.
  page_.cbConvertClick(true);
  page_.ConvertPitchBend(16383);
  EXPECT_THAT(output_.All(), IsEmpty());
}

TEST_F(NrpnLogicTest, TheMidiInControlsAreUsableOnlyWithUseMidiIn) {
  StartWith("");
  // Enables the controls only; it neither checks the table nor loads it.
  page_.EnableMidiInControls(true);
  EXPECT_TRUE(view_.convert_enabled);
  EXPECT_TRUE(view_.cc_table_enabled);
  EXPECT_FALSE(view_.bconv_enabled);  // the table is not active
  page_.EnableMidiInControls(false);
  EXPECT_FALSE(view_.convert_enabled);
  EXPECT_FALSE(view_.cc_table_enabled);
}

}  // namespace
}  // namespace vantel::nrpn::testing
