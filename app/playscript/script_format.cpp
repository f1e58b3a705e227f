/*
 * Splits PlayScript lines into their parts, reads and writes whole script files, and resolves the
 * file names found in script lines. Failures come back as values: ReadScriptFile returns no lines
 * and an error text, WriteScriptFile returns the text itself, and an empty optional means success.
 * Script text stays in Windows-1252, while messages from exceptions and the system are converted
 * from UTF-8 before they are joined to it.
 */
#include "app/playscript/script_format.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/fs/dos_path.hpp"
#include "platform/profile/atomic_write.hpp"
#include "platform/profile/profile_file.hpp"
#include "platform/text/cp1252.hpp"
#include "platform/text/text_lines.hpp"

namespace vantel::playscript {
namespace {

namespace stdfs = std::filesystem;

constexpr std::size_t kCommandLength = 10;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Cp1252(const std::string& utf8) { return text::Utf8ToCp1252Lossy(utf8); }

std::string CannotOpen(std::string_view dos_path, std::string_view reason) {
  return "Cannot open " + std::string(dos_path) + ":\r" + std::string(reason);
}

}  // namespace

bool IsComment(std::string_view line) { return !line.empty() && line.front() == '*'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Only a space ends the command word. "play  a.mid " gives "PLAY" and "a.mid"; "abcdefghijklm x"
// gives "ABCDEFGHIJ" and "x", because the cut shortens the command and not the arguments. A line
// that starts with a space has an empty command.
ScriptLine SplitLine(std::string_view line) {
  const std::size_t blank = line.find(' ');
  std::string command(line.substr(0, std::min(blank, line.size())).substr(0, kCommandLength));
  // The character goes through unsigned char because toupper is undefined for negative values,
  // which Windows-1252 letters above 127 can have as plain char.
  std::transform(command.begin(), command.end(), command.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  std::string arguments = blank == std::string_view::npos ? std::string() : std::string(Trim(line.substr(blank + 1)));
  return {std::move(command), std::move(arguments)};
}

// Later commas stay in the second part: "1, a,b.mid" gives "1" and "a,b.mid". "5," gives an empty
// second part, which differs from having none.
std::pair<std::string, std::optional<std::string>> SplitAtComma(std::string_view arguments) {
  const std::size_t comma = arguments.find(',');
  if (comma == std::string_view::npos) return {std::string(Trim(arguments)), std::nullopt};
  return {std::string(Trim(arguments.substr(0, comma))), std::string(Trim(arguments.substr(comma + 1)))};
}

ScriptRead ReadScriptFile(std::string_view dos_path) {
  stdfs::path native;
  try {
    native = fs::ToNative(dos_path);
  } catch (const fs::PathError& error) {
    return {{}, CannotOpen(dos_path, Cp1252(error.what()))};
  }
  std::error_code error;
  const stdfs::file_status status = stdfs::status(native, error);
  if (error || !stdfs::exists(status)) return {{}, CannotOpen(dos_path, "The file does not exist.")};
  if (!stdfs::is_regular_file(status)) return {{}, CannotOpen(dos_path, "It is not a file.")};
  // The size is checked before the buffer is allocated, so an oversized file costs no memory.
  const std::uintmax_t size = stdfs::file_size(native, error);
  if (error) return {{}, CannotOpen(dos_path, Cp1252(error.message()))};
  if (size > kMaxScriptFileSize) return {{}, CannotOpen(dos_path, "The file is too large for a PlayScript.")};
  std::ifstream file(native, std::ios::binary);
  if (!file) return {{}, CannotOpen(dos_path, "The file cannot be read.")};
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(size));
  file.read(bytes.data(), static_cast<std::streamsize>(size));
  // Fewer bytes than announced, as when the file has shrunk meanwhile, is an error and not a
  // shorter script.
  if (static_cast<std::uintmax_t>(file.gcount()) != size) return {{}, CannotOpen(dos_path, "The file cannot be read.")};
  ScriptRead read{text::SplitLines(bytes), std::nullopt};
  if (read.lines.size() > kMaxScriptLines) {
    return {{}, CannotOpen(dos_path, "A PlayScript holds at most " + std::to_string(kMaxScriptLines) + " lines.")};
  }
  return read;
}

std::optional<std::string> WriteScriptFile(std::string_view dos_path, const std::vector<std::string>& lines) {
  const std::string cannot_save = "Cannot save " + std::string(dos_path) + ":\r";
  // Both the path conversion and the writing can throw, so one handler turns either into the
  // returned message.
  try {
    profile::ReplaceFileContents(fs::ToNative(dos_path), text::JoinLines(lines));
  } catch (const std::exception& error) {
    return cannot_save + Cp1252(error.what());
  }
  return std::nullopt;
}

std::string ResolveScriptFile(std::string_view name, std::string_view script_dos_path) {
  const bool has_drive = name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
  if (has_drive) return std::string(name);
  const bool script_has_drive = script_dos_path.size() >= 2 && script_dos_path[1] == ':';
  if (!name.empty() && name.front() == '\\') {
    return script_has_drive ? std::string(script_dos_path.substr(0, 2)) + std::string(name) : std::string(name);
  }
  const std::size_t separator = script_dos_path.find_last_of('\\');
  if (separator == std::string_view::npos) return std::string(name);
  return std::string(script_dos_path.substr(0, separator + 1)) + std::string(name);
}

}  // namespace vantel::playscript
