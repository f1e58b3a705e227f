// The PlayScript editor's logic: the line each command kind builds, what
// each kind shows, where a drop puts a line, Del, the modified question,
// files on a drive of the test, taking the player's script, PC-key capture
// and the MCI notification.

#include "app/playscript/editor/playscript_editor.hpp"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "tests/app/playscript/editor/editor_fixture.hpp"

namespace vantel::playscript::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using dialogs::Answer;
using dialogs::Buttons;
using dialogs::MessageKind;

// Binary mode keeps the line ends as they are on disk, so a comparison tells "\r\n" from "\n". A
// file that cannot be opened reads as an empty string.
std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// ---- The line of each kind ---------------------------------------------------------

struct LineCase {
  // Printed with every expectation of the case, since the rows share one loop and a failure would
  // not otherwise say which row it came from.
  const char* what;
  int kind;
  CommandInputs inputs;
  std::optional<std::string> line;  // nullopt: no line is added
};

// Inputs as after picking a file. Path and name are set apart, so the expected line shows which of
// the two was used: with `full` false, D:\MID\SONG.MID becomes "PLAY SONG.MID".
CommandInputs File(const char* path, const char* name, bool full = true) {
  CommandInputs inputs;
  inputs.selected_path = path;
  inputs.selected_name = name;
  inputs.include_full_path = full;
  return inputs;
}

// Inputs for the kinds without a file. An instrument of -1 means no single instrument: bank 5 with
// -1 gives "CLEAR 5", with 7 it gives "CLEAR 5,7".
CommandInputs Panel(int bank, int instrument, const char* edit = "") {
  CommandInputs inputs;
  inputs.SpBank = bank;
  inputs.SpInstr = instrument;
  inputs.Edit1 = edit;
  return inputs;
}

// Each row runs in an editor and view of its own, so lines and the modified state start empty and
// no row depends on the one before it. The collaborators are the fixture's and are shared, which
// lets one check after the loop cover the messages of all rows.
TEST_F(PlayScriptEditorTest, EachKindBuildsItsLineExactly) {
  CommandInputs sf2 = File("D:\\SF\\PIANO.SF2", "PIANO.SF2");
  // The bank goes in front of the comma. The copy below it has bank 0, which must be written out
  // as "LOAD 0," and not be taken for a missing value.
  sf2.SBank = 5;
  CommandInputs user_bank = sf2;
  user_bank.SBank = 0;
  const LineCase cases[] = {
      {"Load SoundFont into bank 5", 0, sf2, "LOAD 5,D:\\SF\\PIANO.SF2"},
      {"Load SoundFont as the User bank", 0, user_bank, "LOAD 0,D:\\SF\\PIANO.SF2"},
      {"Load VSF", 1, File("D:\\VSF\\MIX.VSF", "MIX.VSF"), "LOAD D:\\VSF\\MIX.VSF"},
      {"Play MIDI, full path", 2, File("D:\\MID\\SONG.MID", "SONG.MID"), "PLAY D:\\MID\\SONG.MID"},
      {"Play MIDI, name only", 2, File("D:\\MID\\SONG.MID", "SONG.MID", false), "PLAY SONG.MID"},
      {"Play WAVE", 3, File("D:\\WAV\\HIT.WAV", "HIT.WAV"), "PLAY D:\\WAV\\HIT.WAV"},
      {"Set custom FX", 4, File("D:\\FX\\HALL.SYX", "HALL.SYX"), "FXLOAD D:\\FX\\HALL.SYX"},
      {"Set mixer", 5, {}, "MIXER 2,20,8,9,25,26,6,7,0,31"},
      {"Clear a whole bank", 6, Panel(5, -1), "CLEAR 5"},
      {"Clear one instrument", 6, Panel(5, 7), "CLEAR 5,7"},
      {"Pause 3 seconds", 7, Panel(3, -1), "PAUSE 3"},
      {"Pause until confirmed", 7, Panel(0, -1), "PAUSE"},
      {"MCI command", 8, Panel(0, -1, "play cdaudio"), "MCI play cdaudio"},
      {"MCI of five characters", 8, Panel(0, -1, "close"), "MCI close"},
      {"MCI shorter than 5", 8, Panel(0, -1, "stop"), std::nullopt},
  };
  for (const LineCase& c : cases) {
    PlayScriptEditor editor({dialogs_, mixer_, player_, capture_});
    RecordingView view;
    editor.SetView(&view);
    editor.FTypeChange(c.kind);
    // The inputs are set after the kind is chosen, because choosing kind 8 empties Edit1. In the
    // other order the MCI text would be gone before the button reads it.
    view.inputs = c.inputs;
    editor.btAddClick();
    if (c.line) {
      EXPECT_THAT(editor.Lines(), ElementsAre(*c.line)) << c.what;
      EXPECT_TRUE(editor.Modified()) << c.what;
    } else {
      EXPECT_THAT(editor.Lines(), IsEmpty()) << c.what;
      EXPECT_FALSE(editor.Modified()) << c.what;
    }
    // Holds for refused rows too: there the view and the editor both have no lines.
    EXPECT_EQ(view.lines, editor.Lines()) << c.what;
  }
  // The refused row, "stop" with its four characters, is dropped without a message, unlike a line
  // break in the MCI text or a mixer that cannot be read.
  EXPECT_THAT(Shown(), IsEmpty());
}

