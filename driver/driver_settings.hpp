#pragma once
// The settings files the driver touches, both in the Windows directory:
// its own PORTULA.INI, read only when the driver is configured, and the card
// driver's SBWIN.INI, where it records what it loaded into user banks and
// which emulation it selected, so that the card driver and Vantel see it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantel::driver {

inline constexpr std::string_view kDriverSettingsFile = "PORTULA.INI";
inline constexpr std::string_view kCardDriverSettingsFile = "SBWIN.INI";

// --- PORTULA.INI [Ports] ---------------------------------------------------

inline constexpr std::string_view kDefaultSbPortText = "220";
inline constexpr std::string_view kDefaultEmuBaseText = "620";

// One base port as configured: the text shown to the user and its value.
struct ConfiguredPort {
  std::string text;  // as read, or the default when unusable
  std::uint16_t value = 0;
  bool from_file = false;  // false: the key was missing, empty or no port number
};

struct ConfiguredPorts {
  ConfiguredPort sb_port;
  ConfiguredPort emu_base;
};

// Reads SBPort and EmuBase (hexadecimal digits without prefix, at most 100
// characters are looked at). A missing file, key or value, or one that is
// not a 16-bit hexadecimal number, gives the default for that key.
ConfiguredPorts ReadConfiguredPorts();

// 1..4 hexadecimal digits, nothing else.
std::optional<std::uint16_t> ParsePortNumber(std::string_view text);

// --- SBWIN.INI ---------------------------------------------------------------

// "User" and the bank as two decimal digits; nullopt for banks of 100 and
// more, which the card driver keeps no key for.
std::optional<std::string> UserBankKey(int bank);

// The file the card driver's settings name for a user bank; empty when
// nothing is recorded (or the settings cannot be found).
std::string ReadUserBankFile(std::string_view key);

// Both throw profile::ProfileError or fs::PathError, whose what() says which
// file could not be written and why; the file is then left as it was.
void WriteUserBankFile(std::string_view key, std::string_view file);
void WriteSynthesizer(std::uint8_t emulation);

}  // namespace vantel::driver
