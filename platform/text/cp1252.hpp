#pragma once

// Windows-1252 is the character set of every string inside the system: names
// in records, settings files, DOS paths. Strings are held as their 8-bit
// bytes in std::string; conversion to UTF-8 happens only where a native file
// name or the desktop's display needs it.

#include <optional>
#include <string>
#include <string_view>

namespace vantel::text {

// Every byte has a character: the five bytes Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 controls of the same
// value, so that any byte string survives the trip to UTF-8 and back.
std::string Cp1252ToUtf8(std::string_view cp1252);

// Empty when the text is not valid UTF-8 or holds a character that
// Windows-1252 cannot represent.
std::optional<std::string> Utf8ToCp1252(std::string_view utf8);

// For display text only: invalid sequences and characters outside
// Windows-1252 become `replacement`.
std::string Utf8ToCp1252Lossy(std::string_view utf8, char replacement = '?');

// Case mapping as Windows does it for this code page: ASCII letters, the
// accented Latin-1 letters and the pairs Š/š, Œ/œ, Ž/ž, Ÿ/ÿ. Other bytes
// (ß, µ, digits, punctuation) map to themselves.
char ToUpper(char c);
char ToLower(char c);
std::string ToUpper(std::string_view cp1252);

// The comparison of profile sections and keys and of DOS file names.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace vantel::text
