/*
 * Exercises reading and writing of INI settings through real files in a fresh temporary folder.
 * Reading tests store exact bytes and query them through ProfileFile; writing tests load the file
 * again and compare it byte for byte, which also pins line endings, order and untouched lines.
 * Failure tests take away permissions, or put a folder or an oversized file in place, and expect
 * defaults from reads, ProfileError from writes and unchanged contents.
 */
#include "platform/profile/profile_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace vantel::profile {
namespace {
namespace stdfs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Owns one folder for the length of a test. Copying is forbidden because the destructor deletes
// the folder, and a second owner would delete it under the first.
class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and
    // afterwards the string holds the real folder name.
    std::string pattern = (stdfs::temp_directory_path() / "vantel-profile-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    // A test may end with the folder unwritable, and then its entries could not be deleted, so the
    // owner's rights come back first. The error_code forms keep the destructor from throwing.
    stdfs::permissions(path_, stdfs::perms::owner_all, stdfs::perm_options::add, ec);
    stdfs::remove_all(path_, ec);
  }
  const stdfs::path& path() const { return path_; }

 private:
  stdfs::path path_;
};

// The stream is a temporary, so it is flushed and closed by the end of the statement and the bytes
// can be read back at once.
void Store(const stdfs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, so the caller's comparison fails instead of
// an exception being thrown.
std::string Load(const stdfs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t EntriesIn(const stdfs::path& folder) {
  return static_cast<std::size_t>(std::distance(stdfs::directory_iterator(folder), stdfs::directory_iterator()));
}

// Members are initialised in the order of declaration: the path needs the folder and the
// ProfileFile needs the path, so they must not be reordered. The file itself is not created here;
// a test that wants one stores it.
class Profile : public testing::Test {
 protected:
  TempDir temp_;
  stdfs::path path_ = temp_.path() / "TEST.INI";
  ProfileFile file_{path_};
};

// Decimal text must fit a signed 32-bit integer, while hexadecimal may use all 32 bits:
// "2147483648" is refused but "0xFFFFFFFF" gives -1. A sign is accepted before decimal digits
// only, and blanks are accepted around the number but not inside it.
TEST(ParseInteger, DecimalOrPrefixedHexadecimalElseNothing) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;
  };
  // The smallest value is written as -2147483647 - 1 because 2147483648 alone does not fit an int.
  const Case cases[] = {
      {"0", 0},          {"36", 36},
      {"-5", -5},        {"+7", 7},
      {" 12", 12},       {"12 ", 12},
      {"0x10", 16},      {"0X1f", 31},
      {"0x0000000A", 10},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"0xFFFFFFFF", -1},  // 32 bits, two's complement
      {"", std::nullopt},           {"   ", std::nullopt},
      {"12abc", std::nullopt},      {"a", std::nullopt},
      {"1 2", std::nullopt},        {"1.5", std::nullopt},
      {"0x", std::nullopt},         {"0xG1", std::nullopt},
      {"-0x10", std::nullopt},      {"0x-1", std::nullopt},
      {"+-5", std::nullopt},        {"- 5", std::nullopt},
      {"2147483648", std::nullopt}, {"-2147483649", std::nullopt},
      {"4294967296", std::nullopt}, {"0x100000000", std::nullopt},
      {"$10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(Profile, ReadsValuesIgnoringCaseOfSectionsAndKeys) {
  Store(path_,
        "; settings\r\n"
        "Orphan=before any section\r\n"
        "[General]\r\n"
        "  Name  =  two words  \r\n"
        "Quoted=\"  kept blanks  \"\r\n"
        "Half=\"open\r\n"
        "Hex=0x10\r\n"
        "Junk=12abc\r\n"
        "On=1\r\n"
        "Odd=-3\r\n"
        "Off=0\r\n"
        "Empty=\r\n"
        "NoEquals\r\n"
        "[\xC4rger]\r\n"  // Windows-1252 "Ärger"
        "\xE9t\xE9=\x80\xFF\r\n");
  EXPECT_EQ(file_.ReadText("general", "NAME", "d"), "two words");
  EXPECT_EQ(file_.ReadText("GENERAL", "quoted", "d"), "  kept blanks  ");
  // Quotes are removed only as a pair; a single opening one belongs to the value.
  EXPECT_EQ(file_.ReadText("General", "Half", "d"), "\"open");
  // "Empty=" is a present key with an empty value, so the default is not used. "NoEquals" has no
  // value at all and does give the default.
  EXPECT_EQ(file_.ReadText("General", "Empty", "d"), "");
  EXPECT_EQ(file_.ReadText("General", "NoEquals", "d"), "d");
  EXPECT_EQ(file_.ReadText("General", "Missing", "d"), "d");
  EXPECT_EQ(file_.ReadText("General", "Orphan", "d"), "d");
  EXPECT_EQ(file_.ReadText("Other", "Name", "d"), "d");
  // Case is ignored for accented letters too, by their Windows-1252 bytes: 0xE4 matches 0xC4. The
  // value's own bytes come back unconverted.
  EXPECT_EQ(file_.ReadText("\xE4rger", "\xC9T\xC9", "d"), "\x80\xFF");

  EXPECT_EQ(file_.ReadInteger("General", "Hex", 7), 16);
  EXPECT_EQ(file_.ReadInteger("General", "Junk", 7), 7);
  EXPECT_EQ(file_.ReadInteger("General", "Empty", 7), 7);
  EXPECT_EQ(file_.ReadInteger("General", "Missing", 7), 7);

  EXPECT_TRUE(file_.ReadBoolean("General", "On", false));
  // A non-zero number counts as true, here -3. Text that is no number gives the default, which is
  // why "Junk" is asked for with both defaults.
  EXPECT_TRUE(file_.ReadBoolean("General", "Odd", false));
  EXPECT_FALSE(file_.ReadBoolean("General", "Off", true));
  EXPECT_TRUE(file_.ReadBoolean("General", "Junk", true));
  EXPECT_FALSE(file_.ReadBoolean("General", "Junk", false));
}

TEST_F(Profile, ListsKeyNamesInFileOrder) {
  Store(path_,
        "[Reverb parameters]\n"
        "Zeta=1\n"
        "; not a key\n"
        "\n"
        "Alpha\n"
        "Mid=\n"
        "ZETA=again\n"
        "[Other]\n"
        "Beta=2\n"
        "[reverb PARAMETERS]\n"
        "Late=3\n");
  // A repeated key is listed once, in its first spelling, and a line without an equals sign still
  // counts as a key. "Late" is missing because only the first section of that name is listed.
  EXPECT_THAT(file_.ListKeys("Reverb Parameters"), ElementsAre("Zeta", "Alpha", "Mid"));
  EXPECT_THAT(file_.ListKeys("Missing"), IsEmpty());
}

TEST_F(Profile, MissingFileReadsEmptyAndTheFirstWriteCreatesIt) {
  EXPECT_EQ(file_.ReadText("S", "K", "d"), "d");
  EXPECT_THAT(file_.ListKeys("S"), IsEmpty());
  // Erasing from a file that does not exist must not create it.
  file_.EraseSection("S");
  EXPECT_FALSE(stdfs::exists(path_));

  file_.WriteText("Form positions", "Main", "120,45");
  file_.WriteInteger("General", "Reverb", -1);
  file_.WriteBoolean("General", "UsePCKeyb", true);
  // A blank line is put between sections but not before the first one, and true is stored as 1.
  EXPECT_EQ(Load(path_),
            "[Form positions]\r\nMain=120,45\r\n"
            "\r\n"
            "[General]\r\nReverb=-1\r\nUsePCKeyb=1\r\n");
  EXPECT_EQ(file_.ReadInteger("General", "Reverb", 0), -1);
  EXPECT_EQ(EntriesIn(temp_.path()), 1u);  // no temporary file left behind
}

TEST_F(Profile, WritesKeepEverythingElseAndUseCrlf) {
  Store(path_,
        "; Vantel settings\n"
        "stray line\n"
        "[General]\n"
        "SBPort=220\n"
        "  lastpage = 3\n"
        "; comment after the keys\n"
        "\n"
        "[Unknown]\r\n"
        "Foreign=\xE9t\xE9\r\n"
        "no equals sign\r\n");
  file_.WriteInteger("general", "LASTPAGE", 5);         // replaced in place, spelling kept
  file_.WriteText("General", "SBKPath", "C:\\SB16");    // added after the last key
  file_.WriteText("MIDI IN", "Driver", "");             // new section at the end
  // The whole file is written with CRLF, so lines that ended in a bare LF change their ending even
  // where their text is kept. The replaced line also loses its indent and the blanks around the
  // equals sign.
  EXPECT_EQ(Load(path_),
            "; Vantel settings\r\n"
            "stray line\r\n"
            "[General]\r\n"
            "SBPort=220\r\n"
            "lastpage=5\r\n"
            "SBKPath=C:\\SB16\r\n"
            "; comment after the keys\r\n"
            "\r\n"
            "[Unknown]\r\n"
            "Foreign=\xE9t\xE9\r\n"
            "no equals sign\r\n"
            "\r\n"
            "[MIDI IN]\r\n"
            "Driver=\r\n");
}

TEST_F(Profile, EraseSectionRemovesEveryOccurrenceAndNothingElse) {
  Store(path_,
        "[Patterns]\r\nMaj=4,3,5\r\n; mine\r\n\r\n"
        "[General]\r\nA=1\r\n\r\n"
        "[patterns]\r\nMin=3,4,5\r\n");
  file_.EraseSection("PATTERNS");
  // The comment and blank line under the erased header go with it, while the blank line after
  // "A=1" belongs to [General] and stays.
  EXPECT_EQ(Load(path_), "[General]\r\nA=1\r\n\r\n");
  file_.WriteText("Patterns", "Sus", "5,2,5");
  // That remaining blank line already separates the sections, so no second one is added.
  EXPECT_EQ(Load(path_), "[General]\r\nA=1\r\n\r\n[Patterns]\r\nSus=5,2,5\r\n");

  // An erase and rewrite does not let blank lines pile up.
  file_.EraseSection("Patterns");
  file_.WriteText("Patterns", "Sus", "5,2,5");
  EXPECT_EQ(Load(path_), "[General]\r\nA=1\r\n\r\n[Patterns]\r\nSus=5,2,5\r\n");
}

TEST_F(Profile, OverLongValuesReadCutAndAreRefusedOnWriting) {
  // The length must stay above kMaxValueLength, or nothing would be cut.
  const std::string long_value(300, 'v');
  Store(path_, "[S]\r\nLong=" + long_value + "\r\n");
  EXPECT_EQ(file_.ReadText("S", "Long", ""), std::string(kMaxValueLength, 'v'));

  file_.WriteText("S", "Other", std::string(kMaxValueLength, 'w'));
  // The cut applies to what ReadText returns, not to the file: writing another key keeps all 300
  // characters of the long value.
  EXPECT_EQ(Load(path_), "[S]\r\nLong=" + long_value + "\r\nOther=" + std::string(kMaxValueLength, 'w') + "\r\n");

  const std::string before = Load(path_);
  EXPECT_THROW(file_.WriteText("S", "Other", std::string(kMaxValueLength + 1, 'x')), ProfileError);
  EXPECT_EQ(Load(path_), before);
}

TEST_F(Profile, RefusesNamesAndValuesThatWouldNotReadBack) {
  Store(path_, "[S]\r\nK=1\r\n");
  struct Case {
    std::string section, key, value;
  };
  // Written out, these would be read as something else: "A=B" would split at its first equals
  // sign, ";K" would be a comment, and the blank after "K " would be trimmed. The last value is
  // built with an explicit length because a plain C string would end at its zero byte.
  const Case cases[] = {
      {"", "K", "1"},      {"A]B", "K", "1"},    {"S\r\n", "K", "1"}, {" S", "K", "1"},
      {"S", "", "1"},      {"S", "A=B", "1"},    {"S", "[K", "1"},    {"S", ";K", "1"},
      {"S", "K ", "1"},    {"S", "K", "a\nb"},   {"S", "K", std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_THROW(file_.WriteText(c.section, c.key, c.value), ProfileError) << testing::PrintToString(c.key);
  }
  EXPECT_EQ(Load(path_), "[S]\r\nK=1\r\n");
}

TEST_F(Profile, ReadOnlyFileRefusesTheWriteNamingTheFile) {
  Store(path_, "[S]\n");
  // Renaming a new file over this one would need write permission on the folder only, so the
  // refusal must come from looking at the file's own mode. Unlike the tests that skip for root,
  // this one expects the refusal there as well.
  stdfs::permissions(path_, stdfs::perms::owner_read | stdfs::perms::group_read);
  try {
    file_.WriteText("S", "K", "1");
    FAIL() << "write to a read-only file succeeded";
  } catch (const ProfileError& e) {
    EXPECT_THAT(e.what(), HasSubstr(path_.string()));
    EXPECT_EQ(e.file(), path_);
  }
  EXPECT_THROW(file_.EraseSection("S"), ProfileError);
  EXPECT_EQ(Load(path_), "[S]\n");
  EXPECT_EQ(EntriesIn(temp_.path()), 1u);
}

TEST_F(Profile, FolderInPlaceOfTheFileReadsEmptyAndRefusesWrites) {
  stdfs::create_directory(path_);
  EXPECT_EQ(file_.ReadInteger("S", "K", 9), 9);
  EXPECT_THAT(file_.ListKeys("S"), IsEmpty());
  try {
    file_.WriteInteger("S", "K", 1);
    FAIL() << "write to a folder succeeded";
  } catch (const ProfileError& e) {
    EXPECT_THAT(e.what(), HasSubstr(path_.string()));
    EXPECT_THAT(e.what(), HasSubstr("folder"));
  }
  // The failed write must not leave a file inside the folder either.
  EXPECT_TRUE(stdfs::is_empty(path_));
}

TEST_F(Profile, UnwritableFolderRefusesTheWrite) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
  Store(path_, "[S]\r\nK=1\r\n");
  // The folder can still be searched and the file itself stays writable, so the exception shows
  // that a write needs to create an entry in the folder.
  stdfs::permissions(temp_.path(), stdfs::perms::owner_read | stdfs::perms::owner_exec);
  EXPECT_THROW(file_.WriteText("S", "K", "2"), ProfileError);
  stdfs::permissions(temp_.path(), stdfs::perms::owner_all);
  EXPECT_EQ(Load(path_), "[S]\r\nK=1\r\n");
}

TEST_F(Profile, UnreadableFileReadsEmptyAndIsNotOverwritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may read any file";
  Store(path_, "[S]\r\nK=1\r\n");
  // The file is now writable but not readable. A write that took it for empty, as the reads do,
  // would replace K=1 and lose it.
  stdfs::permissions(path_, stdfs::perms::owner_write);
  EXPECT_EQ(file_.ReadInteger("S", "K", 9), 9);
  EXPECT_THROW(file_.WriteText("S", "K", "2"), ProfileError);
  stdfs::permissions(path_, stdfs::perms::owner_read | stdfs::perms::owner_write);
  EXPECT_EQ(Load(path_), "[S]\r\nK=1\r\n");
}

TEST_F(Profile, GarbageIsKeptAndIgnored) {
  // The length is given because the text starts with a zero byte, at which a plain C string would
  // end. The lone CR inside must survive as well.
  const std::string garbage("\x00\x01[unclosed\x7F=\xFF\xFE==\r[]]\x89PNG", 25);
  Store(path_, garbage);
  EXPECT_EQ(file_.ReadText("unclosed", "", "d"), "d");
  EXPECT_THAT(file_.ListKeys(""), IsEmpty());
  file_.WriteText("S", "K", "v");
  EXPECT_EQ(file_.ReadText("S", "K", ""), "v");
  // The garbage has no line ending, so the first CRLF closes its line and the second is the blank
  // line before the new section.
  EXPECT_EQ(Load(path_), garbage + "\r\n\r\n[S]\r\nK=v\r\n");
}

TEST_F(Profile, OversizedFileIsNoSettingsFile) {
  Store(path_, "[S]\r\nK=1\r\n");
  stdfs::resize_file(path_, kMaxFileSize + 1);  // sparse: cheap to make
  // The file still starts with a valid [S] and K=1, so getting the default shows that the size
  // limit rules out the whole file, not just its tail.
  EXPECT_EQ(file_.ReadInteger("S", "K", 9), 9);
  EXPECT_THROW(file_.WriteText("S", "K", "2"), ProfileError);
  EXPECT_EQ(stdfs::file_size(path_), kMaxFileSize + 1);
}

TEST_F(Profile, WritesKeepPermissionsAndLinks) {
  Store(path_, "[S]\r\n");
  stdfs::permissions(path_, stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
  const stdfs::path link = temp_.path() / "LINK.INI";
  // The link holds only the file name, which is resolved from the link's own folder.
  stdfs::create_symlink(path_.filename(), link);

  // Renaming a new file over the link's path would turn the link into a regular file, so the write
  // has to go to the file it points to.
  ProfileFile(link).WriteText("S", "K", "1");
  EXPECT_TRUE(stdfs::is_symlink(link));
  EXPECT_EQ(Load(path_), "[S]\r\nK=1\r\n");
  EXPECT_EQ(stdfs::status(path_).permissions(),
            stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
}

TEST_F(Profile, NewFileGetsThePermissionsTheUmaskAllows) {
  // New files usually ask for mode 0666, and 0666 without the bits of 027 is 0640, the mode
  // expected below. The mask belongs to the whole process, so it is put back right after the
  // write.
  const mode_t old_mask = ::umask(027);
  file_.WriteText("S", "K", "1");
  ::umask(old_mask);
  EXPECT_EQ(stdfs::status(path_).permissions(),
            stdfs::perms::owner_read | stdfs::perms::owner_write | stdfs::perms::group_read);
}

TEST_F(Profile, AnotherWritersChangesAreSeenAtOnce) {
  file_.WriteInteger("S", "K", 1);
  ProfileFile other(path_);
  other.WriteInteger("S", "K", 2);
  // The first object wrote 1 itself, so seeing 2 proves that it reads the file again instead of
  // answering from memory.
  EXPECT_EQ(file_.ReadInteger("S", "K", 0), 2);
}

}  // namespace
}  // namespace vantel::profile