TEST_F(PlayScriptEditorTest, FileKindsWithoutASelectedFileAddNoLine) {
  for (int kind = 0; kind <= 4; ++kind) {
    editor_.FTypeChange(kind);
    view_.inputs = CommandInputs{};
    // Even kinds ask for the full path and odd kinds for the name only, so a missing file is met
    // under both settings.
    view_.inputs.include_full_path = kind % 2 == 0;
    editor_.btAddClick();
    // A drop builds its line from the same inputs as the button, so it has to refuse an empty
    // selection as well.
    editor_.LScriptDragDrop(DragSource::FList, -1);
  }
  EXPECT_THAT(editor_.Lines(), IsEmpty());
  EXPECT_FALSE(editor_.Modified());
}

TEST_F(PlayScriptEditorTest, NoMixerToReadIsSaidAndAddsNoLine) {
  // An empty optional is how the mixer says it has no values. The editor then shows an error in
  // place of adding a MIXER line without numbers.
  mixer_.values.reset();
  editor_.FTypeChange(5);
  editor_.btAddClick();
  EXPECT_THAT(editor_.Lines(), IsEmpty());
  ASSERT_EQ(dialogs_.messages.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.messages.Shown()[0].kind, MessageKind::Error);
}

TEST_F(PlayScriptEditorTest, AnMciCommandWithALineBreakIsRefused) {
  editor_.FTypeChange(8);
  // A script holds one command per line, so this text, if accepted, would be saved as two
  // commands, the second a LOAD that was never chosen. The text is long enough to pass the
  // five-character minimum, which leaves the line break as the reason for the refusal.
  view_.inputs.Edit1 = "play cdaudio\r\nLOAD 0,X.SF2";
  editor_.btAddClick();
  EXPECT_THAT(editor_.Lines(), IsEmpty());
  EXPECT_THAT(Shown(), ElementsAre("A script line cannot hold a line break."));
}

// ---- What each kind shows --------------------------------------------------------------

