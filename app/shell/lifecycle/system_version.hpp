#pragma once

// The version of "the system" the program runs on, as far as it matters: the
// mixer levels go to SYSTEM.INI only on a system of major version 3.
//
// Here the system is the Windows 3.1 name space that Vantel keeps in its home
// folder: C:\WINDOWS\SYSTEM.INI is that system's file, read by the card's
// software of this installation and by nothing else on the desktop. So the
// system reports version 3.10 and the levels are written, as on the machine
// the program was made for. $VANTEL_SYSTEM_VERSION ("MAJOR.MINOR", e.g. 4.0)
// makes the system report another version, for a SYSTEM.INI that should
// never be written (a file shared with another installation kept read-only by
// intent, or one taken from a later Windows).

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantel::lifecycle {

// A system version word: major version in the low byte, minor in the high
// byte, as the system's version call reports it (3.10 is 0x0A03).
inline constexpr std::uint16_t kWindows310 = 0x0A03;

// "MAJOR.MINOR" or "MAJOR" (decimal, each 0..255); nothing for anything else.
std::optional<std::uint16_t> ParseSystemVersion(std::string_view text);

// kWindows310, unless $VANTEL_SYSTEM_VERSION holds a version. A value that is
// no version is ignored (the default stands), so a typo cannot silently turn
// the SYSTEM.INI writes off.
std::uint16_t ReportedSystemVersion();

// WindowsNot3: the low byte of the version is not 3.
constexpr bool IsWindowsNot3(std::uint16_t version) { return (version & 0xFF) != 3; }

}  // namespace vantel::lifecycle
