#include "engine/input_ring.hpp"

namespace vantel::engine {

bool InputRingBuffer::Put(const InputEvent& event) noexcept {
  if (held.load(std::memory_order_acquire) >= capacity) return false;
  *write = event;
  if (++write == end) write = first;
  // Counted only once written, so the reader never sees a half-filled slot.
  held.fetch_add(1, std::memory_order_release);
  return true;
}

std::optional<InputEvent> InputRingBuffer::Take() noexcept {
  if (held.load(std::memory_order_acquire) == 0) return std::nullopt;
  const InputEvent event = *read;
  if (++read == end) read = first;
  // Freed only once read; one atomic step, so the writer's increments stay.
  held.fetch_sub(1, std::memory_order_release);
  return event;
}

InputRing::InputRing(std::uint16_t capacity)
    : slots_(std::make_unique<InputEvent[]>(capacity)), buffer_(std::make_unique<InputRingBuffer>()) {
  buffer_->first = buffer_->write = buffer_->read = slots_.get();
  buffer_->end = slots_.get() + capacity;
  buffer_->capacity = capacity;
}

}  // namespace vantel::engine
