// The CC-to-NRPN table: loading [CC Conversion] (and what it skips), the
// conversion of incoming controllers, TCCForm's editing rules, and what
// confirming the form writes to VANTEL.INI.

#include <gmock/gmock.h>

#include "tests/app/nrpn/nrpn_fixture.hpp"

namespace vantel::nrpn::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using Entries = std::vector<CcEntry>;

// Builds on the shared fixture: a test puts key lines in through Activate, works through the
// page's handlers, and reads the result from the table, the recorded output or VANTEL.INI.
class CcTableTest : public NrpnLogicTest {
 protected:
  // VANTEL.INI with these [CC Conversion] lines, then CkCCTable checked.
  void Activate(const std::string& lines) {
    // The section header is added here, so callers pass key lines only. The file has to be there
    // before the click below loads the table.
    StartWith("[CC Conversion]\r\n" + lines);
    // The recording view has no checkbox that flips by itself, so the mark is set by hand before
    // the click handler runs.
    view_.cc_table_checked = true;
    page_.CkCCTableClick(true);
  }
  // Keys as the settings file object lists them, in order. IniText reads the raw bytes instead, so
  // it also shows what really reached the disk.
  std::vector<std::string> StoredKeys() const { return settings_->ListKeys("CC Conversion"); }
  std::string IniText() const {
    const std::vector<std::uint8_t> bytes = FileBytes(folder_ / "VANTEL.INI");
    return std::string(bytes.begin(), bytes.end());
  }
};

// ---- Converting ----------------------------------------------------------------------

TEST_F(CcTableTest, MappedControllersAreSentAsTheirNrpnScaledToItsRange) {
  // NRPN 21 runs from 0 to 127, so its controller values pass through unchanged. NRPN 16 runs from
  // -8192 to 8192 and needs scaling.
  Activate("CC074=21\r\nCC001=16\r\n");
  // For NRPN 16 the value 0..127 is spread over 16384 steps: 64 * 16384 / 127 is 8256 after
  // dropping the fraction, less 8192 gives 64. 127 reaches 8192, one more than data entry can
  // carry, so 8191 is sent.
  const struct {
    int channel, controller, value;
    Sent sent;
  } cases[] = {
      {0, 74, 127, Nrpn(0, 21, 127)}, {0, 74, 64, Nrpn(0, 21, 64)}, {3, 1, 0, Nrpn(3, 16, -8192)},
      {3, 1, 64, Nrpn(3, 16, 64)},    {9, 1, 127, Nrpn(9, 16, 8191)},  // 8192 kept within data entry
  };
  for (const auto& c : cases) {
    // True tells the caller that the controller was converted and must not be forwarded as well.
    EXPECT_TRUE(page_.ConvertController(c.channel, c.controller, c.value));
    // Take empties the record, so each case is compared with its own single call.
    EXPECT_EQ(output_.Take(), (SentList{c.sent})) << c.controller << " = " << c.value;
  }
  EXPECT_FALSE(page_.ConvertController(0, 7, 100));  // not in the table: forwarded by the caller
  EXPECT_FALSE(page_.ConvertController(16, 74, 1));  // no such channel
  EXPECT_THAT(output_.All(), IsEmpty());
}

TEST_F(CcTableTest, TheFirstEntryForAControllerWins) {
  // Controller 5 is listed twice, and the lookup stops at 21. The table is built directly here,
  // since loading from the file already drops such duplicates.
  const CcTable table(Entries{{5, 21}, {9, 1}, {5, 22}});
  EXPECT_EQ(table.NrpnFor(5), 21);
  EXPECT_EQ(table.NrpnFor(9), 1);
  // A missing controller gives nullopt and not 0, because 0 is itself a valid NRPN number.
  EXPECT_EQ(table.NrpnFor(6), std::nullopt);
}

