#pragma once
// Named ports this process offers to others: a virtual input port that other
// programs play to (the driver host and the virtual card each offer one), and
// a virtual output port that other programs can listen to. They live on the
// active backend: ALSA sequencer ports, JACK MIDI ports, or, with the
// loopback backend, loopback devices of this process (a virtual input port is
// then an output device, a virtual output port an input device).

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/mm/mm_result.hpp"

namespace vantel::mm {

// One complete message received on a virtual input port. Running status is
// resolved, stray bytes are dropped, and a System Exclusive message arrives
// whole, F0 to F7.
struct VirtualMidiMessage {
  std::span<const uint8_t> bytes;  // valid during the callback only
  uint32_t short_message = 0;      // packed (status in bits 0-7); 0 for SysEx
  bool is_sysex = false;
  uint32_t time_ms = 0;  // TimeGetTime() on arrival
};

// Runs on the backend's input thread; messages arrive one at a time, in order.
using VirtualInputCallback = std::function<void(const VirtualMidiMessage&)>;

// System Exclusive messages longer than this are dropped whole.
inline constexpr size_t kMaxVirtualSysexBytes = 1 << 20;

class VirtualInputPort {
 public:
  struct Impl;
  // Opens a port called `name` (also the client name on ALSA and JACK). Null
  // on failure, with the reason in *result when given. The name decides the
  // manufacturer id other programs see (port_naming.hpp); with the loopback
  // backend a non-zero `manufacturer_id` overrides it.
  static std::unique_ptr<VirtualInputPort> Open(std::string_view name,
                                                VirtualInputCallback callback,
                                                MmResult* result = nullptr,
                                                uint16_t manufacturer_id = 0);
  ~VirtualInputPort();  // no callback runs after this returns
  VirtualInputPort(const VirtualInputPort&) = delete;
  VirtualInputPort& operator=(const VirtualInputPort&) = delete;

  const std::string& Name() const;

  explicit VirtualInputPort(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

class VirtualOutputPort {
 public:
  struct Impl;
  static std::unique_ptr<VirtualOutputPort> Open(std::string_view name,
                                                 MmResult* result = nullptr);
  ~VirtualOutputPort();
  VirtualOutputPort(const VirtualOutputPort&) = delete;
  VirtualOutputPort& operator=(const VirtualOutputPort&) = delete;

  const std::string& Name() const;
  // Sends complete messages (several may follow each other in `bytes`).
  // Thread-safe.
  MmResult Send(std::span<const uint8_t> bytes);
  MmResult SendShort(uint32_t message);

  explicit VirtualOutputPort(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantel::mm
