/*
 * Builds the output list from the devices and converts a device number to its list entry, with
 * entries shifted by one in manager mode.
 */
#include "app/shell/lifecycle/output_devices.hpp"

namespace vantel::lifecycle {

OutputList ListOutputDevices(std::span<const OutputDevice> devices, bool manager_mode) {
  OutputList list;
  if (manager_mode) list.entries.emplace_back(kManagerMethodEntry);
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const OutputDevice& device = devices[i];
    list.entries.push_back(device.name);
    // The comparison with kNoAweOutDevice keeps the first match: later card devices are listed but
    // not chosen.
    if (manager_mode && list.awe_out_device == kNoAweOutDevice && device.manufacturer == kCardManufacturer &&
        device.name.find("AWE") != std::string::npos) {
      list.awe_out_device = static_cast<std::int16_t>(i);
    }
  }
  return list;
}

int EntryForDevice(int device, bool manager_mode) {
  if (device < 0) return -1;
  return manager_mode ? device + 1 : device;
}

}  // namespace vantel::lifecycle
