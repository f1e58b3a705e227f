/*
 * Loads a settings file into a list of lines, finds sections and keys by scanning that list, and
 * makes a change by editing the list and writing it back whole. Lines it does not understand
 * survive a write because they stay in the list as text. Reads keep nothing between calls and take
 * a load error as an empty file; writes throw ProfileError on it, and hold one process-wide mutex
 * from load to save. The parsers return views into the loaded lines, so the list must outlive them
 * and stay unedited while they are in use.
 */
#include "platform/profile/profile_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <mutex>
#include <system_error>

#include "platform/profile/atomic_write.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::profile {
namespace stdfs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;  // without their line ends

std::string ErrnoText(int error) { return std::generic_category().message(error); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The file's lines, or the reason it cannot be read. A missing file has no
// lines. Opened non-blocking so that a FIFO in its place cannot hang us.
struct Loaded {
  // Stays empty when `error` is set, since the bytes are split only after the whole file was read.
  Lines lines;
  std::string error;  // empty when the lines are the file's contents
};

Loaded Load(const stdfs::path& file) {
  Loaded loaded;
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is no error, which lets the first write create it.
    if (errno != ENOENT) loaded.error = ErrnoText(errno);
    return loaded;
  }
  std::string bytes;
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    loaded.error = ErrnoText(errno);
  } else if (S_ISDIR(status.st_mode)) {
    loaded.error = "it is a folder";
  } else if (!S_ISREG(status.st_mode)) {
    loaded.error = "it is not a regular file";
  } else if (static_cast<std::uintmax_t>(status.st_size) > kMaxFileSize) {
    loaded.error = "it is too large for a settings file";
  } else {
    char buffer[8192];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got == 0) break;
      if (got < 0) {
        if (errno == EINTR) continue;
        loaded.error = ErrnoText(errno);
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(got));
      // The size from fstat is only a snapshot, so the limit is checked again on the bytes that
      // really arrived.
      if (bytes.size() > kMaxFileSize) {  // grew while we read
        loaded.error = "it is too large for a settings file";
        break;
      }
    }
  }
  ::close(fd);
  // Drops what was read before a failure: a partial list, once saved, would cut the file short.
  if (!loaded.error.empty()) return loaded;

  std::size_t start = 0;
  // Text after the last line feed still counts as a line, but a final line feed adds no empty one:
  // "a\r\nb" and "a\r\nb\r\n" both give "a" and "b".
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + start, end - start);
    // Accepts LF and CRLF files alike; Save then ends every line with CRLF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    loaded.lines.emplace_back(line);
    start = end + 1;
  }
  return loaded;
}

// Writes are read-modify-write; two threads of this process must not
// interleave them and lose one another's change.
std::mutex& WriteMutex() {
  // One mutex for all ProfileFile objects, since two of them may name the same file.
  static std::mutex mutex;
  return mutex;
}

// Turns a load error into an exception, so that a file which could not be read is not replaced by
// a nearly empty one.
Lines LoadForWriting(const stdfs::path& file) {
  Loaded loaded = Load(file);
  if (!loaded.error.empty()) throw ProfileError(file, loaded.error);
  return std::move(loaded.lines);
}

void Save(const stdfs::path& file, const Lines& lines) {
  std::string contents;
  for (const auto& line : lines) {
    contents += line;
    contents += "\r\n";
  }
  ReplaceFileContents(file, contents);
}

// The name ends at the first "]" and text after it is ignored: "[ Midi ] x" gives "Midi". Without
// a "]" the line is no header and does not end the section before it.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

struct KeyLine {
  std::string_view key;
  std::optional<std::string_view> value;  // empty without "="
};

// Splits at the first "=", so "a=b=c" is key "a" with value "b=c". Comments, blank lines, lines
// starting with "[" and lines with nothing before the "=" give no key.
std::optional<KeyLine> ParseKeyLine(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() == ';' || line.front() == '[') return std::nullopt;
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return KeyLine{line, std::nullopt};
  const std::string_view key = Trim(line.substr(0, equals));
  if (key.empty()) return std::nullopt;
  return KeyLine{key, Trim(line.substr(equals + 1))};
}

