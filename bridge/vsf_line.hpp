#pragma once
// One line of a Virtual SoundFont (.VSF) file, read by its fixed columns:
//
//   BBB:PPP=bbb:ppp-D:\PATH\FILE.SF2/Name
//
// BBB:PPP the bank and program the preset is loaded under, bbb:ppp its bank
// and preset in the source file, then the source file's path up to the next
// "/"; the name after it is for people only. A line starting with "*" is a
// comment.

#include <cstdint>
#include <span>
#include <stdexcept>

namespace vantel::bridge {

// A number field of a Virtual SoundFont line that is not a decimal integer.
// what() is the text the user sees: "'x' is not a valid integer value".
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct VsfEntry {
  std::int16_t bank = 0;  // 0 stands for bank 128; the loader places it there
  std::int16_t program = 0;
  std::int16_t source_bank = 0;
  std::int16_t source_preset = 0;
  std::span<const std::uint8_t> file_name;  // a view into the line
};

// A comment ("*" first) or a blank line (nothing but blanks): no entry.
bool IsVsfComment(std::span<const std::uint8_t> line);

// Throws ConversionError naming the first number field,
// in the order bank, program, source preset, source bank, that is not a
// decimal integer. Short lines give short (possibly empty) fields.
VsfEntry ParseVsfEntry(std::span<const std::uint8_t> line);

}  // namespace vantel::bridge
