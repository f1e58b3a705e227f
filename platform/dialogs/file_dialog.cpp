/*
 * Cuts a dialog's filter text into descriptions and masks, builds the overwrite question and the
 * saved name, and answers dialogs from a script. ParseFileFilter splits at "|" and passes every
 * second part to MasksOf, which splits at ";". The splitting and trimming helpers return views
 * into the caller's text, so the results are copied into strings before they leave.
 */
#include "platform/dialogs/file_dialog.hpp"

#include <string_view>

#include "platform/text/cp1252.hpp"

namespace vantel::dialogs {
namespace {

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// The parts of `text` between the separators, empty ones included.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    // After a final separator start equals the text's length, which substr still accepts: "a|"
    // gives "a" and an empty part.
    start = end + 1;
  }
}

// Blank masks are dropped, so "*.SBK; ;*.SF2" gives two; the result is never empty.
std::vector<std::string> MasksOf(std::string_view masks) {
  std::vector<std::string> result;
  for (const std::string_view mask : Split(masks, ';')) {
    if (const std::string_view trimmed = Trimmed(mask); !trimmed.empty()) result.emplace_back(trimmed);
  }
  if (result.empty()) result.emplace_back("*.*");
  return result;
}

// The last component of a DOS path.
std::string_view FileNameOf(std::string_view dos_path) {
  // The colon counts too, so "C:PIANO.SF2" gives "PIANO.SF2".
  const std::size_t separator = dos_path.find_last_of("\\/:");
  return separator == std::string_view::npos ? dos_path : dos_path.substr(separator + 1);
}

}  // namespace

std::vector<FileFilter> ParseFileFilter(const std::string& filter) {
  std::vector<FileFilter> filters;
  if (Trimmed(filter).empty()) return filters;
  const std::vector<std::string_view> parts = Split(filter, '|');
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    const std::string_view masks = i + 1 < parts.size() ? parts[i + 1] : std::string_view();
    // A trailing "|" leaves an empty pair behind; it names no filter.
    if (Trimmed(parts[i]).empty() && Trimmed(masks).empty()) continue;
    filters.push_back({std::string(Trimmed(parts[i])), MasksOf(masks)});
  }
  return filters;
}

std::string OverwriteQuestion(const std::string& dos_path) {
  return text::ToUpper(FileNameOf(dos_path)) + " already exists.\rDo you want to replace it?";
}

std::string WithDefaultExtension(const std::string& dos_path, const std::string& default_extension) {
  const std::string_view extension = Trimmed(default_extension);
  const std::string_view name = FileNameOf(dos_path);
  // Only the name is searched for a dot: "C:\A.B\SONG" still gets the extension, while "SONG." is
  // kept as it is.
  if (extension.empty() || extension == "." || name.empty() || name.find('.') != std::string_view::npos) {
    return dos_path;
  }
  return dos_path + (extension.front() == '.' ? "" : ".") + std::string(extension);
}

std::optional<std::string> ScriptedFileDialog::Choose(const FileRequest& request) {
  // Recorded before the script is looked at, so cancelled requests are listed too.
  requests_.push_back(request);
  if (script_.empty()) return std::nullopt;
  // Moved out first, because pop_front destroys the element.
  std::optional<std::string> next = std::move(script_.front());
  script_.pop_front();
  return next;
}

}  // namespace vantel::dialogs