// Lines [header, end) of a section: its header up to the next header.
struct Range {
  std::size_t header;
  std::size_t end;
};

// `from` lets EraseSection continue its search where it last removed something.
std::optional<Range> FindSection(const Lines& lines, std::string_view section, std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    const auto name = SectionName(lines[i]);
    if (!name || !text::EqualsIgnoreCase(*name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && !SectionName(lines[end])) ++end;
    return Range{i, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> FindKey(const Lines& lines, Range range, std::string_view key) {
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    const auto parsed = ParseKeyLine(lines[i]);
    if (parsed && text::EqualsIgnoreCase(parsed->key, key)) return i;
  }
  return std::nullopt;
}

// The quotes go before the cut: a value of 257 bytes with its quotes keeps all 255 inside, whereas
// cutting first would lose the closing quote and leave the opening one. A lone quote character
// stays.
std::string Unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value.substr(0, kMaxValueLength));
}

// The explicit length 3 is needed because a plain literal would end at its NUL.
bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; }

// Refuses names that Load and the parsers would read back differently: section "a]b" would return
// as "a", and a name with outer blanks would come back trimmed and not match.
void CheckName(const stdfs::path& file, std::string_view what, std::string_view name, std::string_view forbidden) {
  const std::string shown = std::string(what) + " \"" + text::Cp1252ToUtf8(name) + "\"";
  if (name.empty()) throw ProfileError(file, "empty " + std::string(what) + " name");
  if (HasLineBreakOrNul(name)) throw ProfileError(file, "the " + shown + " holds a line break or NUL");
  if (Trim(name) != name) throw ProfileError(file, "the " + shown + " begins or ends with a blank");
  if (name.find_first_of(forbidden) != name.npos) {
    throw ProfileError(file, "the " + shown + " holds one of " + std::string(forbidden));
  }
}

void CheckEntry(const stdfs::path& file, std::string_view section, std::string_view key, std::string_view value) {
  CheckName(file, "section", section, "]");
  CheckName(file, "key", key, "=");
  // front() needs a non-empty key, which CheckName has just ensured. Such a key would be skipped
  // by ParseKeyLine as a header or comment.
  if (key.front() == '[' || key.front() == ';') {
    throw ProfileError(file, "the key \"" + text::Cp1252ToUtf8(key) + "\" begins with \"[\" or \";\"");
  }
  if (HasLineBreakOrNul(value)) throw ProfileError(file, "the value holds a line break or NUL");
  if (value.size() > kMaxValueLength) {
    throw ProfileError(file, "the value of \"" + text::Cp1252ToUtf8(key) + "\" is longer than " +
                                 std::to_string(kMaxValueLength) + " characters");
  }
}

