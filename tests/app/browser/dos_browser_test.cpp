#include "app/browser/dos_browser.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/app/browser/temp_tree.hpp"

namespace vantel::browser {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TempTree;
namespace stdfs = std::filesystem;

constexpr const char* kBankMask = "*.SBK;*.SF2;*.WAV;*.VSF";

TEST(MatchesMask, TableOfMasksAndNames) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  };
  const Case cases[] = {
      {"PIANO.SF2", kBankMask, true},
      {"piano.sf2", kBankMask, true},
      {"Strings.Wav", kBankMask, true},
      {"organ.sbk", kBankMask, true},
      {"LIST.vsf", kBankMask, true},
      {"readme.txt", kBankMask, false},
      {"piano.sf2.bak", kBankMask, false},
      {"piano.sf", kBankMask, false},
      {"sf2", kBankMask, false},
      {".sf2", kBankMask, true},
      {"piano.sf2", "*.SBK;*.WAV;*.VSF", false},  // the old drivers' mask
      {"caf\xE9.wav", "CAF\xC9.*", true},         // Windows-1252 letters ignore case too
      // "*.*" takes every name, also one without an extension.
      {"README", "*.*", true},
      {"a.b.c", "*.*", true},
      {"README", "README.*", true},
      {"README", "*.TXT", false},
      // "?" stands for exactly one character.
      {"B001.SBK", "B???.SBK", true},
      {"B01.SBK", "B???.SBK", false},
      {"B0001.SBK", "B???.SBK", false},
      // Blanks around masks and empty masks are ignored; an empty mask hides nothing.
      {"piano.sf2", " *.SBK ; *.SF2 ;", true},
      {"anything", "", true},
      {"anything", " ; ", true},
      {"aaab", "*a*b", true},
      {"aaac", "*a*b", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " vs " << c.mask;
  }
}

// C: and D: on folders of a temporary tree, E: on a folder that is not
// there (an empty CD drive).
class DosBrowserTest : public ::testing::Test {
 protected:
  DosBrowserTest() {
    tree_.Make("c/Sounds/piano.sf2");
    tree_.Make("c/Sounds/ORGAN.SBK");
    tree_.Make("c/Sounds/Strings.Wav");
    tree_.Make("c/Sounds/list.vsf");
    tree_.Make("c/Sounds/readme.txt");
    tree_.Make("c/Sounds/NOEXT");
    tree_.Make("c/Sounds/Pianos/grand.sf2");
    tree_.Make("c/Sounds/drums/");
    tree_.Make("c/Sounds/.cache/");
    tree_.Make("c/Sounds/.hidden.sf2");
    tree_.Make("c/Sounds/snow\xE2\x98\x83/");          // U+2603: no Windows-1252 form
    tree_.Make("c/Sounds/bell\xE2\x98\x83.sf2");
    tree_.Make("c/Sounds/what?.sf2");                  // a character DOS names cannot hold
    tree_.Make("c/Sounds/back\\slash.sf2");
    tree_.Make("c/Caf\xC3\xA9/R\xC3\xA9sonance.SF2");  // "Café/Résonance.SF2" in UTF-8
    tree_.Make("d/bank.sbk");
    drives_.Map('C', tree_.Root() / "c");
    drives_.Map('D', tree_.Root() / "d");
    drives_.Map('E', tree_.Root() / "cdrom");
    drives_.Map('Z', tree_.Root());
  }

  TempTree tree_;
  fs::DriveMap drives_;
};

TEST_F(DosBrowserTest, StartsOnCAndChangesOnlyToDrivesItCanRead) {
  DosBrowser browser(drives_);
  EXPECT_THAT(browser.Drives(), ElementsAre('C', 'D', 'E', 'Z'));
  EXPECT_EQ(browser.Drive(), 'C');
  EXPECT_EQ(browser.Folder(), "C:\\");
  EXPECT_EQ(browser.Mask(), "*.*");
  EXPECT_THAT(browser.SubFolders(), ElementsAre("Caf\xE9", "Sounds"));

  EXPECT_TRUE(browser.SetDrive('d'));
  EXPECT_EQ(browser.Folder(), "D:\\");
  EXPECT_THAT(browser.Files(), ElementsAre("bank.sbk"));
  EXPECT_FALSE(browser.SetDrive('E'));  // mapped, but its folder is not there
  EXPECT_FALSE(browser.SetDrive('F'));  // not mapped
  EXPECT_FALSE(browser.SetDrive('1'));
  EXPECT_EQ(browser.Folder(), "D:\\");
}

TEST_F(DosBrowserTest, ListsFoldersAndMatchingFilesSortedWithoutRegardToCase) {
  DosBrowser browser(drives_);
  ASSERT_TRUE(browser.SetFolder("c:\\SOUNDS"));
  EXPECT_EQ(browser.Folder(), "C:\\Sounds\\");  // the names as they are on disk
  // Hidden names and names without a DOS form are left out.
  EXPECT_THAT(browser.SubFolders(), ElementsAre("drums", "Pianos"));
  EXPECT_THAT(browser.Files(), ElementsAre("list.vsf", "NOEXT", "ORGAN.SBK", "piano.sf2", "readme.txt", "Strings.Wav"));
  browser.SetMask(kBankMask);
  EXPECT_THAT(browser.Files(), ElementsAre("list.vsf", "ORGAN.SBK", "piano.sf2", "Strings.Wav"));
  browser.SetMask("*.SBK;*.WAV;*.VSF");
  EXPECT_THAT(browser.Files(), ElementsAre("list.vsf", "ORGAN.SBK", "Strings.Wav"));
}

