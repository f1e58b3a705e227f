#pragma once

// PlayScript files (.mps): one command per line, CR LF, Windows-1252. A
// line starting with "*" is a comment. Otherwise the command word is the
// text before the first blank (the whole line without one), compared in
// upper case and cut to 10 characters; the arguments are the text after
// that blank, trimmed of blanks. This file is the one home of the format:
// the executor reads scripts through it and the editor reads and writes
// them through it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantel::playscript {

// The largest script read, and the most lines it may hold.
inline constexpr std::size_t kMaxScriptFileSize = 4u * 1024u * 1024u;
inline constexpr std::size_t kMaxScriptLines = 32767;  // the run state's index is 16-bit

struct ScriptLine {
  std::string command;    // upper case, at most 10 characters
  std::string arguments;  // trimmed
  friend bool operator==(const ScriptLine&, const ScriptLine&) = default;
};

bool IsComment(std::string_view line);
ScriptLine SplitLine(std::string_view line);
// Blanks (spaces and tabs) removed from both ends.
std::string_view Trim(std::string_view text);
// "bank,file" / "bank,instrument": split at the first ","; each part
// trimmed; no second part when there is no ",".
std::pair<std::string, std::optional<std::string>> SplitAtComma(std::string_view arguments);

struct ScriptRead {
  std::vector<std::string> lines;
  std::optional<std::string> error;  // why it could not be read, in Windows-1252 text
};

// Reads a script named by an absolute DOS path (lines ended by CR LF or LF;
// a regular file of at most kMaxScriptFileSize bytes and kMaxScriptLines
// lines).
ScriptRead ReadScriptFile(std::string_view dos_path);
// Writes the lines, each ended by CR LF, as the whole file: complete or not
// at all (a new file beside it replaces the old one). The reason when it
// failed.
std::optional<std::string> WriteScriptFile(std::string_view dos_path, const std::vector<std::string>& lines);

// A file name of a script line as an absolute DOS path: a relative name is
// taken in the script's own folder (`script_dos_path` is the script's
// path); an absolute one ("X:\..." or "\...", on the script's drive) is
// kept.
std::string ResolveScriptFile(std::string_view name, std::string_view script_dos_path);

}  // namespace vantel::playscript
