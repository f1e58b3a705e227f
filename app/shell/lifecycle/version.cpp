/*
 * Formats the card manager's version number for display and compares it with the threshold for new
 * drivers.
 */
#include "app/shell/lifecycle/version.hpp"

namespace vantel::lifecycle {

std::string ManagerVersionNumber(int version) {
  std::string text = std::to_string(version);
  // The point always goes after the first character, so 10 reads "1.0"; the test keeps 5 from
  // becoming "5.".
  if (version >= 10) text.insert(1, ".");
  return text;
}

std::string ManagerVersionText(int version) {
  return "Using AWEMAN.DLL version " + ManagerVersionNumber(version);
}

bool IsNewDrivers(int version) { return version >= kNewDriversVersion; }

std::string OldDriversWarning() {
  return "Warning: you have too old AWE32 drivers installed.\r"
         "Vantel will not function properly with this drivers.\r"
         "Please install the latest AWE32 drivers from Creative Labs (www.creative.com), "
         "or use the virtual AWE32 that comes with Vantel.";
}

}  // namespace vantel::lifecycle
