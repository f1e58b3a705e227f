/*
 * Keeps the backend replaceable while the card code holds one fixed port object. Connect makes a
 * backend with the factory and attaches it to the route; each later access fetches it through
 * Backend, which throws when there is none. Swaps and the test for an attached backend run under
 * the interrupt mask.
 */
#include "driver/port_route.hpp"

#include <mutex>
#include <utility>

namespace vantel::driver {

bool PortRoute::Attached() const {
  const std::lock_guard masked(io::InterruptMask());
  return backend_ != nullptr;
}

void PortRoute::Attach(std::unique_ptr<io::PortIo> backend) {
  // Declared outside the block so that the old backend is destroyed only after the mask is
  // released.
  std::unique_ptr<io::PortIo> previous;
  {
    const std::lock_guard masked(io::InterruptMask());
    previous = std::exchange(backend_, std::move(backend));
  }
  // Closing a backend may take a while (a socket); not under the mask.
}

std::unique_ptr<io::PortIo> PortRoute::Detach() {
  const std::lock_guard masked(io::InterruptMask());
  return std::exchange(backend_, nullptr);
}

void PortRoute::SectionBegins() {
  if (backend_ == nullptr) return;  // the accesses inside will be refused
  backend_->DisableInterrupts();
  section_backend_ = backend_.get();
}

// Ends on the backend recorded at the start, so that enabling matches disabling; a section begun
// without a backend has nothing to end.
void PortRoute::SectionEnds() {
  if (section_backend_ == nullptr) return;
  section_backend_->EnableInterrupts();
  section_backend_ = nullptr;
}

io::PortIo& PortRoute::Backend() const {
  if (backend_ == nullptr) throw io::PortIoError("the card's ports are not open");
  return *backend_;
}

CardConnection::CardConnection(io::PortIoFactory open_backend) : open_backend_(std::move(open_backend)) {}

std::optional<std::string> CardConnection::Connect() {
  if (route_.Attached()) return std::nullopt;
  try {
    std::unique_ptr<io::PortIo> backend = open_backend_ ? open_backend_() : nullptr;
    if (backend == nullptr) return std::string("no port-I/O backend is set up");
    route_.Attach(std::move(backend));
    return std::nullopt;
  } catch (const std::exception& error) {  // PortIoError, or a factory's own failure
    return std::string(error.what());
  }
}

void CardConnection::Disconnect() { route_.Detach(); }

}  // namespace vantel::driver
