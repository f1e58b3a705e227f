// The editor's file layer: line ends read and written, Windows-1252 bytes
// kept, a write that cannot happen leaving nothing behind, and the .AWB
// conversion with its bounded slicing and the .VSF name made from it.

#include "app/sounds/vsf/vsf_file.hpp"

#include <gmock/gmock.h>

#include <filesystem>
#include <span>

#include "bridge/vsf_line.hpp"
#include "tests/app/sounds/vsf/vsf_fixture.hpp"

namespace vantel::sounds::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The span looks into the string's own storage and copies nothing, so the string must outlive it.
// A temporary passed here lasts to the end of the full expression, long enough for a parse in the
// same statement.
std::span<const std::uint8_t> Bytes(const std::string& line) {
  return {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()};
}

TEST(VsfLinesTest, CommentsAndBlankLines) {
  struct Case {
    const char* line;
    bool passed_over;
  };
  // The last case shows that an asterisk marks a comment in the first column only: with a space
  // before it the line is kept, although a line of nothing but spaces or tabs is passed over.
  for (const Case& c : {Case{"*comment", true}, Case{"", true}, Case{"   ", true}, Case{"\t", true},
                        Case{"001:002=000:003-D:\\A.SF2", false}, Case{" *not first", false}}) {
    EXPECT_EQ(vsf::IsCommentOrBlank(c.line), c.passed_over) << '"' << c.line << '"';
  }
}

// Taken from the editor fixture for its D: drive and native file helpers; the editor itself plays
// no part in these tests.
class VsfFileTest : public VsfEditorTest {};

TEST_F(VsfFileTest, ReadsCrLfAndLfFilesAlike) {
  WriteNative("CRLF.VSF", "*Piano set\r\n001:000=000:000-D:\\SF\\GM.SF2/Piano\r\n");
  WriteNative("lf.vsf", "*Piano set\n001:000=000:000-D:\\SF\\GM.SF2/Piano\n");
  const std::vector<std::string> expected{"*Piano set", "001:000=000:000-D:\\SF\\GM.SF2/Piano"};
  // The DOS paths differ in case from the names on disk: D:\LF.VSF has to find lf.vsf, and
  // d:\crlf.vsf has to find CRLF.VSF, drive letter included.
  for (const char* path : {"D:\\CRLF.VSF", "D:\\LF.VSF", "d:\\crlf.vsf"}) {
    const vsf::LinesRead read = vsf::ReadVsfFile(path);
    EXPECT_FALSE(read.error) << path << ": " << read.error.value_or("");
    EXPECT_EQ(read.lines, expected) << path;
  }
}

TEST_F(VsfFileTest, RefusesWhatIsNoVirtualSoundFont) {
  std::filesystem::create_directories(folder_ / "FOLDER.VSF");
  std::string many;
  // One line more than the limit of 999. They are all comments, so the limit counts lines of the
  // file and not just entries.
  for (int i = 0; i < 1000; ++i) many += "*\r\n";
  WriteNative("MANY.VSF", many);
  struct Case {
    const char* path;
    const char* reason;
  };
  // The fixture maps D: alone, so Q: has no folder behind it and the reason must name that drive.
  for (const Case& c : {Case{"D:\\MISSING.VSF", "does not exist"}, Case{"D:\\FOLDER.VSF", "not a file"},
                        Case{"D:\\MANY.VSF", "at most 999 lines"}, Case{"Q:\\UNMAPPED.VSF", "Q:"}}) {
    const vsf::LinesRead read = vsf::ReadVsfFile(c.path);
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(read.error) << c.path;
    EXPECT_THAT(*read.error, HasSubstr(c.reason)) << c.path;
    EXPECT_THAT(read.lines, IsEmpty()) << c.path;
  }
}

TEST_F(VsfFileTest, WritesCrLfWindows1252Bytes) {
  // One byte per accented letter, as Windows-1252 has it: FB, E9 and C9, where UTF-8 would need
  // two. A hex escape swallows every hex digit after it, so a letter from A to F following one
  // would need the literal split.
  const std::vector<std::string> lines{"*Fl\xFBte \xE9t\xE9", "001:073=000:073-D:\\SF\\CAF\xC9.SF2/Fl\xFBte"};
  // The result is an optional error, so false means written. The expected bytes below end in CR LF
  // after the last line too.
  ASSERT_FALSE(vsf::WriteVsfFile("D:\\OUT.VSF", lines));
  EXPECT_EQ(ReadNative("OUT.VSF"), "*Fl\xFBte \xE9t\xE9\r\n001:073=000:073-D:\\SF\\CAF\xC9.SF2/Fl\xFBte\r\n");
  // The file's own name keeps its case; an existing one is found whatever
  // the case asked for and replaced whole.
  ASSERT_FALSE(vsf::WriteVsfFile("D:\\out.vsf", {"*new"}));
  // Six bytes and no more: a tail of the longer first text would show here, as would a write that
  // went to a second file named out.vsf.
  EXPECT_EQ(ReadNative("OUT.VSF"), "*new\r\n");
  EXPECT_EQ(vsf::ReadVsfFile("D:\\OUT.VSF").lines, std::vector<std::string>{"*new"});
}