TEST_F(CcTableTest, UncheckingStopsConvertingButKeepsTheEntries) {
  Activate("CC074=21\r\n");
  EXPECT_TRUE(page_.CcTableActive());
  EXPECT_TRUE(view_.bconv_enabled);
  // Only the active flag goes. The entries stay in memory, yet ConvertController has to refuse
  // controller 74 although the table still lists it.
  page_.CkCCTableClick(false);
  EXPECT_FALSE(page_.CcTableActive());
  EXPECT_FALSE(view_.bconv_enabled);
  EXPECT_FALSE(page_.ConvertController(0, 74, 10));
  EXPECT_THAT(output_.All(), IsEmpty());
  EXPECT_EQ(page_.ConversionTable().Entries(), (Entries{{74, 21}}));
}

TEST_F(CcTableTest, StartUpLoadsTheTableOnlyWhenLoadCCTableIsSet) {
  StartWith("[CC Conversion]\r\nCC074=21\r\n");
  // With false the section is not even read: the entries stay empty although the file holds a
  // usable line.
  page_.RestoreCcTable(false);
  EXPECT_FALSE(page_.CcTableActive());
  EXPECT_FALSE(view_.cc_table_checked);
  EXPECT_THAT(page_.ConversionTable().Entries(), IsEmpty());
  // Here the page sets the check mark in the view itself, unlike in Activate, where the test does
  // it.
  page_.RestoreCcTable(true);
  EXPECT_TRUE(page_.CcTableActive());
  EXPECT_TRUE(view_.cc_table_checked);
  EXPECT_TRUE(view_.bconv_enabled);
  EXPECT_EQ(page_.ConversionTable().Entries(), (Entries{{74, 21}}));
}

// ---- Loading -------------------------------------------------------------------------

TEST_F(CcTableTest, LoadingTakesKeysInFileOrderAndSkipsUnusableOnesWithOneMessage) {
  // Twelve lines go in, five are taken and seven skipped: CCabc, CC000, CC128, CC010, CC012, the
  // key with the blank and CC074X. A bad key or an NRPN outside 0..26 skips the line, while a
  // value that is no number falls back to 26 and is kept.
  Activate(
      "CC074=21\r\n"
      "CCabc=3\r\n"    // no controller number
      "CC000=1\r\n"    // controller 0
      "CC128=2\r\n"    // beyond 127
      "CC010=27\r\n"   // no such NRPN
      "CC011=x\r\n"    // not a number: 26
      "CC012=-1\r\n"   // no such NRPN
      "CC7=5\r\n"      // characters 3..5: "7"
      "CC0084=9\r\n"   // characters 3..5: "008"
      "CC 74=9\r\n"    // a blank is no digit
      "CC003=0x10\r\n"
      "CC074X=1\r\n");  // controller 74 again: it could never convert
  // The entries keep the order of the file and are not sorted by controller; sorting is left to
  // the form.
  EXPECT_EQ(page_.ConversionTable().Entries(), (Entries{{74, 21}, {11, 26}, {7, 5}, {8, 9}, {3, 16}}));
  // The skipped lines are counted and reported together, so a badly damaged section does not bring
  // up a row of dialogs.
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_THAT(host_.messages[0].text, HasSubstr("7 lines of [CC Conversion] in VANTEL.INI"));
  EXPECT_EQ(host_.messages[0].kind, dialogs::MessageKind::Warning);
}

TEST_F(CcTableTest, LoadingAGoodTableSaysNothing) {
  Activate("CC074=21\r\nCC001=16\r\n");
  EXPECT_EQ(page_.ConversionTable().Entries(), (Entries{{74, 21}, {1, 16}}));
  EXPECT_THAT(host_.messages, IsEmpty());
}

