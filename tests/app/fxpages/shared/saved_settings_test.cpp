// The saved-settings lists behind MtoysPop over the real record store in a
// folder of the test, with the name dialog and the questions answered from
// scripts and a page whose payload is a recognisable byte run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/fxpages/shared/saved_settings.hpp"
#include "tests/app/fxpages/shared/fx_fakes.hpp"
#include "tests/fixtures/sf2_writer.hpp"

namespace vantel::fxpages::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The payload it builds is `marker`, marker + 1, ...; what it is given back
// is kept.
class MarkerPage final : public SavedSettingsPage {
 public:
  // The whole span is filled whatever its length, so the same page serves both record kinds. The
  // cast lets the run wrap after 255.
  void BuildPayload(std::span<std::uint8_t> payload) const override {
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = std::uint8_t(marker + i);
  }
  // The bytes are copied because the span does not own them. One element per call lets a test
  // count how often a payload was applied.
  void ApplyPayload(std::span<const std::uint8_t> payload) override { applied.emplace_back(payload.begin(), payload.end()); }

  std::uint8_t marker = 1;
  std::vector<std::vector<std::uint8_t>> applied;
};

// This must produce the same run as MarkerPage::BuildPayload, since file contents and applied
// payloads are compared with it.
std::vector<std::uint8_t> MarkerPayload(std::uint8_t marker, std::size_t size) {
  std::vector<std::uint8_t> payload(size);
  for (std::size_t i = 0; i < size; ++i) payload[i] = std::uint8_t(marker + i);
  return payload;
}

// A file that cannot be opened reads as an empty vector, so tests that expect content check the
// size before they index.
std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr SavedSettingsKind kEcho{store::kEchoFile, "Save Pseudo-Echo settings"};
// A 73-byte record less its 16-byte name field leaves 57 bytes.
constexpr std::size_t kPayload = store::kEchoFile.PayloadSize();

// A click on saved_ takes its name from names_, its payload from page_ and its confirmations from
// dialogs_, then changes the file in folder_ and the items in list_. Tests script the answers
// first, click, and compare the file with the list. saved_ is declared last because its
// initializer uses the other members.
class SavedSettingsTest : public ::testing::Test {
 protected:
  std::filesystem::path DataFile() const { return folder_ / "PSECHO.DAT"; }

  // Saves settings under each name in turn, page marker 10, 20, 30, ...
  void SaveAll(std::initializer_list<const char*> names) {
    std::uint8_t marker = 10;
    for (const char* name : names) {
      // The marker and the name have to be in place before the click, which asks for the name and
      // builds the payload there and then.
      page_.marker = marker;
      marker = std::uint8_t(marker + 10);
      names_.Answer(name);
      saved_.SaveNewClick();
    }
  }

  vantel::test::TempDir folder_;
  VectorSavedList list_;
  MarkerPage page_;
  ScriptedNames names_;
  ScriptedFxDialogs dialogs_;
  SavedSettings saved_{kEcho, list_, page_, folder_.path(), names_, dialogs_};
};

TEST_F(SavedSettingsTest, FillListsTheFileInOrderAndAMissingFileAsNothing) {
  saved_.Fill();
  EXPECT_THAT(list_.names, IsEmpty());
  EXPECT_THAT(dialogs_.shown, IsEmpty());

  SaveAll({"one", "two", "three"});
  // Emptying the list first proves that the names come back from the file and not from what
  // SaveAll left behind.
  list_.names.clear();
  saved_.Fill();
  EXPECT_THAT(list_.names, ElementsAre("one", "two", "three"));
  // SaveAll left the last item selected; refilling drops that selection.
  EXPECT_EQ(list_.index, -1);
}

TEST_F(SavedSettingsTest, SavingANewNameAppendsARecordAndSelectsIt) {
  SaveAll({"first", "second"});

  // With nothing selected the dialog proposes "new". The first save then selects its own item,
  // which changes the proposal for the second.
  ASSERT_EQ(names_.asked.size(), 2u);
  EXPECT_EQ(names_.asked[0], (ScriptedNames::Asked{"Save Pseudo-Echo settings", "Setting name:", "new", 20}));
  // The selected item is what the dialog proposes next.
  EXPECT_EQ(names_.asked[1].default_text, "first");
  EXPECT_THAT(list_.names, ElementsAre("first", "second"));
  EXPECT_EQ(list_.index, 1);

  const std::vector<std::uint8_t> bytes = FileBytes(DataFile());
  // Records lie back to back, so the second begins at offset 73. Each starts with a length byte
  // and the name characters, and its payload follows 16 bytes in.
  ASSERT_EQ(bytes.size(), 2 * store::kEchoFile.record_size);
  EXPECT_EQ(bytes[73], 6);  // the second record's length byte
  EXPECT_EQ(std::string(bytes.begin() + 74, bytes.begin() + 80), "second");
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 73 + 16, bytes.end()), MarkerPayload(20, kPayload));
}

