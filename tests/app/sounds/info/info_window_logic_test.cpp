// The information window's logic over a recording view: what it shows for
// each kind of file, the menu rules, keyboard loads and additions to the
// Virtual SoundFont editor.

#include "app/sounds/info/info_window_logic.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/fs/dos_path.hpp"
#include "tests/app/sounds/info/info_fakes.hpp"
#include "tests/app/sounds/info/riff_builder.hpp"
#include "tests/fixtures/sf2_writer.hpp"

namespace {

using namespace vantel;
using namespace vantel::sounds::info;
using namespace vantel::sounds::info::test;
namespace build = vantel::test::riff;

// Stands in for the window and keeps the last value sent to each control, so a test reads the
// outcome instead of the calls. It sends nothing back to the logic: a test that changes the
// selection must also call the handler that a click would run.
struct RecordingView final : InfoView {
  std::string caption{kStartCaption};
  std::string lsize, linstr, label4;
  std::vector<std::string> lines;
  int current = -1;
  std::vector<int> selected;
  bool visible = false;
  int busy = 0;
  int busy_peak = 0;

  void SetCaption(std::string_view text) override { caption = text; }
  void SetLSize(std::string_view text) override { lsize = text; }
  void SetLInstr(std::string_view text) override { linstr = text; }
  void SetLabel4(std::string_view text) override { label4 = text; }
  // New lines drop the current row and the selection. A selected row seen after a load was
  // therefore set by the logic through SelectOnly, and is not left over from the file before.
  void SetListLines(const std::vector<std::string>& new_lines) override {
    lines = new_lines;
    current = -1;
    selected.clear();
  }
  void SelectOnly(int row) override {
    current = row;
    selected = {row};
  }
  int CurrentRow() const override { return current; }
  std::vector<int> SelectedRows() const override { return selected; }
  void ShowIfHidden() override { visible = true; }
  // Counts up and down instead of keeping a flag. An "on" without its "off" leaves busy above 0,
  // and busy_peak still shows that the cursor was on after the count has gone back to 0.
  void SetBusyCursor(bool on) override {
    busy += on ? 1 : -1;
    busy_peak = std::max(busy_peak, busy);
  }
  // Plays the user's part. The last row given becomes the current one, so {0, 2} makes row 2
  // current, and an empty list gives -1, no current row.
  void Select(std::vector<int> rows) {
    selected = std::move(rows);
    current = selected.empty() ? -1 : selected.back();
  }
};

class InfoWindowLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The drive map is shared by the whole process. C: must point at the temporary folder before a
    // DOS path is opened, and TearDown puts an empty map back so that the next test doesn't
    // inherit this folder.
    fs::DriveMap drives;
    drives.Map('C', dir_.path());
    fs::SetDrives(drives);
  }
  void TearDown() override { fs::SetDrives(fs::DriveMap{}); }

  // Writes a file under C:\ and returns its DOS path.
  std::string Put(const std::string& name, const build::Bytes& bytes) {
    vantel::test::WriteFile(dir_ / name, bytes);
    return "C:\\" + name;
  }
  std::string PutText(const std::string& name, std::string_view text) { return Put(name, build::FromText(text)); }

  vantel::test::TempDir dir_;
  RecordingView view_;
  RecordingDialogs dialogs_;
  RecordingTester tester_;
  FakeEditor editor_;
  // Declared last because it is built from the view, the dialogs, the tester and the editor above
  // it. Members are destroyed in reverse order, so the logic also goes before them.
  InfoWindowLogic logic_{view_, dialogs_, tester_, editor_};
};

build::Bytes ThreePresetBank() {
  // The records are deliberately out of display order. Sorted by bank and then preset they become
  // Piano (0, 5), Strings (0, 48) and Drums (128, 0), so rows 0, 1 and 2 in the tests below mean
  // these three.
  return build::Bank(build::PresetRecords({{"Drums", 0, 128}, {"Strings", 48, 0}, {"Piano", 5, 0}}));
}