TEST_F(PlayScriptEditorTest, KindsShowTheirPanelsAndEnableAdd) {
  // The form starts on Load SoundFont, with its bank.
  EXPECT_TRUE(view_.panels.pFiles);
  EXPECT_FALSE(view_.panels.pClear);
  EXPECT_TRUE(view_.panels.LdBank);
  EXPECT_EQ(view_.panels.mask, "*.sbk;*.sf2");
  // Add starts disabled because the first kind needs a file and none has been clicked yet.
  EXPECT_FALSE(view_.add_enabled);

  // Indexed by kind, so the order must follow the order of the kinds. Kinds 5 to 8 hide the file
  // list and carry the mask "*.*".
  const char* masks[] = {"*.sbk;*.sf2", "*.vsf", "*.mid", "*.wav", "*.syx", "*.*", "*.*", "*.*", "*.*"};
  for (int kind = 0; kind < 9; ++kind) {
    editor_.FTypeChange(kind);
    EXPECT_EQ(view_.panels.pFiles, kind <= 4) << kind;
    EXPECT_EQ(view_.panels.pClear, kind >= 5) << kind;
    EXPECT_EQ(view_.panels.LdBank, kind == 0) << kind;
    EXPECT_EQ(view_.panels.mask, masks[kind]) << kind;
    // Kinds 5 to 8 need no file, so their button is usable at once; kinds 0 to 4 wait for a click
    // in the file list.
    EXPECT_EQ(view_.add_enabled, kind >= 5) << kind;
  }

  editor_.FTypeChange(5);
  EXPECT_EQ(view_.panels.LText, "- Current Vantel mixer settings -");
  // The mixer line takes its ten numbers from the mixer itself, so there is nothing to enter and
  // every input control is hidden.
  EXPECT_FALSE(view_.panels.Edit1Visible || view_.panels.SpBankVisible || view_.panels.SpInstrVisible ||
               view_.panels.LBankVisible || view_.panels.LInstrVisible);

  editor_.FTypeChange(6);
  EXPECT_EQ(view_.panels.LText, "To clear an entire bank, set the Instrument index to -1");
  EXPECT_EQ(view_.panels.LBank, "Bank Index");
  // The same spin box serves two kinds, each with its own minimum: 1 here for a bank, and 0 below
  // for seconds, where 0 stands for a pause until confirmed.
  EXPECT_EQ(view_.panels.SpBankMinimum, 1);
  EXPECT_TRUE(view_.panels.SpBankVisible && view_.panels.LBankVisible && view_.panels.SpInstrVisible &&
              view_.panels.LInstrVisible);
  EXPECT_FALSE(view_.panels.Edit1Visible);

  editor_.FTypeChange(7);
  EXPECT_EQ(view_.panels.LText, "To pause until your confirmation, set duration to 0");
  EXPECT_EQ(view_.panels.LBank, "Seconds:");
  EXPECT_EQ(view_.panels.SpBankMinimum, 0);
  EXPECT_TRUE(view_.panels.SpBankVisible && view_.panels.LBankVisible);
  EXPECT_FALSE(view_.panels.SpInstrVisible || view_.panels.LInstrVisible || view_.panels.Edit1Visible);

  // Text from an earlier use of the field. Choosing kind 8 has to empty the field itself, not just
  // show it, or the old text could be added as a new command.
  view_.inputs.Edit1 = "left over";
  editor_.FTypeChange(8);
  EXPECT_EQ(view_.panels.LText, "Enter MCI command string:");
  EXPECT_TRUE(view_.panels.Edit1Visible);
  EXPECT_EQ(view_.inputs.Edit1, "");
  EXPECT_FALSE(view_.panels.SpBankVisible || view_.panels.LBankVisible || view_.panels.SpInstrVisible ||
               view_.panels.LInstrVisible);
}

TEST_F(PlayScriptEditorTest, AClickOnAFileEnablesAddForFileKindsOnly) {
  editor_.FTypeChange(2);
  // A click that leaves no file selected, such as one on the empty part of the list, must not
  // enable the button.
  editor_.FListClick();
  EXPECT_FALSE(view_.add_enabled);
  SelectFile("D:\\MID\\SONG.MID");
  // The two mouse-down handlers answer for the panel that is showing: under kind 2 FList says
  // true, under kind 6 it says false and pClear says true.
  EXPECT_TRUE(editor_.FListMouseDown());
  editor_.FListClick();
  EXPECT_TRUE(view_.add_enabled);
  editor_.btAddClick();
  EXPECT_THAT(editor_.Lines(), ElementsAre("PLAY D:\\MID\\SONG.MID"));

  // The file is still selected in the inputs here, so the change of kind by itself has to take
  // back the enabled state.
  editor_.FTypeChange(3);  // another kind starts disabled again
  EXPECT_FALSE(view_.add_enabled);
  EXPECT_FALSE(editor_.pClearMouseDown());
  editor_.FTypeChange(6);
  EXPECT_FALSE(editor_.FListMouseDown());  // the file list is hidden
  EXPECT_TRUE(editor_.pClearMouseDown());
}

// ---- Dropping ---------------------------------------------------------------------------

