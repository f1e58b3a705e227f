/*
 * Tests SettingsFile on real INI files below a temporary drive C:. The fixture points VANTEL_HOME
 * at that folder and rebuilds the drive map, and only then may a test open the program or system
 * settings, since their paths come from the map. Reads fall back to the default that belongs to
 * the key, and writes create what is missing or throw a SettingsError that names the file.
 */
#include "app/shell/settings/settings_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/fs/dos_path.hpp"

namespace vantel::settings {
namespace {
namespace stdfs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;

// Owns a fresh folder and deletes it with everything in it. Copying is forbidden because two
// owners would delete the same path.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X's in place, so it needs a string of its own that it can change.
    std::string pattern = (stdfs::temp_directory_path() / "vantel-settings-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    // With an error code, remove_all reports a failure there instead of throwing a filesystem
    // error out of the destructor.
    std::error_code ec;
    stdfs::remove_all(path_, ec);
  }
  const stdfs::path& path() const { return path_; }

 private:
  stdfs::path path_;
};

void Store(const stdfs::path& file, const std::string& bytes) {
  stdfs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string Load(const stdfs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Drive C: in a temporary folder for each test.
class Settings : public testing::Test {
 protected:
  // The home folder is only named here, not created, so that a test can check who creates it.
  void SetUp() override { UseHome(temp_.path() / "home"); }
  void TearDown() override {
    if (saved_home_) ::setenv("VANTEL_HOME", saved_home_->c_str(), 1);
    else ::unsetenv("VANTEL_HOME");
    // The map is read from the variable, so it must be rebuilt after the variable has its old
    // value back.
    fs::SetDrives(fs::DriveMap::FromEnvironment());
  }
  // Variable and map change together. A test may call this again to move its home, as the last one
  // does.
  void UseHome(const stdfs::path& home) {
    home_ = home;
    ::setenv("VANTEL_HOME", home.c_str(), 1);
    fs::SetDrives(fs::DriveMap::FromEnvironment());
  }

  TempDir temp_;
  stdfs::path home_;
  // Read while the fixture is constructed, before SetUp overwrites the variable. An empty optional
  // means it was not set, and TearDown then unsets it again.
  std::optional<std::string> saved_home_ =
      std::getenv("VANTEL_HOME") ? std::optional<std::string>(std::getenv("VANTEL_HOME")) : std::nullopt;
};

TEST_F(Settings, ProgramSettingsAreFoundWhateverTheCaseOfTheirName) {
  Store(home_ / "vantel.ini", "[UpperKeyb]\r\nChan=16\r\n");
  const SettingsFile settings = SettingsFile::OpenProgramSettings();
  EXPECT_EQ(settings.file(), home_ / "vantel.ini");
  EXPECT_EQ(settings.Read(keyboard::kUpperSection, keyboard::kUpperChan), 16);
  // The file has no section for the lower keyboard, so the key's own default, 2, is returned.
  EXPECT_EQ(settings.Read(keyboard::kLowerSection, keyboard::kLowerChan), 2);
}

TEST_F(Settings, ReadingCreatesNothingAndTheFirstWriteCreatesHomeAndFile) {
  SettingsFile settings = SettingsFile::OpenProgramSettings();
  EXPECT_TRUE(settings.Read(general::kSection, general::kUsePCKeyb));
  EXPECT_EQ(settings.Read(general::kSection, general::kReverb), -1);
  EXPECT_EQ(settings.Read(general::kSection, general::kSBPort), "");
  // Three reads with defaults have run by now, and not even the home folder may exist.
  EXPECT_FALSE(stdfs::exists(home_));

  settings.WriteBoolean(general::kSection, general::kUsePCKeyb.name, false);
  EXPECT_EQ(Load(home_ / "VANTEL.INI"), "[General]\r\nUsePCKeyb=0\r\n");
  EXPECT_TRUE(stdfs::is_directory(home_ / "WINDOWS"));
  EXPECT_FALSE(settings.Read(general::kSection, general::kUsePCKeyb));
}

TEST_F(Settings, SystemSettingsLieInTheWindowsDirectory) {
  Store(home_ / "windows" / "system.ini", "[sndblst.drv]\r\nPort=240\r\n");
  const SettingsFile system = SettingsFile::OpenSystemSettings(kSystemSettingsName);
  EXPECT_EQ(system.Read(sndblst_drv::kSection, sndblst_drv::kPort), "240");

  SettingsFile portula = SettingsFile::OpenSystemSettings(kPortulaSettingsName);
  portula.WriteText(ports::kSection, ports::kSBPort.name, "240");
  // The existing lower-case "windows" folder is used, while the new file gets its name just as it
  // was given.
  EXPECT_EQ(Load(home_ / "windows" / "PORTULA.INI"), "[Ports]\r\nSBPort=240\r\n");
  // A name that DOS does not allow is refused on opening, before any read or write.
  EXPECT_THROW(SettingsFile::OpenSystemSettings("BAD|NAME.INI"), fs::PathError);
}

TEST_F(Settings, PositionsChangeOnlyWhatTheValueHolds) {
  struct Case {
    std::optional<std::string> value;
    FormPosition expected;
  };
  const FormPosition current{5, 6};
  // The two halves are judged apart, and one that is missing or not a number keeps its current
  // value. "1,2,3" splits at the first comma: left becomes 1, but "2,3" is not a number, so top
  // stays 6.
  const Case cases[] = {
      {std::nullopt, {5, 6}},
      {"", {5, 6}},
      {"120,45", {120, 45}},
      {"120,a", {120, 6}},
      {"a,45", {5, 45}},
      {"120", {120, 6}},
      {",45", {5, 45}},
      {"-10, 20", {-10, 20}},
      {"0x10,0X20", {16, 32}},
      {"1,2,3", {1, 6}},
  };
  for (const auto& c : cases) {
    SettingsFile settings(temp_.path() / "POS.INI");
    // All cases share one file, so the entry of the case before must go first. On the first pass
    // there is no file yet, and erasing must cope with that.
    settings.EraseSection(form_positions::kSection);
    if (c.value) settings.WriteText(form_positions::kSection, form_positions::kMain, *c.value);
    const FormPosition read = settings.ReadPosition(form_positions::kSection, form_positions::kMain, current);
    EXPECT_EQ(read, c.expected) << c.value.value_or("(absent)");
  }
}

TEST_F(Settings, PositionsAreWrittenAsLeftCommaTop) {
  SettingsFile settings(temp_.path() / "POS.INI");
  settings.WritePosition(form_positions::kSection, form_positions::kVSF, {120, -3});
  EXPECT_EQ(settings.ReadText(form_positions::kSection, form_positions::kVSF), "120,-3");
  EXPECT_EQ(settings.ReadPosition(form_positions::kSection, form_positions::kVSF, {}), (FormPosition{120, -3}));
}

TEST_F(Settings, SectionsAreListedAndErasedAsAWhole) {
  Store(home_ / "VANTEL.INI",
        "[Patterns]\r\nMajor=4,3,5\r\nminor=3,4,5\r\n\r\n[NRPNs]\r\nNRPN3=0x10\r\n");
  SettingsFile settings = SettingsFile::OpenProgramSettings();
  EXPECT_THAT(settings.ListKeys(patterns::kSection), ElementsAre("Major", "minor"));
  // The text 0x10 is read as hexadecimal, so the result is 16 and not the default 3.
  EXPECT_EQ(settings.ReadInteger(nrpns::kSection, "NRPN3", 3), 16);

  settings.EraseSection(patterns::kSection);
  settings.WriteText(patterns::kSection, "Sus4", "5,2,5");
  EXPECT_THAT(settings.ListKeys(patterns::kSection), ElementsAre("Sus4"));
  // Erasing took the section's header too, so the new one goes to the end after a blank line. The
  // other section keeps its text, 0x10 included.
  EXPECT_EQ(Load(home_ / "VANTEL.INI"), "[NRPNs]\r\nNRPN3=0x10\r\n\r\n[Patterns]\r\nSus4=5,2,5\r\n");
}

TEST_F(Settings, RefusedWriteNamesTheFileAndChangesNothing) {
  Store(home_ / "VANTEL.INI", "[General]\r\nLastPage=2\r\n");
  // Mode bits do not hold back root, so this test needs an ordinary user.
  stdfs::permissions(home_ / "VANTEL.INI", stdfs::perms::owner_read);
  SettingsFile settings = SettingsFile::OpenProgramSettings();
  try {
    settings.WriteInteger(general::kSection, general::kLastPage.name, 4);
    FAIL() << "write to a read-only file succeeded";
  } catch (const SettingsError& e) {
    EXPECT_THAT(e.what(), HasSubstr((home_ / "VANTEL.INI").string()));
  }
  EXPECT_EQ(settings.Read(general::kSection, general::kLastPage), 2);
}

TEST_F(Settings, HomeFolderThatCannotBeMadeFailsTheWriteNamingTheFile) {
  Store(temp_.path() / "plain-file", "x");
  // No folder can be made below a plain file, so creating the home must fail. Reading still gives
  // the default, 6.
  UseHome(temp_.path() / "plain-file" / "home");
  SettingsFile settings = SettingsFile::OpenProgramSettings();
  EXPECT_EQ(settings.Read(general::kSection, general::kTreble), 6);
  try {
    settings.WriteInteger(general::kSection, general::kTreble.name, 7);
    FAIL() << "write below a plain file succeeded";
  } catch (const SettingsError& e) {
    EXPECT_THAT(e.what(), HasSubstr("VANTEL.INI"));
  }
}

}  // namespace
}  // namespace vantel::settings
