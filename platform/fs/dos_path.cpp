#include "platform/fs/dos_path.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/text/cp1252.hpp"

namespace vantel::fs {
namespace stdfs = std::filesystem;

namespace {

std::string Quoted(std::string_view dos) { return "\"" + text::Cp1252ToUtf8(dos) + "\""; }

// An unset variable and an empty one look the same to callers. The view points into the
// environment itself, so it must be used before that variable is changed.
std::string_view EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Throwing on anything but a letter keeps the result within 0 to 25, so it can index roots_
// directly; 'd' and 'D' both give 3.
std::size_t DriveIndex(char letter) {
  if (!IsDriveLetter(letter)) {
    throw PathError("\"" + std::string(1, letter) + "\" is not a drive letter");
  }
  return static_cast<std::size_t>(UpperLetter(letter) - 'A');
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The characters a DOS name can never hold (besides the separators).
bool IsForbidden(char c) {
  // Where char is signed, bytes above 0x7F such as 0xE9 are negative and would pass for control
  // characters without this cast.
  const auto b = static_cast<unsigned char>(c);
  if (b < 0x20) return true;
  switch (c) {
    case '<': case '>': case ':': case '"': case '|': case '?': case '*':
      return true;
    default:
      return false;
  }
}

void CheckName(std::string_view name, std::string_view whole) {
  for (const char c : name) {
    if (!IsForbidden(c)) continue;
    const auto b = static_cast<unsigned char>(c);
    const std::string shown = b < 0x20 ? "control character " + std::to_string(b)
                                       : "character \"" + std::string(1, c) + "\"";
    throw PathError(Quoted(whole) + ": the " + shown + " is not allowed in a file name");
  }
}

struct ParsedDos {
  char drive = 'C';
  std::vector<std::string> names;  // Windows-1252, "." and ".." already applied
};

// Works on the text alone, never on the disk: "d:\A\.\B\..\C.TXT" gives drive D and the names A
// and C.TXT. "D:X" reads the same as "D:\X".
ParsedDos ParseDos(std::string_view dos) {
  if (dos.empty()) throw PathError("empty file name");
  ParsedDos parsed;
  std::string_view rest = dos;
  // Only a colon in second place marks a drive; a later one stays in its name and is refused by
  // CheckName.
  if (rest.size() >= 2 && rest[1] == ':') {
    if (!IsDriveLetter(rest[0])) throw PathError(Quoted(dos) + ": not a drive letter before \":\"");
    parsed.drive = UpperLetter(rest[0]);
    rest.remove_prefix(2);
  } else if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1])) {
    throw PathError(Quoted(dos) + ": network paths are not supported");
  }
  std::size_t start = 0;
  // The <= lets a path that is just "D:" pass through once with an empty name. Empty names, from
  // doubled or trailing separators, are dropped, so such a path means the root.
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::string_view name = rest.substr(start, end - start);
    if (name == "..") {
      if (parsed.names.empty()) {
        throw PathError(Quoted(dos) + ": \"..\" leads above the root of drive " +
                        std::string(1, parsed.drive) + ":");
      }
      // Since ".." is applied before the disk is looked at, "LINK\.." means the folder holding
      // LINK even when LINK is a symbolic link to somewhere else.
      parsed.names.pop_back();
    } else if (!name.empty() && name != ".") {
      CheckName(name, dos);
      parsed.names.emplace_back(name);
    }
    start = end + 1;
  }
  return parsed;
}

// A symbolic link whose target is gone still counts as existing, because the link itself is
// examined. A failed lookup counts as missing.
bool Exists(const stdfs::path& p) {
  std::error_code ec;
  return stdfs::symlink_status(p, ec).type() != stdfs::file_type::not_found && !ec;
}

// The entry of `folder` that `name` (Windows-1252) means, compared without
// regard to case; empty when there is none or the folder cannot be read.
std::optional<stdfs::path> FindIgnoringCase(const stdfs::path& folder, std::string_view name) {
  std::error_code ec;
  std::optional<std::string> best;
  // The error_code forms end the loop instead of throwing; if reading fails midway, the best match
  // so far is still returned.
  for (stdfs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string native = it->path().filename().string();
    const auto as_cp1252 = text::Utf8ToCp1252(native);
    if (!as_cp1252 || !text::EqualsIgnoreCase(*as_cp1252, name)) continue;
    // Directory order is arbitrary, so the smallest name in byte order is kept: for "readme",
    // "README" wins over "Readme".
    if (!best || native < *best) best = std::move(native);  // name order: stable choice
  }
  if (!best) return std::nullopt;
  return folder / *best;
}