TEST_F(PlayScriptEditorTest, DropsPutLinesWhereTheyLand) {
  // AddPauses leaves kind 7 chosen, so a test that drops files afterwards must choose a file kind
  // again first.
  AddPauses({1, 2, 3});
  editor_.FTypeChange(2);
  SelectFile("D:\\MID\\SONG.MID");

  editor_.LScriptDragDrop(DragSource::FList, -1);  // below the last line
  EXPECT_THAT(editor_.Lines(), ElementsAre("PAUSE 1", "PAUSE 2", "PAUSE 3", "PLAY D:\\MID\\SONG.MID"));

  SelectFile("D:\\MID\\INTRO.MID");
  // Rows count from 0 and a new line goes in front of the row it lands on: row 1 was "PAUSE 2",
  // which moves down by one.
  editor_.LScriptDragDrop(DragSource::FList, 1);  // onto line 2
  EXPECT_THAT(editor_.Lines(),
              ElementsAre("PAUSE 1", "PLAY D:\\MID\\INTRO.MID", "PAUSE 2", "PAUSE 3", "PLAY D:\\MID\\SONG.MID"));

  editor_.FTypeChange(6);
  view_.inputs.SpBank = 4;
  view_.inputs.SpInstr = -1;
  // The panel drop builds its line from the current kind and spin boxes: kind 6 with bank 4 and
  // instrument -1 gives "CLEAR 4", put before the first of the five lines.
  editor_.LScriptDragDrop(DragSource::pClear, 0);
  EXPECT_EQ(editor_.Lines().front(), "CLEAR 4");
  EXPECT_EQ(editor_.Lines().size(), 6u);
  EXPECT_EQ(view_.lines, editor_.Lines());
}

TEST_F(PlayScriptEditorTest, OneSelectedLineMovesTwoAreRefused) {
  AddPauses({1, 2, 3, 4});

  editor_.SetSelection({true, false, false, false});
  ASSERT_TRUE(editor_.LScriptDragOver(DragSource::LScript));
  // The moved line ends up at the index of the row it was dropped on. Taking "PAUSE 1" out of row
  // 0 leaves 2, 3, 4, and putting it back at index 2 gives 2, 3, 1, 4, so a move downwards lands
  // behind the target row.
  editor_.LScriptDragDrop(DragSource::LScript, 2);
  EXPECT_THAT(editor_.Lines(), ElementsAre("PAUSE 2", "PAUSE 3", "PAUSE 1", "PAUSE 4"));
  // The selection travels with the line, which is why the next drop can move the same line again
  // without a new SetSelection.
  EXPECT_THAT(editor_.Selected(), ElementsAre(false, false, true, false));
  EXPECT_EQ(view_.selected, editor_.Selected());

  editor_.LScriptDragDrop(DragSource::LScript, -1);  // below the last line: to the end
  EXPECT_THAT(editor_.Lines(), ElementsAre("PAUSE 2", "PAUSE 3", "PAUSE 4", "PAUSE 1"));
  EXPECT_THAT(editor_.Selected(), ElementsAre(false, false, false, true));

  editor_.SetSelection({true, true, false, false});
  // Two selected lines rule out a move within the list but not a drop from the file list or the
  // panel, since those add a line and do not use the selection.
  EXPECT_FALSE(editor_.LScriptDragOver(DragSource::LScript));
  EXPECT_TRUE(editor_.LScriptDragOver(DragSource::FList));
  EXPECT_TRUE(editor_.LScriptDragOver(DragSource::pClear));
  // Called although the drag-over said no: the drop checks the number of selected lines again and
  // leaves the order alone.
  editor_.LScriptDragDrop(DragSource::LScript, 3);
  EXPECT_THAT(editor_.Lines(), ElementsAre("PAUSE 2", "PAUSE 3", "PAUSE 4", "PAUSE 1"));
}

TEST_F(PlayScriptEditorTest, MovingWithNothingSelectedChangesNothing) {
  AddPauses({1, 2});
  // Saving first brings the modified state back to false, so a move that wrongly counted as a
  // change would show. The script has no path yet, so Save asks for one through the file dialog.
  dialogs_.files.Answer("D:\\TWO.MPS");
  ASSERT_TRUE(editor_.mpsSaveClick());
  ASSERT_FALSE(editor_.Modified());

  editor_.LScriptDragDrop(DragSource::LScript, 0);
  EXPECT_THAT(editor_.Lines(), ElementsAre("PAUSE 1", "PAUSE 2"));
  EXPECT_FALSE(editor_.Modified());
  // Nor does a line dropped back where it was.
  editor_.SetSelection({false, true});
  // Row 1 is where the selected line already stands. The order stays the same, so the script must
  // not become modified and later ask to be saved.
  editor_.LScriptDragDrop(DragSource::LScript, 1);
  EXPECT_THAT(editor_.Lines(), ElementsAre("PAUSE 1", "PAUSE 2"));
  EXPECT_FALSE(editor_.Modified());
}

