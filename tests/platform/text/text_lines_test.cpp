/*
 * Feeds byte strings to SplitLines and a list of lines to JoinLines, to fix which line endings are
 * accepted and which one is written.
 */
#include "platform/text/text_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantel::text {
namespace {

TEST(TextLines, SplitsCrLfAndLfAlikeAndJoinsWithCrLf) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases{
      {"crlf", "*x\r\n001:002=000:003-D:\\A.SF2/P\r\n", {"*x", "001:002=000:003-D:\\A.SF2/P"}},
      {"lf", "*x\n001:002=000:003-D:\\A.SF2/P\n", {"*x", "001:002=000:003-D:\\A.SF2/P"}},
      {"mixed, last line unended", "a\r\nb\nc", {"a", "b", "c"}},
      {"blank lines kept", "a\r\n\r\n\nb\r\n", {"a", "", "", "b"}},
      {"empty file", "", {}},
      {"a lone CR stays in its line", "a\rb\n", {"a\rb"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLines(c.bytes), c.lines) << c.name;
  // The last line gets its CRLF too, so text whose last line had no ending gains one when it is
  // split and joined.
  EXPECT_EQ(JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

}  // namespace
}  // namespace vantel::text
