#include "platform/fs/dos_path.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace vantel::fs {
namespace {
namespace stdfs = std::filesystem;

// Sets or clears environment variables for one test and puts the old values back.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  // A copy would put the same old values back a second time, possibly over a later change.
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  void Set(const std::string& name, const std::optional<std::string>& value) {
    // Only the first Set of a name saves the old value. A second one would otherwise record the
    // test's own value and restore that.
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      // The text is copied at once, because the setenv below may invalidate the pointer getenv
      // returned.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }

 private:
  // An empty optional means the variable did not exist, which differs from an empty string: the
  // destructor removes it instead of setting it.
  std::map<std::string, std::optional<std::string>> saved_;
};

// Owns a uniquely named folder that is deleted with its contents when the object goes away.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (stdfs::temp_directory_path() / "vantel-fs-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs a writable string, which then
    // holds the real folder name.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    // With an error code remove_all reports failure without a filesystem exception, which must not
    // escape a destructor.
    std::error_code ec;
    stdfs::remove_all(path_, ec);
  }
  const stdfs::path& path() const { return path_; }

 private:
  stdfs::path path_;
};

void Touch(const stdfs::path& file) {
  stdfs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

// A home folder C: in a temporary folder, D: beside it.
class DosNames : public testing::Test {
 protected:
  // Neither home_ nor drive_d_ is created here; tests make what they need through Touch, and some
  // rely on the folder being absent.
  void SetUp() override {
    env_.Set("VANTEL_HOME", home_.string());
    env_.Set("VANTEL_DRIVES", "D=" + drive_d_.string());
    SetDrives(DriveMap::FromEnvironment());
  }

  // Declared first because the two paths below are built from it during construction.
  TempDir temp_;
  stdfs::path home_ = temp_.path() / "home";
  stdfs::path drive_d_ = temp_.path() / "cdrom";
  ScopedEnvironment env_;
};

TEST(HomeFolder, FollowsVantelHomeThenXdgDataHomeThenTheUsersHome) {
  struct Case {
    std::optional<std::string> vantel_home, xdg_data_home, home;
    std::string expected;
  };
  // An empty VANTEL_HOME counts as unset, and the trailing slash of "/srv/vantel/" is dropped.
  const Case cases[] = {
      {"/srv/vantel/", "/xdg", "/home/u", "/srv/vantel"},
      {"", "/xdg", "/home/u", "/xdg/vantel"},
      {std::nullopt, "/xdg", "/home/u", "/xdg/vantel"},
      {std::nullopt, "relative/xdg", "/home/u", "/home/u/.local/share/vantel"},  // XDG ignores relative
      {std::nullopt, std::nullopt, "/home/u", "/home/u/.local/share/vantel"},
  };
  for (const auto& c : cases) {
    ScopedEnvironment env;
    env.Set("VANTEL_HOME", c.vantel_home);
    env.Set("XDG_DATA_HOME", c.xdg_data_home);
    env.Set("HOME", c.home);
    EXPECT_EQ(HomeFolder(), stdfs::path(c.expected)) << c.expected;
  }
}

TEST(DriveMapFromEnvironment, MapsHomeRootAndTheListedDrives) {
  ScopedEnvironment env;
  env.Set("VANTEL_HOME", "/srv/vantel");
  // The empty entry between the two semicolons is skipped, and the lower-case e is stored as E. C
  // and Z appear in the map without being listed.
  env.Set("VANTEL_DRIVES", "D=/media/cdrom;;e=/mnt/usb/");
  const DriveMap drives = DriveMap::FromEnvironment();
  EXPECT_EQ(drives.Root('C'), stdfs::path("/srv/vantel"));
  EXPECT_EQ(drives.Root('z'), stdfs::path("/"));
  EXPECT_EQ(drives.Root('D'), stdfs::path("/media/cdrom"));
  EXPECT_EQ(drives.Root('E'), stdfs::path("/mnt/usb"));
  EXPECT_EQ(drives.Root('F'), std::nullopt);
  EXPECT_EQ(drives.Letters(), (std::vector<char>{'C', 'D', 'E', 'Z'}));
}

TEST(DriveMapFromEnvironment, RefusesMalformedEntries) {
  // In order: C is already taken by the home folder, the equals sign is missing, the folder is
  // relative, the drive is not a letter, and the folder is empty.
  for (const char* list : {"C=/elsewhere", "D/media", "D=relative/folder", "1=/x", "D="}) {
    ScopedEnvironment env;
    env.Set("VANTEL_DRIVES", list);
    EXPECT_THROW(DriveMap::FromEnvironment(), PathError) << list;
  }
}

TEST_F(DosNames, OpensExistingFilesWhateverTheCase) {
  Touch(home_ / "vantel.ini");
  Touch(home_ / "Sub" / "File.Txt");
  Touch(home_ / "\xC3\xA4pfel.txt");  // "äpfel.txt" in UTF-8
  Touch(drive_d_ / "BANKS" / "gm.sf2");
  const std::pair<std::string, stdfs::path> cases[] = {
      {"C:\\VANTEL.INI", home_ / "vantel.ini"},
      {"c:\\vantel.ini", home_ / "vantel.ini"},
      {"VANTEL.INI", home_ / "vantel.ini"},  // no drive: C:
      {"\\VANTEL.INI", home_ / "vantel.ini"},
      {"C:VANTEL.INI", home_ / "vantel.ini"},
      {"C:\\SUB\\FILE.TXT", home_ / "Sub" / "File.Txt"},
      {"C:/sub/file.txt", home_ / "Sub" / "File.Txt"},
      {"C:\\SUB\\.\\\\FILE.TXT", home_ / "Sub" / "File.Txt"},
      {"C:\\SUB\\..\\VANTEL.INI", home_ / "vantel.ini"},
      {"C:\\\xC4PFEL.TXT", home_ / "\xC3\xA4pfel.txt"},  // Windows-1252 "ÄPFEL.TXT"
      {"d:\\banks\\GM.SF2", drive_d_ / "BANKS" / "gm.sf2"},
      {"C:\\", home_},
  };
  for (const auto& [dos, native] : cases) EXPECT_EQ(ToNative(dos), native) << dos;
}

TEST_F(DosNames, KeepsTheGivenCaseFromTheFirstMissingName) {
  Touch(home_ / "Sub" / "File.Txt");
  EXPECT_EQ(ToNative("C:\\SUB\\NEWDIR\\New.Ini"), home_ / "Sub" / "NEWDIR" / "New.Ini");
  // File.Txt is a file, so nothing can be looked up beneath it and X is appended as given.
  EXPECT_EQ(ToNative("C:\\SUB\\FILE.TXT\\X"), home_ / "Sub" / "File.Txt" / "X");
  EXPECT_EQ(ToNative("C:\\WINDOWS\\SBWIN.INI"), home_ / "WINDOWS" / "SBWIN.INI");
}

TEST_F(DosNames, PrefersTheExactNameAmongNamesDifferingInCaseOnly) {
  // The two names are separate files only on a case-sensitive file system, which this test needs.
  Touch(home_ / "a.txt");
  Touch(home_ / "A.TXT");
  EXPECT_EQ(ToNative("C:\\a.txt"), home_ / "a.txt");
  EXPECT_EQ(ToNative("C:\\A.TXT"), home_ / "A.TXT");
  // 'A' (0x41) sorts before 'a' (0x61), so A.TXT wins over a.txt.
  EXPECT_EQ(ToNative("C:\\A.txt"), home_ / "A.TXT");  // neither exact: the first by name
}

TEST_F(DosNames, RefusesPathsThatNameNoFileOnAMappedDrive) {
  // The literal with \x01 is split so that B is not read as another hex digit, and the one with \0
  // passes its length, 6, so that the string does not end at the null.
  const std::string cases[] = {
      "",
      "C:\\..\\x",          // above the root
      "C:\\SUB\\..\\..\\x",
      "..\\x",
      "Q:\\X.INI",          // unmapped drive
      "1:\\X.INI",
      "\\\\server\\share\\x",
      "C:\\A?B", "C:\\A*B", "C:\\A<B", "C:\\A>B", "C:\\A|B", "C:\\A\"B", "C:\\A:B",
      std::string("C:\\A\x01" "B"), std::string("C:\\A\0B", 6),
  };
  for (const auto& dos : cases) EXPECT_THROW(ToNative(dos), PathError) << testing::PrintToString(dos);
}

TEST_F(DosNames, ErrorsSayWhatIsWrong) {
  try {
    ToNative("Q:\\X.INI");
    // Reached only if ToNative did not throw.
    FAIL();
  } catch (const PathError& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("drive Q: is not mapped"));
  }
}