// ---- Del ----------------------------------------------------------------------------------

TEST_F(PlayScriptEditorTest, DelDeletesOneLineAtOnceAndSeveralAfterYes) {
  AddPauses({1, 2, 3, 4});
  editor_.SetSelection({false, true, false, false});
  editor_.LScriptKeyDown(0x41);  // another key does nothing
  EXPECT_EQ(editor_.Lines().size(), 4u);
  // A single selected line goes without a question, so no answer is scripted for it.
  editor_.LScriptKeyDown(kVkDelete);
  EXPECT_THAT(editor_.Lines(), ElementsAre("PAUSE 1", "PAUSE 3", "PAUSE 4"));
  EXPECT_THAT(Shown(), IsEmpty());

  for (const Answer answer : {Answer::No, Answer::Cancel}) {
    // One flag for each of the three lines left after the first deletion. The selection is set
    // again for every answer, so each round asks about the same two lines.
    editor_.SetSelection({true, false, true});
    dialogs_.messages.Answer(answer);
    editor_.LScriptKeyDown(kVkDelete);
    EXPECT_EQ(editor_.Lines().size(), 3u);
  }
  editor_.SetSelection({true, false, true});
  dialogs_.messages.Answer(Answer::Yes);
  editor_.LScriptKeyDown(kVkDelete);
  EXPECT_THAT(editor_.Lines(), ElementsAre("PAUSE 3"));
  EXPECT_EQ(view_.lines, editor_.Lines());

  // One question each for No, Cancel and Yes; the deletion of the single line added none.
  ASSERT_EQ(dialogs_.messages.Shown().size(), 3u);
  for (const dialogs::Message& asked : dialogs_.messages.Shown()) {
    EXPECT_EQ(asked.text, "Delete selected commands?");
    EXPECT_EQ(asked.kind, MessageKind::Confirmation);
    EXPECT_EQ(asked.buttons, Buttons::YesNoCancel);
  }
  dialogs_.messages.Clear();
  // An empty vector selects nothing, even though the list still holds a line. The messages were
  // cleared just before, so the last check speaks for this key press alone.
  editor_.SetSelection({});
  editor_.LScriptKeyDown(kVkDelete);  // nothing selected
  EXPECT_THAT(editor_.Lines(), ElementsAre("PAUSE 3"));
  EXPECT_THAT(Shown(), IsEmpty());
}

// ---- Files and the modified question ------------------------------------------------------

