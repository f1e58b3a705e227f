// The FX Manager page's fixed rules: row texts, name comparison, the .syx
// name a variation proposes, the record layouts and the signatures of
// imported files.

#include <gmock/gmock.h>

#include "tests/app/effects/fx_manager/fx_manager_fixture.hpp"

namespace vantel::fx_manager::testing {
namespace {

using ::testing::ElementsAre;

TEST(FxManagerRulesTest, RowsAreANameATabAndFourUpperCaseDigits) {
  // The value is padded to four digits, and RowWithValue replaces all that follows the tab, or
  // adds a tab where there is none: "Decay\tFFFF" with 0xab becomes "Decay\t00AB".
  EXPECT_EQ(ReverbRow("Room size", 0x383A), "Room size\t383A");
  EXPECT_EQ(ReverbRow("Output level", 0x000B), "Output level\t000B");
  EXPECT_EQ(RowWithValue("Decay\tFFFF", 0xab), "Decay\t00AB");
  EXPECT_EQ(RowWithValue("No tab", 0x1234), "No tab\t1234");
  EXPECT_EQ(RowName("Send level left\t8429"), "Send level left");
  // Reading stops at the first character that is no hex digit, so "12zz" gives 0x12 and a second
  // tab ends the value. A row without a tab counts as 0.
  const std::pair<const char*, std::uint16_t> values[] = {
      {"A\tB488", 0xB488}, {"A\tb488", 0xB488}, {"A\t0000", 0}, {"A\tFFFF", 0xFFFF},
      {"A\t12", 0x12},     {"A\t12zz", 0x12},   {"A", 0},       {"A\tB488\tC", 0xB488},
  };
  for (const auto& [row, value] : values) EXPECT_EQ(RowValue(row), value) << row;
}

TEST(FxManagerRulesTest, RowNamesComeFromTheKeysAndAreNumberedBeyondThem) {
  // A tab inside a key would be taken for the separator of the row, so it turns into a space. The
  // fallback number is the zero-based index: the third row is "Parameter 2".
  const std::vector<std::string> names = ReverbRowNames({"Output level", "Tab\there"});
  ASSERT_EQ(names.size(), 28u);
  EXPECT_EQ(names[0], "Output level");
  EXPECT_EQ(names[1], "Tab here");
  EXPECT_EQ(names[2], "Parameter 2");
  EXPECT_EQ(names[27], "Parameter 27");
  // Surplus keys are dropped: 40 of them still give 28 rows.
  std::vector<std::string> many(40, "k");
  EXPECT_EQ(ReverbRowNames(many).size(), 28u);
}

TEST(FxManagerRulesTest, NamesMatchInTheirStoredFormFoldingOnlyAToZ) {
  const std::vector<std::string> entries = {"Room 1\xAE", "Hall X", "\xC9t\xE9", "A name of twenty chr"};
  struct Case {
    const char* name;
    int entry;
  };
  // The bytes C9 and E9 stay different although they are one letter in two cases, while the plain
  // T in the same name does fold. A trailing space counts, and 19 of the 20 stored characters are
  // no match.
  const Case cases[] = {
      {"room 1\xAE", 0},
      {"ROOM 1\xAE", 0},
      {"Room 1", -1},
      {"hALL x", 1},
      {"\xC9T\xE9", 2},
      {"\xE9t\xE9", -1},
      {"Hall X ", -1},
      // Only 20 characters are stored: what follows them makes no other name.
      {"A NAME OF TWENTY CHR and more", 3},
      {"A name of twenty ch", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FindEntry(EffectKind::Reverb, entries, c.name), c.entry) << c.name;
  EXPECT_EQ(StoredName(EffectKind::Chorus, std::string(25, 'x')), std::string(20, 'x'));
}

TEST(FxManagerRulesTest, SyxNamesKeepEightCharactersOfTheAllowedKind) {
  // The cut to eight characters leaves the extension out of the count, and each character that is
  // not allowed becomes one underscore: "Delay+Feedback" gives "Delay_Fe". An empty name leaves
  // the bare extension.
  const std::pair<const char*, const char*> cases[] = {
      {"Room 1\xAE", "Room_1_.syx"},  {"my/verb 2", "my_verb_.syx"}, {"Delay+Feedback\xAE", "Delay_Fe.syx"},
      {"~a!b@c-d9Z", "~a!b@c-d.syx"}, {"\xE9t\xE9", "_t_.syx"},      {"", ".syx"},
  };
  for (const auto& [entry, name] : cases) EXPECT_EQ(SyxFileNameFor(entry), name) << entry;
}

TEST(FxManagerRulesTest, RecordsAreLaidOutByteForByte) {
  const card::ReverbBlock words = Words(4);
  const store::Record reverb = ReverbRecord("Cave", words);
  EXPECT_EQ(reverb, ReverbRecordBytes("Cave", words));
  EXPECT_EQ(ReverbWordsOf(reverb), words);
  // A record takes 1 length byte, 20 name bytes and 28 words of 2 bytes, 77 in all, so 76 bytes
  // are one too few and give no words.
  EXPECT_EQ(ReverbWordsOf(std::span(reverb).first(76)), std::nullopt);

  const ChorusValues chorus{{0xE600, 0x03F6, 0xBC2C}, {0x0006E000, 0x83}};
  const store::Record chorus_record = ChorusRecord("Wide chorus", chorus);
  EXPECT_EQ(chorus_record, ChorusRecordBytes("Wide chorus", chorus.words, chorus.doublewords));
  // 21 bytes of name field, then 3 words (6 bytes) and 2 doublewords (8 bytes).
  EXPECT_EQ(chorus_record.size(), 35u);
  EXPECT_EQ(ChorusValuesOf(chorus_record), chorus);

  // A name longer than the field keeps its first 20 characters.
  EXPECT_EQ(ReverbRecord(std::string(30, 'n'), words)[0], 20);
}

TEST(FxManagerRulesTest, ImportedFilesAreKnownByTheirFirstSevenBytes) {
  const auto kind = [](std::string_view text) {
    return ImportKindOf(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  };
  EXPECT_EQ(kind("AWEFXCP\x01"), ImportKind::FxWorkshopChorus);
  EXPECT_EQ(kind("AWEFXRP"), ImportKind::FxWorkshopReverb);
  // The literal is split because a hex escape takes in all hex digits after it: the A of "AWE32"
  // would become part of the F0.
  EXPECT_EQ(kind("\xF0"
                 "AWE32R\x00"),
            ImportKind::SysExReverb);
  EXPECT_EQ(kind("\xF0"
                 "AWE32C"),
            ImportKind::SysExChorus);
  EXPECT_EQ(kind("\xF0"
                 "AWE32M"),
            ImportKind::Unknown);
  EXPECT_EQ(kind("awefxrp"), ImportKind::Unknown);
  // Six bytes, one short of a full signature.
  EXPECT_EQ(kind("\xF0"
                 "AWE32"),
            ImportKind::Unknown);
  EXPECT_EQ(kind(""), ImportKind::Unknown);
}

TEST(FxManagerRulesTest, TheFirstMessageEndsAtItsFirstF7) {
  const Bytes two = {0xF0, 'A', 'W', 'E', '3', '2', 'R', 1, 2, 0xF7, 0xF0, 'A', 0xF7};
  // The closing F7 belongs to the result; the second message is left out.
  EXPECT_THAT(FirstSysExMessage(two), ElementsAre(0xF0, 'A', 'W', 'E', '3', '2', 'R', 1, 2, 0xF7));
  const Bytes unended = {0xF0, 'A', 'W', 'E', '3', '2', 'R', 1, 2};
  EXPECT_EQ(FirstSysExMessage(unended).size(), unended.size());
  // An F7 inside the header is no end of the body.
  const Bytes odd = {0xF0, 0xF7, 'W', 'E', '3', '2', 'R', 5, 0xF7};
  // A search from the first byte would return two bytes. Starting behind the seven header bytes,
  // it finds the F7 at index 8 and all nine come back.
  EXPECT_EQ(FirstSysExMessage(odd).size(), odd.size());
}

}  // namespace
}  // namespace vantel::fx_manager::testing