TEST_F(DosNames, NativePathsRoundTripThroughDosForm) {
  Touch(home_ / "Sub" / "File.Txt");
  Touch(home_ / "\xC3\xA4pfel.txt");
  // Paths under the home folder also lie under the root of Z:, yet they must come out with C:, the
  // more specific drive.
  const std::pair<stdfs::path, std::string> cases[] = {
      {home_, "C:\\"},
      {home_ / "Sub" / "File.Txt", "C:\\Sub\\File.Txt"},
      {home_ / "\xC3\xA4pfel.txt", "C:\\\xE4pfel.txt"},
      {home_ / "not yet" / "New.INI", "C:\\not yet\\New.INI"},
      {drive_d_ / "x.sf2", "D:\\x.sf2"},
      {"/usr/share/sounds", "Z:\\usr\\share\\sounds"},
      {"/", "Z:\\"},
  };
  for (const auto& [native, dos] : cases) {
    EXPECT_EQ(ToDos(native), dos) << native;
    EXPECT_EQ(ToNative(ToDos(native)), native) << native;
  }
  // The ".." is resolved before the name is formed, so this path is left out of the round trip
  // above, which expects the identical native path back.
  EXPECT_EQ(ToDos(home_ / "Sub" / ".." / "Sub" / "File.Txt"), "C:\\Sub\\File.Txt");
}