TEST_F(PlayScriptEditorTest, SaveAsWritesTheScriptAndOpenReadsItBack) {
  AddPauses({3});
  editor_.FTypeChange(2);
  SelectFile("D:\\MID\\SONG.MID");
  editor_.btAddClick();

  // The answer is scripted before the call, because the dialog opens and returns inside
  // mpsSaveAsClick.
  dialogs_.files.Answer("D:\\SHOW.MPS");
  ASSERT_TRUE(editor_.mpsSaveAsClick());
  const dialogs::FileRequest& save = dialogs_.files.Requests().at(0);
  EXPECT_EQ(save.mode, dialogs::FileDialogMode::Save);
  EXPECT_EQ(save.title, "Save MIDI PlayScript file");
  EXPECT_EQ(save.filter, "Midi PlayScript File|*.mps");
  EXPECT_EQ(save.file_name, "*.mps");
  EXPECT_TRUE(save.overwrite_prompt);
  // Every line ends in CR LF, the last one included.
  EXPECT_EQ(ReadBytes(dir_ / "SHOW.MPS"), "PAUSE 3\r\nPLAY D:\\MID\\SONG.MID\r\n");
  EXPECT_FALSE(editor_.Modified());
  EXPECT_EQ(editor_.Path(), "D:\\SHOW.MPS");
  EXPECT_EQ(view_.label, "SHOW.MPS");

  // Save writes to the path without asking; Save As proposes its name.
  editor_.SetSelection({true, false});
  editor_.LScriptKeyDown(kVkDelete);
  ASSERT_TRUE(editor_.mpsSaveClick());
  EXPECT_EQ(ReadBytes(dir_ / "SHOW.MPS"), "PLAY D:\\MID\\SONG.MID\r\n");
  // Still the one request from Save As: with a path known, Save opened no dialog.
  EXPECT_EQ(dialogs_.files.Requests().size(), 1u);
  editor_.mpsSaveAsClick();
  // The path is split for the proposal: D:\SHOW.MPS gives the name SHOW.MPS and the folder D:\.
  EXPECT_EQ(dialogs_.files.Requests().at(1).file_name, "SHOW.MPS");
  EXPECT_EQ(dialogs_.files.Requests().at(1).folder, "D:\\");

  // One line ends in CR LF, one in LF alone and the last has no line end, and all three must be
  // read as lines. The name is lower case on disk but asked for in upper case, as DOS names ignore
  // case. The temporary stream closes at the end of the statement, so the file is complete before
  // it is opened.
  std::ofstream(dir_ / "other.mps", std::ios::binary) << "* a comment\r\nPAUSE\nMCI play cdaudio";
  // A fresh editor has nothing modified, so opening goes straight to the file dialog without the
  // question about saving.
  PlayScriptEditor other({dialogs_, mixer_, player_, capture_});
  RecordingView other_view;
  other.SetView(&other_view);
  dialogs_.files.Answer("D:\\OTHER.MPS");
  other.bvOpenClick();
  const dialogs::FileRequest& open = dialogs_.files.Requests().back();
  EXPECT_EQ(open.mode, dialogs::FileDialogMode::Open);
  EXPECT_EQ(open.title, "Open a MIDI PlayScript file for editing");
  EXPECT_EQ(open.filter, "Midi PlayScript file|*.mps");
  EXPECT_EQ(open.file_name, "*.mps");
  EXPECT_THAT(other.Lines(), ElementsAre("* a comment", "PAUSE", "MCI play cdaudio"));
  EXPECT_EQ(other.Path(), "D:\\OTHER.MPS");
  EXPECT_EQ(other_view.label, "OTHER.MPS");
  EXPECT_FALSE(other.Modified());
  EXPECT_THAT(Shown(), IsEmpty());
}

TEST_F(PlayScriptEditorTest, FailedReadsAndWritesAreShownAndLoseNothing) {
  AddPauses({1});
  // Save As onto a folder that does not exist: the script stays unsaved.
  dialogs_.files.Answer("D:\\NOWHERE\\SHOW.MPS");
  EXPECT_FALSE(editor_.mpsSaveAsClick());
  EXPECT_TRUE(editor_.Modified());
  // The path and the label change only when the write succeeds. Had the failed path been kept, the
  // next Save would go to it without asking.
  EXPECT_EQ(editor_.Path(), "");
  EXPECT_EQ(view_.label, "(new playscript)");
  ASSERT_EQ(dialogs_.messages.Shown().size(), 1u);
  EXPECT_EQ(dialogs_.messages.Shown()[0].kind, MessageKind::Error);

  // Opening a file that is not there keeps the list (after the question).
  dialogs_.messages.Answer(Answer::No);
  dialogs_.files.Answer("D:\\NONE.MPS");
  // The script is modified, so the question comes first. No lets the open dialog follow, and it is
  // the read of the missing file that fails.
  editor_.bvOpenClick();
  EXPECT_THAT(editor_.Lines(), ElementsAre("PAUSE 1"));
  EXPECT_TRUE(editor_.Modified());
  EXPECT_EQ(view_.label, "(new playscript)");
  // In order: the error of the failed save, the question about the modified script, and the error
  // of the failed read.
  ASSERT_EQ(dialogs_.messages.Shown().size(), 3u);
  EXPECT_EQ(dialogs_.messages.Shown()[2].kind, MessageKind::Error);
}