TEST_F(InfoWindowLogicTest, SoundFontShowsSortedPresetsAndSelectsTheFirst) {
  const std::string path = Put("piano.sf2", ThreePresetBank());
  logic_.ShowFileInfo(path);
  EXPECT_EQ(view_.caption, "PIANO.SF2 presets");
  EXPECT_EQ(view_.lsize, "File size: " + std::to_string(ThreePresetBank().size()) + " bytes");
  EXPECT_EQ(view_.linstr, "3 presets");
  EXPECT_EQ(view_.lines, (std::vector<std::string>{"000  005: Piano", "000  048: Strings", "128  000: Drums"}));
  EXPECT_EQ(view_.selected, std::vector<int>{0});
  EXPECT_TRUE(view_.visible);
  EXPECT_EQ(view_.label4, "");
  EXPECT_EQ(view_.busy, 0);
  // The peak of 1 with a final 0 shows that the busy cursor was switched on once during the load
  // and taken off again.
  EXPECT_EQ(view_.busy_peak, 1);
  EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(InfoWindowLogicTest, UnreadableFilesSayItAndListNothing) {
  const std::string after_good = Put("good.sf2", ThreePresetBank());
  struct Case {
    const char* name;
    std::string path;
    std::string caption;
  };
  const std::vector<Case> cases = {
      {"only the terminal record", Put("empty.sf2", build::Bank(build::PresetRecords({}))), "EMPTY.SF2 presets"},
      {"not a bank", PutText("text.sbk", "not a RIFF file at all"), "TEXT.SBK presets"},
      {"missing file", "C:\\MISSING.SF2", "MISSING.SF2 presets"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    logic_.ShowFileInfo(after_good);  // a full list first: it must go
    // Forgets whatever the good file may have shown, so the single message expected below belongs
    // to the unreadable one.
    dialogs_.shown.clear();
    logic_.ShowFileInfo(row.path);
    EXPECT_EQ(dialogs_.shown, std::vector<std::string>{"Cannot read the file properly!"});
    EXPECT_TRUE(view_.lines.empty());
    EXPECT_EQ(view_.linstr, "");
    EXPECT_EQ(view_.caption, row.caption);
    EXPECT_TRUE(view_.visible);
    EXPECT_EQ(view_.busy, 0);
  }
  // The size is still shown for a file that exists.
  logic_.ShowFileInfo(cases[0].path);
  // A bank with just the terminal record has 94 bytes: 12 for the RIFF header and type, 24 for the
  // INFO list and 58 for the pdta list with its one 38-byte record.
  EXPECT_EQ(view_.lsize, "File size: " + std::to_string(build::Bank(build::PresetRecords({})).size()) + " bytes");
}

TEST_F(InfoWindowLogicTest, WaveFilesShowTheirFormat) {
  // A bad wave is reported in the instrument label and not in a message box, unlike a bad bank.
  // The 10-byte format ends inside the byte rate, and the last case is four letters with no size
  // after them.
  const std::vector<std::pair<build::Bytes, std::string>> cases = {
      {build::Wave(1, 22050), "22050Hz, MONO"},
      {build::Wave(2, 44100), "44100Hz, STEREO"},
      {build::Wave(1, 22050, 10), "Incorrect .WAV file?"},
      {build::FromText("RIFF"), "Incorrect .WAV file?"},
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(text);
    logic_.ShowFileInfo(Put("voice.wav", bytes));
    EXPECT_EQ(view_.caption, "VOICE.WAV info");
    EXPECT_EQ(view_.linstr, text);
    EXPECT_TRUE(view_.lines.empty());
    EXPECT_EQ(view_.label4, "");
    EXPECT_TRUE(dialogs_.shown.empty());
  }
}

// An entry reads bank:program=source bank:source preset-path/name. Of these lines two are entries:
// the blank line and the two that start with an asterisk are skipped, even the one that would
// otherwise be a complete entry.
constexpr std::string_view kVsf =
    "* my bank\r\n"
    "001:002=000:010-C:\\SOUNDS\\SOUNDFONTS\\ORCHESTRA\\STRINGS\\VIOLINS.SF2/Violin\r\n"
    "\r\n"
    "*000:000=000:000-C:\\X.SF2/Hidden\r\n"
    "000:001=128:000-C:\\DRUMS.SF2/Kit\r\n";

TEST_F(InfoWindowLogicTest, VsfShowsEntriesAndTheSoundFontOfTheCurrentOne) {
  logic_.ShowFileInfo(PutText("mine.vsf", kVsf));
  EXPECT_EQ(view_.caption, "MINE.VSF presets");
  EXPECT_EQ(view_.linstr, "2 presets");
  EXPECT_EQ(view_.lines, (std::vector<std::string>{"000  001: Kit", "001  002: Violin"}));
  EXPECT_EQ(logic_.vsf_lines().size(), 2u);
  // The first line (sorted) is the drum kit, whose path is short.
  EXPECT_EQ(view_.label4, "C:\\DRUMS.SF2");
  // The 50-character path is cut to 41: its first 10 characters, three dots and its last 28. The
  // cut falls inside a folder name, which is why ORCHESTRA loses its first letter.
  view_.Select({1});
  logic_.LstInstrClick();
  EXPECT_EQ(view_.label4, "C:\\SOUNDS\\...RCHESTRA\\STRINGS\\VIOLINS.SF2");
  view_.Select({});
  logic_.LstInstrClick();
  EXPECT_EQ(view_.label4, "");
}

TEST_F(InfoWindowLogicTest, MenuRules) {
  // The file member is the label for the trace; the path to open is the first half of each pair.
  // The three flags stand for adding, adding with the indexes kept, and loading into a keyboard.
  struct Case {
    const char* file;
    std::vector<int> selected;
    MenuState expected;
  };
  const std::string bank = Put("BANK.SF2", ThreePresetBank());
  const std::string vsf = PutText("bank.vsf", kVsf);
  const std::vector<std::pair<std::string, Case>> cases = {
      {bank, {"bank, none", {}, MenuState{false, false, false}}},
      {bank, {"bank, one", {1}, MenuState{true, true, true}}},
      {bank, {"bank, two", {0, 2}, MenuState{true, true, false}}},
      {vsf, {"vsf, one", {0}, MenuState{true, false, true}}},
      {vsf, {"vsf, two", {0, 1}, MenuState{true, false, false}}},
  };
  for (const auto& [path, row] : cases) {
    SCOPED_TRACE(row.file);
    logic_.ShowFileInfo(path);
    // Has to follow ShowFileInfo, which selects the first row itself and would replace this
    // selection.
    view_.Select(row.selected);
    EXPECT_EQ(logic_.SFPopupPopup(), row.expected);
  }
}

TEST_F(InfoWindowLogicTest, TwoSelectedPresetsAreAddedAfterACommentLine) {
  const std::string path = Put("BANK.SF2", ThreePresetBank());
  logic_.ShowFileInfo(path);
  editor_.lines = {"* started by hand"};
  view_.Select({0, 2});
  logic_.AddvbClick();
  // The new program number is the number of lines already in the editor, comments included. With
  // one comment line there, Piano gets 001 and Drums 002.
  EXPECT_EQ(editor_.lines, (std::vector<std::string>{"* started by hand", "000:001=000:005-C:\\BANK.SF2/Piano",
                                                     "000:002=128:000-C:\\BANK.SF2/Drums"}));
  EXPECT_EQ(editor_.shown, 2);
  EXPECT_EQ(editor_.modified, 2);

  editor_.lines.clear();
  view_.Select({1, 2});
  logic_.AddvbidxClick();
  // With the indexes kept, the left side repeats the preset's own bank and number, so the editor's
  // line count plays no part.
  EXPECT_EQ(editor_.lines, (std::vector<std::string>{"000:048=000:048-C:\\BANK.SF2/Strings",
                                                     "128:000=128:000-C:\\BANK.SF2/Drums"}));
}

TEST_F(InfoWindowLogicTest, VsfEntriesAreCopiedUnchanged) {
  logic_.ShowFileInfo(PutText("mine.vsf", kVsf));
  view_.Select({0, 1});
  logic_.AddvbClick();
  // Entries from a VSF keep their own left side: 000:001 and 001:002 stay as they are, although
  // the editor is empty and numbering would start at 000.
  EXPECT_EQ(editor_.lines, (std::vector<std::string>{"000:001=128:000-C:\\DRUMS.SF2/Kit",
                                                     "001:002=000:010-C:\\SOUNDS\\SOUNDFONTS\\ORCHESTRA\\STRINGS\\"
                                                     "VIOLINS.SF2/Violin"}));
  // Keeping indexes is for SoundFont lines only.
  editor_.lines.clear();
  logic_.AddvbidxClick();
  EXPECT_TRUE(editor_.lines.empty());
}

TEST_F(InfoWindowLogicTest, AFullEditorGetsNoIndexItCannotWrite) {
  logic_.ShowFileInfo(Put("BANK.SF2", ThreePresetBank()));
  // With 999 lines present the first preset takes index 999, the last that three digits can hold.
  // The second would need 1000, so it is left out and one message is shown.
  editor_.lines.assign(999, "* filler");
  view_.Select({0, 1});
  logic_.AddvbClick();
  ASSERT_EQ(editor_.lines.size(), 1000u);
  EXPECT_EQ(editor_.lines.back(), "000:999=000:005-C:\\BANK.SF2/Piano");
  EXPECT_EQ(dialogs_.shown.size(), 1u);
}

TEST_F(InfoWindowLogicTest, KeyboardLoads) {
  const std::string bank = Put("BANK.SF2", ThreePresetBank());
  logic_.ShowFileInfo(bank);
  view_.Select({2});
  logic_.LoadUpClick();
  logic_.LoadLowClick();
  // The three numbers are the source preset, the source bank and the bank the line is listed
  // under. For a SoundFont the two banks are equal, here 128 for Drums; the VSF line further down
  // has preset 10, bank 0 and listed bank 1.
  EXPECT_EQ(tester_.loads, (std::vector<Load>{{keyboard::KeyboardId::Upper, bank, 0, 128, 128},
                                              {keyboard::KeyboardId::Lower, bank, 0, 128, 128}}));
  EXPECT_EQ(view_.busy, 0);

  tester_.loads.clear();
  logic_.ShowFileInfo(PutText("mine.vsf", kVsf));
  view_.Select({1});
  logic_.LoadUpClick();
  EXPECT_EQ(tester_.loads, (std::vector<Load>{{keyboard::KeyboardId::Upper,
                                               "C:\\SOUNDS\\SOUNDFONTS\\ORCHESTRA\\STRINGS\\VIOLINS.SF2", 10, 0, 1}}));

  tester_.loads.clear();
  view_.Select({});
  logic_.LoadUpClick();
  EXPECT_TRUE(tester_.loads.empty());
}

TEST_F(InfoWindowLogicTest, MalformedVsfEntryIsReportedNotLoaded) {
  logic_.ShowFileInfo(PutText("bad.vsf", "0x0:001=000:00z-C:\\A.SF2/Broken\r\n"));
  view_.Select({0});
  logic_.LoadUpClick();
  EXPECT_TRUE(tester_.loads.empty());
  // Counts messages over the listing and the load together: the bad numbers give one message in
  // total.
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_NE(dialogs_.shown[0].find("is not a valid integer value"), std::string::npos);
}

TEST_F(InfoWindowLogicTest, PositionRoundTrip) {
  settings::SettingsFile file(dir_ / "VANTEL.INI");
  // Nothing has been saved yet, so the fallback position passed in comes back.
  EXPECT_EQ(InfoWindowLogic::RestorePosition(file, {7, 9}), (settings::FormPosition{7, 9}));
  logic_.SavePosition(file, {120, -30});
  // Stored as plain "x,y" text. A negative coordinate, as on a screen above the main one, must
  // survive the round trip.
  EXPECT_EQ(file.ReadText("Form positions", "SFInfo"), "120,-30");
  EXPECT_EQ(InfoWindowLogic::RestorePosition(file, {7, 9}), (settings::FormPosition{120, -30}));
  EXPECT_TRUE(dialogs_.shown.empty());

  // A settings file that cannot be written is reported.
  settings::SettingsFile unwritable(dir_ / "no such folder" / "VANTEL.INI");
  logic_.SavePosition(unwritable, {1, 2});
  EXPECT_EQ(dialogs_.shown.size(), 1u);
}

}  // namespace
