#include "vcard/awe32d/port_section_gate.hpp"

namespace vantel::vcard::daemon {

void PortSectionGate::Enter(Owner owner) {
  std::unique_lock lock(mutex_);
  while (owner_ != 0 && owner_ != owner) {
    if (!between_batches_) {
      // The owner is inside a batch: that ends soon and wakes us.
      changed_.wait(lock);
      continue;
    }
    const auto expires = idle_since_ + hold_limit_;
    if (std::chrono::steady_clock::now() >= expires) {
      // The owner left its section open and has been silent too long.
      owner_ = 0;
      between_batches_ = false;
      break;
    }
    changed_.wait_until(lock, expires);
  }
  owner_ = owner;
  between_batches_ = false;
}

void PortSectionGate::Leave(Owner owner, bool keep_section) {
  {
    const std::lock_guard lock(mutex_);
    if (owner_ != owner) return;  // its section was taken from it meanwhile
    if (keep_section) {
      // Waiters start counting the hold limit from now.
      between_batches_ = true;
      idle_since_ = std::chrono::steady_clock::now();
    } else {
      owner_ = 0;
      between_batches_ = false;
    }
  }
  changed_.notify_all();
}

void PortSectionGate::Forget(Owner owner) {
  {
    const std::lock_guard lock(mutex_);
    if (owner_ != owner) return;
    owner_ = 0;
    between_batches_ = false;
  }
  changed_.notify_all();
}

bool PortSectionGate::HeldBy(Owner owner) const {
  const std::lock_guard lock(mutex_);
  return owner_ == owner;
}

}  // namespace vantel::vcard::daemon