// Names are matched without regard to case, and a match replaces the payload in place instead of
// appending a record.
TEST_F(SavedSettingsTest, ANameInTheListIsOverwrittenOnlyAfterYes) {
  SaveAll({"Echo one", "Echo two"});
  const std::vector<std::uint8_t> before = FileBytes(DataFile());

  // The same stored name, typed in other case.
  dialogs_.Answer(dialogs::Answer::No);
  SaveAll({"ECHO ONE"});
  EXPECT_EQ(FileBytes(DataFile()), before);
  ASSERT_EQ(dialogs_.shown.size(), 1u);
  EXPECT_EQ(dialogs_.shown[0].text, "This name already exists. Overwrite existing data?");
  EXPECT_EQ(dialogs_.shown[0].buttons, dialogs::Buttons::YesNo);

  dialogs_.Answer(dialogs::Answer::Yes);
  // A marker no earlier save used makes the new payload distinguishable from the old 10 and 20
  // runs.
  page_.marker = 99;
  names_.Answer("echo one");
  saved_.SaveNewClick();
  const std::vector<std::uint8_t> after = FileBytes(DataFile());
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + 16, after.begin() + 73), MarkerPayload(99, kPayload));
  // Everything from offset 73 on is the second record, which the overwrite must not touch.
  EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + 73, after.end()),
            std::vector<std::uint8_t>(before.begin() + 73, before.end()));
  EXPECT_EQ(list_.names.size(), 2u);
  EXPECT_EQ(list_.index, 0);
}

TEST_F(SavedSettingsTest, AnEmptyNameCancelsEveryDialog) {
  SaveAll({"kept"});
  const std::vector<std::uint8_t> before = FileBytes(DataFile());
  // Rename asks for a name only when an item is selected.
  list_.index = 0;

  saved_.SaveNewClick();  // the script is empty: Cancel
  saved_.RenameClick();
  EXPECT_EQ(names_.asked.back(), (ScriptedNames::Asked{"Rename saved setting", "New name:", "kept", 20}));

  EXPECT_EQ(FileBytes(DataFile()), before);
  EXPECT_THAT(list_.names, ElementsAre("kept"));
  EXPECT_THAT(dialogs_.shown, IsEmpty());
}

// The 16-byte name field holds a length byte and 15 characters, while the dialog accepts 20. The
// list keeps the typed text until Fill reads the shortened name from the file.
TEST_F(SavedSettingsTest, RenamingToTwentyCharactersShowsThemNowAndFifteenAfterTheNextStart) {
  SaveAll({"short"});
  const std::vector<std::uint8_t> before = FileBytes(DataFile());
  names_.Answer("Twenty characters ok");
  saved_.RenameClick();

  EXPECT_THAT(list_.names, ElementsAre("Twenty characters ok"));
  EXPECT_EQ(list_.index, 0);
  const std::vector<std::uint8_t> after = FileBytes(DataFile());
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[0], 15);
  // Renaming rewrites the name field only; the payload from offset 16 on stays.
  EXPECT_EQ(std::vector<std::uint8_t>(after.begin() + 16, after.end()),
            std::vector<std::uint8_t>(before.begin() + 16, before.end()));

  saved_.Fill();
  EXPECT_THAT(list_.names, ElementsAre("Twenty characte"));
}

// The comparison ignores case but leaves out the item being renamed, so "ALPHA" clashes with
// "alpha" while "beta" may become "BETA".
TEST_F(SavedSettingsTest, RenamingToAnotherItemsNameIsRefused) {
  SaveAll({"alpha", "beta"});
  const std::vector<std::uint8_t> before = FileBytes(DataFile());
  list_.index = 1;
  names_.Answer("ALPHA");
  saved_.RenameClick();
  EXPECT_THAT(dialogs_.Texts(), ElementsAre("This name already exists."));
  EXPECT_THAT(list_.names, ElementsAre("alpha", "beta"));
  EXPECT_EQ(FileBytes(DataFile()), before);

  // Its own name in other case is no other item's.
  names_.Answer("BETA");
  saved_.RenameClick();
  EXPECT_THAT(list_.names, ElementsAre("alpha", "BETA"));
}