TEST_F(CcTableTest, OnlyTheFirst27ConversionsAreTaken) {
  std::string lines;
  // Controllers 1 to 30 are all valid, so the limit of 27 is the only reason to drop lines: 28, 29
  // and 30 are lost, which gives the 3 in the message.
  for (int controller = 1; controller <= 30; ++controller) lines += CcKey(controller) + "=1\r\n";
  Activate(lines);
  ASSERT_EQ(page_.ConversionTable().Entries().size(), 27u);
  EXPECT_EQ(page_.ConversionTable().Entries().back(), (CcEntry{27, 1}));
  // A line beyond the limit is not kept in any hidden way: its controller counts as unmapped.
  EXPECT_FALSE(page_.ConvertController(0, 28, 1));
  ASSERT_EQ(host_.messages.size(), 1u);
  EXPECT_THAT(host_.messages[0].text, HasSubstr("3 lines beyond the first 27"));
}

// ---- TCCForm -------------------------------------------------------------------------

class CcFormTest : public NrpnLogicTest {
 protected:
  // Hands back a form that has already been shown, since FormShow sets up the list, the selection
  // and the Add button that the tests look at. The host is passed in for the question of Clear
  // all.
  CcForm Form(Entries entries) {
    CcForm form(CcTable(std::move(entries)), host_);
    form.FormShow();
    return form;
  }
};

TEST_F(CcFormTest, OpensSortedWithTheFirstLineSelectedAndInitialFilterChosen) {
  // The entries are given out of order on purpose: 74, 1, 7 must be listed as 1, 7, 74.
  CcForm form = Form({{74, 21}, {1, 16}, {7, 26}});
  EXPECT_THAT(form.Lines(), ElementsAre("001  16: Initial pitch", "007  26: Reverb", "074  21: Initial Filter"));
  EXPECT_EQ(form.Selected(), 0);
  EXPECT_EQ(form.Scc(), 1);
  // SCC 1 is the selected line's controller: its NRPN is shown.
  EXPECT_EQ(form.AddCaption(), "Change");
  EXPECT_EQ(form.NrpnIndex(), 16);

  CcForm empty = Form({});
  EXPECT_THAT(empty.Lines(), IsEmpty());
  // An empty list has no line to select, so the index is -1, and the NRPN falls back to 21 because
  // no line supplies one.
  EXPECT_EQ(empty.Selected(), -1);
  EXPECT_EQ(empty.NrpnIndex(), 21);
  EXPECT_EQ(empty.AddCaption(), "Add");
  EXPECT_TRUE(empty.AddEnabled());
}

TEST_F(CcFormTest, AddingInsertsInOrderAndSelectsTheNewLine) {
  CcForm form = Form({});
  // No NRPN is chosen before the first Add, so the line gets the initial 21.
  form.SCCValueChange(74);
  form.BAddClick();
  form.SCCValueChange(10);
  form.CbNRPNChange(3);
  form.BAddClick();
  EXPECT_THAT(form.Lines(), ElementsAre("010  03: LFO2 freq", "074  21: Initial Filter"));
  // 10 sorts before 74, so the line added last stands first, and the selection follows it to index
  // 0.
  EXPECT_EQ(form.Selected(), 0);
  EXPECT_EQ(form.AddCaption(), "Change");
  EXPECT_EQ(form.Table().Entries(), (Entries{{10, 3}, {74, 21}}));
}

TEST_F(CcFormTest, SelectingTheLineOfSccsControllerTurnsAddIntoChangeAndAddingReplacesIt) {
  CcForm form = Form({{5, 1}, {74, 21}});
  form.SCCValueChange(74);
  form.CListClick(1);
  EXPECT_EQ(form.AddCaption(), "Change");
  EXPECT_EQ(form.NrpnIndex(), 21);
  form.CbNRPNChange(22);
  form.BAddClick();
  // Still two lines: a controller has at most one line in the form, so Add overwrites in place.
  EXPECT_THAT(form.Lines(), ElementsAre("005  01: LFO1 freq", "074  22: Initial Resonance"));
  EXPECT_EQ(form.Selected(), 1);
}

