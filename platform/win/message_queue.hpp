#pragma once
// A bounded multi-producer queue of window messages that takes no lock and
// allocates nothing (a ring of cells with per-cell sequence numbers). Posting
// threads only ever claim a free cell and publish it; a full ring refuses the
// message instead of waiting for the reader. Constant-initialised and
// trivially destructible, so a static array of them costs no start-up work and
// stays valid until the very end of the process.

#include <array>
#include <atomic>
#include <cstdint>

#include "platform/win/window_messages.hpp"

namespace vantel::win::detail {

template <std::uint32_t Capacity>
class MessageQueue {
  static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

 public:
  constexpr MessageQueue() = default;

  // Makes the ring empty. Only when no thread pushes or pops.
  void Reset() {
    for (std::uint32_t i = 0; i < Capacity; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
    head_.store(0, std::memory_order_relaxed);
    tail_.store(0, std::memory_order_release);
  }

  bool Push(const Message& message) {
    std::uint32_t position = tail_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = cells_[position & kMask];
      const std::uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
      // Positions wrap at 2^32; the signed distance stays meaningful because
      // it never exceeds the capacity.
      const auto distance = static_cast<std::int32_t>(sequence - position);
      if (distance == 0) {
        if (tail_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
          cell.message = message;
          cell.sequence.store(position + 1, std::memory_order_release);
          return true;
        }
      } else if (distance < 0) {
        return false;  // the reader has not freed this cell yet: full
      } else {
        position = tail_.load(std::memory_order_relaxed);
      }
    }
  }

  bool Pop(Message& message) {
    std::uint32_t position = head_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = cells_[position & kMask];
      const std::uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
      const auto distance = static_cast<std::int32_t>(sequence - (position + 1));
      if (distance == 0) {
        if (head_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
          message = cell.message;
          cell.sequence.store(position + Capacity, std::memory_order_release);
          return true;
        }
      } else if (distance < 0) {
        return false;  // nothing published at the head: empty
      } else {
        position = head_.load(std::memory_order_relaxed);
      }
    }
  }

 private:
  static constexpr std::uint32_t kMask = Capacity - 1;
  struct Cell {
    std::atomic<std::uint32_t> sequence{0};
    Message message{};
  };
  std::array<Cell, Capacity> cells_{};
  // Apart, so producers and the reader do not fight over one cache line.
  alignas(64) std::atomic<std::uint32_t> tail_{0};
  alignas(64) std::atomic<std::uint32_t> head_{0};
};

}  // namespace vantel::win::detail
