#include "platform/text/cp1252.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantel::text {
namespace {

TEST(Cp1252, EveryByteSurvivesTheTripThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = Cp1252ToUtf8(all);
  EXPECT_EQ(Utf8ToCp1252(utf8), all);
}

TEST(Cp1252, ConvertsTheCharactersThatDifferFromLatin1) {
  struct Case {
    std::string cp1252;
    std::string utf8;
  };
  const Case cases[] = {
      {"A", "A"},
      {"\x80", "\u20AC"},      // euro sign
      {"\x8A\x9A", "\u0160\u0161"},
      {"\x9F", "\u0178"},      // Y with diaeresis
      {"\xE9", "\u00E9"},
      {"\xFF", "\u00FF"},
      {"\x81", "\xC2\x81"},    // undefined in the code page: its C1 control
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8) << c.utf8;
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
  }
}

TEST(Cp1252, RefusesUtf8ItCannotRepresentOrThatIsMalformed) {
  const std::string cases[] = {
      "\u65E5",            // CJK
      "\xC2\x80",          // U+0080: byte 0x80 is the euro sign
      "\xC3",              // truncated
      "\x80",              // stray continuation byte
      "\xC0\xAF",          // overlong "/"
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
  };
  for (const auto& utf8 : cases) EXPECT_EQ(Utf8ToCp1252(utf8), std::nullopt) << testing::PrintToString(utf8);
}

TEST(Cp1252, LossyConversionReplacesWhatItCannotRepresent) {
  EXPECT_EQ(Utf8ToCp1252Lossy("a\u65E5b\u00E9"), "a?b\xE9");
  EXPECT_EQ(Utf8ToCp1252Lossy("\xC3x", '_'), "_x");
}

TEST(Cp1252, UpperAndLowerCase) {
  EXPECT_EQ(ToUpper("vantel.ini"), "VANTEL.INI");
  EXPECT_EQ(ToUpper("\xE4\xE9\xFE\x9A\x9C\x9E\xFF"), "\xC4\xC9\xDE\x8A\x8C\x8E\x9F");
  // No upper-case form in the code page, or not a letter: unchanged.
  EXPECT_EQ(ToUpper("\xDF\xB5\xF7\xD7" "1;"), "\xDF\xB5\xF7\xD7" "1;");
  EXPECT_EQ(ToLower('\xC4'), '\xE4');
  EXPECT_EQ(ToLower('\x9F'), '\xFF');
  EXPECT_EQ(ToLower('\xD7'), '\xD7');  // multiplication sign
}

TEST(Cp1252, EqualsIgnoreCase) {
  EXPECT_TRUE(EqualsIgnoreCase("Form Positions", "form positions"));
  EXPECT_TRUE(EqualsIgnoreCase("\xC4PFEL", "\xE4pfel"));
  EXPECT_FALSE(EqualsIgnoreCase("VANTEL.INI", "VANTEL.IN"));
  EXPECT_FALSE(EqualsIgnoreCase("\xDF", "SS"));
  EXPECT_FALSE(EqualsIgnoreCase("\xF7", "\xD7"));  // division and multiplication signs are no pair
}

}  // namespace
}  // namespace vantel::text