TEST_F(DosNames, RefusesNativeNamesWithoutADosForm) {
  const stdfs::path cases[] = {
      home_ / "what?.txt",
      home_ / "back\\slash",
      home_ / "\xE6\x97\xA5.txt",  // not in Windows-1252
      home_ / "\xFF.txt",           // not UTF-8
  };
  for (const auto& native : cases) EXPECT_THROW(ToDos(native), PathError) << native;
}

TEST_F(DosNames, SettingsFilesWithoutFolderLieInTheWindowsDirectory) {
  EXPECT_EQ(ProgramDir(), "C:\\");
  EXPECT_EQ(WindowsDir(), "C:\\WINDOWS\\");
  EXPECT_EQ(SettingsFilePath("SBWIN.INI"), home_ / "WINDOWS" / "SBWIN.INI");
  // With a lower-case folder and file now on disk, the same call finds them instead of keeping the
  // given capitals.
  Touch(home_ / "windows" / "sbwin.ini");
  EXPECT_EQ(SettingsFilePath("SBWIN.INI"), home_ / "windows" / "sbwin.ini");
  // A name that carries its own drive and folder is translated directly, without the Windows
  // directory.
  EXPECT_EQ(SettingsFilePath("D:\\CFG\\X.INI"), drive_d_ / "CFG" / "X.INI");
  EXPECT_THROW(SettingsFilePath(""), PathError);
  EXPECT_THROW(SettingsFilePath("A?.INI"), PathError);
}

TEST_F(DosNames, EnsureHomeFolderCreatesHomeAndWindowsDirectory) {
  ASSERT_FALSE(stdfs::exists(home_));
  EnsureHomeFolder();
  EXPECT_TRUE(stdfs::is_directory(home_ / "WINDOWS"));
  EnsureHomeFolder();  // nothing to do the second time
  EXPECT_TRUE(stdfs::is_directory(home_ / "WINDOWS"));
}

TEST_F(DosNames, EnsureHomeFolderUsesAnExistingWindowsFolderOfAnyCase) {
  stdfs::create_directories(home_ / "windows");
  EnsureHomeFolder();
  EXPECT_FALSE(stdfs::exists(home_ / "WINDOWS"));
}

TEST_F(DosNames, EnsureHomeFolderReportsAFileInTheWay) {
  // A plain file takes the name the folder needs, so creation has to fail, and the error must name
  // the native path.
  Touch(home_ / "WINDOWS");
  try {
    EnsureHomeFolder();
    FAIL();
  } catch (const PathError& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr((home_ / "WINDOWS").string()));
  }
}

}  // namespace
}  // namespace vantel::fs
