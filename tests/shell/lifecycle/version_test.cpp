/*
 * Checks two ways of coding a version. The manager's is a decimal number whose first digit is the
 * major version, with 143 the first that counts as new drivers. The system's is a word with the
 * major version in the low byte and the minor one in the high byte, parsed from text that an
 * environment variable may supply.
 */
#include "app/shell/lifecycle/version.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app/shell/lifecycle/system_version.hpp"

namespace vantel::lifecycle {
namespace {

TEST(ManagerVersion, PointAfterTheFirstDigit) {
  EXPECT_EQ(ManagerVersionText(143), "Using AWEMAN.DLL version 1.43");
  EXPECT_EQ(ManagerVersionNumber(142), "1.42");
  EXPECT_EQ(ManagerVersionNumber(210), "2.10");
  EXPECT_EQ(ManagerVersionNumber(0), "0");
  EXPECT_FALSE(IsNewDrivers(142));
  EXPECT_TRUE(IsNewDrivers(143));
}

TEST(ManagerVersion, OldDriversWarningHasThreeLines) {
  const std::string warning = OldDriversWarning();
  // Two carriage returns separate three lines; none ends the last one.
  EXPECT_EQ(std::count(warning.begin(), warning.end(), '\r'), 2);
  EXPECT_EQ(warning.rfind("Warning: you have too old AWE32 drivers installed.\r"
                          "Vantel will not function properly with this drivers.\r",
                          0),
            0u);
}

TEST(SystemVersion, MajorVersionThreeIsTheLowByte) {
  EXPECT_EQ(ParseSystemVersion("3.10"), kWindows310);
  EXPECT_EQ(ParseSystemVersion("4"), 0x0004);
  // Minor 95 is 0x5F and goes into the high byte, major 3 into the low byte.
  EXPECT_EQ(ParseSystemVersion("3.95"), 0x5F03);
  for (const char* bad : {"", "3.", ".1", "x", "3.10.1", "256", "3.-1"}) {
    EXPECT_EQ(ParseSystemVersion(bad), std::nullopt) << bad;
  }
  EXPECT_FALSE(IsWindowsNot3(kWindows310));
  EXPECT_FALSE(IsWindowsNot3(0x5F03));
  EXPECT_TRUE(IsWindowsNot3(0x0004));
  EXPECT_TRUE(IsWindowsNot3(0x030A));  // 10.3: the bytes the other way round
}

TEST(SystemVersion, EnvironmentChoosesAndATypoDoesNot) {
  ::setenv("VANTEL_SYSTEM_VERSION", "4.0", 1);
  EXPECT_TRUE(IsWindowsNot3(ReportedSystemVersion()));
  ::setenv("VANTEL_SYSTEM_VERSION", "four", 1);
  // Text that does not parse gives the same 3.10 as an unset variable.
  EXPECT_EQ(ReportedSystemVersion(), kWindows310);
  ::unsetenv("VANTEL_SYSTEM_VERSION");
  EXPECT_EQ(ReportedSystemVersion(), kWindows310);
}

}  // namespace
}  // namespace vantel::lifecycle
