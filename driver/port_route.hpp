#pragma once
// The card code holds on to one port-I/O object for its whole life, while the
// backend behind it comes and goes: it is opened when the device is opened or
// first needed, and dropped when it fails or the device is closed. The route
// is that one object; it passes every access on to the backend attached at
// the moment and refuses accesses, with io::PortIoError, while none is.

#include <memory>
#include <optional>
#include <string>

#include "platform/io/port_io.hpp"

namespace vantel::driver {

class PortRoute final : public io::PortIo {
 public:
  bool Attached() const;
  // Both swap the backend under the process's interrupt mask, so no access
  // or section of another thread sees half a swap. Not to be called from
  // inside a section on this route.
  void Attach(std::unique_ptr<io::PortIo> backend);
  std::unique_ptr<io::PortIo> Detach();

 protected:
  std::uint8_t Read8(std::uint16_t port) override { return Backend().In8(port); }
  std::uint16_t Read16(std::uint16_t port) override { return Backend().In16(port); }
  void Write8(std::uint16_t port, std::uint8_t value) override { Backend().Out8(port, value); }
  void Write16(std::uint16_t port, std::uint16_t value) override { Backend().Out16(port, value); }
  // A section on the route is a section on the backend, so a backend that
  // keeps sections together on its far side sees them.
  void SectionBegins() override;
  void SectionEnds() override;

 private:
  io::PortIo& Backend() const;

  std::unique_ptr<io::PortIo> backend_;
  io::PortIo* section_backend_ = nullptr;  // the backend the open section began on
};

// The driver's way to the card: the route the card code writes to, and the
// backend factory (by default the one VANTEL_PORTIO names) it is connected
// with when a message needs the ports.
class CardConnection {
 public:
  explicit CardConnection(io::PortIoFactory open_backend);

  io::PortIo& Ports() { return route_; }
  bool Connected() const { return route_.Attached(); }
  // Opens a backend unless one is attached; on failure the reason, for the
  // user, and the route stays without one.
  std::optional<std::string> Connect();
  void Disconnect();

 private:
  io::PortIoFactory open_backend_;
  PortRoute route_;
};

}  // namespace vantel::driver