// Succeeds only if the whole text is one number that fits Int. from_chars stops quietly at the
// first foreign character, so "12abc" is caught by comparing `stop` with the end.
template <typename Int>
std::optional<Int> ParseDigits(std::string_view digits, int base) {
  Int value{};
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
  if (digits.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

// The base class is initialised before file_, so the message is built before the path is moved
// away.
ProfileError::ProfileError(stdfs::path file, const std::string& reason)
    : std::runtime_error("cannot write \"" + file.string() + "\": " + reason), file_(std::move(file)) {}

std::optional<std::int32_t> ParseInteger(std::string_view text) {
  text = Trim(text);
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // Parsed as unsigned because values above 0x7FFFFFFF do not fit the signed type; the cast
    // below then turns 0x80000000 into -2147483648.
    const auto bits = ParseDigits<std::uint32_t>(text.substr(2), 16);
    if (!bits) return std::nullopt;
    return static_cast<std::int32_t>(*bits);
  }
  // from_chars takes "-" but not "+"; "+-5" must not slip through.
  if (text.size() >= 2 && text[0] == '+' && text[1] >= '0' && text[1] <= '9') text.remove_prefix(1);
  return ParseDigits<std::int32_t>(text, 10);
}

std::optional<std::string> ProfileFile::Read(std::string_view section, std::string_view key) const {
  const Loaded loaded = Load(file_);
  const auto range = FindSection(loaded.lines, section);
  if (!range) return std::nullopt;
  const auto line = FindKey(loaded.lines, *range, key);
  if (!line) return std::nullopt;
  const auto value = ParseKeyLine(loaded.lines[*line])->value;
  if (!value) return std::nullopt;
  // Copies the value out of `loaded`, which ends with this call.
  return Unquoted(*value);
}

std::string ProfileFile::ReadText(std::string_view section, std::string_view key,
                                  std::string_view default_value) const {
  auto value = Read(section, key);
  // The default stands in only for an absent value; "Key=" gives an empty string.
  return value ? std::move(*value) : std::string(default_value);
}

std::int32_t ProfileFile::ReadInteger(std::string_view section, std::string_view key,
                                      std::int32_t default_value) const {
  const auto value = Read(section, key);
  // Read has already removed enclosing quotes, so "12" in quotes counts as 12.
  const auto number = value ? ParseInteger(*value) : std::nullopt;
  return number.value_or(default_value);
}

bool ProfileFile::ReadBoolean(std::string_view section, std::string_view key, bool default_value) const {
  // The default travels as 1 or 0, so text that is no number, such as "yes", gives it back
  // unchanged.
  return ReadInteger(section, key, default_value ? 1 : 0) != 0;
}

std::vector<std::string> ProfileFile::ListKeys(std::string_view section) const {
  const Loaded loaded = Load(file_);
  std::vector<std::string> keys;
  const auto range = FindSection(loaded.lines, section);
  if (!range) return keys;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    const auto parsed = ParseKeyLine(loaded.lines[i]);
    if (!parsed) continue;
    bool seen = false;
    // Compared without case, so "Port" followed by "PORT" is listed once, as "Port".
    for (const auto& key : keys) seen = seen || text::EqualsIgnoreCase(key, parsed->key);
    if (!seen) keys.emplace_back(parsed->key);
  }
  return keys;
}

void ProfileFile::WriteText(std::string_view section, std::string_view key, std::string_view value) {
  CheckEntry(file_, section, key, value);
  // Taken before the load and held until the save, so no other thread's write falls between them.
  const std::lock_guard lock(WriteMutex());
  Lines lines = LoadForWriting(file_);
  const auto range = FindSection(lines, section);
  if (!range) {
    // Sets the new section off with a blank line, unless the file is empty or already ends in one.
    if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + std::string(section) + "]");
    lines.push_back(std::string(key) + "=" + std::string(value));
  } else if (const auto line = FindKey(lines, *range, key)) {
    // The key keeps the spelling it has in the file.
    const std::string existing_key(ParseKeyLine(lines[*line])->key);
    // The line is rebuilt, so blanks around the "=" go: "Port = 5" becomes "Port=7".
    lines[*line] = existing_key + "=" + std::string(value);
  } else {
    // Starts at the header, so a section without keys gets its first one right below it. Blank
    // lines and comments after the last key stay below the new one: with the header at 2, keys at
    // 3 and 4 and a blank at 5, the key goes in at 5.
    std::size_t after = range->header;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
      if (ParseKeyLine(lines[i])) after = i;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after + 1),
                 std::string(key) + "=" + std::string(value));
  }
  Save(file_, lines);
}

void ProfileFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  WriteText(section, key, std::to_string(value));
}

void ProfileFile::WriteBoolean(std::string_view section, std::string_view key, bool value) {
  WriteText(section, key, value ? "1" : "0");
}

void ProfileFile::EraseSection(std::string_view section) {
  const std::lock_guard lock(WriteMutex());
  Lines lines = LoadForWriting(file_);
  bool erased = false;
  for (auto range = FindSection(lines, section); range; range = FindSection(lines, section, range->header)) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(range->header),
                lines.begin() + static_cast<std::ptrdiff_t>(range->end));
    erased = true;
  }
  // Without a match nothing is written, so a missing file is not created either.
  if (erased) Save(file_, lines);
}

}  // namespace vantel::profile
