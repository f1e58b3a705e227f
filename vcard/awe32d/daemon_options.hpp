#pragma once
// awe32d's command line.

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "vcard/awe32d/audio_output.hpp"

namespace vantel::vcard::daemon {

// The audio output when no --audio is given (same values as --audio).
inline constexpr const char* AudioSettingName = "AWE32_AUDIO";
inline constexpr unsigned DefaultDramMegabytes = 28;
inline constexpr unsigned MaxDramMegabytes = 2047;
inline constexpr std::chrono::seconds DefaultIdleSeconds{60};
inline constexpr std::chrono::seconds MaxIdleSeconds{86400};

struct DaemonOptions {
  AudioChoice audio;
  unsigned dram_megabytes = DefaultDramMegabytes;
  std::filesystem::path socket;  // empty: the default place
  std::filesystem::path state;   // the state file; empty: the default place
  bool no_restore = false;       // start from power-on values (and save later)
  // How long a connection may say nothing before the card closes it.
  std::chrono::seconds idle = DefaultIdleSeconds;
  // The GM and GS emulations' SoundFonts; empty: the installed defaults.
  std::filesystem::path gm;
  std::filesystem::path gs;
  bool help = false;
};

struct ParsedOptions {
  std::optional<DaemonOptions> options;  // nullopt: `error` says what is wrong
  std::string error;
};

// `arguments` without the program name; `audio_setting` is $AWE32_AUDIO (or null).
ParsedOptions ParseDaemonOptions(std::span<const std::string_view> arguments, const char* audio_setting);

std::string DaemonUsage();

}  // namespace vantel::vcard::daemon
