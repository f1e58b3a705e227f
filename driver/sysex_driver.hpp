#pragma once
// PORTULA's one device, "AWE32 Special SysEx driver", as a plain object: the
// driver entry and the MIDI output entry of libportula.so forward to one
// instance of it. It holds everything the driver keeps while it is loaded:
// its own card state (port bases, effect blocks, engine image), its own
// manager bridge, the client of the device and the long-message parser.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "bridge/aweman_abi.h"
#include "bridge/manager_bridge.hpp"
#include "card/card.hpp"
#include "driver/port_route.hpp"
#include "driver/message_actions.hpp"
#include "platform/io/port_io.hpp"
#include "platform/mm/midi_header.hpp"
#include "sysex/collector.hpp"

namespace vantel::driver {

inline constexpr std::string_view kDeviceName = "AWE32 Special SysEx driver";
inline constexpr std::string_view kDriverInformation = "AWE32 Special SysEx driver version 1.2 beta";

struct DriverOptions {
  // Opens the port-I/O backend the card is reached through.
  io::PortIoFactory open_ports = [] { return io::OpenPortIo(); };
  // The manager library, by its Windows name.
  std::string manager_library = AWEMAN_LIBRARY_NAME;
};

// The capability record of device 0 in its 50-byte wire form.
std::array<std::uint8_t, mm::kMidiOutCapsSize> DeviceCapabilities();

class SpecialSysExDriver {
 public:
  explicit SpecialSysExDriver(DriverOptions options = {});
  SpecialSysExDriver(const SpecialSysExDriver&) = delete;
  SpecialSysExDriver& operator=(const SpecialSysExDriver&) = delete;

  std::int32_t DriverProc(std::uint32_t driver_id, std::uint16_t driver_handle, std::uint16_t message,
                          std::uintptr_t param1, std::uintptr_t param2);
  std::int32_t ModMessage(std::uint16_t device_id, std::uint16_t message, std::uintptr_t user_data,
                          std::uintptr_t param1, std::uintptr_t param2);

  // The card state as the messages left it (for tests).
  const card::Card& CardState() const { return card_; }

 private:
  struct Client {
    std::uintptr_t callback = 0;
    std::uintptr_t instance = 0;
    std::uint16_t handle = 0;  // 0: the device is closed
    std::uint32_t flags = 0;
  };

  std::int32_t Configure();
  std::int32_t GetDevCaps(std::uintptr_t buffer, std::uintptr_t size);
  std::int32_t Open(std::uintptr_t description, std::uintptr_t flags);
  std::int32_t Close();
  std::int32_t LongData(mm::MidiHeader* header);
  void Process(const mm::MidiHeader& header);
  // Tells the client, by the kind its open flags chose.
  void Notify(std::uint16_t message, std::uintptr_t param1, std::uintptr_t param2);

  std::atomic<std::uint16_t> owner_window_{0};
  // The bases DRV_CONFIGURE read; the card takes them over at each message.
  std::atomic<std::uint16_t> sb_port_{card::DefaultSbPort};
  std::atomic<std::uint16_t> emu_base_{card::DefaultEmuBase};

  std::mutex client_mutex_;
  Client client_;

  // Long-message processing is not reentrant: set while a message is
  // being processed.
  std::atomic<bool> busy_{false};

  CardConnection connection_;  // thread-safe
  // Used only while busy_ is held.
  card::Card card_;
  bridge::ManagerBridge manager_;
  sysex::SpecialSysExCollector collector_;
  SpecialActions actions_;
};

}  // namespace vantel::driver
