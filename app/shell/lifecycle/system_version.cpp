/*
 * Turns a version text from the environment into a version word, falling back to the built-in
 * version when the variable is unset or does not parse.
 */
#include "app/shell/lifecycle/system_version.hpp"

#include <charconv>
#include <cstdlib>

namespace vantel::lifecycle {

namespace {

std::optional<unsigned> ParseByte(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Comparing the end pointer refuses trailing characters such as "3x"; the limit of 255 keeps
  // each part within its byte of the word.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 255) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::uint16_t> ParseSystemVersion(std::string_view text) {
  const std::size_t point = text.find('.');
  // Without a point, substr takes the whole text, so "4" means 4.0; "4." fails on its empty minor
  // part.
  const auto major = ParseByte(text.substr(0, point));
  if (!major) return std::nullopt;
  unsigned minor = 0;
  if (point != std::string_view::npos) {
    const auto parsed = ParseByte(text.substr(point + 1));
    if (!parsed) return std::nullopt;
    minor = *parsed;
  }
  // The minor part is a plain number, not a decimal fraction: "3.1" gives 0x0103, while "3.10"
  // gives 0x0A03.
  return static_cast<std::uint16_t>(*major | (minor << 8));
}

std::uint16_t ReportedSystemVersion() {
  if (const char* value = std::getenv("VANTEL_SYSTEM_VERSION")) {
    if (const auto version = ParseSystemVersion(value)) return *version;
  }
  return kWindows310;
}

}  // namespace vantel::lifecycle
