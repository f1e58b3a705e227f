#include "app/browser/dos_browser.hpp"

#include <algorithm>
#include <system_error>

#include "platform/text/cp1252.hpp"

namespace vantel::browser {
namespace stdfs = std::filesystem;

namespace {

// "*" any run of characters, "?" exactly one, everything else itself
// without regard to case.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
  std::size_t n = 0, p = 0;
  std::size_t star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || text::ToUpper(pattern[p]) == text::ToUpper(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// As on DOS, "NAME.*" also takes a name without any extension ("*.*"
// every name).
bool MatchesOne(std::string_view name, std::string_view pattern) {
  if (MatchesPattern(name, pattern)) return true;
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         name.find('.') == std::string_view::npos && MatchesPattern(name, pattern.substr(0, pattern.size() - 2));
}

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

char Upper(char letter) { return (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter; }

// The Windows-1252 form of a native name when DOS could name it: not
// hidden the Unix way, representable, and free of the characters a DOS name
// cannot hold.
std::optional<std::string> DosName(const stdfs::path& native_name) {
  const std::string utf8 = native_name.string();
  if (utf8.empty() || utf8.front() == '.') return std::nullopt;
  std::optional<std::string> name = text::Utf8ToCp1252(utf8);
  if (!name) return std::nullopt;
  const bool forbidden = std::any_of(name->begin(), name->end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"|?*\\").find(c) != std::string_view::npos;
  });
  if (forbidden) return std::nullopt;
  return name;
}

enum class EntryKind { Folder, File };

// The names of one kind in a native folder, sorted without regard to case;
// a folder that cannot be read, or stops being readable, gives what was read.
std::vector<std::string> ListNames(const stdfs::path& folder, EntryKind kind, std::string_view mask) {
  std::vector<std::string> names;
  std::error_code ec;
  for (stdfs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    const bool wanted = kind == EntryKind::Folder ? it->is_directory(type_ec) : it->is_regular_file(type_ec);
    if (type_ec || !wanted) continue;
    std::optional<std::string> name = DosName(it->path().filename());
    if (!name) continue;
    if (kind == EntryKind::File && !MatchesMask(*name, mask)) continue;
    names.push_back(std::move(*name));
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const std::string upper_a = text::ToUpper(a), upper_b = text::ToUpper(b);
    return upper_a != upper_b ? upper_a < upper_b : a < b;
  });
  return names;
}

bool IsReadableFolder(const stdfs::path& folder) {
  std::error_code ec;
  if (!stdfs::is_directory(folder, ec)) return false;
  const stdfs::directory_iterator it(folder, ec);
  return !ec;
}

}  // namespace

bool MatchesMask(std::string_view file_name, std::string_view mask) {
  bool any_pattern = false;
  std::size_t start = 0;
  while (start <= mask.size()) {
    const std::size_t end = std::min(mask.find(';', start), mask.size());
    const std::string_view pattern = Trimmed(mask.substr(start, end - start));
    if (!pattern.empty()) {
      any_pattern = true;
      if (MatchesOne(file_name, pattern)) return true;
    }
    start = end + 1;
  }
  return !any_pattern;  // an empty mask hides nothing
}

DosBrowser::DosBrowser(const fs::DriveMap& drives) : drives_(drives) {}

std::vector<char> DosBrowser::Drives() const { return drives_.Letters(); }

bool DosBrowser::SetDrive(char letter) {
  const std::optional<stdfs::path> root = drives_.Root(letter);
  if (!root || !IsReadableFolder(*root)) return false;
  folder_ = std::string{Upper(letter), ':', '\\'};
  return true;
}

bool DosBrowser::SetFolder(std::string_view dos_folder) {
  if (dos_folder.size() < 2 || dos_folder[1] != ':') return false;  // absolute folders only
  const std::optional<stdfs::path> root = drives_.Root(dos_folder[0]);
  if (!root) return false;
  stdfs::path native;
  try {
    native = drives_.ToNative(dos_folder);
  } catch (const fs::PathError&) {
    return false;
  }
  if (!IsReadableFolder(native)) return false;
  // The names as they are on disk, under the drive asked for (a folder may
  // also lie on another drive: Z:\ holds them all).
  std::string folder{Upper(dos_folder[0]), ':', '\\'};
  for (const stdfs::path& part : native.lexically_relative(*root)) {
    if (part.empty() || part == ".") continue;
    const std::optional<std::string> name = text::Utf8ToCp1252(part.string());
    if (!name) return false;
    folder += *name;
    folder += '\\';
  }
  folder_ = std::move(folder);
  return true;
}

bool DosBrowser::Enter(std::string_view subfolder) {
  if (subfolder == "..") {
    if (folder_.size() <= 3) return false;  // at the drive's root
    const std::size_t parent_end = folder_.find_last_of('\\', folder_.size() - 2);
    return SetFolder(std::string_view(folder_).substr(0, parent_end + 1));
  }
  if (subfolder.empty() || subfolder.find_first_of("\\/") != std::string_view::npos || subfolder == ".") {
    return false;
  }
  return SetFolder(folder_ + std::string(subfolder));
}

std::optional<stdfs::path> DosBrowser::NativeFolder() const {
  try {
    return drives_.ToNative(folder_);
  } catch (const fs::PathError&) {
    return std::nullopt;
  }
}

std::vector<std::string> DosBrowser::SubFolders() const {
  const std::optional<stdfs::path> native = NativeFolder();
  return native ? ListNames(*native, EntryKind::Folder, {}) : std::vector<std::string>{};
}

std::vector<std::string> DosBrowser::Files() const {
  const std::optional<stdfs::path> native = NativeFolder();
  return native ? ListNames(*native, EntryKind::File, mask_) : std::vector<std::string>{};
}

}  // namespace vantel::browser