TEST_F(SavedSettingsTest, DeletingTheSecondOfThreeMakesTheFormerThirdTheSecond) {
  SaveAll({"one", "two", "three"});
  list_.index = 1;

  dialogs_.Answer(dialogs::Answer::No);
  saved_.DeleteClick();
  EXPECT_THAT(list_.names, ElementsAre("one", "two", "three"));
  // Answering No leaves all three records, 219 bytes, in the file.
  EXPECT_EQ(FileBytes(DataFile()).size(), 3 * 73u);

  dialogs_.Answer(dialogs::Answer::Yes);
  saved_.DeleteClick();
  EXPECT_THAT(dialogs_.Texts(), ElementsAre("\"two\" settings will be lost. Are you sure ?",
                                            "\"two\" settings will be lost. Are you sure ?"));
  EXPECT_THAT(list_.names, ElementsAre("one", "three"));
  EXPECT_EQ(list_.index, -1);

  // List index and record position must stay in step. After the deletion index 1 is "three", so
  // choosing it has to deliver the run starting at 30 that was saved third.
  list_.index = 1;
  saved_.Choose();
  ASSERT_EQ(page_.applied.size(), 1u);
  EXPECT_EQ(page_.applied[0], MarkerPayload(30, kPayload));
}

TEST_F(SavedSettingsTest, ARecordThatCannotBeReadChangesNothing) {
  SaveAll({"one", "two"});
  // 113 bytes hold the first record whole and 40 of the second's 73, so reading index 1 comes up
  // short.
  std::filesystem::resize_file(DataFile(), 73 + 40);  // the second record cut short
  list_.index = 1;
  saved_.Choose();
  EXPECT_THAT(page_.applied, IsEmpty());
  EXPECT_THAT(dialogs_.Texts(), ElementsAre("Record not found in \"PSECHO.DAT\" !"));

  // A missing file gets a different message from a missing record, although the list still shows
  // its items.
  std::filesystem::remove(DataFile());
  list_.index = 0;
  saved_.Choose();
  EXPECT_THAT(page_.applied, IsEmpty());
  EXPECT_EQ(dialogs_.Texts().back(), "File \"PSECHO.DAT\" not found!");

  // Nothing selected: nothing read, nothing said.
  list_.index = -1;
  saved_.Choose();
  EXPECT_EQ(dialogs_.shown.size(), 2u);
}

// The folder does not exist, so the write cannot succeed. The name may enter the list only after a
// successful write, or the list would show an item without a record.
TEST_F(SavedSettingsTest, AFailedWriteLeavesTheListAsItWas) {
  VectorSavedList list;
  SavedSettings nowhere{kEcho, list, page_, folder_ / "missing-folder", names_, dialogs_};
  names_.Answer("lost");
  nowhere.SaveNewClick();
  EXPECT_THAT(list.names, IsEmpty());
  EXPECT_EQ(list.index, -1);
  EXPECT_EQ(dialogs_.shown.size(), 1u);  // the store says why
}

TEST_F(SavedSettingsTest, RenameAndDeleteAreOfferedWithASelectedItemOnly) {
  EXPECT_EQ(saved_.MtoysPopPopup(), (SavedMenuRules{.rename = false, .remove = false}));
  // Saving selects the new item, which is what turns both menu entries on.
  SaveAll({"one"});
  EXPECT_EQ(saved_.MtoysPopPopup(), (SavedMenuRules{.rename = true, .remove = true}));
  list_.index = -1;
  EXPECT_EQ(saved_.MtoysPopPopup(), (SavedMenuRules{.rename = false, .remove = false}));
  // Without a selection there is nothing to rename or delete.
  saved_.RenameClick();
  saved_.DeleteClick();
  // The one dialog counted here came from SaveAll; the rename without a selection opened none.
  EXPECT_EQ(names_.asked.size(), 1u);
  EXPECT_THAT(dialogs_.shown, IsEmpty());
}

TEST(SavedSettingsKinds, EachListSavesIntoItsOwnFileWithItsOwnCaption) {
  struct Row {
    SavedSettingsKind kind;
    const char* file;
    std::size_t record_size;
  };
  const Row rows[] = {
      {{store::kEchoFile, "Save Pseudo-Echo settings"}, "PSECHO.DAT", 73},
      {{store::kPatternFile, "Save Chord/Pattern settings"}, "PATT.DAT", 23},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    vantel::test::TempDir folder;
    VectorSavedList list;
    MarkerPage page;
    ScriptedNames names;
    ScriptedFxDialogs dialogs;
    SavedSettings saved{row.kind, list, page, folder.path(), names, dialogs};
    names.Answer("x");
    saved.SaveNewClick();
    ASSERT_EQ(names.asked.size(), 1u);
    EXPECT_EQ(names.asked[0].caption, row.kind.save_caption);
    EXPECT_EQ(std::filesystem::file_size(folder / row.file), row.record_size);
    list.index = 0;
    saved.Choose();
    ASSERT_EQ(page.applied.size(), 1u);
    // The default marker 1 starts the run, and the payload length follows the record: 57 bytes for
    // the first file and 7 for the second.
    EXPECT_EQ(page.applied[0], MarkerPayload(1, row.record_size - 16));
  }
}

}  // namespace
}  // namespace vantel::fxpages::testing
