#pragma once

// Where the card's ports are: the sound card's base address (SbPort) and the
// effects chip's (EmuBase), found at start-up in manager mode and handed on
// to the special-SysEx driver through PORTULA.INI.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/settings/settings_file.hpp"
#include "platform/io/port_io.hpp"
#include "platform/dialogs/message_box.hpp"

namespace vantel::lifecycle {

struct BaseAddresses {
  std::uint16_t sb_port = 0x220;
  std::uint16_t emu_base = 0x620;
  friend bool operator==(const BaseAddresses&, const BaseAddresses&) = default;
};

inline constexpr std::string_view kAssumedSbPortText = "220";
inline constexpr std::string_view kAssumedEmuBaseText = "620";
inline constexpr std::string_view kSbPortMissingMessage =
    "Cannot find SB port addres in VANTEL.INI or SYSTEM.INI! 220 Assumed.";
inline constexpr std::string_view kEmuBaseMissingMessage = "Cannot find the EMU8000 base adress! 620 Assumed.";

// Hexadecimal digits without prefix (either case, blanks around allowed),
// at most 16 bits. Anything else is no address: a text that is not a
// hexadecimal number counts as if the key were empty, so the search goes on
// to the next source and, at its end, to the built-in value (which then
// replaces the unusable text in VANTEL.INI).
std::optional<std::uint16_t> ParseHexAddress(std::string_view text);

// The address as PORTULA.INI holds it: upper-case hexadecimal, at least
// three digits ("240", "0A0").
std::string HexAddressText(std::uint16_t address);

// The sources a Linux system has beside the settings files, asked before a
// built-in value is assumed: the BLASTER environment variable that DOS-era
// set-ups (and DOSBox-style environments) still carry, and what the card
// itself reports (the virtual card knows its ports; manager mode only).
inline constexpr const char* kBlasterVariable = "BLASTER";

struct SystemAddressSources {
  std::string blaster;                        // "A220 I5 D1 H5 P330 E620 T6", or empty
  std::optional<BaseAddresses> card_reported;  // nullopt: the card cannot tell
};

// BLASTER from the environment and what the card behind `card_ports` (the
// program's port-I/O backend; null when it could not be opened, or outside
// manager mode) reports of itself; a backend that cannot tell gives nothing.
SystemAddressSources ReadSystemAddressSources(io::PortIo* card_ports);

// The A (sound card base) and E (EMU8000 base) fields of a BLASTER value:
// blank-separated fields, a letter (either case) and hexadecimal digits.
// A field that is missing or not a hexadecimal number gives nothing.
struct BlasterAddresses {
  std::optional<std::uint16_t> sb_port;
  std::optional<std::uint16_t> emu_base;
};
BlasterAddresses ParseBlaster(std::string_view text);

// The decisions, free of files: what the three keys and the system's sources
// hold gives the addresses and whether the built-in values had to be
// assumed. The search order: SBPort from VANTEL.INI, SYSTEM.INI, BLASTER's
// A, the card; EmuBase from VANTEL.INI, BLASTER's E, the card.
struct BaseAddressPlan {
  BaseAddresses addresses;
  bool sb_port_assumed = false;   // show kSbPortMissingMessage, store "220"
  bool emu_base_assumed = false;  // show kEmuBaseMissingMessage, store "620"
};
BaseAddressPlan PlanBaseAddresses(std::string_view vantel_sb_port, std::string_view system_port,
                                  std::string_view vantel_emu_base, const SystemAddressSources& sources = {});

// The whole discovery: reads VANTEL.INI [General] "SBPort", else SYSTEM.INI
// [sndblst.drv] "Port", else the system's sources (each of these for this
// run only), and "EmuBase", else the system's sources; shows the message for
// each built-in value assumed and stores that value in VANTEL.INI; writes
// both addresses to PORTULA.INI [Ports]. The messages are
// plain errors: capture is not installed yet. A settings file that refuses
// the write is reported and the discovery goes on: the addresses are known
// either way.
BaseAddresses DiscoverBaseAddresses(settings::SettingsFile& program, const settings::SettingsFile& system,
                                    settings::SettingsFile& portula, dialogs::MessageBoxService& messages,
                                    const SystemAddressSources& sources = {});

}  // namespace vantel::lifecycle
