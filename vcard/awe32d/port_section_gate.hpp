#pragma once
// Keeps one client's port accesses together against every other client's:
// the cross-process form of "interrupts disabled". A client holds the gate
// for one batch, or from a batch that begins a section to the batch that
// ends it. A section left open by a client that has gone quiet (crashed
// between two batches, or stuck) stops holding the others up once it has
// been idle for the hold limit; a closed connection lets go at once.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vantel::vcard::daemon {

inline constexpr std::chrono::milliseconds SectionHoldLimit{1000};

class PortSectionGate {
 public:
  using Owner = std::uint64_t;  // a connection's number; 0 is no one

  explicit PortSectionGate(std::chrono::milliseconds hold_limit = SectionHoldLimit) : hold_limit_(hold_limit) {}

  // Waits until no other owner holds the gate, then holds it for `owner`.
  void Enter(Owner owner);
  // keep_section: go on holding it between batches (a section is open).
  void Leave(Owner owner, bool keep_section);
  // The owner's connection has closed.
  void Forget(Owner owner);

  bool HeldBy(Owner owner) const;

 private:
  std::chrono::milliseconds hold_limit_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  Owner owner_ = 0;
  bool between_batches_ = false;  // the owner keeps a section open and is not in a batch
  std::chrono::steady_clock::time_point idle_since_{};
};

// Holds the gate for one scope.
class GateScope {
 public:
  GateScope(PortSectionGate& gate, PortSectionGate::Owner owner, bool keep_section)
      : gate_(gate), owner_(owner), keep_(keep_section) {
    gate_.Enter(owner_);
  }
  ~GateScope() { gate_.Leave(owner_, keep_); }
  GateScope(const GateScope&) = delete;
  GateScope& operator=(const GateScope&) = delete;

 private:
  PortSectionGate& gate_;
  PortSectionGate::Owner owner_;
  bool keep_;
};

}  // namespace vantel::vcard::daemon