TEST_F(PlayScriptEditorTest, TheModifiedQuestionSavesGoesOnOrStops) {
  AddPauses({1});
  dialogs_.files.Answer("D:\\ONE.MPS");
  ASSERT_TRUE(editor_.mpsSaveAsClick());
  // A change after a save: the script is modified and has a path, so Yes can write it without a
  // file dialog.
  AddPauses({2});

  // Cancel stops New.
  dialogs_.messages.Answer(Answer::Cancel);
  editor_.mpsNewClick();
  EXPECT_THAT(editor_.Lines(), ElementsAre("PAUSE 1", "PAUSE 2"));
  EXPECT_THAT(Shown(), ElementsAre("ONE.MPS was modified. Save?"));
  EXPECT_EQ(dialogs_.messages.Shown()[0].buttons, Buttons::YesNoCancel);

  // Yes saves to the path, then New empties the list.
  dialogs_.messages.Answer(Answer::Yes);
  editor_.mpsNewClick();
  EXPECT_EQ(ReadBytes(dir_ / "ONE.MPS"), "PAUSE 1\r\nPAUSE 2\r\n");
  EXPECT_THAT(editor_.Lines(), IsEmpty());
  EXPECT_EQ(editor_.Path(), "");
  // New shows another text than an editor that has just started, whose label is "(new
  // playscript)".
  EXPECT_EQ(view_.label, "(new file)");
  EXPECT_FALSE(editor_.Modified());

  // No goes on without writing.
  AddPauses({9});
  dialogs_.messages.Answer(Answer::No);
  editor_.mpsNewClick();
  EXPECT_THAT(editor_.Lines(), IsEmpty());
  // The file still holds the two lines written by the Yes above, so "PAUSE 9" was dropped and not
  // saved.
  EXPECT_EQ(ReadBytes(dir_ / "ONE.MPS"), "PAUSE 1\r\nPAUSE 2\r\n");
  // And a New script that was never changed asks nothing.
  dialogs_.messages.Clear();
  editor_.mpsNewClick();
  EXPECT_THAT(Shown(), IsEmpty());
}

TEST_F(PlayScriptEditorTest, YesWhoseSaveAsIsCancelledOrFailsKeepsTheScript) {
  AddPauses({1, 2});
  // New: Yes, then the save dialog is cancelled.
  dialogs_.messages.Answer(Answer::Yes);
  // No value means the dialog was cancelled. The script has no path, so Yes has to go through Save
  // As, and its cancelling must stop New before the list is emptied.
  dialogs_.files.Answer(std::nullopt);
  editor_.mpsNewClick();
  EXPECT_THAT(editor_.Lines(), ElementsAre("PAUSE 1", "PAUSE 2"));
  EXPECT_TRUE(editor_.Modified());

  // Open: Yes, then the save fails; the open dialog never comes.
  dialogs_.messages.Answer(Answer::Yes);
  dialogs_.files.Answer("D:\\NOWHERE\\X.MPS");
  editor_.bvOpenClick();
  EXPECT_THAT(editor_.Lines(), ElementsAre("PAUSE 1", "PAUSE 2"));
  EXPECT_TRUE(editor_.Modified());
  // One save dialog from New and one from Open. A third request would mean that Open went on after
  // the save had failed, and could have replaced the unsaved lines.
  EXPECT_EQ(dialogs_.files.Requests().size(), 2u);
  EXPECT_EQ(dialogs_.files.Requests().back().mode, dialogs::FileDialogMode::Save);

  // Closing: Cancel and a cancelled Yes keep the window open, No lets it go.
  dialogs_.messages.Answer(Answer::Cancel);
  // FormClose returns whether the window may close; it asks the same question as New and Open when
  // the script is modified.
  EXPECT_FALSE(editor_.FormClose());
  dialogs_.messages.Answer(Answer::Yes);
  EXPECT_FALSE(editor_.FormClose());
  dialogs_.messages.Answer(Answer::No);
  EXPECT_TRUE(editor_.FormClose());
  // Letting the window go does not empty the list, even after No.
  EXPECT_THAT(editor_.Lines(), ElementsAre("PAUSE 1", "PAUSE 2"));
}

TEST_F(PlayScriptEditorTest, AnEmptyListIsNotSaved) {
  dialogs_.files.Answer("D:\\EMPTY.MPS");
  // Save reports success for an empty list but opens no dialog and writes no file, so the scripted
  // path stays unused.
  EXPECT_TRUE(editor_.mpsSaveClick());
  EXPECT_THAT(dialogs_.files.Requests(), IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "EMPTY.MPS"));
}

// ---- The window's show, activation and MCI notification --------------------------------------

