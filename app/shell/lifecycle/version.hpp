#pragma once

// The program's version texts and what the card manager's version decides.

#include <string>
#include <string_view>

namespace vantel::lifecycle {

// Shown by the splash, the about box and `vantel --version`.
inline constexpr std::string_view kProgramName = "Vantel";
inline constexpr std::string_view kVersionLabel = "1.0 gamma 4";

// The first manager version with the newer behaviour (1.43).
inline constexpr int kNewDriversVersion = 143;

// AWEGETVER's number (major * 100 + minor) as the user reads it: a point
// after the first digit, so 143 reads "1.43". A one-digit number (0 when the
// manager did not answer) is shown as it is.
std::string ManagerVersionNumber(int version);

// "Using AWEMAN.DLL version 1.43": the about box's line about the manager.
std::string ManagerVersionText(int version);

bool IsNewDrivers(int version);

// The warning shown once at start-up when the manager is older than 1.43:
// three lines separated by carriage returns.
std::string OldDriversWarning();

}  // namespace vantel::lifecycle
