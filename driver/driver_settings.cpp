/*
 * Turns entries of two settings files into checked values and writes bank and emulation entries
 * back. Reads pass through ReadValue, which reports a missing home folder as no value, so callers
 * fall back to a default or an empty string. Writes pass through ForWriting, which creates the
 * folders first and lets its errors reach the caller.
 */
#include "driver/driver_settings.hpp"

#include <cstdio>

#include "platform/fs/dos_path.hpp"
#include "platform/profile/profile_file.hpp"

namespace vantel::driver {
namespace {

// The driver's buffer for a [Ports] value.
constexpr std::size_t kPortTextLimit = 100;

std::optional<std::string> ReadValue(std::string_view file, std::string_view section, std::string_view key) {
  try {
    return profile::ProfileFile(fs::SettingsFilePath(file)).Read(section, key);
  } catch (const fs::PathError&) {
    return std::nullopt;  // no home folder: there is no such file to read
  }
}

profile::ProfileFile ForWriting(std::string_view file) {
  fs::EnsureHomeFolder();  // C:\ and C:\WINDOWS\ appear with the first write
  return profile::ProfileFile(fs::SettingsFilePath(file));
}

// The default text must itself be a valid port number, since its parsed value is used without a
// test. An unusable entry such as "220h" is dropped as a whole: both text and value then come from
// the default.
ConfiguredPort ReadPort(std::string_view key, std::string_view default_text) {
  std::string text = ReadValue(kDriverSettingsFile, "Ports", key).value_or(std::string());
  if (text.size() > kPortTextLimit) text.resize(kPortTextLimit);
  if (const auto value = ParsePortNumber(text)) return {text, *value, true};
  return {std::string(default_text), *ParsePortNumber(default_text), false};
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// Four digits give at most FFFF, or 65535, so the final cast loses nothing. "220" runs through 2,
// 34 and 544.
std::optional<std::uint16_t> ParsePortNumber(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<std::uint16_t>(value);
}

ConfiguredPorts ReadConfiguredPorts() {
  return {ReadPort("SBPort", kDefaultSbPortText), ReadPort("EmuBase", kDefaultEmuBaseText)};
}

// Bank 7 gives "User07": six characters and a terminator, which fit the buffer because the bank is
// below 100.
std::optional<std::string> UserBankKey(int bank) {
  if (bank < 0 || bank >= 100) return std::nullopt;
  char key[8];
  std::snprintf(key, sizeof key, "User%02d", bank);
  return std::string(key);
}

std::string ReadUserBankFile(std::string_view key) {
  return ReadValue(kCardDriverSettingsFile, "UserBank", key).value_or(std::string());
}

void WriteUserBankFile(std::string_view key, std::string_view file) {
  ForWriting(kCardDriverSettingsFile).WriteText("UserBank", key, file);
}

void WriteSynthesizer(std::uint8_t emulation) {
  // One digit character, as the card driver writes it.
  const char digit = static_cast<char>('0' + emulation);
  ForWriting(kCardDriverSettingsFile).WriteText("AWE32", "Synthesizer", std::string_view(&digit, 1));
}

}  // namespace vantel::driver
