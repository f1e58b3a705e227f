/*
 * Builds the strings of the information window and takes the text of .VSF files apart.
 * VsfEntryLines splits a file into entry lines; from one of these VsfListLine makes the list text
 * and VsfSoundFontPath the path, which ShortenPath can fit to a label. The functions share no
 * state, and columns or separators missing from a line give empty or longer pieces, not errors.
 */
#include "app/sounds/info/info_text.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/text/cp1252.hpp"

namespace vantel::sounds::info {

namespace {

std::string_view Columns(std::string_view line, std::size_t first, std::size_t count) {
  // substr throws when it starts past the end, so a line too short for the columns gives an empty
  // view instead.
  if (first >= line.size()) return {};
  return line.substr(first, count);
}

bool IsBlank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::string_view NameOf(std::string_view dos_path) {
  // A colon ends the folder part too: "C:PIANO.SF2" gives "PIANO.SF2".
  const auto folder_end = dos_path.find_last_of("\\/:");
  return folder_end == std::string_view::npos ? dos_path : dos_path.substr(folder_end + 1);
}

}  // namespace

std::string GroupThousands(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  grouped.reserve(digits.size() + digits.size() / 3);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three:
    // for 1234567 that is at i = 1 and i = 4, giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

std::string FileSizeText(std::uint64_t size) { return "File size: " + GroupThousands(size) + " bytes"; }

std::string WaveFormatText(const WaveFormat& format) {
  return std::to_string(format.samples_per_second) + "Hz, " + (format.channels == 1 ? "MONO" : "STEREO");
}

std::string ThreeDigits(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%03u", value);
  return text;
}

std::string SoundFontListLine(const PresetHeader& header) {
  return ThreeDigits(header.bank) + "  " + ThreeDigits(header.preset) + ": " + header.name;
}

// "000:005=000:012-C:\S\A.SF2/Piano" gives "000  005: Piano"; the columns are counted from 0 here.
std::string VsfListLine(std::string_view vsf_line) {
  const auto slash = vsf_line.find('/');
  const std::string_view name = slash == std::string_view::npos ? std::string_view{} : vsf_line.substr(slash + 1);
  std::string line(Columns(vsf_line, 0, 3));
  line += "  ";
  line += Columns(vsf_line, 4, 3);
  line += ": ";
  line += name;
  return line;
}

std::string VsfSoundFontPath(std::string_view vsf_line) {
  // Without a "-" (a line made from an .AWB list) the path starts the line,
  // as the loader reads it.
  const auto dash = vsf_line.find('-');
  const std::size_t start = dash == std::string_view::npos ? 0 : dash + 1;
  // The search starts after the dash, so the result cannot have a negative length.
  // "000:005=000:012-C:\S\A.SF2/Piano" gives "C:\S\A.SF2".
  const auto slash = vsf_line.find('/', start);
  return std::string(vsf_line.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
}

std::vector<std::string> VsfEntryLines(std::string_view file_text) {
  std::vector<std::string> lines;
  while (!file_text.empty()) {
    const auto end = file_text.find('\n');
    std::string_view line = file_text.substr(0, end);
    // Without a final line break the rest of the text is the last line, and the emptied view ends
    // the loop.
    file_text = end == std::string_view::npos ? std::string_view{} : file_text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The blank test must come first: it is true for an empty line, on which front() may not be
    // called.
    if (IsBlank(line) || line.front() == '*') continue;
    lines.emplace_back(line);
  }
  return lines;
}

std::string ShortenPath(std::string_view path, int width) {
  const std::size_t length = path.size();
  if (width < 0 || length <= std::size_t(width) || length < 3 || path[2] != '\\') return std::string(path);
  // The first backslash at or after the fourth character ends the kept head.
  const auto backslash = path.find('\\', 3);
  const std::size_t head = backslash == std::string_view::npos ? length : backslash + 1;
  // A long first folder (or none) leaves no room for the tail: keep none.
  const long tail_wanted = long(width) - long(head) - 2;
  // For width 30 and the head "C:\SOUNDS\" (10 characters) the tail is 30 - 10 - 2 = 18, and 10 +
  // 3 + 18 makes 31. The upper bound keeps length - tail from wrapping below zero.
  const std::size_t tail = std::size_t(std::clamp<long>(tail_wanted, 0, long(length)));
  std::string shortened(path.substr(0, head));
  shortened += "...";
  shortened += path.substr(length - tail);
  return shortened;
}

std::string UpperExtension(std::string_view dos_path) {
  const std::string_view name = NameOf(dos_path);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  // The dot is one of the four characters, so "Piano.midi" gives ".MID".
  return text::ToUpper(name.substr(dot, 4));
}

std::string UpperFileName(std::string_view dos_path) { return text::ToUpper(NameOf(dos_path)); }

}  // namespace vantel::sounds::info
