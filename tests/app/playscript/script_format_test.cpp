/*
 * Checks the text side of the script format first, then the files on disk. The parsing tests call
 * the split, comment and path functions directly with literal strings and need no set-up. The file
 * tests go through DOS names, so their fixture points drive D: at a temporary folder, and the
 * tests look at the same files from both sides: by DOS name through the script functions and by
 * host path through the standard library.
 */
#include "app/playscript/script_format.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs/dos_path.hpp"
#include "tests/fixtures/sf2_writer.hpp"

namespace vantel::playscript {
namespace {

struct SplitCase {
  std::string line;
  ScriptLine expected;
};

TEST(ScriptFormat, SplitsCommandWordAndTrimmedArguments) {
  // The command word is upper-cased and cut to 10 characters, so the 16 letters of
  // LOADLOADLOADLOAD become LOADLOADLO. The argument loses its outer blanks but keeps its case and
  // inner spaces.
  const SplitCase cases[] = {
      {"play D:\\MID\\SONG.MID", {"PLAY", "D:\\MID\\SONG.MID"}},
      {"Pause", {"PAUSE", ""}},
      {"PAUSE    3  ", {"PAUSE", "3"}},
      {"MCI play cdaudio", {"MCI", "play cdaudio"}},
      {"LOADLOADLOADLOAD x", {"LOADLOADLO", "x"}},
      {"", {"", ""}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(SplitLine(c.line), c.expected) << c.line;
  // The star counts only in the first column; a leading blank makes the line an ordinary one.
  EXPECT_TRUE(IsComment("* a note"));
  EXPECT_FALSE(IsComment(" * not one"));
}

TEST(ScriptFormat, SplitsAtTheFirstCommaOnly) {
  EXPECT_EQ(SplitAtComma(" 5 , D:\\SF\\A,B.SF2 "),
            (std::pair<std::string, std::optional<std::string>>{"5", "D:\\SF\\A,B.SF2"}));
  // No comma gives no second part at all, which a caller can tell from an empty one.
  EXPECT_EQ(SplitAtComma("D:\\VSF\\MIX.VSF").second, std::nullopt);
}

TEST(ScriptFormat, RelativeNamesAreTakenInTheScriptsFolder) {
  // A plain or nested name is joined to the script's folder. A name starting with a backslash
  // takes just the script's drive, and one with its own drive is left alone.
  EXPECT_EQ(ResolveScriptFile("SONG.MID", "D:\\SCRIPTS\\SHOW.MPS"), "D:\\SCRIPTS\\SONG.MID");
  EXPECT_EQ(ResolveScriptFile("SUB\\SONG.MID", "D:\\SCRIPTS\\SHOW.MPS"), "D:\\SCRIPTS\\SUB\\SONG.MID");
  EXPECT_EQ(ResolveScriptFile("\\MID\\SONG.MID", "D:\\SCRIPTS\\SHOW.MPS"), "D:\\MID\\SONG.MID");
  EXPECT_EQ(ResolveScriptFile("E:\\SONG.MID", "D:\\SCRIPTS\\SHOW.MPS"), "E:\\SONG.MID");
}

class ScriptFileTest : public testing::Test {
 protected:
  // The drive map is shared by the whole process, so TearDown puts the environment's map back;
  // otherwise later tests would resolve D: to this test's folder.
  void SetUp() override {
    fs::DriveMap drives;
    drives.Map('D', dir_.path());
    fs::SetDrives(drives);
  }
  void TearDown() override { fs::SetDrives(fs::DriveMap::FromEnvironment()); }
  test::TempDir dir_;
};

TEST_F(ScriptFileTest, WritesCrLfAndReadsCrLfOrLf) {
  ASSERT_EQ(WriteScriptFile("D:\\SHOW.MPS", {"LOAD 1,A.SF2", "PLAY B.MID"}), std::nullopt);
  // Binary mode keeps the CR LF pairs visible to the comparison on every platform.
  std::ifstream written(dir_ / "SHOW.MPS", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "LOAD 1,A.SF2\r\nPLAY B.MID\r\n");
  // The last line has no line end and must still be read. The file is lower case on disk and is
  // asked for in upper case, so the lookup has to ignore case.
  std::ofstream(dir_ / "lf.mps", std::ios::binary) << "PAUSE 3\nPLAY B.MID";
  const ScriptRead read = ReadScriptFile("D:\\LF.MPS");
  ASSERT_EQ(read.error, std::nullopt);
  EXPECT_EQ(read.lines, (std::vector<std::string>{"PAUSE 3", "PLAY B.MID"}));
}

TEST_F(ScriptFileTest, AMissingFileOrAFolderIsAnErrorNotAnEmptyScript) {
  EXPECT_NE(ReadScriptFile("D:\\NONE.MPS").error, std::nullopt);
  // A folder exists under the name asked for, so a check for existence alone would not catch this
  // case.
  std::filesystem::create_directory(dir_ / "FOLDER.MPS");
  EXPECT_NE(ReadScriptFile("D:\\FOLDER.MPS").error, std::nullopt);
}

}  // namespace
}  // namespace vantel::playscript
