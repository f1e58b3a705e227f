#pragma once

// Text files the user edits (.VSF, .mps): read with CR LF or LF line ends,
// written with CR LF.

#include <string>
#include <string_view>
#include <vector>

namespace vantel::text {

// The file's text split into lines: LF or CR LF ends a line, a last line
// without an end counts, nothing after the last end does; a lone CR stays
// in its line.
std::vector<std::string> SplitLines(std::string_view bytes);
// Every line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

}  // namespace vantel::text
