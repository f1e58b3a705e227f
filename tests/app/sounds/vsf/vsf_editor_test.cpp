// The editor's decisions: what Open, Save, New and the modified question do
// to the list and to the files, Sort & check's findings, the index buttons,
// comments and deletion, the information window's link, and what reaches
// the card and the keyboards when the list or one entry is tested.

#include <gmock/gmock.h>

#include <filesystem>

#include "app/sounds/vsf/vsf_file.hpp"
#include "tests/app/sounds/vsf/vsf_fixture.hpp"

namespace vantel::sounds::testing {
namespace {

using dialogs::Answer;
using dialogs::Buttons;
using dialogs::MessageKind;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// An entry reads bank:instrument to load as, then source bank:preset, file and name. Piano and
// Organ share the index 001:010 on purpose, which the sorting tests use as a duplicate; Strings
// has 001:011.
const std::string kPiano = "001:010=000:005-D:\\A.SF2/Piano";
const std::string kOrgan = "001:010=000:007-D:\\B.SF2/Organ";
const std::string kStrings = "001:011=000:048-D:\\B.SF2/Strings";

// ---- Files and the modified flag -------------------------------------------------

TEST_F(VsfEditorTest, StartsAsANewFile) {
  EXPECT_EQ(editor_.FileLabel(), "(new file)");
  EXPECT_EQ(view_.label, "(new file)");
  EXPECT_TRUE(editor_.Path().empty());
  EXPECT_FALSE(editor_.Modified());
}

// Yes to the question is not enough to empty the list: New goes on only if the save went through,
// and a cancelled dialog counts as not saved.
TEST_F(VsfEditorTest, NewYesWithCancelledSaveAsKeepsTheList) {
  Fill({kPiano, kOrgan});
  dialogs_.messages.Answer(Answer::Yes);
  // An empty optional stands for a file dialog that the user cancelled.
  dialogs_.files.Answer(std::nullopt);
  editor_.vsfNewClick();
  EXPECT_THAT(dialogs_.TakeTexts(), ElementsAre("(new file) was modified. Save?"));
  ASSERT_EQ(dialogs_.files.Requests().size(), 1u);
  EXPECT_EQ(dialogs_.files.Requests()[0].mode, dialogs::FileDialogMode::Save);
  EXPECT_THAT(editor_.Lines(), ElementsAre(kPiano, kOrgan));
  EXPECT_TRUE(editor_.Modified());
}

TEST_F(VsfEditorTest, NewYesWithFailingSaveKeepsTheList) {
  Fill({kPiano});
  dialogs_.messages.Answer(Answer::Yes);
  // The test folder stands in as drive D:, and NOFOLDER was not created in it, so the write fails
  // after the dialog has been answered.
  dialogs_.files.Answer("D:\\NOFOLDER\\SET.VSF");
  editor_.vsfNewClick();
  const std::vector<std::string> texts = dialogs_.TakeTexts();
  // The question comes first and the error second, so the error is looked for at index 1.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_THAT(texts[1], HasSubstr("Cannot save D:\\NOFOLDER\\SET.VSF"));
  EXPECT_THAT(editor_.Lines(), ElementsAre(kPiano));
  EXPECT_TRUE(editor_.Modified());
  EXPECT_TRUE(editor_.Path().empty());
}

TEST_F(VsfEditorTest, ModifiedQuestionAnswers) {
  struct Case {
    Answer answer;
    bool emptied;
    bool file_written;
  };
  // Cancel has to come last. Yes and No leave an empty, unmodified list, so the New that starts
  // the next round asks nothing; after Cancel it would ask about the list still there.
  for (const Case& c :
       {Case{Answer::Yes, true, true}, Case{Answer::No, true, false}, Case{Answer::Cancel, false, false}}) {
    // Removes what an earlier round saved, or the check for a written file would pass on an old
    // one.
    std::filesystem::remove(folder_ / "SET.VSF");
    editor_.vsfNewClick();
    Fill({kPiano});
    dialogs_.messages.Clear();
    dialogs_.messages.Answer(c.answer);
    // Queued for each answer, though it is used up just for Yes; the Clear at the end of the round
    // drops it for the others.
    dialogs_.files.Answer("D:\\SET.VSF");
    editor_.vsfNewClick();
    EXPECT_EQ(editor_.Lines().empty(), c.emptied) << static_cast<int>(c.answer);
    EXPECT_EQ(editor_.Modified(), !c.emptied) << static_cast<int>(c.answer);
    EXPECT_EQ(std::filesystem::exists(folder_ / "SET.VSF"), c.file_written) << static_cast<int>(c.answer);
    if (c.emptied) {
      // After Yes the list had just been saved as SET.VSF, yet New must forget that path too, or
      // the next save would overwrite the file without asking for a name.
      EXPECT_EQ(view_.label, "(new file)");
      EXPECT_TRUE(editor_.Path().empty());
    }
    dialogs_.files.Clear();
  }
}

TEST_F(VsfEditorTest, SaveAsWritesAndNamesTheFile) {
  Fill({"*my set", kPiano});
  dialogs_.files.Answer("D:\\SETS\\MINE.VSF");
  // Saving does not create folders, as the NOFOLDER tests show, so the folder must exist before
  // the click.
  std::filesystem::create_directories(folder_ / "SETS");
  EXPECT_TRUE(editor_.vsfSaveAsClick());
  const dialogs::FileRequest& request = dialogs_.files.Requests().at(0);
  EXPECT_EQ(request.title, "Save Virtual SoundFont file");
  EXPECT_EQ(request.filter, "Virtual SoundFont|*.vsf");
  EXPECT_EQ(request.file_name, "*.vsf");
  EXPECT_TRUE(request.overwrite_prompt);
  // Every line ends in CR LF, the last one included.
  EXPECT_EQ(ReadNative("SETS/MINE.VSF"), "*my set\r\n" + kPiano + "\r\n");
  EXPECT_FALSE(editor_.Modified());
  EXPECT_EQ(editor_.Path(), "D:\\SETS\\MINE.VSF");
  EXPECT_EQ(view_.label, "MINE.VSF");

  // With a path known, Save writes there without a dialog; Save As
  // proposes the file's own name in its folder.
  editor_.AppendVsfLine(kStrings);
  EXPECT_TRUE(editor_.vsfSaveClick());
  // Still the one request from the first Save As, which shows that Save opened no dialog.
  EXPECT_EQ(dialogs_.files.Requests().size(), 1u);
  EXPECT_EQ(ReadNative("SETS/MINE.VSF"), "*my set\r\n" + kPiano + "\r\n" + kStrings + "\r\n");
  // Just the request is of interest here: no answer is queued and the result is not checked.
  editor_.vsfSaveAsClick();
  EXPECT_EQ(dialogs_.files.Requests().at(1).file_name, "MINE.VSF");
  // The proposed folder keeps its closing backslash.
  EXPECT_EQ(dialogs_.files.Requests().at(1).folder, "D:\\SETS\\");
}

TEST_F(VsfEditorTest, SaveAsThatCannotWriteKeepsTheFlagAndThePath) {
  WriteNative("PLAIN", "not a folder");
  // Two ways to fail: the folder is missing, or a plain file stands where the path needs a folder.
  // In both, the flag, path and label may change only after a successful write.
  for (const char* target : {"D:\\NOFOLDER\\SET.VSF", "D:\\PLAIN\\SET.VSF"}) {
    Restart();
    Fill({kPiano});
    dialogs_.files.Answer(target);
    EXPECT_FALSE(editor_.vsfSaveAsClick()) << target;
    EXPECT_TRUE(editor_.Modified()) << target;
    EXPECT_TRUE(editor_.Path().empty()) << target;
    EXPECT_EQ(view_.label, "(new file)") << target;
    const std::vector<std::string> texts = dialogs_.TakeTexts();
    ASSERT_EQ(texts.size(), 1u) << target;
    EXPECT_THAT(texts[0], HasSubstr(target));
  }
  // The failed save must not have replaced or emptied the file that was in its way.
  EXPECT_EQ(ReadNative("PLAIN"), "not a folder");
}

TEST_F(VsfEditorTest, AnEmptyListIsNotSaved) {
  // An empty list counts as saved: both calls return true without asking for a name, so a caller
  // that waits for the save can go on.
  EXPECT_TRUE(editor_.vsfSaveClick());
  EXPECT_TRUE(editor_.vsfSaveAsClick());
  EXPECT_THAT(dialogs_.files.Requests(), IsEmpty());
}

TEST_F(VsfEditorTest, OpenVsfReplacesTheList) {
  // Lines ending in a bare LF are read as well, although saving writes CR LF.
  WriteNative("SF/GM.VSF", "*GM\n" + kPiano + "\n");
  Fill({kOrgan});
  // No gives up the unsaved kOrgan line, which the opened file then replaces.
  dialogs_.messages.Answer(Answer::No);
  dialogs_.files.Answer("D:\\SF\\GM.VSF");
  editor_.bvOpenClick();
  const dialogs::FileRequest& request = dialogs_.files.Requests().at(0);
  EXPECT_EQ(request.mode, dialogs::FileDialogMode::Open);
  EXPECT_EQ(request.title, "Open a virtual soundfont file");
  EXPECT_EQ(request.filter, "Virtual SoundFonts|*.vsf|.AWB files|*.awb");
  EXPECT_EQ(request.file_name, "*.vsf");
  EXPECT_THAT(editor_.Lines(), ElementsAre("*GM", kPiano));
  EXPECT_THAT(view_.lines, ElementsAre("*GM", kPiano));
  EXPECT_FALSE(editor_.Modified());
  EXPECT_EQ(editor_.Path(), "D:\\SF\\GM.VSF");
  EXPECT_EQ(view_.label, "GM.VSF");
}

TEST_F(VsfEditorTest, OpenThatFailsChangesNothing) {
  Fill({kOrgan});
  // Agreeing to lose the changes does not lose them yet: the file must have been read before the
  // old list is given up, so a missing file leaves lines, flag and path as they were.
  dialogs_.messages.Answer(Answer::No);
  dialogs_.files.Answer("D:\\MISSING.VSF");
  editor_.bvOpenClick();
  const std::vector<std::string> texts = dialogs_.TakeTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_THAT(texts[1], HasSubstr("D:\\MISSING.VSF"));
  EXPECT_THAT(editor_.Lines(), ElementsAre(kOrgan));
  EXPECT_TRUE(editor_.Modified());
  EXPECT_TRUE(editor_.Path().empty());
}

TEST_F(VsfEditorTest, OpenAwbAppendsConvertedLinesUnderAVsfName) {
  // In the old format 012 is the instrument and 005 the bank, with the source preset in brackets,
  // so the line becomes 005:012=000:003. The folder name also contains .AWB, which shows that just
  // the extension at the end is exchanged.
  WriteNative("OLD.AWBS/BANK.AWB", "[Instrument-List]\r\nInstrument1=012 005   D:\\SF\\A.SF2[003]\r\n");
  Fill({kPiano});
  // No skips the saving; it does not empty the list, because converted lines are added after those
  // already there.
  dialogs_.messages.Answer(Answer::No);
  // The lower-case name must still be recognised as an .AWB and find the file; the resulting path
  // has BANK.VSF in capitals.
  dialogs_.files.Answer("D:\\OLD.AWBS\\bank.awb");
  editor_.bvOpenClick();
  EXPECT_THAT(editor_.Lines(), ElementsAre(kPiano, "005:012=000:003-D:\\SF\\A.SF2"));
  EXPECT_TRUE(editor_.Modified());
  EXPECT_EQ(editor_.Path(), "D:\\OLD.AWBS\\BANK.VSF");
  EXPECT_EQ(view_.label, "BANK.VSF");

  // Saving then writes BANK.VSF beside the .AWB, without a dialog.
  EXPECT_TRUE(editor_.vsfSaveClick());
  EXPECT_EQ(dialogs_.files.Requests().size(), 1u);
  EXPECT_EQ(ReadNative("OLD.AWBS/BANK.VSF"), kPiano + "\r\n005:012=000:003-D:\\SF\\A.SF2\r\n");
  EXPECT_FALSE(editor_.Modified());
}

// Without the section no line is converted, but the path still moves to the .VSF name and the list
// is marked as modified. No question is queued, since the list starts empty and unmodified.
TEST_F(VsfEditorTest, AwbWithoutItsSectionStillRenamesAndMarks) {
  WriteNative("X.AWB", "[Something]\r\nInstrument1=012 005   D:\\SF\\A.SF2[003]\r\n");
  dialogs_.files.Answer("D:\\X.AWB");
  editor_.bvOpenClick();
  EXPECT_THAT(editor_.Lines(), IsEmpty());
  EXPECT_TRUE(editor_.Modified());
  EXPECT_EQ(editor_.Path(), "D:\\X.VSF");
}

// The .VSF name came from the conversion and not from a save dialog, so the user has never agreed
// to overwrite that file; the first Save has to ask.
TEST_F(VsfEditorTest, SavingAnAwbConversionAsksBeforeReplacingAnExistingVsf) {
  WriteNative("BANK.AWB", "[Instrument-List]\r\nInstrument1=012 005   D:\\SF\\A.SF2[003]\r\n");
  WriteNative("BANK.VSF", "*precious\r\n");
  dialogs_.files.Answer("D:\\BANK.AWB");
  editor_.bvOpenClick();

  // No: the Save As dialog instead; cancelled, nothing is written.
  dialogs_.messages.Answer(Answer::No);
  dialogs_.files.Answer(std::nullopt);
  EXPECT_FALSE(editor_.vsfSaveClick());
  EXPECT_THAT(dialogs_.TakeTexts(), ElementsAre("BANK.VSF already exists.\rDo you want to replace it?"));
  // One request from opening the .AWB and one from the Save As that follows No.
  EXPECT_EQ(dialogs_.files.Requests().size(), 2u);
  EXPECT_EQ(ReadNative("BANK.VSF"), "*precious\r\n");
  EXPECT_TRUE(editor_.Modified());

  // Yes: replaced, and not asked again.
  dialogs_.messages.Answer(Answer::Yes);
  // The path is still BANK.VSF after the cancelled dialog, so the same question comes again and
  // this time gets Yes.
  EXPECT_TRUE(editor_.vsfSaveClick());
  EXPECT_EQ(ReadNative("BANK.VSF"), "005:012=000:003-D:\\SF\\A.SF2\r\n");
  editor_.AppendVsfLine(kPiano);
  EXPECT_TRUE(editor_.vsfSaveClick());
  // One question for the two saves: once the file has been written under this name, it may be
  // overwritten freely.
  EXPECT_EQ(dialogs_.TakeTexts().size(), 1u);
}

TEST_F(VsfEditorTest, OpenVsfForEditingShowsTheFile) {
  WriteNative("SF/EDIT.VSF", kPiano + "\r\n" + kOrgan + "\r\n");
  Fill({kStrings});
  // The path comes from the caller, so no file dialog is involved, but the modified question still
  // is. Cancel keeps the list and does not even show the window.
  dialogs_.messages.Answer(Answer::Cancel);
  editor_.OpenVsfForEditing("D:\\SF\\EDIT.VSF");
  EXPECT_THAT(editor_.Lines(), ElementsAre(kStrings));
  EXPECT_THAT(log_.Take(), IsEmpty());

  dialogs_.messages.Answer(Answer::No);
  editor_.OpenVsfForEditing("D:\\SF\\EDIT.VSF");
  EXPECT_THAT(log_.Take(), ElementsAre("show window"));
  EXPECT_THAT(editor_.Lines(), ElementsAre(kPiano, kOrgan));
  EXPECT_FALSE(editor_.Modified());
  EXPECT_EQ(editor_.Path(), "D:\\SF\\EDIT.VSF");
  EXPECT_EQ(view_.label, "EDIT.VSF");
}

TEST_F(VsfEditorTest, MoreThan999LinesAreRefused) {
  // Exactly 999 lines are accepted without a message; the thousandth is refused on each of the
  // three ways tried below: appending, commenting and converting an .AWB.
  std::vector<std::string> lines(999, kPiano);
  Fill(lines);
  EXPECT_THAT(dialogs_.TakeTexts(), IsEmpty());
  editor_.AppendVsfLine(kOrgan);
  dialogs_.names.push_back("one more");
  editor_.vsfCommentClick();
  WriteNative("ONE.AWB", "[Instrument-List]\r\nInstrument1=012 005   D:\\SF\\A.SF2[003]\r\n");
  dialogs_.messages.Answer(Answer::No);  // the modified question
  dialogs_.files.Answer("D:\\ONE.AWB");
  editor_.bvOpenClick();
  const std::vector<std::string> texts = dialogs_.TakeTexts();
  // Three refusals and the modified question, which is the third text and is therefore passed over
  // below.
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_THAT(texts[0], HasSubstr("at most 999 lines"));
  EXPECT_THAT(texts[1], HasSubstr("at most 999 lines"));
  EXPECT_THAT(texts[3], HasSubstr("at most 999 lines"));
  EXPECT_EQ(editor_.Lines().size(), 999u);
  // A conversion that does not fit must not take over the .VSF name either.
  EXPECT_TRUE(editor_.Path().empty());
}

// ---- The list ------------------------------------------------------------------------

TEST_F(VsfEditorTest, SortAndCheckFindings) {
  // A finding selects the second line of the offending pair, so selected is a position in the
  // sorted list.
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<std::string> sorted;
    const char* finding;  // nullptr: none
    int selected;         // the line selected by the finding
  };
  // The lines are ordered as whole texts, blank ones first, then comments, then digits. The index
  // is what stands before the equals sign, the preset what follows it. In the neighbours case the
  // equal presets end up at 0 and 2 with another line between, so nothing is found. In the first
  // finding case Piano and Organ at 0 and 1 are reported, and the equal Strings lines at 2 and 3
  // are not.
  const std::vector<Case> cases{
      {"same index", {kOrgan, kPiano}, {kPiano, kOrgan}, "Duplicate index!", 1},
      {"same preset under two indexes",
       {"002:005=000:005-D:\\A.SF2/Piano", "001:005=000:005-D:\\A.SF2/Piano"},
       {"001:005=000:005-D:\\A.SF2/Piano", "002:005=000:005-D:\\A.SF2/Piano"},
       "Duplicate preset!",
       1},
      {"only neighbours compared",
       {"003:000=000:005-D:\\A.SF2/P", "002:000=000:001-D:\\B.SF2/Q", "001:000=000:005-D:\\A.SF2/P"},
       {"001:000=000:005-D:\\A.SF2/P", "002:000=000:001-D:\\B.SF2/Q", "003:000=000:005-D:\\A.SF2/P"},
       nullptr,
       -1},
      {"comments and blank lines duplicate nothing",
       {"*a-x", "*a-x", "", "", kStrings},
       {"", "", "*a-x", "*a-x", kStrings},
       nullptr,
       -1},
      {"first finding only",
       {kStrings, kPiano, kOrgan, kStrings},
       {kPiano, kOrgan, kStrings, kStrings},
       "Duplicate index!",
       1},
      {"letters without regard to case", {"*B", "*a", "*C"}, {"*a", "*B", "*C"}, nullptr, -1},
  };
  for (const Case& c : cases) {
    Restart();
    Fill(c.lines);
    // Sorting is not a change of its own: a saved list stays saved.
    dialogs_.files.Answer("D:\\SORT.VSF");
    // Clears the modified flag that filling the list had set; otherwise the check after sorting
    // could prove nothing.
    ASSERT_TRUE(editor_.vsfSaveAsClick()) << c.name;
    editor_.vsfSortClick();
    EXPECT_EQ(editor_.Lines(), c.sorted) << c.name;
    EXPECT_EQ(view_.lines, c.sorted) << c.name;
    EXPECT_FALSE(editor_.Modified()) << c.name;
    const std::vector<std::string> texts = dialogs_.TakeTexts();
    if (c.finding == nullptr) {
      EXPECT_THAT(texts, IsEmpty()) << c.name;
      EXPECT_EQ(std::count(view_.selected.begin(), view_.selected.end(), true), 0) << c.name;
    } else {
      EXPECT_THAT(texts, ElementsAre(c.finding)) << c.name;
      // Compares all the flags, so a further line left selected would fail as well.
      std::vector<bool> expected(c.lines.size(), false);
      expected[static_cast<std::size_t>(c.selected)] = true;
      EXPECT_EQ(view_.selected, expected) << c.name;
    }
  }
}

TEST_F(VsfEditorTest, SortKeepsSelectionsWithTheirLines) {
  Fill({kStrings, "*note", kPiano});
  // Strings is selected at row 0 and sorts to row 2; the flag and the item index must move with
  // it, or a following delete would hit another line.
  Select({true, false, false}, 0);
  editor_.vsfSortClick();
  EXPECT_THAT(editor_.Lines(), ElementsAre("*note", kPiano, kStrings));
  EXPECT_EQ(editor_.Selected(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(editor_.ItemIndex(), 2);
}

TEST_F(VsfEditorTest, ApplyIndexesToSelectedEntries) {
  struct Case {
    const char* name;
    bool bank;
    int value;
    std::vector<std::string> lines;
  };
  // The values are the ends of what is tried: 999 is the highest bank three digits can hold, and
  // instrument 0 must still be written as 000.
  const std::vector<Case> cases{
      {"bank 7", true, 7, {"007:012=000:003-D:\\A.SF2/P", "*comment", "", "000:013=000:004-D:\\A.SF2/Q"}},
      {"bank 999", true, 999, {"999:012=000:003-D:\\A.SF2/P", "*comment", "", "000:013=000:004-D:\\A.SF2/Q"}},
      {"instrument 0", false, 0, {"000:000=000:003-D:\\A.SF2/P", "*comment", "", "000:013=000:004-D:\\A.SF2/Q"}},
      {"instrument 127", false, 127, {"000:127=000:003-D:\\A.SF2/P", "*comment", "", "000:013=000:004-D:\\A.SF2/Q"}},
  };
  for (const Case& c : cases) {
    Restart();
    Fill({"000:012=000:003-D:\\A.SF2/P", "*comment", "", "000:013=000:004-D:\\A.SF2/Q"});
    dialogs_.files.Answer("D:\\APPLY.VSF");
    ASSERT_TRUE(editor_.vsfSaveAsClick());
    // The comment and the blank line are selected too and must pass through unchanged, while the
    // last entry shows that unselected lines are left alone. The item index rests on the comment,
    // which must not stop the others from being changed.
    Select({true, true, true, false}, 1);
    c.bank ? editor_.wrBankClick(c.value) : editor_.wrInstClick(c.value);
    EXPECT_EQ(editor_.Lines(), c.lines) << c.name;
    EXPECT_EQ(view_.lines, c.lines) << c.name;
    EXPECT_TRUE(editor_.Modified()) << c.name;
    EXPECT_EQ(editor_.Selected(), (std::vector<bool>{true, true, true, false})) << c.name;
    EXPECT_EQ(editor_.ItemIndex(), 1) << c.name;
  }
}

TEST_F(VsfEditorTest, IndexesWithoutThreeDigitsAreRefused) {
  Fill({"000:012=000:003-D:\\A.SF2/P"});
  dialogs_.files.Answer("D:\\APPLY.VSF");
  ASSERT_TRUE(editor_.vsfSaveAsClick());
  Select({true});
  // 1000 would need a fourth digit and -1 a sign, and either would break the fixed three-digit
  // fields. The value is refused with a message before a line or the flag is touched.
  editor_.wrBankClick(1000);
  editor_.wrInstClick(-1);
  const std::vector<std::string> texts = dialogs_.TakeTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_THAT(texts[0], HasSubstr("bank index"));
  EXPECT_THAT(texts[1], HasSubstr("instrument index"));
  EXPECT_THAT(editor_.Lines(), ElementsAre("000:012=000:003-D:\\A.SF2/P"));
  EXPECT_FALSE(editor_.Modified());
}

TEST_F(VsfEditorTest, ClickShowsTheEntrysIndexes) {
  Fill({"*comment", "005:012=000:003-D:\\A.SF2/P", "1:12=000:003-D:\\A.SF2/Q", ""});
  struct Case {
    int item;
    std::optional<std::pair<int, int>> shown;
  };
  // The third line lacks the three-digit fields, so like the comment and the blank line it shows
  // no indexes.
  for (const Case& c :
       {Case{0, std::nullopt}, Case{2, std::nullopt}, Case{3, std::nullopt}, Case{1, std::pair{5, 12}}}) {
    // Reset in each round, so that an empty value means the click showed nothing and not that an
    // earlier one was kept.
    view_.indexes.reset();
    std::vector<bool> selected(4, false);
    selected[static_cast<std::size_t>(c.item)] = true;
    Select(selected, c.item);
    editor_.LVBankClick();
    EXPECT_EQ(view_.indexes, c.shown) << c.item;
  }
  // A click on an unreadable line stays silent; a message appears when such a line is tested on a
  // keyboard.
  EXPECT_THAT(dialogs_.TakeTexts(), IsEmpty());
}

TEST_F(VsfEditorTest, CommentBecomesTheFirstLine) {
  Fill({kPiano, kOrgan});
  dialogs_.files.Answer("D:\\C.VSF");
  ASSERT_TRUE(editor_.vsfSaveAsClick());
  editor_.vsfCommentClick();  // cancelled: the dialog answers nothing
  EXPECT_FALSE(editor_.Modified());
  dialogs_.names.push_back("Pianos of the week");
  editor_.vsfCommentClick();
  // The cancelled attempt had asked as well, hence two equal entries.
  EXPECT_THAT(dialogs_.asked, ElementsAre("Add a comment line|Comment:|80", "Add a comment line|Comment:|80"));
  // The asterisk that marks a comment is added by the editor; the user types just the text.
  EXPECT_THAT(editor_.Lines(), ElementsAre("*Pianos of the week", kPiano, kOrgan));
  EXPECT_TRUE(editor_.Modified());
  // The asterisk sorts before the digits, so the comment stays on top of the entries.
  editor_.vsfSortClick();
  EXPECT_THAT(editor_.Lines(), ElementsAre("*Pianos of the week", kPiano, kOrgan));
}

TEST_F(VsfEditorTest, DeleteAsksFirst) {
  struct Case {
    Answer answer;
    std::vector<std::string> left;
  };
  for (const Case& c : {Case{Answer::No, {kPiano, kOrgan, kStrings}}, Case{Answer::Cancel, {kPiano, kOrgan, kStrings}},
                        Case{Answer::Yes, {kOrgan}}}) {
    Restart();
    Fill({kPiano, kOrgan, kStrings});
    // Two separate rows, so that removing the first must not shift which line is taken as the
    // second; Organ between them stays.
    Select({true, false, true}, 2);
    dialogs_.messages.Answer(c.answer);
    editor_.vsfDeleteClick();
    EXPECT_THAT(dialogs_.TakeTexts(), ElementsAre("Selected entries will be deleted. Are you sure ?"));
    EXPECT_EQ(editor_.Lines(), c.left) << static_cast<int>(c.answer);
    EXPECT_EQ(view_.lines, c.left) << static_cast<int>(c.answer);
  }
  // Holds for the Yes case, which ran last: the item index was 2, and its line is gone.
  EXPECT_EQ(editor_.ItemIndex(), -1);
}

TEST_F(VsfEditorTest, MenuFollowsTheListAndTheSelection) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<bool> selected;
    VsfMenuState state;
  };
  // The first three values follow whether the list has lines, the last three whether something is
  // selected.
  const std::vector<Case> cases{
      {"empty", {}, {}, {false, false, false, false, false, false}},
      {"nothing selected", {kPiano, kOrgan}, {false, false}, {true, true, true, false, false, false}},
      {"two selected", {kPiano, kOrgan}, {true, true}, {true, true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    Restart();
    Fill(c.lines);
    Select(c.selected);
    EXPECT_EQ(editor_.VSFPopPopup(), c.state) << c.name;
  }
}

// ---- The information window's link -----------------------------------------------

TEST_F(VsfEditorTest, InformationWindowAddsThroughTheLink) {
  // Calls go through the interface that the information window has, while the results are checked
  // on the editor and its view.
  VsfEditorLink& link = editor_;
  dialogs_.names.push_back("from the info window");
  // The comment counts as a line, so the first program added below gets 001 and not 000.
  editor_.vsfCommentClick();
  // What "Add to virtual bank" does: the number is the editor's line count.
  for (const char* name : {"Piano", "Organ"}) {
    // Fills up with zeros to three digits: for one line, 3 - 1 gives two zeros and then 1, so 001.
    // The limit of 999 lines keeps the count within three digits, so the subtraction cannot go
    // below zero.
    const std::string program =
        std::string(3 - std::to_string(link.VsfLines().size()).size(), '0') + std::to_string(link.VsfLines().size());
    link.ShowVsfWindow();
    link.AppendVsfLine("000:" + program + "=000:000-D:\\SF\\GM.SF2/" + name);
  }
  EXPECT_THAT(link.VsfLines(), ElementsAre("*from the info window", "000:001=000:000-D:\\SF\\GM.SF2/Piano",
                                           "000:002=000:000-D:\\SF\\GM.SF2/Organ"));
  EXPECT_THAT(view_.lines, ElementsAre("*from the info window", "000:001=000:000-D:\\SF\\GM.SF2/Piano",
                                       "000:002=000:000-D:\\SF\\GM.SF2/Organ"));
  EXPECT_THAT(log_.Take(), ElementsAre("show window", "show window"));
  EXPECT_TRUE(editor_.Modified());

  // A line break inside an entry would turn it into two lines in the saved file, so the whole text
  // is refused and the list keeps its three lines.
  link.AppendVsfLine("000:003=000:000-D:\\A.SF2/Two\r\nlines");
  EXPECT_THAT(dialogs_.TakeTexts(), ElementsAre(HasSubstr("line break")));
  EXPECT_EQ(link.VsfLines().size(), 3u);
}

// ---- The card ------------------------------------------------------------------------

TEST_F(VsfEditorTest, TestLoadsEveryLineThenRefreshesAndResends) {
  const std::string too_long = "001:001=000:001-D:\\" + std::string(300, 'X') + ".SF2";
  // Blank lines and lines of spaces are skipped without a word, and the overlong one is skipped
  // and counted for the message. The comment does go to the loader.
  Fill({"*set", kPiano, "", "   ", too_long, kOrgan});
  editor_.bvTestClick();
  // The busy mark shows which calls ran under the hourglass. It is gone before the refresh and the
  // resending of programs, which come once after the last load.
  EXPECT_THAT(log_.Take(), ElementsAre("load *set [busy]", "load " + kPiano + " [busy]", "load " + kOrgan + " [busy]",
                                       "refresh", "programs"));
  const std::vector<std::string> texts = dialogs_.TakeTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_THAT(texts[0], HasSubstr("1 line(s) longer than 255"));
  EXPECT_EQ(log_.busy_depth, 0);
}

TEST_F(VsfEditorTest, TestingOneEntryOnAKeyboard) {
  // Different banks for the two keyboards, so the bank in the log shows whose setting was used.
  program_.keyboards[keyboard::KeyboardId::Upper].bank = 5;
  program_.keyboards[keyboard::KeyboardId::Lower].bank = 9;
  Fill({"*set", "001:010=002:005-D:\\A.SF2/Piano", "1:10=2:5-D:\\A.SF2"});
  struct Case {
    const char* name;
    // With 0 the test goes straight out; with 2 the program's own device has to be closed before
    // the test and reopened after it.
    int output_entry;
    bool lower;
    std::vector<bool> selected;
    int item;
    std::vector<std::string> log;
    std::size_t messages;
  };
  // The line at the item index is taken if it is selected, otherwise the first selected line, and
  // with no selection nothing at all. The last three cases use entry 2 and still log nothing: the
  // line is checked before the device is closed, so a comment or a refused line does not interrupt
  // it. Just the refused line brings a message.
  const std::vector<Case> cases{
      {"manager route", 0, false, {false, true, false}, 1, {"test upper D:\\A.SF2 5 2 bank 5 [busy]"}, 0},
      {"own device closed and reopened",
       2,
       true,
       {false, true, false},
       1,
       {"endmidi [busy]", "test lower D:\\A.SF2 5 2 bank 9 [busy]", "reopen [busy]"},
       0},
      {"the item index wins", 0, false, {true, true, false}, 1, {"test upper D:\\A.SF2 5 2 bank 5 [busy]"}, 0},
      {"else the first selected", 0, true, {false, true, true}, 0, {"test lower D:\\A.SF2 5 2 bank 9 [busy]"}, 0},
      {"a comment", 2, false, {true, false, false}, 0, {}, 0},
      {"nothing selected", 2, false, {false, false, false}, 1, {}, 0},
      {"a line the loader refuses", 2, false, {false, false, true}, 2, {}, 1},
  };
  for (const Case& c : cases) {
    // The list is filled once for all cases, so the output entry and the selection are set anew in
    // each round.
    program_.output_entry = c.output_entry;
    Select(c.selected, c.item);
    c.lower ? editor_.VSFLoClick() : editor_.VSFUpClick();
    EXPECT_EQ(log_.Take(), c.log) << c.name;
    EXPECT_EQ(dialogs_.TakeTexts().size(), c.messages) << c.name;
    EXPECT_EQ(log_.busy_depth, 0) << c.name;
  }
}

// ---- The window's place ------------------------------------------------------------

TEST_F(VsfEditorTest, PositionIsKeptInVantelIni) {
  // Nothing is stored yet, so the position handed in comes back; after the save the stored one
  // wins over the same argument.
  EXPECT_EQ(editor_.RestorePosition({30, 40}), (settings::FormPosition{30, 40}));
  editor_.SavePosition({120, 85});
  EXPECT_THAT(ReadNative("VANTEL.INI"), HasSubstr("[Form positions]\r\nVSF=120,85\r\n"));
  EXPECT_EQ(editor_.RestorePosition({30, 40}), (settings::FormPosition{120, 85}));
}

}  // namespace
}  // namespace vantel::sounds::testing