TEST_F(VsfFileTest, FailedWriteLeavesNothingBehind) {
  // These three entries are all the folder holds before the failing writes; the count at the end
  // relies on that.
  WriteNative("NOTAFOLDER", "a file where a folder is expected");
  WriteNative("KEEP.VSF", "*old\r\n");
  std::filesystem::create_directories(folder_ / "SUB.VSF");
  struct Case {
    const char* path;
    const char* file_left;  // relative to the folder; nullptr: none
  };
  // Three ways to fail: the parent folder is missing, the parent is a plain file, and the target
  // itself is a folder.
  for (const Case& c :
       {Case{"D:\\NOFOLDER\\A.VSF", nullptr}, Case{"D:\\NOTAFOLDER\\A.VSF", nullptr}, Case{"D:\\SUB.VSF", nullptr}}) {
    const auto error = vsf::WriteVsfFile(c.path, {"001:002=000:003-D:\\A.SF2"});
    ASSERT_TRUE(error) << c.path;
    EXPECT_THAT(*error, HasSubstr(c.path));
  }
  // The writer must not create a missing folder on the way to its error.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "NOFOLDER"));
  EXPECT_EQ(ReadNative("NOTAFOLDER"), "a file where a folder is expected");
  EXPECT_TRUE(std::filesystem::is_directory(folder_ / "SUB.VSF"));
  EXPECT_EQ(ReadNative("KEEP.VSF"), "*old\r\n");
  // No temporary file stays beside the targets.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder_.path())) ++entries;
  // NOTAFOLDER, KEEP.VSF and SUB.VSF. The fixture's VANTEL.INI would lie in this folder too, so
  // the count also depends on no settings having been written.
  EXPECT_EQ(entries, 3);
}

TEST(AwbConversionTest, ValuesBecomeLinesByTheirColumns) {
  struct Case {
    const char* value;
    const char* line;
  };
  for (const Case& c : {
           // Fields are cut by column: characters 1-3 give the program 012, 5-7 the bank 005, and
           // the path runs from character 11 up to the "[", whose next three characters are the
           // preset. The line puts the bank first, hence 005:012. What stands in columns 4 and 8
           // does not matter, as the commas of the next case show.
           Case{"012 005   D:\\SF\\A.SF2[003]", "005:012=000:003-D:\\SF\\A.SF2"},
           Case{"000,128,  D:\\SFBANKS\\DRUMS.SF2[127] Orchestra", "128:000=000:127-D:\\SFBANKS\\DRUMS.SF2"},
           // The first "[" ends the path.
           Case{"001 002   D:\\A[1].SF2[004]", "002:001=000:1].-D:\\A"},
           // Parts a short value or one without "[" lacks are empty.
           Case{"012 005   D:\\SF\\A.SF2", "005:012=000:-"},
           Case{"012 005[003]", "005:012=000:003-"},
           Case{"012 005", "005:012=000:-"},
           Case{"12", ":12=000:-"},
           Case{"", ":=000:-"},
           Case{"012 005   D:\\A.SF2[0", "005:012=000:0-D:\\A.SF2"},
       }) {
    EXPECT_EQ(vsf::ConvertAwbValue(c.value), c.line) << c.value;
  }
}

TEST(AwbConversionTest, LinesWithoutPresetAreRefusedByTheLoader) {
  // The conversion itself refuses nothing; it leaves the gaps for the parser to find. The last
  // value does have a preset, but one digit of it instead of three, and that is refused as well.
  for (const char* value : {"012 005   D:\\SF\\A.SF2", "012 005", "", "012 005   D:\\A.SF2[0"}) {
    EXPECT_THROW(bridge::ParseVsfEntry(Bytes(vsf::ConvertAwbValue(value))), bridge::ConversionError) << value;
  }
  // The entry's file name is a view into the line, which must outlive it.
  const std::string line = vsf::ConvertAwbValue("012 005   D:\\SF\\A.SF2[003]");
  const bridge::VsfEntry entry = bridge::ParseVsfEntry(Bytes(line));
  EXPECT_EQ(entry.bank, 5);
  EXPECT_EQ(entry.program, 12);
  // The 000 that the conversion writes in front of the preset, not a field of the value.
  EXPECT_EQ(entry.source_bank, 0);
  EXPECT_EQ(entry.source_preset, 3);
  // The name is compared through a copy built from its iterators, since the entry holds a view and
  // no string.
  EXPECT_EQ(std::string(entry.file_name.begin(), entry.file_name.end()), "D:\\SF\\A.SF2");
}