TEST_F(DosBrowserTest, EntersSubfoldersAndGoesUpToTheRootButNoFurther) {
  DosBrowser browser(drives_);
  EXPECT_FALSE(browser.Enter(".."));  // at the root
  ASSERT_TRUE(browser.Enter("sounds"));
  ASSERT_TRUE(browser.Enter("PIANOS"));
  EXPECT_EQ(browser.Folder(), "C:\\Sounds\\Pianos\\");
  EXPECT_THAT(browser.Files(), ElementsAre("grand.sf2"));
  EXPECT_THAT(browser.SubFolders(), IsEmpty());

  EXPECT_FALSE(browser.Enter("missing"));
  EXPECT_FALSE(browser.Enter("..\\.."));  // one step at a time
  EXPECT_FALSE(browser.Enter(""));
  EXPECT_EQ(browser.Folder(), "C:\\Sounds\\Pianos\\");

  ASSERT_TRUE(browser.Enter(".."));
  EXPECT_EQ(browser.Folder(), "C:\\Sounds\\");
  ASSERT_TRUE(browser.Enter(".."));
  EXPECT_EQ(browser.Folder(), "C:\\");
  EXPECT_FALSE(browser.Enter(".."));
}

TEST_F(DosBrowserTest, SetFolderRefusesWhatIsNoReadableAbsoluteFolder) {
  DosBrowser browser(drives_);
  ASSERT_TRUE(browser.SetFolder("C:\\Sounds\\"));
  for (const char* folder : {"C:\\Sounds\\piano.sf2", "C:\\Nowhere", "Sounds", "\\Sounds", "", "Q:\\",
                             "E:\\", "C:\\..\\", "C:\\What?\\"}) {
    EXPECT_FALSE(browser.SetFolder(folder)) << folder;
    EXPECT_EQ(browser.Folder(), "C:\\Sounds\\") << folder;
  }
  ASSERT_TRUE(browser.SetFolder("C:"));
  EXPECT_EQ(browser.Folder(), "C:\\");
  ASSERT_TRUE(browser.SetFolder("D:/"));
  EXPECT_EQ(browser.Folder(), "D:\\");
}

TEST_F(DosBrowserTest, NamesAreWindows1252AndSelectionsAbsoluteDosPaths) {
  DosBrowser browser(drives_);
  ASSERT_TRUE(browser.Enter("CAF\xC9"));  // "CAFÉ" finds "Café"
  EXPECT_EQ(browser.Folder(), "C:\\Caf\xE9\\");
  browser.SetMask("*.sf2");
  ASSERT_THAT(browser.Files(), ElementsAre("R\xE9sonance.SF2"));
  EXPECT_EQ(browser.PathOf(browser.Files().front()), "C:\\Caf\xE9\\R\xE9sonance.SF2");
  // The path names the file it was listed from.
  EXPECT_TRUE(stdfs::exists(drives_.ToNative(browser.PathOf(browser.Files().front()))));

  // A folder reached through another drive stays on that drive.
  ASSERT_TRUE(browser.SetFolder("z:\\C\\SOUNDS"));
  EXPECT_EQ(browser.Drive(), 'Z');
  EXPECT_EQ(browser.PathOf("piano.sf2"), "Z:\\c\\Sounds\\piano.sf2");
}

TEST_F(DosBrowserTest, AFolderThatVanishesListsNothing) {
  DosBrowser browser(drives_);
  ASSERT_TRUE(browser.SetFolder("C:\\Sounds\\Pianos"));
  stdfs::remove_all(tree_.Root() / "c" / "Sounds" / "Pianos");
  EXPECT_THAT(browser.Files(), IsEmpty());
  EXPECT_THAT(browser.SubFolders(), IsEmpty());
  EXPECT_EQ(browser.Folder(), "C:\\Sounds\\Pianos\\");
  ASSERT_TRUE(browser.Enter(".."));  // the way out still works
  EXPECT_THAT(browser.SubFolders(), ElementsAre("drums"));
}

TEST_F(DosBrowserTest, AFolderThatCannotBeReadListsNothingAndCannotBeEntered) {
  DosBrowser browser(drives_);
  ASSERT_TRUE(browser.SetFolder("C:\\Sounds"));
  // A link that leads round in a circle is no folder to show or enter, and
  // a drive on one cannot be chosen.
  stdfs::create_symlink("loop", tree_.Root() / "c" / "Sounds" / "loop");
  EXPECT_THAT(browser.SubFolders(), ElementsAre("drums", "Pianos"));
  EXPECT_FALSE(browser.Enter("loop"));
  drives_.Map('L', tree_.Root() / "c" / "Sounds" / "loop");
  EXPECT_FALSE(browser.SetDrive('L'));

  // The current folder turned into a file.
  ASSERT_TRUE(browser.Enter("Pianos"));
  stdfs::remove_all(tree_.Root() / "c" / "Sounds" / "Pianos");
  tree_.Make("c/Sounds/Pianos");
  EXPECT_THAT(browser.Files(), IsEmpty());
  EXPECT_THAT(browser.SubFolders(), IsEmpty());
  ASSERT_TRUE(browser.Enter(".."));

  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder whatever its permissions";
  stdfs::permissions(tree_.Root() / "c" / "Sounds" / "drums", stdfs::perms::none);
  EXPECT_FALSE(browser.Enter("drums"));
  EXPECT_EQ(browser.Folder(), "C:\\Sounds\\");
  stdfs::permissions(tree_.Root() / "c" / "Sounds", stdfs::perms::none);
  EXPECT_THAT(browser.Files(), IsEmpty());
  EXPECT_THAT(browser.SubFolders(), IsEmpty());
  stdfs::permissions(tree_.Root() / "c" / "Sounds", stdfs::perms::owner_all);
  stdfs::permissions(tree_.Root() / "c" / "Sounds" / "drums", stdfs::perms::owner_all);
}

}  // namespace
}  // namespace vantel::browser