TEST_F(CcFormTest, AddingForAControllerThatHasAnotherLineReplacesThatLine) {
  CcForm form = Form({{5, 1}, {74, 21}});
  form.CListClick(0);  // line 5 selected, but SCC says 74
  form.SCCValueChange(74);
  EXPECT_EQ(form.AddCaption(), "Change");
  EXPECT_EQ(form.NrpnIndex(), 21);  // only the selected line's NRPN is taken over
  form.CbNRPNChange(2);
  form.BAddClick();
  EXPECT_THAT(form.Lines(), ElementsAre("005  01: LFO1 freq", "074  02: LFO2 delay"));
  EXPECT_EQ(form.Selected(), 1);
  // Controller 6 has no line, so the caption goes back to Add; it is worked out again at each
  // change of SCC.
  form.SCCValueChange(6);
  EXPECT_EQ(form.AddCaption(), "Add");
}

TEST_F(CcFormTest, DeletingSelectsTheLineThatTookItsPlaceOrTheNewLast) {
  CcForm form = Form({{1, 1}, {2, 2}, {3, 3}});
  form.CListClick(1);
  form.bDelClick();
  EXPECT_THAT(form.Lines(), ElementsAre("001  01: LFO1 freq", "003  03: LFO2 freq"));
  EXPECT_EQ(form.Selected(), 1);
  form.bDelClick();
  EXPECT_EQ(form.Selected(), 0);
  form.bDelClick();
  EXPECT_THAT(form.Lines(), IsEmpty());
  EXPECT_EQ(form.Selected(), -1);
  form.bDelClick();  // nothing selected: nothing happens
  EXPECT_THAT(form.Lines(), IsEmpty());
}

TEST_F(CcFormTest, ClearAllAsksKeepingCaptureAndClearsOnlyOnYes) {
  CcForm form = Form({{1, 1}, {2, 2}});
  // One answer is used up per click, in this order; No and Cancel must both leave the two lines
  // alone.
  host_.answers = {dialogs::Answer::No, dialogs::Answer::Cancel, dialogs::Answer::Yes};
  form.BDelAllClick();
  form.BDelAllClick();
  EXPECT_EQ(form.Lines().size(), 2u);
  form.BDelAllClick();
  EXPECT_THAT(form.Lines(), IsEmpty());
  EXPECT_EQ(form.Selected(), -1);
  EXPECT_EQ(form.AddCaption(), "Add");
  ASSERT_EQ(host_.capturing_questions.size(), 3u);
  EXPECT_EQ(host_.capturing_questions[0].text, "Are you sure you want to clear all the conversions?");
  EXPECT_EQ(host_.capturing_questions[0].buttons, dialogs::Buttons::YesNoCancel);
  EXPECT_THAT(host_.messages, IsEmpty());  // never through MessageBoxNoCapture
}

TEST_F(CcFormTest, At27LinesOnlyANewControllerIsRefused) {
  Entries full;
  for (int controller = 1; controller <= 27; ++controller) full.push_back({controller, 0});
  CcForm form = Form(full);
  form.SCCValueChange(100);
  EXPECT_FALSE(form.AddEnabled());
  // The click is made although the button is disabled: the handler itself has to refuse, so that
  // no path leads to a 28th line.
  form.BAddClick();
  EXPECT_EQ(form.Lines().size(), 27u);
  // Changing a line that exists stays possible.
  form.SCCValueChange(27);
  EXPECT_TRUE(form.AddEnabled());
  form.CbNRPNChange(9);
  form.BAddClick();
  EXPECT_EQ(form.Lines().size(), 27u);
  EXPECT_EQ(form.Lines().back(), "027  09: Env1 release");
  // One line fewer: a new controller can be added again.
  form.CListClick(0);
  // Down to 26 lines, so the change to SCC 100 finds room and enables the button again.
  form.bDelClick();
  form.SCCValueChange(100);
  EXPECT_TRUE(form.AddEnabled());
}