// The names of a native path below its root directory, without empty ones.
std::vector<std::string> NamesOf(const stdfs::path& absolute) {
  std::vector<std::string> names;
  // A trailing slash yields an empty part, dropped here; "/" therefore gives no names at all and
  // counts as lying above every absolute path.
  for (const auto& part : absolute.relative_path()) {
    if (!part.empty()) names.push_back(part.string());
  }
  return names;
}

stdfs::path NormalRoot(const stdfs::path& root) {
  std::error_code ec;
  stdfs::path absolute = stdfs::absolute(root, ec);
  if (ec) throw PathError("cannot make \"" + root.string() + "\" absolute: " + ec.message());
  absolute = absolute.lexically_normal();
  // Normalizing "/mnt/usb/" keeps the slash, which leaves an empty file name; parent_path takes it
  // off. "/" has no relative part and must stay as it is.
  if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
  return absolute;
}

void MapFromEntry(DriveMap& drives, std::string_view entry) {
  const std::string shown = "VANTEL_DRIVES entry \"" + std::string(entry) + "\"";
  // Three characters are the least that leave something for the folder, so "D=" is refused.
  if (entry.size() < 3 || !IsDriveLetter(entry[0]) || entry[1] != '=') {
    throw PathError(shown + " is not of the form LETTER=FOLDER");
  }
  if (UpperLetter(entry[0]) == 'C') {
    throw PathError(shown + ": C: is the home folder; set VANTEL_HOME to move it");
  }
  const stdfs::path folder(entry.substr(2));
  // Map would accept a relative folder and resolve it against the working directory, so the test
  // has to come before it.
  if (!folder.is_absolute()) throw PathError(shown + ": the folder must be an absolute path");
  drives.Map(entry[0], folder);
}

}  // namespace

stdfs::path HomeFolder() {
  // This folder is used as given, with no "vantel" added below it; a relative value is resolved
  // against the working directory.
  if (const auto home = EnvironmentValue("VANTEL_HOME"); !home.empty()) {
    return NormalRoot(stdfs::path(home));
  }
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (const stdfs::path data(EnvironmentValue("XDG_DATA_HOME")); data.is_absolute()) {
    return NormalRoot(data / "vantel");
  }
  stdfs::path user_home(EnvironmentValue("HOME"));
  if (user_home.empty()) {
    // The strings of the entry point into this buffer, so pw_dir is copied into user_home before
    // the buffer goes. A zero return with found still null means the user has no entry.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
      user_home = found->pw_dir;
    }
  }
  if (user_home.empty()) throw PathError("cannot find the home folder: neither VANTEL_HOME nor HOME is set");
  return NormalRoot(user_home / ".local" / "share" / "vantel");
}

DriveMap DriveMap::FromEnvironment() {
  DriveMap drives;
  drives.Map('C', HomeFolder());
  drives.Map('Z', "/");
  // The list is applied after the defaults, so an entry may replace Z:, and of two entries for one
  // letter the later wins.
  const std::string_view list = EnvironmentValue("VANTEL_DRIVES");
  std::size_t start = 0;
  while (start <= list.size()) {
    // Without a further ";" find returns npos, which min turns into the end of the list. Empty
    // entries are skipped: "D=/a;;E=/b;" maps two drives.
    const std::size_t end = std::min(list.find(';', start), list.size());
    if (end > start) MapFromEntry(drives, list.substr(start, end - start));
    start = end + 1;
  }
  return drives;
}

void DriveMap::Map(char letter, const stdfs::path& root) {
  roots_[DriveIndex(letter)] = NormalRoot(root);
}

std::optional<stdfs::path> DriveMap::Root(char letter) const {
  // Tested first because DriveIndex would throw, while a question about a non-letter is answered
  // with nothing.
  if (!IsDriveLetter(letter)) return std::nullopt;
  return roots_[DriveIndex(letter)];
}

std::vector<char> DriveMap::Letters() const {
  std::vector<char> letters;
  for (std::size_t i = 0; i < roots_.size(); ++i) {
    if (roots_[i]) letters.push_back(static_cast<char>('A' + i));
  }
  return letters;
}

stdfs::path DriveMap::ToNative(std::string_view dos) const {
  const ParsedDos parsed = ParseDos(dos);
  const auto& root = roots_[DriveIndex(parsed.drive)];
  if (!root) throw PathError(Quoted(dos) + ": drive " + std::string(1, parsed.drive) + ": is not mapped");

  stdfs::path native = *root;
  bool folder_exists = true;  // once a name is missing, nothing below it can exist
  for (const auto& name : parsed.names) {
    const stdfs::path exact = native / text::Cp1252ToUtf8(name);
    // With D: at /mnt/usb holding only "Sounds", "D:\SOUNDS\new.sf2" first takes the disk's
    // spelling "Sounds", then finds no new.sf2 and gives /mnt/usb/Sounds/new.sf2. After the first
    // missing name the disk is not asked again.
    if (folder_exists && !Exists(exact)) {
      if (auto found = FindIgnoringCase(native, name)) {
        native = std::move(*found);
        continue;
      }
      folder_exists = false;
    }
    native = exact;
  }
  return native;
}

