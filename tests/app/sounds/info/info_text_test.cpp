// The window's texts: sizes, list lines, VSF entries and shortened paths.

#include "app/sounds/info/info_text.hpp"

#include <gtest/gtest.h>

namespace {

using namespace vantel::sounds::info;

TEST(InfoText, SizesGroupEveryThreeDigits) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {123456, "123,456"},
      {1234567, "1,234,567"},
      {12345678, "12,345,678"},
      {3000000000ull, "3,000,000,000"},
      {18446744073709551615ull, "18,446,744,073,709,551,615"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(GroupThousands(value), text) << value;
  EXPECT_EQ(FileSizeText(148398306), "File size: 148,398,306 bytes");
}

TEST(InfoText, WaveFormatText) {
  EXPECT_EQ(WaveFormatText(WaveFormat{1, 1, 22050, 44100, 2}), "22050Hz, MONO");
  EXPECT_EQ(WaveFormatText(WaveFormat{1, 2, 44100, 176400, 4}), "44100Hz, STEREO");
}

TEST(InfoText, SoundFontLinesSortByBankThenPreset) {
  EXPECT_EQ(SoundFontListLine({"Piano", 5, 0}), "000  005: Piano");
  EXPECT_EQ(SoundFontListLine({"Standard", 0, 128}), "128  000: Standard");
  // Three digits keep text order equal to number order.
  EXPECT_LT(SoundFontListLine({"Z", 127, 9}), SoundFontListLine({"A", 0, 128}));
  EXPECT_LT(SoundFontListLine({"Z", 9, 0}), SoundFontListLine({"A", 10, 0}));
}

TEST(InfoText, VsfLinesAndTheirSoundFont) {
  const std::string entry = "001:005=000:024-C:\\SOUNDS\\GUITARS.SF2/Nylon Guitar";
  EXPECT_EQ(VsfListLine(entry), "001  005: Nylon Guitar");
  EXPECT_EQ(VsfSoundFontPath(entry), "C:\\SOUNDS\\GUITARS.SF2");
  // The name is what follows the first "/", slashes and all.
  EXPECT_EQ(VsfListLine("000:001=000:002-C:\\A.SF2/Left/Right"), "000  001: Left/Right");
  EXPECT_EQ(VsfSoundFontPath("000:001=000:002-C:\\A.SF2/Left/Right"), "C:\\A.SF2");
  // Lines without a name, without a "/", and too short for their columns.
  EXPECT_EQ(VsfListLine("000:001=000:002-C:\\A.SF2"), "000  001: ");
  EXPECT_EQ(VsfSoundFontPath("000:001=000:002-C:\\A.SF2"), "C:\\A.SF2");
  EXPECT_EQ(VsfListLine("00"), "00  : ");
  EXPECT_EQ(VsfSoundFontPath("C:\\PLAIN.SF2"), "C:\\PLAIN.SF2");
}

TEST(InfoText, VsfFilesDropCommentsAndBlankLines) {
  const std::vector<std::string> expected = {"000:000=000:000-C:\\A.SF2/One", "000:001=000:001-C:\\A.SF2/Two",
                                             "000:002=000:002-C:\\B.SF2/Three"};
  const std::vector<std::pair<const char*, std::string>> files = {
      {"CRLF", "* bank made by hand\r\n000:000=000:000-C:\\A.SF2/One\r\n\r\n*\r\n000:001=000:001-C:\\A.SF2/Two\r\n"
               "   \r\n000:002=000:002-C:\\B.SF2/Three\r\n"},
      {"LF, no final newline",
       "*comment\n000:000=000:000-C:\\A.SF2/One\n\n000:001=000:001-C:\\A.SF2/Two\n000:002=000:002-C:\\B.SF2/Three"},
  };
  for (const auto& [name, text] : files) EXPECT_EQ(VsfEntryLines(text), expected) << name;
  EXPECT_TRUE(VsfEntryLines("").empty());
  EXPECT_TRUE(VsfEntryLines("*only\r\n\r\n").empty());
}

struct ShortenCase {
  std::string path;
  int width;
  std::string expected;
};

TEST(InfoText, ShortenPath) {
  const std::string long_path = "C:\\SOUNDS\\SOUNDFONTS\\ORCHESTRA\\STRINGS\\VIOLINS.SF2";  // 50
  const std::vector<ShortenCase> cases = {
      {"C:\\SHORT.SF2", 40, "C:\\SHORT.SF2"},
      {std::string("C:\\") + std::string(37, 'A'), 40, std::string("C:\\") + std::string(37, 'A')},  // exactly 40
      // Drive and first folder, "...", the end: 41 characters for width 40.
      {long_path, 40, "C:\\SOUNDS\\...RCHESTRA\\STRINGS\\VIOLINS.SF2"},
      // Third character not a backslash: kept however long.
      {"\\\\SERVER\\SHARE\\SOUNDFONTS\\ORCHESTRA\\STRINGS\\VIOLINS.SF2", 40,
       "\\\\SERVER\\SHARE\\SOUNDFONTS\\ORCHESTRA\\STRINGS\\VIOLINS.SF2"},
      {"AB", 1, "AB"},
      // A first folder so long that nothing of the end fits: no tail.
      {"C:\\" + std::string(40, 'F') + "\\X.SF2", 40, "C:\\" + std::string(40, 'F') + "\\..."},
      // No backslash after the drive's: the whole path, then "...".
      {"C:\\" + std::string(45, 'N'), 40, "C:\\" + std::string(45, 'N') + "..."},
  };
  for (const ShortenCase& row : cases) {
    EXPECT_EQ(ShortenPath(row.path, row.width), row.expected) << row.path;
  }
  EXPECT_EQ(ShortenPath(long_path, 40).size(), 41u);
}

TEST(InfoText, ExtensionsAndNames) {
  EXPECT_EQ(UpperExtension("C:\\SOUNDS\\piano.sf2"), ".SF2");
  EXPECT_EQ(UpperExtension("C:\\SOUNDS\\bank.vsf"), ".VSF");
  EXPECT_EQ(UpperExtension("C:\\SOUNDS\\long.wave"), ".WAV");  // cut to four characters
  EXPECT_EQ(UpperExtension("C:\\SOUNDS.D\\NOEXT"), "");
  EXPECT_EQ(UpperFileName("C:\\SOUNDS\\piano.sf2"), "PIANO.SF2");
  EXPECT_EQ(UpperFileName("piano.sf2"), "PIANO.SF2");
}

}  // namespace
