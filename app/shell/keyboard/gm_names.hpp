#pragma once

// The General MIDI program names, by program number, as the program shows
// them where the card manager cannot name what a bank holds.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::keyboard {

inline constexpr int kProgramCount = 128;
inline constexpr std::size_t kMaxProgramNameLength = 25;

// Index = program number 0..127.
const std::array<std::string_view, kProgramCount>& GeneralMidiProgramNames();

// One line of the program list without the card manager: the program
// number in three digits, ":" and the name ("000:Acoustic Grand Piano").
// A number outside 0..127 gives an empty string.
std::string GeneralMidiProgramLine(int program);

// The 128 lines, in program order.
std::vector<std::string> GeneralMidiProgramList();

}  // namespace vantel::keyboard
