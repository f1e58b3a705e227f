#include "bridge/vsf_line.hpp"

#include <algorithm>
#include <string>

namespace vantel::bridge {
namespace {

using Line = std::span<const std::uint8_t>;

// Characters first..first+count-1 (1-based), cut at the end of the line.
Line Columns(Line line, std::size_t first, std::size_t count) {
  if (first > line.size()) return {};
  return line.subspan(first - 1, std::min(count, line.size() - (first - 1)));
}

// The system's string-to-integer rule: leading blanks, an optional sign,
// then decimal digits and nothing else.
std::int16_t DecimalField(Line field) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  const std::size_t digits = i;
  int value = 0;
  for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) value = value * 10 + (field[i] - '0');
  if (i == digits || i != field.size()) {
    throw ConversionError("'" + std::string(field.begin(), field.end()) + "' is not a valid integer value");
  }
  // A field is at most three characters wide, so the value fits.
  return static_cast<std::int16_t>(negative ? -value : value);
}

// From just after the first "-" (the line's start when there is none) up
// to the next "/". A line converted from an .AWB list has no "/": its path
// runs to the end of the line, so such lines load as users expect.
Line SourcePath(Line line) {
  const auto dash = std::find(line.begin(), line.end(), std::uint8_t{'-'});
  const auto start = dash == line.end() ? line.begin() : dash + 1;
  const auto slash = std::find(start, line.end(), std::uint8_t{'/'});
  return line.subspan(static_cast<std::size_t>(start - line.begin()), static_cast<std::size_t>(slash - start));
}

}  // namespace

bool IsVsfComment(Line line) {
  if (!line.empty() && line[0] == '*') return true;
  // A blank line holds no entry: it reads as a comment, not as an entry
  // whose fields are no numbers.
  return std::all_of(line.begin(), line.end(), [](std::uint8_t byte) { return byte == ' ' || byte == '\t' || byte == '\r'; });
}

VsfEntry ParseVsfEntry(Line line) {
  VsfEntry entry;
  entry.bank = DecimalField(Columns(line, 1, 3));
  entry.program = DecimalField(Columns(line, 5, 3));
  entry.source_preset = DecimalField(Columns(line, 13, 3));
  entry.source_bank = DecimalField(Columns(line, 9, 3));
  entry.file_name = SourcePath(line);
  return entry;
}

}  // namespace vantel::bridge