std::string DriveMap::ToDos(const stdfs::path& native) const {
  std::error_code ec;
  const stdfs::path absolute = stdfs::absolute(native, ec).lexically_normal();
  if (ec) throw PathError("cannot make \"" + native.string() + "\" absolute: " + ec.message());
  const std::vector<std::string> names = NamesOf(absolute);

  std::optional<std::size_t> best_drive;
  std::size_t best_depth = 0;
  for (std::size_t i = 0; i < roots_.size(); ++i) {
    if (!roots_[i]) continue;
    const std::vector<std::string> root_names = NamesOf(*roots_[i]);
    // std::equal reads as many names as the root has, so longer roots must be ruled out first.
    // Whole names are compared, case included: /mnt/usb does not contain /mnt/usb2.
    if (root_names.size() > names.size()) continue;
    if (!std::equal(root_names.begin(), root_names.end(), names.begin())) continue;
    // With Z: at "/" (depth 0) and E: at /mnt/usb (depth 2), "/mnt/usb/A.SF2" becomes "E:\A.SF2".
    // Testing best_drive lets a root of depth 0 in; at equal depth the earlier letter stays.
    if (!best_drive || root_names.size() > best_depth) {
      best_drive = i;
      best_depth = root_names.size();
    }
  }
  if (!best_drive) throw PathError("\"" + absolute.string() + "\" lies on no drive");

  std::string dos{static_cast<char>('A' + *best_drive), ':', '\\'};
  for (std::size_t i = best_depth; i < names.size(); ++i) {
    const auto name = text::Utf8ToCp1252(names[i]);
    if (!name) {
      throw PathError("\"" + absolute.string() + "\": the name \"" + names[i] +
                      "\" cannot be written in Windows-1252");
    }
    // A native name may contain a backslash, which ParseDos would later read as a separator.
    // IsForbidden does not cover separators, hence the extra test.
    for (const char c : *name) {
      if (IsForbidden(c) || c == '\\') {
        throw PathError("\"" + absolute.string() + "\": the name \"" + names[i] +
                        "\" holds a character DOS names cannot hold");
      }
    }
    // The drive prefix already ends in a backslash, so only the second and later names need one
    // before them.
    if (i > best_depth) dos += '\\';
    dos += *name;
  }
  return dos;
}

namespace {
std::mutex& DrivesMutex() {
  static std::mutex mutex;
  return mutex;
}
std::optional<DriveMap>& CurrentDrives() {
  static std::optional<DriveMap> drives;
  return drives;
}
}  // namespace

const DriveMap& Drives() {
  const std::lock_guard lock(DrivesMutex());
  auto& drives = CurrentDrives();
  // If building the map throws, the optional stays empty and the next call tries again.
  if (!drives) drives = DriveMap::FromEnvironment();
  return *drives;
}

void SetDrives(DriveMap drives) {
  const std::lock_guard lock(DrivesMutex());
  CurrentDrives() = std::move(drives);
}

stdfs::path ToNative(std::string_view dos) { return Drives().ToNative(dos); }

std::string ToDos(const stdfs::path& native) { return Drives().ToDos(native); }

std::string ProgramDir() { return "C:\\"; }

std::string WindowsDir() { return "C:\\WINDOWS\\"; }

stdfs::path SettingsFilePath(std::string_view name) {
  if (name.empty()) throw PathError("empty settings file name");
  // "SOUNDS\A.INI" is not bare, so it resolves from the root of C: and not from the Windows
  // directory.
  const bool bare = name.find_first_of(":\\/") == std::string_view::npos;
  return bare ? ToNative(WindowsDir() + std::string(name)) : ToNative(name);
}

void EnsureHomeFolder() {
  for (const std::string& dos : {ProgramDir(), WindowsDir()}) {
    const stdfs::path folder = ToNative(dos);
    std::error_code ec;
    stdfs::create_directories(folder, ec);
    // What counts is whether a folder is there now; ec only supplies the reason for the message.
    if (!stdfs::is_directory(folder)) {
      throw PathError("cannot create the folder \"" + folder.string() + "\"" +
                      (ec ? ": " + ec.message() : std::string(": a file of that name is in the way")));
    }
  }
}

}  // namespace vantel::fs
