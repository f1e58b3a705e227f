/*
 * Checks how a line of a VSF list is told apart as comment or entry and how an entry is split into
 * four numbers and a path. The parser goes by fixed columns and throws ConversionError for a
 * number it cannot read, so the tests compare the exact message, which also reveals the order of
 * reading.
 */
#include <gtest/gtest.h>

#include <string>

#include "bridge/vsf_line.hpp"
#include "tests/bridge/test_support.hpp"

namespace vantel::bridge::testing {
namespace {

struct EntryCase {
  const char* line;
  int bank, program, source_bank, source_preset;
  const char* file_name;
};

// The three-digit numbers start at columns 0, 4, 8 and 12 and the path at 16. It ends at the first
// slash, so a further slash in the name does no harm.
TEST(VsfLine, NumbersAreReadByColumnAndThePathUpToTheNextSlash) {
  const EntryCase cases[] = {
      {"000:005=008:003-C:\\SF\\A.SF2/Piano", 0, 5, 8, 3, "C:\\SF\\A.SF2"},
      {"127:099=001:010-D:\\BANKS\\GS-1.SBK/Str/ings", 127, 99, 1, 10, "D:\\BANKS\\GS-1.SBK"},
      // converted from an .AWB list: no name part, the path runs to the end
      {"002:010=000:017-C:\\SB16\\SFBANK\\SYNTH.SBK", 2, 10, 0, 17, "C:\\SB16\\SFBANK\\SYNTH.SBK"},
      {"001:002=003:004-", 1, 2, 3, 4, ""},
  };
  for (const EntryCase& each : cases) {
    SCOPED_TRACE(each.line);
    const VsfEntry entry = ParseVsfEntry(Bytes(each.line));
    EXPECT_EQ(entry.bank, each.bank);
    EXPECT_EQ(entry.program, each.program);
    EXPECT_EQ(entry.source_bank, each.source_bank);
    EXPECT_EQ(entry.source_preset, each.source_preset);
    EXPECT_EQ(std::string(entry.file_name.begin(), entry.file_name.end()), each.file_name);
  }
}

TEST(VsfLine, AFieldThatIsNotADecimalNumberIsAConversionError) {
  // The quoted text is the cut-out column, not the number as written: in 1:12 the first three
  // characters are 1:1. A line too short for a column yields an empty text.
  const std::pair<const char*, const char*> cases[] = {
      {"1:12=000:000-C:\\A.SF2/X", "'1:1' is not a valid integer value"},
      {"00a:0b0=000:000-C:\\A.SF2/X", "'00a' is not a valid integer value"},
      {"001:002=0b3:0x4-C:\\A.SF2/X", "'0x4' is not a valid integer value"},  // source preset before source bank
      {"001:002=0 3:004-C:\\A.SF2/X", "'0 3' is not a valid integer value"},
      {"001:002", "'' is not a valid integer value"},
      {"", "'' is not a valid integer value"},
  };
  for (const auto& [line, error] : cases) {
    SCOPED_TRACE(line);
    try {
      ParseVsfEntry(Bytes(line));
      ADD_FAILURE() << "no conversion error";
    } catch (const ConversionError& e) {
      EXPECT_STREQ(e.what(), error);
    }
  }
}

TEST(VsfLine, ALeadingStarOrNothingButBlanksMakesAComment) {
  EXPECT_TRUE(IsVsfComment(Bytes("*000:001=000:001-C:\\A.SF2/X")));
  EXPECT_TRUE(IsVsfComment(Bytes("*")));
  // The star counts only in the very first column.
  EXPECT_FALSE(IsVsfComment(Bytes(" *comment")));
  EXPECT_FALSE(IsVsfComment(Bytes(" 000:001=000:001-C:\\A.SF2/X")));
  // A blank line holds no entry.
  EXPECT_TRUE(IsVsfComment(Bytes("")));
  // Tabs are blanks too.
  EXPECT_TRUE(IsVsfComment(Bytes("  \t ")));
}

}  // namespace
}  // namespace vantel::bridge::testing
