#pragma once
// Inside the JACK output: a bounded ring of time-stamped MIDI messages, filled
// by any number of sending threads and emptied by one JACK process thread.
// Nothing allocates after construction and the consumer never waits: a sender
// claims its cells with one compare-and-swap on the tail, writes them and
// publishes each through its own sequence number; the consumer only reads
// cells whose number says they are complete. A message longer than one cell
// claims consecutive cells in the same step, so concurrent senders never
// interleave inside a message and messages leave in the order they were
// claimed.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace vantel::mm::detail {

class TimedRing {
 public:
  static constexpr size_t kCellBytes = 44;

  // `cells` is rounded up to a power of two.
  explicit TimedRing(size_t cells)
      : mask_(std::bit_ceil(std::max<size_t>(cells, 2)) - 1),
        cells_(std::make_unique<Cell[]>(mask_ + 1)) {
    for (size_t i = 0; i <= mask_; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
  }

  // The longest message that fits at all.
  size_t MaxMessageBytes() const { return (mask_ + 1) * kCellBytes; }

  // Any thread. False when the ring has no room for the whole message now
  // (or `bytes` is empty); nothing is written then.
  bool Push(uint64_t due_ns, std::span<const uint8_t> bytes) {
    const size_t count = CellsFor(bytes.size());
    if (count == 0 || count > mask_ + 1) return false;
    uint64_t position = tail_.load(std::memory_order_relaxed);
    for (;;) {
      // The consumer frees cells in order, so the last one being free means
      // all of them are.
      const uint64_t last = position + count - 1;
      const uint64_t sequence = cells_[last & mask_].sequence.load(std::memory_order_acquire);
      const auto lag = static_cast<int64_t>(sequence - last);
      if (lag == 0) {
        if (tail_.compare_exchange_weak(position, position + count, std::memory_order_relaxed)) {
          break;
        }
      } else if (lag < 0) {
        return false;  // full
      } else {
        position = tail_.load(std::memory_order_relaxed);
      }
    }
    size_t done = 0;
    for (size_t i = 0; i < count; ++i) {
      Cell& cell = cells_[(position + i) & mask_];
      const size_t chunk = std::min(kCellBytes, bytes.size() - done);
      cell.due_ns = due_ns;
      cell.total = static_cast<uint32_t>(bytes.size());
      std::memcpy(cell.bytes, bytes.data() + done, chunk);
      done += chunk;
      cell.sequence.store(position + i + 1, std::memory_order_release);
    }
    return true;
  }

  // ---- The consumer's side (one thread) -------------------------------------

  struct Message {
    uint64_t due_ns = 0;
    size_t size = 0;
  };

  // The oldest message when all of it has been written.
  bool Peek(Message& message) const {
    const Cell& first = cells_[head_ & mask_];
    if (first.sequence.load(std::memory_order_acquire) != head_ + 1) return false;
    const size_t count = CellsFor(first.total);
    const Cell& last = cells_[(head_ + count - 1) & mask_];
    if (last.sequence.load(std::memory_order_acquire) != head_ + count) return false;
    message = {first.due_ns, first.total};
    return true;
  }

  // Copies the peeked message's bytes to `out` (at least its size).
  void CopyPeeked(uint8_t* out) const {
    const size_t total = cells_[head_ & mask_].total;
    for (size_t done = 0, i = 0; done < total; ++i) {
      const size_t chunk = std::min(kCellBytes, total - done);
      std::memcpy(out + done, cells_[(head_ + i) & mask_].bytes, chunk);
      done += chunk;
    }
  }

  // Frees the peeked message's cells for the senders.
  void Pop() {
    const size_t count = CellsFor(cells_[head_ & mask_].total);
    for (size_t i = 0; i < count; ++i) {
      cells_[(head_ + i) & mask_].sequence.store(head_ + i + mask_ + 1, std::memory_order_release);
    }
    head_ += count;
  }

  // Any thread; a snapshot.
  bool Empty() const {
    return cells_[head_.load(std::memory_order_acquire) & mask_].sequence.load(
               std::memory_order_acquire) != head_.load(std::memory_order_acquire) + 1;
  }

 private:
  static size_t CellsFor(size_t bytes) { return (bytes + kCellBytes - 1) / kCellBytes; }

  struct alignas(64) Cell {
    std::atomic<uint64_t> sequence{0};
    uint64_t due_ns = 0;
    uint32_t total = 0;  // the whole message's length, in each of its cells
    uint8_t bytes[kCellBytes] = {};
  };

  size_t mask_;
  std::unique_ptr<Cell[]> cells_;
  alignas(64) std::atomic<uint64_t> tail_{0};
  // Written by the consumer only; atomic so Empty may look from elsewhere.
  alignas(64) std::atomic<uint64_t> head_{0};
};

}  // namespace vantel::mm::detail
