/*
 * Pins down the text rules around choosing a file, and the scripted dialog that stands in for a
 * real one. The first three tests feed literal strings to free functions: a filter string becomes
 * descriptions with mask lists, a chosen path becomes an overwrite question, and a bare name gains
 * an extension. The last test takes one ScriptedFileDialog through its cycle, in which queued
 * answers are used up in order by Choose while each request is kept until Clear.
 */
#include "platform/dialogs/file_dialog.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantel::dialogs {
namespace {

using ::testing::ElementsAre;

TEST(ParseFileFilter, SplitsPairsAndMasks) {
  struct Case {
    const char* filter;
    std::vector<FileFilter> expected;
  };
  // Fields alternate between description and masks at each '|'. In "Scripts|*.mps|Anything|" the
  // empty fourth field makes Anything fall back to *.*, while the empty third field of
  // "Scripts|*.mps|" adds no entry.
  const Case cases[] = {
      {"", {}},
      {"  ", {}},
      {"Cakewalk sysex files|*.syx", {{"Cakewalk sysex files", {"*.syx"}}}},
      {"SoundFont banks|*.SBK;*.SF2|All files|*.*",
       {{"SoundFont banks", {"*.SBK", "*.SF2"}}, {"All files", {"*.*"}}}},
      // Blanks around masks and empty masks between separators are dropped.
      {"Banks| *.SBK ; ;*.SF2;", {{"Banks", {"*.SBK", "*.SF2"}}}},
      // A description without masks lists every file.
      {"All files", {{"All files", {"*.*"}}}},
      {"Scripts|*.mps|Anything|", {{"Scripts", {"*.mps"}}, {"Anything", {"*.*"}}}},
      {"Scripts|*.mps|", {{"Scripts", {"*.mps"}}}},
      {"|*.wav", {{"", {"*.wav"}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFileFilter(c.filter), c.expected) << '"' << c.filter << '"';
}

TEST(OverwriteQuestion, NamesTheFileInUpperCaseWithoutItsFolder) {
  EXPECT_EQ(OverwriteQuestion("C:\\SYX\\reverb.syx"), "REVERB.SYX already exists.\rDo you want to replace it?");
  // Without a backslash, the colon ends the part that is cut off.
  EXPECT_EQ(OverwriteQuestion("D:mixer.syx"), "MIXER.SYX already exists.\rDo you want to replace it?");
  EXPECT_EQ(OverwriteQuestion("Z:/tmp/a.mps"), "A.MPS already exists.\rDo you want to replace it?");
  // Windows-1252 letters are upper-cased as well: "café.syx".
  EXPECT_EQ(OverwriteQuestion("C:\\caf\xE9.syx"), "CAF\xC9.SYX already exists.\rDo you want to replace it?");
}

TEST(WithDefaultExtension, AddsTheExtensionOnlyToANameWithoutOne) {
  EXPECT_EQ(WithDefaultExtension("C:\\SYX\\REVERB", ".syx"), "C:\\SYX\\REVERB.syx");
  EXPECT_EQ(WithDefaultExtension("C:\\SYX\\REVERB", "syx"), "C:\\SYX\\REVERB.syx");
  EXPECT_EQ(WithDefaultExtension("C:\\SYX\\REVERB.TXT", ".syx"), "C:\\SYX\\REVERB.TXT");
  // The dot of a folder name is not the file's extension.
  EXPECT_EQ(WithDefaultExtension("C:\\MY.DIR\\REVERB", ".syx"), "C:\\MY.DIR\\REVERB.syx");
  EXPECT_EQ(WithDefaultExtension("C:\\SYX\\REVERB", ""), "C:\\SYX\\REVERB");
  // A path ending in a backslash has no file name to extend, so it comes back unchanged.
  EXPECT_EQ(WithDefaultExtension("C:\\SYX\\", ".syx"), "C:\\SYX\\");
}

TEST(ScriptedFileDialog, AnswersFromTheScriptThenCancelsAndRecordsEveryRequest) {
  ScriptedFileDialog dialog;
  dialog.Answer("C:\\SOUNDS\\PIANO.SF2");
  dialog.Answer(std::nullopt);
  FileRequest open;
  open.title = "Load bank";
  open.filter = "SoundFont banks|*.SBK;*.SF2";
  FileRequest save;
  save.mode = FileDialogMode::Save;
  save.folder = "C:\\SYX\\";

  EXPECT_EQ(dialog.Choose(open), "C:\\SOUNDS\\PIANO.SF2");
  EXPECT_EQ(dialog.Choose(save), std::nullopt);  // scripted cancel
  EXPECT_EQ(dialog.Choose(open), std::nullopt);  // script used up
  // A wrong count must end the test here, because the lines below index into the list.
  ASSERT_EQ(dialog.Requests().size(), 3u);
  EXPECT_EQ(dialog.Requests()[0].title, "Load bank");
  EXPECT_EQ(dialog.Requests()[1].mode, FileDialogMode::Save);
  EXPECT_EQ(dialog.Requests()[1].folder, "C:\\SYX\\");

  dialog.Answer("C:\\X.SYX");
  dialog.Clear();
  EXPECT_TRUE(dialog.Requests().empty());
  EXPECT_EQ(dialog.Choose(save), std::nullopt);  // the cleared script answers nothing
}

}  // namespace
}  // namespace vantel::dialogs
