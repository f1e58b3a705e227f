/*
 * Checks how a Windows library name becomes the name of a shared object, in which folders that
 * file is sought and what loading it does. The searches run on real fixture libraries whose
 * folders are given as build-time macros, while each test sets VANTEL_LIBRARY_PATH for itself.
 * Whether library code ran is read from an environment mark left by the fixture's constructor, so
 * finding and loading can be told apart.
 */
#include "platform/module/module.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vantel::module {
namespace {

namespace fs = std::filesystem;

using VariantFunction = int();

// The search path is process-wide state, so it is cleared on both sides of each test: a value
// inherited from the shell or set by another test would add folders to the search.
class LibrarySearch : public testing::Test {
 protected:
  void SetUp() override { unsetenv("VANTEL_LIBRARY_PATH"); }
  void TearDown() override { unsetenv("VANTEL_LIBRARY_PATH"); }
  static void SearchPath(const std::string& path) { setenv("VANTEL_LIBRARY_PATH", path.c_str(), 1); }
  // The link names the running binary, so the result does not depend on the working directory.
  static fs::path ProgramFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }
};

// Only the last extension is dropped: "My.Lib.DLL" gives "libmy.lib.so". An empty result is the
// refusal, used for names with a path in them and for names with nothing before the extension.
TEST(NativeLibraryName, MapsBareWindowsNamesAndRefusesPaths) {
  const struct {
    const char* windows;
    const char* native;
  } cases[] = {
      {"AWEMAN.DLL", "libaweman.so"}, {"PORTULA.DRV", "libportula.so"}, {"aweman", "libaweman.so"},
      {"My.Lib.DLL", "libmy.lib.so"}, {"", ""},                         {".DLL", ""},
      {"C:\\AWEMAN.DLL", ""},         {"..\\AWEMAN.DLL", ""},           {"../x.dll", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NativeLibraryName(c.windows), c.native) << c.windows;
}

TEST_F(LibrarySearch, LibraryPathFoldersAreSearchedInOrderSkippingEmptyEntries) {
  // The entries come out as "", "", first, "", second, so empty ones are met both at the front and
  // between folders.
  SearchPath(std::string("::") + FIXTURE_FIRST + "::" + FIXTURE_SECOND);
  EXPECT_EQ(FindLibrary("VTESTMOD.DLL"), fs::path(FIXTURE_FIRST) / "libvtestmod.so");
  SearchPath(std::string(FIXTURE_SECOND) + ":" + FIXTURE_FIRST);
  EXPECT_EQ(FindLibrary("vtestmod.dll"), fs::path(FIXTURE_SECOND) / "libvtestmod.so");
  unsetenv("VANTEL_LIBRARY_PATH");
  EXPECT_EQ(FindLibrary("VTESTMOD.DLL"), std::nullopt);
  EXPECT_FALSE(Library::Load("VTESTMOD.DLL"));
}

TEST_F(LibrarySearch, ProgramFolderAndItsLibComeBeforeTheLibraryPath) {
  SearchPath(FIXTURE_FIRST);
  EXPECT_EQ(FindLibrary("VTESTEXE.DLL"), ProgramFolder() / "libvtestexe.so");
  EXPECT_EQ(FindLibrary("VTESTLIB.DLL"), ProgramFolder().parent_path() / "lib" / "libvtestlib.so");
}

TEST_F(LibrarySearch, FindingRunsNothingLoadingRunsTheConstructorAndFindsEntries) {
  SearchPath(FIXTURE_SECOND);
  ASSERT_TRUE(FindLibrary("VTESTMOD.DLL"));
  // The fixture class does not clear this mark, so the check holds only while no earlier test in
  // the same process has loaded variant 2.
  EXPECT_EQ(getenv("VANTEL_FIXTURE_LOADED_2"), nullptr) << "the existence test ran the library's code";

  Library library = Library::Load("VTESTMOD.DLL");
  ASSERT_TRUE(library) << library.Error();
  EXPECT_NE(getenv("VANTEL_FIXTURE_LOADED_2"), nullptr);
  auto* variant = library.EntryAs<VariantFunction>("FixtureVariant");
  ASSERT_NE(variant, nullptr);
  EXPECT_EQ(variant(), 2);
  EXPECT_EQ(library.Entry("NoSuchEntry"), nullptr);

  // The move must hand the loaded library over without unloading it, since the entry is called
  // again through the new owner.
  Library moved = std::move(library);
  EXPECT_FALSE(library);  // NOLINT(bugprone-use-after-move): moved-from is empty by contract
  EXPECT_EQ(library.Entry("FixtureVariant"), nullptr);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved.EntryAs<VariantFunction>("FixtureVariant")(), 2);
  moved.Unload();
  EXPECT_FALSE(moved);
  EXPECT_EQ(moved.Entry("FixtureVariant"), nullptr);
}

// A file with the right name that is not a shared object for this machine is
// passed over, as the loader would; loading it directly reports why it failed.
TEST_F(LibrarySearch, FilesThatAreNoLoadableLibraryAreSkipped) {
  const fs::path folder = fs::path(testing::TempDir()) / "vantel-module-broken";
  fs::create_directories(folder);
  std::ofstream(folder / "libvtestmod.so") << "not a library";
  // The broken file's folder comes first, so getting the one from the second folder proves that
  // the search went on past it.
  SearchPath(folder.string() + ":" + FIXTURE_FIRST);
  EXPECT_EQ(FindLibrary("VTESTMOD.DLL"), fs::path(FIXTURE_FIRST) / "libvtestmod.so");

  SearchPath(folder.string());
  EXPECT_EQ(FindLibrary("VTESTMOD.DLL"), std::nullopt);
  Library missing = Library::Load("VTESTMOD.DLL");
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.Error().find("libvtestmod.so"), std::string::npos) << missing.Error();

  // LoadFile is given the path itself, so the broken file reaches the loader although the search
  // passes over it.
  Library broken = Library::LoadFile(folder / "libvtestmod.so");
  EXPECT_FALSE(broken);
  EXPECT_FALSE(broken.Error().empty());
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vantel::module
