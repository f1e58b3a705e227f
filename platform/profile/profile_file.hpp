#pragma once

// Windows profile (settings) files:
//
//   ; a comment
//   [Section]
//   Key=Value
//
// Sections and keys are compared without regard to case (Windows-1252
// rules); values are Windows-1252 bytes kept exactly as they stand. Blanks
// around names and values are not part of them, and a value enclosed in a
// pair of matching quotes (" or ') reads without them. A line in a section
// without "=" is a key without a value: listed, but read as absent. Lines
// before the first section, comments, blank lines and anything unreadable
// are ignored on reading and kept on writing.
//
// Every operation works on the file itself: reads read it anew (so another
// program's writes are seen at once), writes read it, change it and put the
// complete new contents in place in one step (a temporary file beside it,
// then a rename), keeping the file's permission bits, with CRLF line ends.
// A missing file reads as empty and is created by the first write; a file
// that cannot be read (a folder, no permission, larger than kMaxFileSize)
// reads as empty and refuses writes.
//
// When a section or key occurs twice, reads and writes use the first; an
// erase removes every occurrence of the section.
//
// Writes of the threads of one process are serialised. Two processes that
// write the same file at the same moment may lose one of the two changes
// (each write is complete, never a mixture), as with the system's own
// profile services.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::profile {

// A value longer than this reads cut to its first 255 characters, as the
// system's 256-byte buffers would; a longer value is refused on writing.
inline constexpr std::size_t kMaxValueLength = 255;

// Settings files are small; anything larger is not one.
inline constexpr std::uintmax_t kMaxFileSize = 16 * 1024 * 1024;

// A write that did not happen. what() names the file ("cannot write
// "/path/VANTEL.INI": the file is read-only"), UTF-8 text; the file is
// left as it was.
class ProfileError : public std::runtime_error {
 public:
  ProfileError(std::filesystem::path file, const std::string& reason);
  const std::filesystem::path& file() const noexcept { return file_; }

 private:
  std::filesystem::path file_;
};

// The integer reading rule: decimal with an optional sign, or hexadecimal
// after "0x"/"0X" (up to 32 bits, taken as two's complement, so 0xFFFFFFFF
// is -1); blanks around the number are allowed. Empty for anything else,
// including trailing text ("12abc") and values beyond 32 bits.
std::optional<std::int32_t> ParseInteger(std::string_view text);

class ProfileFile {
 public:
  explicit ProfileFile(std::filesystem::path file) : file_(std::move(file)) {}

  const std::filesystem::path& path() const noexcept { return file_; }

  // The value, empty when the file, the section or the key is absent or the
  // key has no "=".
  std::optional<std::string> Read(std::string_view section, std::string_view key) const;
  std::string ReadText(std::string_view section, std::string_view key,
                       std::string_view default_value) const;
  // ParseInteger of the value, else the default.
  std::int32_t ReadInteger(std::string_view section, std::string_view key,
                           std::int32_t default_value) const;
  // Any number other than 0 is true; no number gives the default.
  bool ReadBoolean(std::string_view section, std::string_view key, bool default_value) const;
  // Key names in file order, each once, with the spelling of the file.
  std::vector<std::string> ListKeys(std::string_view section) const;

  // Replaces the key's value in place, or adds the key after the last key
  // of the section, or adds the section at the end of the file. Throws
  // ProfileError when the file cannot be written or the name or value could
  // not be read back (line breaks, NUL, "]" in a section name, "=" in a
  // key, blanks around a name, a value longer than kMaxValueLength). As with
  // the system's services, blanks around a value and one pair of enclosing
  // quotes are lost on reading; enclose such a value in quotes to keep it.
  void WriteText(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);  // decimal
  void WriteBoolean(std::string_view section, std::string_view key, bool value);          // "1" or "0"

  // Removes the section's header and every line up to the next section.
  // Touches nothing when the section is absent.
  void EraseSection(std::string_view section);

 private:
  std::filesystem::path file_;
};

}  // namespace vantel::profile