TEST_F(CcFormTest, SccStaysWithinItsRange) {
  CcForm form = Form({});
  // 0 is raised to 1 and 500 is cut to 127, the same limits that loading applies to the keys of
  // the section.
  form.SCCValueChange(0);
  EXPECT_EQ(form.Scc(), 1);
  form.SCCValueChange(500);
  EXPECT_EQ(form.Scc(), 127);
}

// ---- Confirming the form -------------------------------------------------------------

TEST_F(CcTableTest, OkStoresTheLinesInListOrderAndTheFlag) {
  Activate("CC074=21\r\n");
  // Plays the user in the form: the script works on the form it is handed, and returning true
  // stands for OK.
  host_.edit_conversions = [](CcForm& form) {
    form.SCCValueChange(1);
    form.CbNRPNChange(16);
    form.BAddClick();
    return true;
  };
  page_.BConvClick();
  EXPECT_EQ(page_.ConversionTable().Entries(), (Entries{{1, 16}, {74, 21}}));
  EXPECT_THAT(StoredKeys(), ElementsAre("CC001", "CC074"));
  // The default -1 is no valid NRPN, so 16 can only come from the file. The same holds for the
  // default false in the next check.
  EXPECT_EQ(settings_->ReadInteger("CC Conversion", "CC001", -1), 16);
  EXPECT_TRUE(settings_->ReadBoolean("MIDI IN", "LoadCCTable", false));
  EXPECT_TRUE(page_.ConvertController(0, 1, 127));
}

TEST_F(CcTableTest, OkWithAnEmptyListUnchecksTheTableAndErasesTheSection) {
  Activate("CC074=21\r\nCC001=16\r\n");
  // Needed for the form's question inside the script below; without Yes the list would stay full.
  host_.answers = {dialogs::Answer::Yes};
  host_.edit_conversions = [](CcForm& form) {
    form.BDelAllClick();
    return true;
  };
  page_.BConvClick();
  EXPECT_FALSE(view_.cc_table_checked);
  EXPECT_FALSE(view_.bconv_enabled);
  EXPECT_FALSE(page_.CcTableActive());
  EXPECT_THAT(StoredKeys(), IsEmpty());
  EXPECT_THAT(IniText(), Not(HasSubstr("CC074")));
  // Read with the default true, so false proves that the flag was written and is not merely
  // absent.
  EXPECT_FALSE(settings_->ReadBoolean("MIDI IN", "LoadCCTable", true));
}

TEST_F(CcTableTest, CancelChangesNothing) {
  Activate("CC074=21\r\n");
  // Taken after the table is active, so any write by the cancelled form would show up as a
  // difference in the text.
  const std::string before = IniText();
  host_.edit_conversions = [](CcForm& form) {
    // The form clears its own lines only. As false is returned, the page must throw the edited
    // list away and keep its table.
    form.BDelAllClick();
    return false;
  };
  page_.BConvClick();
  EXPECT_EQ(page_.ConversionTable().Entries(), (Entries{{74, 21}}));
  EXPECT_TRUE(page_.CcTableActive());
  EXPECT_EQ(IniText(), before);
}

TEST_F(CcTableTest, TheFormOpensOnTheTablesEntries) {
  Activate("CC074=21\r\nCC001=16\r\n");
  std::vector<std::string> shown;
  // -2 is an index no form reports, as even an empty list gives -1, so the check below also shows
  // that the script ran.
  int selected = -2;
  host_.edit_conversions = [&](CcForm& form) {
    shown = form.Lines();
    selected = form.Selected();
    return false;
  };
  page_.BConvClick();
  EXPECT_THAT(shown, ElementsAre("001  16: Initial pitch", "074  21: Initial Filter"));
  EXPECT_EQ(selected, 0);
}

}  // namespace
}  // namespace vantel::nrpn::testing
