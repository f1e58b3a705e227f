#pragma once
// In-process MIDI ports for tests and for running without any MIDI system.
// While the loopback backend is active (VANTEL_MIDI=loopback, or
// SelectMidiBackend), every LoopbackOutputPort is an output device and every
// LoopbackInputPort an input device, listed in the order they were made.
// Ports may be made and destroyed at any time; destroying one under an open
// device makes that device fail with kMidiNoDevice.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::mm {

// One message as a loopback output port received it.
struct LoopbackMessage {
  bool is_long = false;
  uint32_t short_message = 0;  // the packed value given to MidiOutShortMsg
  std::vector<uint8_t> bytes;  // a long message's bytes (buffer_length of them)
  uint32_t time_ms = 0;        // TimeGetTime() on arrival

  static LoopbackMessage Short(uint32_t message);
  static LoopbackMessage Long(std::vector<uint8_t> bytes);
  // Same message; the arrival time is not compared.
  friend bool operator==(const LoopbackMessage& a, const LoopbackMessage& b);
};

struct LoopbackPortOptions {
  std::string name;
  uint16_t manufacturer_id = 0;
  uint16_t product_id = 0;
  uint16_t driver_version = 0x0100;
  // Messages kept without allocating on the short-message path; further ones
  // are counted in Dropped() and not kept.
  size_t capacity = 1 << 16;
};

namespace loopback_detail {
struct SinkState;
struct SourceState;
}  // namespace loopback_detail

// A port that records every message sent to it, in order. Thread-safe.
class LoopbackOutputPort {
 public:
  explicit LoopbackOutputPort(std::string name, uint16_t manufacturer_id = 0,
                              uint16_t product_id = 0);
  explicit LoopbackOutputPort(const LoopbackPortOptions& options);
  ~LoopbackOutputPort();
  LoopbackOutputPort(const LoopbackOutputPort&) = delete;
  LoopbackOutputPort& operator=(const LoopbackOutputPort&) = delete;

  const std::string& Name() const;
  std::vector<LoopbackMessage> Messages() const;  // everything so far
  std::vector<LoopbackMessage> Take();            // everything so far, then forget it
  size_t Count() const;
  uint64_t Dropped() const;
  // Waits until at least `count` messages have arrived; false on time-out.
  bool WaitForCount(size_t count, std::chrono::milliseconds timeout) const;

  // While held, long messages are recorded but stay in the device's queue
  // (in queue, not done) until CompleteLongMessages(), like a slow cable.
  void HoldLongMessages(bool hold);
  // Marks every held long message done (MOM_DONE to its device's callback);
  // returns how many.
  size_t CompleteLongMessages();

 private:
  std::shared_ptr<loopback_detail::SinkState> state_;
};

// A port whose messages arrive at the input devices opened on it.
class LoopbackInputPort {
 public:
  explicit LoopbackInputPort(std::string name, uint16_t manufacturer_id = 0,
                             uint16_t product_id = 0);
  explicit LoopbackInputPort(const LoopbackPortOptions& options);
  ~LoopbackInputPort();
  LoopbackInputPort(const LoopbackInputPort&) = delete;
  LoopbackInputPort& operator=(const LoopbackInputPort&) = delete;

  const std::string& Name() const;
  // Feeds raw bytes as a cable would carry them (running status, interleaved
  // real-time bytes and stray bytes included) to every started input device
  // opened on this port, on the calling thread. Returns when every device's
  // callback has seen what these bytes complete.
  void Send(std::span<const uint8_t> bytes);
  // The bytes of one packed short message (as many as its status needs).
  void SendShort(uint32_t message);

 private:
  std::shared_ptr<loopback_detail::SourceState> state_;
};

}  // namespace vantel::mm
