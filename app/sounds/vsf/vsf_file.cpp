/*
 * Reads and writes the editor's line lists and turns .AWB bank lists into the same kind of lines.
 * Both readers take the same path: the DOS path becomes a native one, CheckReadable turns away
 * what should not be opened, and the answer holds either lines or an error text with no lines.
 * Nothing is kept between calls, so the functions can be called in any order. The path helpers at
 * the end work on the text alone, except FileExists, which asks the file system.
 */
#include "app/sounds/vsf/vsf_file.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "bridge/vsf_line.hpp"
#include "platform/fs/dos_path.hpp"
#include "platform/profile/atomic_write.hpp"
#include "platform/profile/profile_file.hpp"
#include "platform/text/cp1252.hpp"
#include "platform/text/text_lines.hpp"

namespace vantel::sounds::vsf {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kAwbSection = "Instrument-List";
constexpr std::string_view kAwbKeyPrefix = "Instrument";
// Counted from 1 like the other columns, so code that indexes the value subtracts 1.
constexpr std::size_t kAwbPathColumn = 11;

std::string Cp1252(const std::string& utf8) { return text::Utf8ToCp1252Lossy(utf8); }

std::string CannotOpen(std::string_view dos_path, const std::string& reason) {
  return "Cannot open " + std::string(dos_path) + ":\r" + reason;
}

std::string TooManyLines(std::string_view dos_path) {
  return CannotOpen(dos_path, "A Virtual SoundFont holds at most " + std::to_string(kMaxLines) + " lines.");
}

// Characters first..first+count-1 (1-based) as far as the value reaches.
std::string_view Columns(std::string_view value, std::size_t first, std::size_t count) {
  // substr throws when it starts past the end, so a short value must be caught here: "001" asked
  // for column 5 gives an empty view.
  if (first > value.size()) return {};
  return value.substr(first - 1, count);
}

// A path that ends in a separator gives its own length, so the name is empty and substr at that
// position is still valid. "C:A.VSF" gives 2.
std::size_t NameStart(std::string_view dos_path) {
  const std::size_t separator = dos_path.find_last_of("\\/:");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

// The native file to read, or the reason it cannot be read.
std::optional<std::string> CheckReadable(const stdfs::path& native, std::string_view dos_path) {
  std::error_code error;
  const stdfs::file_status status = stdfs::status(native, error);
  if (error || !stdfs::exists(status)) return CannotOpen(dos_path, "The file does not exist.");
  // Tested before anything opens the path: opening a named pipe, for example, would wait for a
  // writer.
  if (!stdfs::is_regular_file(status)) return CannotOpen(dos_path, "It is not a file.");
  const std::uintmax_t size = stdfs::file_size(native, error);
  if (error) return CannotOpen(dos_path, Cp1252(error.message()));
  if (size > kMaxFileSize) return CannotOpen(dos_path, "The file is too large for a Virtual SoundFont.");
  return std::nullopt;
}

}  // namespace

// The loader's own rule, so the editor and the loader skip the same lines.
bool IsCommentOrBlank(std::string_view line) {
  return bridge::IsVsfComment(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
}

LinesRead ReadVsfFile(std::string_view dos_path) {
  stdfs::path native;
  try {
    native = fs::ToNative(dos_path);
  } catch (const fs::PathError& error) {
    return {{}, CannotOpen(dos_path, Cp1252(error.what()))};
  }
  if (auto refused = CheckReadable(native, dos_path)) return {{}, std::move(refused)};
  std::ifstream file(native, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A failed open sets the fail bit without the end-of-file bit. Without this test such a file
  // would come back as an empty list.
  if (!file.good() && !file.eof()) return {{}, CannotOpen(dos_path, "The file cannot be read.")};
  // The file may have grown since CheckReadable asked for its size, so the bytes really read are
  // measured again.
  if (bytes.size() > kMaxFileSize) return {{}, CannotOpen(dos_path, "The file is too large for a Virtual SoundFont.")};
  LinesRead read{text::SplitLines(bytes), std::nullopt};
  if (read.lines.size() > kMaxLines) return {{}, TooManyLines(dos_path)};
  return read;
}

std::optional<std::string> WriteVsfFile(std::string_view dos_path, const std::vector<std::string>& lines) {
  const std::string cannot_save = "Cannot save " + std::string(dos_path) + ":\r";
  try {
    // The path conversion is inside the try too, so a path with no native form is reported in the
    // same way as a failed write.
    profile::ReplaceFileContents(fs::ToNative(dos_path), text::JoinLines(lines));
  } catch (const fs::PathError& error) {
    return cannot_save + Cp1252(error.what());
  } catch (const profile::ProfileError& error) {
    return cannot_save + Cp1252(error.what());
  } catch (const std::exception& error) {
    return cannot_save + Cp1252(error.what());
  }
  return std::nullopt;
}

// For example "001 002 = D:\A.SF2[005]" becomes "002:001=000:005-D:\A.SF2": the first two numbers
// change places and the path moves to the end.
std::string ConvertAwbValue(std::string_view value) {
  const std::size_t bracket = value.find('[');
  std::string_view preset;
  std::string_view path;
  if (bracket != std::string_view::npos) {
    preset = value.substr(bracket + 1, 3);
    // With a bracket before column 11 the unsigned subtraction would wrap to a huge count, so path
    // stays empty instead.
    if (bracket + 1 > kAwbPathColumn) path = value.substr(kAwbPathColumn - 1, bracket - (kAwbPathColumn - 1));
  }
  std::string line;
  line.append(Columns(value, 5, 3)).append(":").append(Columns(value, 1, 3));
  line.append("=000:").append(preset).append("-").append(path);
  return line;
}

LinesRead ReadAwbFile(std::string_view dos_path, std::size_t room) {
  stdfs::path native;
  try {
    native = fs::ToNative(dos_path);
  } catch (const fs::PathError& error) {
    return {{}, CannotOpen(dos_path, Cp1252(error.what()))};
  }
  if (auto refused = CheckReadable(native, dos_path)) return {{}, std::move(refused)};
  const profile::ProfileFile awb(native);
  LinesRead read;
  for (std::size_t number = 1;; ++number) {
    const std::optional<std::string> value = awb.Read(kAwbSection, std::string(kAwbKeyPrefix) + std::to_string(number));
    if (!value || value->empty()) break;
    // Tested only once a further value is found, so a list that exactly fills room is accepted.
    // One entry more drops the lines already converted.
    if (read.lines.size() == room) return {{}, TooManyLines(dos_path)};
    read.lines.push_back(ConvertAwbValue(*value));
  }
  return read;
}

std::string AwbTargetPath(std::string_view dos_path) {
  std::string upper = text::ToUpper(dos_path);
  const std::size_t name = NameStart(upper);
  const std::size_t dot = upper.rfind('.');
  // In "D:\SF.OLD\BANK" the last dot is at 5 and the name starts at 10, so nothing is cut and the
  // result is "D:\SF.OLD\BANK.VSF".
  if (dot != std::string::npos && dot >= name) upper.resize(dot);
  return upper + ".VSF";
}

std::string FileNameOf(std::string_view dos_path) { return std::string(dos_path.substr(NameStart(dos_path))); }

std::string UpperExtension(std::string_view dos_path) {
  const std::string_view name = dos_path.substr(NameStart(dos_path));
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : text::ToUpper(name.substr(dot));
}

std::string FolderOf(std::string_view dos_path) { return std::string(dos_path.substr(0, NameStart(dos_path))); }

bool FileExists(std::string_view dos_path) {
  try {
    std::error_code error;
    // The overload with an error code does not throw for a failed query; it answers false. A
    // folder at the path also counts as existing.
    return stdfs::exists(fs::ToNative(dos_path), error);
  } catch (const fs::PathError&) {
    return false;
  }
}

}  // namespace vantel::sounds::vsf
