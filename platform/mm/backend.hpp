#pragma once
// Inside the device model: what a MIDI backend offers. Not a public header;
// the device functions, virtual ports and loopback ports sit on it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mm/midi_devices.hpp"
#include "platform/mm/midi_header.hpp"
#include "platform/mm/mm_result.hpp"

namespace vantel::mm::detail {

// One port as listed.
struct PortEntry {
  std::string id;            // the backend's full name, the port's identity
  std::string product_name;  // before cutting to 31 bytes
  uint16_t manufacturer_id = 0;
  uint16_t product_id = 0;
  uint16_t driver_version = 0x0100;
  uint64_t token = 0;  // backend's own key (the loopback's port serial)
};

// Where an input link puts the raw bytes that arrive. Deliver may be called
// on the backend's thread at any time between the link's making and its
// destruction, never after.
class InputSink {
 public:
  virtual void Deliver(std::span<const uint8_t> bytes) = 0;
  // The same bytes, which arrived at `time_ns` (CLOCK_MONOTONIC) rather
  // than now: from a link that reads each event's own time.
  virtual void DeliverAt(std::span<const uint8_t> bytes, uint64_t /*time_ns*/) { Deliver(bytes); }

 protected:
  ~InputSink() = default;
};

enum class LongOutcome : uint8_t { kDone, kHeld };

// A connection to one output port. Calls are serialised by the caller.
class OutputLink {
 public:
  virtual ~OutputLink() = default;
  // One short message; `bytes` are its wire bytes, `packed` as given.
  virtual MmResult SendShort(uint32_t packed, std::span<const uint8_t> bytes) = 0;
  // The same, meant to sound at `due_ns` (monotonic clock). A port that
  // cannot place messages in time sends at once.
  virtual MmResult SendShortAt(uint32_t packed, std::span<const uint8_t> bytes, uint64_t /*due_ns*/) {
    return SendShort(packed, bytes);
  }
  // Whether SendShortAt honours the time.
  virtual bool Timed() const { return false; }
  // A long message's bytes. kHeld: the port keeps the header in its queue
  // and completes it later through CompleteHeldLongMessage.
  virtual MmResult SendLong(std::span<const uint8_t> bytes, uint16_t handle, MidiHeader* header,
                            LongOutcome& outcome) = 0;
  // Forgets every held header (the device returns them itself).
  virtual void CancelHeld(uint16_t /*handle*/) {}
  virtual bool Alive() const = 0;
  // The port was not found in a fresh listing.
  virtual void MarkVanished() {}
};

// A connection delivering one input port's bytes to an InputSink.
class InputLink {
 public:
  virtual ~InputLink() = default;  // no Deliver after this returns
  virtual bool Alive() const = 0;
  virtual void MarkVanished() {}
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual MidiBackendKind Kind() const = 0;
  virtual std::vector<PortEntry> ListOutputs() = 0;
  virtual std::vector<PortEntry> ListInputs() = 0;
  virtual std::unique_ptr<OutputLink> OpenOutput(const PortEntry& port, MmResult& result) = 0;
  virtual std::unique_ptr<InputLink> OpenInput(const PortEntry& port, InputSink& sink,
                                               MmResult& result) = 0;
  // A port others send to; what arrives goes to `sink`.
  virtual std::unique_ptr<InputLink> OpenVirtualInput(std::string_view name,
                                                      uint16_t manufacturer_id, InputSink& sink,
                                                      MmResult& result) = 0;
  // A port others listen to; SendShort/SendLong write complete messages.
  virtual std::unique_ptr<OutputLink> OpenVirtualOutput(std::string_view name,
                                                        MmResult& result) = 0;
};

std::unique_ptr<Backend> MakeLoopbackBackend();
// kAlsa or kJack; null when RtMidi cannot reach that system.
std::unique_ptr<Backend> MakeRtMidiBackend(MidiBackendKind kind);
bool AlsaSequencerUsable();
bool JackServerRunning();

// Virtual ports on the backend in use (made on first use). Defined with the
// device model, which counts them so the backend is not switched under them;
// every link so made is given back through CloseVirtualLink.
std::unique_ptr<InputLink> OpenVirtualInputLink(std::string_view name, uint16_t manufacturer_id,
                                                InputSink& sink, MmResult& result);
std::unique_ptr<OutputLink> OpenVirtualOutputLink(std::string_view name, MmResult& result);
void CloseVirtualLink(std::unique_ptr<InputLink> link);
void CloseVirtualLink(std::unique_ptr<OutputLink> link);

// A loopback port finished a held long message.
void CompleteHeldLongMessage(uint16_t handle, MidiHeader* header);

}  // namespace vantel::mm::detail
