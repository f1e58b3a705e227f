/*
 * Checks how a device table becomes the output list. With the manager flag set, a method entry
 * heads the list and a card device is sought by both name and number. Without the flag, the list
 * holds the devices alone. EntryForDevice must get the same flag as the list, or its index is off
 * by one.
 */
#include "app/shell/lifecycle/output_devices.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantel::lifecycle {
namespace {

using testing::ElementsAre;

const std::vector<OutputDevice> kDevices{
    {"Midi Through", 0},
    {"AWE clone", 0},        // the name alone is not enough
    {"awe32 synth", 2},      // the case counts
    {"SB AWE64 Synth", 2},   // the first match wins...
    {"AWE32 Midi Synth", 2}, // ...even over this name
};

TEST(ListOutputDevices, ManagerModeFindsTheFirstCardDevice) {
  const OutputList list = ListOutputDevices(kDevices, true);
  EXPECT_EQ(list.awe_out_device, 3);
  EXPECT_THAT(list.entries, ElementsAre("-- AWE Manager method --", "Midi Through", "AWE clone", "awe32 synth",
                                        "SB AWE64 Synth", "AWE32 Midi Synth"));
  // The method entry takes index 0, so device 3 sits at entry 3 + 1 = 4, "SB AWE64 Synth".
  EXPECT_EQ(EntryForDevice(list.awe_out_device, true), 4);
}

TEST(ListOutputDevices, ReducedModeListsDevicesOnlyAndSeeksNoCard) {
  const OutputList list = ListOutputDevices(kDevices, false);
  EXPECT_EQ(list.awe_out_device, kNoAweOutDevice);
  EXPECT_EQ(list.entries.size(), kDevices.size());
  EXPECT_EQ(list.entries.front(), "Midi Through");
  EXPECT_EQ(EntryForDevice(2, false), 2);
}

TEST(ListOutputDevices, NoCardDeviceLeavesMinusOne) {
  // "Other AWE" has the right letters but number 1, so it is passed over too.
  const std::vector<OutputDevice> devices{{"Midi Through", 0}, {"Other AWE", 1}};
  EXPECT_EQ(ListOutputDevices(devices, true).awe_out_device, -1);
  EXPECT_THAT(ListOutputDevices({}, true).entries, ElementsAre("-- AWE Manager method --"));
  EXPECT_TRUE(ListOutputDevices({}, false).entries.empty());
}

}  // namespace
}  // namespace vantel::lifecycle
