#pragma once
// The records the MIDI input component shares with the input callback: the
// callback instance record and the ring buffer that carries long (System
// Exclusive) input from the callback to the component. Their fields keep the
// order the component and the callback agree on, with native pointers.
//
// One writer, one reader: the callback (on the MIDI backend's thread) only
// moves the write address and increments the number held; the component
// only moves the read address and decrements it. The number held is atomic:
// a slot is counted only after it is written, and the reader's decrement is
// one indivisible step, so an increment made by the callback between the
// reader's load and store of the count can never be lost.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace vantel::mm {
struct MidiHeader;
}

namespace vantel::engine {

// One slot: 12 bytes where addresses were 32-bit.
struct InputEvent {
  std::uint32_t time = 0;                // milliseconds since input started
  std::uint32_t message = 0;             // the short message; 0 for long input
  const mm::MidiHeader* header = nullptr;  // the long input's header
};

struct InputRingBuffer {
  std::uint16_t memory_handle = 0;   // kept for the record's layout; unused
  std::uint16_t storage_handle = 0;  // kept for the record's layout; unused
  InputEvent* first = nullptr;       // the first slot
  InputEvent* end = nullptr;         // just past the last slot
  InputEvent* write = nullptr;       // the next slot to write (writer only)
  InputEvent* read = nullptr;        // the next slot to read (reader only)
  std::uint16_t reserved = 0;
  std::uint16_t capacity = 0;        // in events
  std::atomic<std::uint16_t> held{0};

  // Writer: false when the buffer is full. Never waits, never allocates.
  bool Put(const InputEvent& event) noexcept;
  // Reader: the oldest event, or nullopt when none is held.
  std::optional<InputEvent> Take() noexcept;
};

struct InputCallbackRecord {
  std::uint16_t memory_handle = 0;     // kept for the record's layout; unused
  InputRingBuffer* ring = nullptr;     // where long input goes
  std::uint16_t window = 0;            // the component's hidden window
  std::atomic<std::uint8_t> disabled{0};  // not zero: long input is ignored
};

// A ring buffer with its slots, for the component to own. The record stays
// at one address for the ring's whole life, because the callback holds it.
class InputRing {
 public:
  static constexpr std::uint16_t kDefaultCapacity = 1024;
  explicit InputRing(std::uint16_t capacity = kDefaultCapacity);
  InputRing(const InputRing&) = delete;
  InputRing& operator=(const InputRing&) = delete;

  InputRingBuffer& Buffer() noexcept { return *buffer_; }

 private:
  std::unique_ptr<InputEvent[]> slots_;
  std::unique_ptr<InputRingBuffer> buffer_;
};

}  // namespace vantel::engine