TEST(AwbConversionTest, TargetReplacesTheFinalExtensionOnly) {
  struct Case {
    const char* awb;
    const char* vsf;
  };
  // The whole path comes back in upper case, by Windows-1252 rules, so E9 becomes C9. A dot in a
  // folder name and the first of two extensions stay as they are.
  for (const Case& c :
       {Case{"D:\\OLD.AWBS\\BANK.AWB", "D:\\OLD.AWBS\\BANK.VSF"}, Case{"d:\\sf\\bank.awb", "D:\\SF\\BANK.VSF"},
        Case{"D:\\X.AWB.AWB", "D:\\X.AWB.VSF"}, Case{"D:\\caf\xE9.awb", "D:\\CAF\xC9.VSF"}}) {
    EXPECT_EQ(vsf::AwbTargetPath(c.awb), c.vsf) << c.awb;
  }
}

TEST_F(VsfFileTest, AwbKeysAreReadUpToTheFirstMissingOrEmpty) {
  // Instrument1 under [Other] must not be picked up. In the right section the keys stand out of
  // order and are still read by number; the empty Instrument3 ends the list, so Instrument4 is not
  // reached.
  WriteNative("A.AWB",
              "[Other]\r\nInstrument1=999 999   D:\\NO.SF2[000]\r\n"
              "[Instrument-List]\r\nInstrument2=001 002   D:\\B.SF2[004]\r\n"
              "Instrument1=012 005   D:\\SF\\A.SF2[003]\r\nInstrument3=\r\nInstrument4=002 002   D:\\C.SF2[001]\r\n");
  WriteNative("B.AWB", "[Instrument-List]\r\nInstrument2=001 002   D:\\B.SF2[004]\r\n");
  WriteNative("C.AWB", "[Instrument-List]\r\nInstrument1=1\r\nInstrument2=2\r\nInstrument3=3\r\n");
  EXPECT_THAT(vsf::ReadAwbFile("D:\\A.AWB", 999).lines,
              ElementsAre("005:012=000:003-D:\\SF\\A.SF2", "002:001=000:004-D:\\B.SF2"));
  // With no Instrument1 the reading ends before it starts, which gives an empty list and no error.
  const vsf::LinesRead without_first = vsf::ReadAwbFile("D:\\B.AWB", 999);
  EXPECT_FALSE(without_first.error);
  EXPECT_THAT(without_first.lines, IsEmpty());
  EXPECT_EQ(vsf::ReadAwbFile("D:\\C.AWB", 3).lines.size(), 3u);
  // The second argument is the most lines the caller will take: three keys fit into 3, while 2
  // refuses the file as a whole instead of cutting it short. The message speaks of 999 whatever
  // number was passed.
  const vsf::LinesRead too_many = vsf::ReadAwbFile("D:\\C.AWB", 2);
  ASSERT_TRUE(too_many.error);
  EXPECT_THAT(*too_many.error, HasSubstr("at most 999 lines"));
  EXPECT_THAT(too_many.lines, IsEmpty());
}

TEST(VsfPathTest, PartsOfDosPaths) {
  struct Case {
    const char* path;
    const char* name;
    const char* folder;
    const char* extension;
  };
  // Folder and name join up to the path again, since the folder keeps its last backslash or the
  // bare "D:". The extension is sought in the name alone, so OLD.AWBS\BANK has none, and only the
  // extension is put in upper case.
  for (const Case& c :
       {Case{"D:\\SF\\A.VSF", "A.VSF", "D:\\SF\\", ".VSF"}, Case{"D:\\OLD.AWBS\\BANK", "BANK", "D:\\OLD.AWBS\\", ""},
        Case{"x.awb", "x.awb", "", ".AWB"}, Case{"D:A.Vsf", "A.Vsf", "D:", ".VSF"}}) {
    EXPECT_EQ(vsf::FileNameOf(c.path), c.name) << c.path;
    EXPECT_EQ(vsf::FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(vsf::UpperExtension(c.path), c.extension) << c.path;
  }
}

}  // namespace
}  // namespace vantel::sounds::testing
