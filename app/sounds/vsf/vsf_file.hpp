#pragma once

// The Virtual SoundFont editor's files: .VSF lists read (CRLF or LF) and
// written (CRLF, Windows-1252, complete beside the target, then renamed into
// place), and .AWB bank lists converted into .VSF lines. Every path is a DOS
// path; every error is text for the user (Windows-1252).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::sounds::vsf {

// The line fields are three digits wide: an index above 999, or a line
// count above it (the information window numbers added lines by the count),
// would shift the columns.
inline constexpr int kMaxIndex = 999;
inline constexpr std::size_t kMaxLines = 999;
// A list of kMaxLines lines is a few hundred kilobytes; anything much larger
// is not a Virtual SoundFont.
inline constexpr std::size_t kMaxFileSize = 4 * 1024 * 1024;
// What reaches the manager as one string (LOADVSFINSTR's line).
inline constexpr std::size_t kMaxLineLength = 255;
// "*" and at most this many characters.
inline constexpr std::size_t kMaxCommentLength = 80;

// Lines read, or why not.
struct LinesRead {
  std::vector<std::string> lines;
  std::optional<std::string> error;
};

// A comment ("*") or a blank line: neither loads anything, and the editor's
// checks pass over both.
bool IsCommentOrBlank(std::string_view line);

// The whole .VSF file. Refused (with the reason): a path with no native
// form, a missing or unreadable file, a folder or device, a file larger
// than kMaxFileSize or with more than kMaxLines lines.
LinesRead ReadVsfFile(std::string_view dos_path);
// Writes the lines as the whole file, complete or not at all; the reason
// when that failed (the old file, if any, is then untouched).
std::optional<std::string> WriteVsfFile(std::string_view dos_path, const std::vector<std::string>& lines);

// One .AWB "InstrumentN" value as a .VSF line: columns 5-7 (bank index),
// ":", columns 1-3 (program index), "=000:", the three characters after the
// first "[" (source preset), "-", column 11 up to that "[" (the SoundFont).
// Parts a short value or one without "[" lacks are empty, so the line is
// refused when it is loaded rather than naming another preset.
std::string ConvertAwbValue(std::string_view value);
// The .AWB file's section "Instrument-List", keys Instrument1, Instrument2,
// ... up to the first missing or empty one, converted. A file without the
// section gives no lines. More than `room` lines are refused.
LinesRead ReadAwbFile(std::string_view dos_path, std::size_t room);
// Where the converted list is saved: the path in upper case with its final
// extension (".AWB") replaced by ".VSF"; a dot in a folder name stays.
std::string AwbTargetPath(std::string_view dos_path);

// The file name without its folder ("D:\SF\A.VSF" -> "A.VSF").
std::string FileNameOf(std::string_view dos_path);
// The file name's extension in upper case with its dot (".AWB"), empty when
// it has none.
std::string UpperExtension(std::string_view dos_path);
// The folder with its final "\" ("D:\SF\"), empty for a bare name.
std::string FolderOf(std::string_view dos_path);

// Whether a file exists at the DOS path (false for a path with no native
// form).
bool FileExists(std::string_view dos_path);

}  // namespace vantel::sounds::vsf