TEST_F(PlayScriptEditorTest, ShowingTakesThePlayersScriptOnlyIntoAnEmptyList) {
  editor_.FormShow();  // no script in the player
  // The extent is set on every show, even when the player has no script to take over.
  EXPECT_EQ(view_.extent, 800);
  EXPECT_THAT(editor_.Lines(), IsEmpty());

  player_.loaded = true;
  player_.path = "D:\\SHOWS\\EVENING.MPS";
  player_.lines = {"LOAD 1,A.SF2", "PLAY B.MID"};
  editor_.FormShow();
  EXPECT_THAT(editor_.Lines(), ElementsAre("LOAD 1,A.SF2", "PLAY B.MID"));
  EXPECT_EQ(editor_.Path(), "D:\\SHOWS\\EVENING.MPS");
  EXPECT_EQ(view_.label, "EVENING.MPS");
  EXPECT_EQ(view_.lines, editor_.Lines());
  // Lines taken from the player count as an unchanged script, so closing straight away would not
  // ask to save them.
  EXPECT_FALSE(editor_.Modified());

  player_.path = "D:\\SHOWS\\LATER.MPS";
  player_.lines = {"PAUSE"};
  // The list now holds lines, so neither the lines nor the path of the player's newer script
  // replace them; taking over only one of the two would pair a script with the wrong file.
  editor_.FormShow();
  EXPECT_THAT(editor_.Lines(), ElementsAre("LOAD 1,A.SF2", "PLAY B.MID"));
  EXPECT_EQ(editor_.Path(), "D:\\SHOWS\\EVENING.MPS");
}

TEST_F(PlayScriptEditorTest, ActivationSuspendsCaptureExceptWhileTheEditorsOwnDialogIsUp) {
  editor_.FormActivate();
  EXPECT_FALSE(capture_.capture);
  editor_.FormDeactivate();
  EXPECT_TRUE(capture_.capture);
  // With the box unchecked, losing the focus must leave capture off: deactivation restores the
  // state of the check box and does not simply switch capture on.
  capture_.checked = false;
  editor_.FormActivate();
  editor_.FormDeactivate();
  EXPECT_FALSE(capture_.capture);

  // The editor's question takes the focus: capture stays with the dialogs
  // service, which has it off.
  capture_.checked = true;
  editor_.FormActivate();
  AddPauses({1, 2});
  // Two selected lines, because Del asks its question only for more than one and the hook below
  // needs an open dialog.
  editor_.SetSelection({true, true});
  // The hook runs inside the message box call, before the answer is returned, so the editor sees
  // the focus leave while its own question is up.
  dialogs_.while_open = [this] { editor_.FormDeactivate(); };
  dialogs_.messages.Answer(Answer::No);
  editor_.LScriptKeyDown(kVkDelete);
  EXPECT_FALSE(capture_.capture);

  // The focus comes back while the dialog is closing, before the dialogs
  // service hands capture back to the check box: it stays off.
  dialogs_.while_open = [this] {
    editor_.FormDeactivate();
    editor_.FormActivate();
    // Comes after FormActivate and turns capture on, since the box is checked. The editor
    // therefore has to switch it off once more when the dialog call returns to it.
    capture_.capture = capture_.checked;
  };
  dialogs_.messages.Answer(Answer::No);
  editor_.LScriptKeyDown(kVkDelete);
  EXPECT_FALSE(capture_.capture);
  // After the editor lost the focus for good, a closing dialog leaves
  // capture to the service.
  dialogs_.while_open = [this] {
    editor_.FormDeactivate();
    // There is no FormActivate this time, so the editor is inactive when the call returns and must
    // leave the value set here alone.
    capture_.capture = capture_.checked;
  };
  dialogs_.messages.Answer(Answer::No);
  editor_.LScriptKeyDown(kVkDelete);
  EXPECT_TRUE(capture_.capture);
}

TEST_F(PlayScriptEditorTest, OnlyASuccessfulMciNotifyEndsThePendingPlay) {
  editor_.HandleMciNotify({.window = 7, .message = 0x3B9, .wParam = 4, .lParam = 1});  // failure
  // Message and wParam must both match. The line above has the right message with wParam 4, this
  // one has wParam 1 with another message, and neither is counted.
  editor_.HandleMciNotify({.window = 7, .message = 0x3B8, .wParam = 1, .lParam = 1});
  EXPECT_EQ(player_.completed, 0);
  editor_.HandleMciNotify({.window = 7, .message = 0x3B9, .wParam = 1, .lParam = 1});
  EXPECT_EQ(player_.completed, 1);
}

}  // namespace
}  // namespace vantel::playscript::testing
