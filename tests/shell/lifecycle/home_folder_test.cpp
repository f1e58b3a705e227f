/*
 * Checks how the home folder is set up at the start: where the delivered VANTEL.INI is looked for,
 * when it is copied, and which outcome is reported. The tests run in a temporary home, so they see
 * the real effect on disk and not just the returned outcome.
 */
#include "app/shell/lifecycle/home_folder.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/shell/lifecycle/temp_home.hpp"

namespace vantel::lifecycle {
namespace {

using Outcome = HomePreparation::Outcome;

// The first folder is share/vantel next to the program's bin folder. For /usr/bin/vantel that is
// the installed folder itself, which is then listed only once.
TEST(DeliveredDataFolders, BesideTheProgramThenTheInstalledFolder) {
  EXPECT_THAT(DeliveredDataFolders("/opt/vantel/bin/vantel", "/usr/share/vantel"),
              testing::ElementsAre("/opt/vantel/share/vantel", "/usr/share/vantel"));
  EXPECT_THAT(DeliveredDataFolders("/usr/bin/vantel", "/usr/share/vantel"), testing::ElementsAre("/usr/share/vantel"));
}

TEST(PrepareHomeFolder, FirstStartCopiesTheDeliveredFileOnce) {
  test_support::TempHome home;
  const std::filesystem::path delivered = home.Root() / "share";
  test_support::TempHome::Write(delivered / "VANTEL.INI", "[Reverb parameters]\r\nOutput level=\r\n");
  // The first folder does not exist, so the search has to go on to the second.
  const std::vector<std::filesystem::path> folders{home.Root() / "nowhere", delivered};

  EXPECT_EQ(PrepareHomeFolder(folders).outcome, Outcome::Copied);
  EXPECT_TRUE(std::filesystem::is_directory(home.Windows()));
  EXPECT_EQ(test_support::TempHome::Read(home.Home() / "VANTEL.INI"), "[Reverb parameters]\r\nOutput level=\r\n");

  // The user's own file, whatever the case of its name, is never replaced.
  std::filesystem::remove(home.Home() / "VANTEL.INI");
  test_support::TempHome::Write(home.Home() / "vantel.ini", "[General]\r\nLastPage=2\r\n");
  EXPECT_EQ(PrepareHomeFolder(folders).outcome, Outcome::AlreadySetUp);
  EXPECT_EQ(test_support::TempHome::Read(home.Home() / "vantel.ini"), "[General]\r\nLastPage=2\r\n");
  // On a file system that tells upper from lower case, a plain check for VANTEL.INI would miss the
  // user's file and put a second one beside it.
  EXPECT_FALSE(std::filesystem::exists(home.Home() / "VANTEL.INI"));
}

// Having nothing to copy is an outcome of its own and not a failure: the folders are made all the
// same.
TEST(PrepareHomeFolder, NothingDeliveredStillMakesTheFolders) {
  test_support::TempHome home;
  const std::vector<std::filesystem::path> folders{home.Root() / "nowhere"};
  EXPECT_EQ(PrepareHomeFolder(folders).outcome, Outcome::NothingDelivered);
  EXPECT_TRUE(std::filesystem::is_directory(home.Windows()));
  EXPECT_FALSE(std::filesystem::exists(home.Home() / "VANTEL.INI"));
}

TEST(PrepareHomeFolder, AHomeThatCannotBeMadeIsReported) {
  test_support::TempHome home;
  // A plain file takes the place of the home folder, so no folder can be made there. The failure
  // comes back as an outcome with a text, not as an exception.
  test_support::TempHome::Write(home.Home(), "a file where the home folder should be");
  const HomePreparation result = PrepareHomeFolder({});
  EXPECT_EQ(result.outcome, Outcome::Failed);
  EXPECT_FALSE(result.error.empty());
}

}  // namespace
}  // namespace vantel::lifecycle
