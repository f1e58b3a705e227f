/*
 * Writers and readers meet through one running sequence number. Publish stores a message at that
 * number modulo the capacity and then adds one, while each reader keeps the number it wants next,
 * so the difference is its backlog. One mutex guards the ring, the counter and the stop flag;
 * waiting readers are woken after it is released.
 */
#include "vcard/awe32d/monitor_hub.hpp"

#include <algorithm>

namespace vantel::vcard::daemon {

MonitorHub::MonitorHub() : started_(std::chrono::steady_clock::now()) {}

std::uint32_t MonitorHub::NowMs() const {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_).count());
}

void MonitorHub::Publish(protocol::MidiSource source, std::uint32_t message) noexcept {
  {
    const std::lock_guard lock(mutex_);
    ring_[published_ % Capacity] = {NowMs(), source, message, 0};
    ++published_;
  }
  arrived_.notify_all();
}

std::uint64_t MonitorHub::Count() const {
  const std::lock_guard lock(mutex_);
  return published_;
}

void MonitorHub::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  arrived_.notify_all();
}

MonitorHub::Reader::Reader(MonitorHub& hub) : hub_(hub) {
  const std::lock_guard lock(hub_.mutex_);
  next_ = hub_.published_;
}

bool MonitorHub::Reader::Wait(std::vector<protocol::MonitorEvent>& events, std::size_t limit,
                              std::chrono::milliseconds timeout) {
  std::unique_lock lock(hub_.mutex_);
  hub_.arrived_.wait_for(lock, timeout, [&] { return hub_.stopped_ || hub_.published_ > next_; });
  if (hub_.stopped_) return false;
  std::uint32_t dropped = 0;
  // With 5000 messages published, a reader still at 100 finds 904 as the oldest one left: it skips
  // 804 and goes on from there. Only the first event it then gets carries that count.
  if (hub_.published_ - next_ > Capacity) {
    // Overwritten before this reader came to them.
    const std::uint64_t oldest = hub_.published_ - Capacity;
    dropped = static_cast<std::uint32_t>(std::min<std::uint64_t>(oldest - next_, UINT32_MAX));
    next_ = oldest;
  }
  for (; next_ < hub_.published_ && limit > 0; ++next_, --limit) {
    protocol::MonitorEvent event = hub_.ring_[next_ % Capacity];
    event.dropped_before = dropped;
    dropped = 0;
    events.push_back(event);
  }
  return true;
}

}  // namespace vantel::vcard::daemon
