#pragma once
// The host side of a MIDI output driver: what the system's multimedia layer
// does with an installable driver, so that the driver's device can be
// played to by any program. The driver is reached only through its two
// entries, as they come from the loaded library (or, in tests, linked in).
//
//   MidiOutDriver   DRV_LOAD, DRV_ENABLE, DRV_OPEN on start; DRV_CLOSE,
//                   DRV_DISABLE, DRV_FREE at the end; DRV_CONFIGURE.
//   DriverDevice    device 0 opened with a function callback: long messages
//                   in a prepared header, waiting for MOM_DONE before the
//                   buffer is used again; short messages as they are.
//   DriverPort      the device offered as a MIDI input port of the active
//                   backend (VANTEL_MIDI), under the device's product name.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mm/midi_header.hpp"
#include "platform/mm/virtual_port.hpp"

namespace vantel::driver {

using DriverProcEntry = std::int32_t(std::uint32_t driver_id, std::uint16_t driver_handle, std::uint16_t message,
                                     std::uintptr_t param1, std::uintptr_t param2);
using ModMessageEntry = std::int32_t(std::uint16_t device_id, std::uint16_t message, std::uintptr_t user_data,
                                     std::uintptr_t param1, std::uintptr_t param2);

struct DriverEntries {
  DriverProcEntry* driver_proc = nullptr;
  ModMessageEntry* mod_message = nullptr;
};

// Something the host could not do; what() is a sentence for the user.
class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The driver loaded and enabled, for as long as the object lives.
class MidiOutDriver {
 public:
  // Throws HostError when the driver refuses one of the three steps; the
  // steps it took are undone.
  explicit MidiOutDriver(DriverEntries entries);
  ~MidiOutDriver();
  MidiOutDriver(const MidiOutDriver&) = delete;
  MidiOutDriver& operator=(const MidiOutDriver&) = delete;

  // Asks the driver whether it can be configured, then has it configure
  // itself (it shows its own boxes). False when it cannot be configured.
  bool Configure(std::uint16_t owner_window = 0);

  std::int32_t Mod(std::uint16_t device, std::uint16_t message, std::uintptr_t user_data, std::uintptr_t param1,
                   std::uintptr_t param2) const;

 private:
  std::int32_t Driver(std::uint16_t message, std::uintptr_t param1 = 0, std::uintptr_t param2 = 0) const;
  void Undo();

  DriverEntries entries_;
  std::uint32_t driver_id_ = 0;  // what DRV_OPEN answered
  bool loaded_ = false;
  bool enabled_ = false;
  bool open_ = false;
};

// Device 0 of the driver, open for this host.
class DriverDevice {
 public:
  // Throws HostError when the driver has no device or refuses to open it.
  explicit DriverDevice(const MidiOutDriver& driver);
  ~DriverDevice();  // MODM_CLOSE
  DriverDevice(const DriverDevice&) = delete;
  DriverDevice& operator=(const DriverDevice&) = delete;

  const std::string& ProductName() const { return product_name_; }

  // Hands one System Exclusive message to the driver and returns once the
  // driver has marked it done (or Abandon was called). A driver still busy
  // with an earlier message is asked again. Returns the driver's result.
  std::int32_t PlayLong(std::span<const std::uint8_t> message);
  std::int32_t PlayShort(std::uint32_t message);
  // Ends any wait in PlayLong, for shutting down.
  void Abandon();

 private:
  static void Callback(std::uint16_t handle, std::uint16_t message, std::uintptr_t instance, std::uintptr_t param1,
                       std::uintptr_t param2);
  void Done(const mm::MidiHeader* header);
  std::int32_t Mod(std::uint16_t message, std::uintptr_t param1 = 0, std::uintptr_t param2 = 0);

  const MidiOutDriver& driver_;
  std::string product_name_;
  std::uintptr_t user_data_ = 0;  // the driver's instance value, written at open

  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool abandoned_ = false;
  mm::MidiHeader header_;
  std::vector<std::uint8_t> buffer_;  // reused only after MOM_DONE
};

// The device as a MIDI input port that other programs play to.
class DriverPort {
 public:
  // Throws HostError when the port cannot be made.
  explicit DriverPort(DriverDevice& device);
  ~DriverPort();  // no message reaches the device after this
  DriverPort(const DriverPort&) = delete;
  DriverPort& operator=(const DriverPort&) = delete;

  const std::string& Name() const;

 private:
  DriverDevice& device_;
  std::unique_ptr<mm::VirtualInputPort> port_;
};

// The 50-byte capability record's product name (offset 6, 32 bytes,
// zero-terminated).
std::string ProductNameOf(std::span<const std::uint8_t> caps);

}  // namespace vantel::driver
