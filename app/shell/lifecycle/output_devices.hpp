#pragma once

// The entries of the output list ("MIDI Out:") and which MIDI output device
// is the card's own synthesizer.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::lifecycle {

// Entry 0 in manager mode: play through the card manager.
inline constexpr std::string_view kManagerMethodEntry = "-- AWE Manager method --";
// The card maker's manufacturer number.
inline constexpr int kCardManufacturer = 2;
// No card device found. Passed as it is to STARTMIDI, where -1 is the
// system's MIDI mapper.
inline constexpr std::int16_t kNoAweOutDevice = -1;

struct OutputDevice {
  std::string name;  // Windows-1252, as MIDINAME gives it
  int manufacturer = 0;
};

struct OutputList {
  // What the output list shows: in manager mode the manager entry and then
  // device i as entry i + 1, in reduced mode device i as entry i.
  std::vector<std::string> entries;
  std::int16_t awe_out_device = kNoAweOutDevice;
};

// The card's device is sought in manager mode only: the first device of the
// card maker whose name contains "AWE" (as written, upper case) wins.
OutputList ListOutputDevices(std::span<const OutputDevice> devices, bool manager_mode);

// The list entry that stands for device number `device` (-1 for none).
int EntryForDevice(int device, bool manager_mode);

}  // namespace vantel::lifecycle
