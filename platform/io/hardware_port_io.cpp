#include "platform/io/hardware_port_io.hpp"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <string>

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#include <sys/io.h>
#include <unistd.h>
#define VANTEL_HAS_PORT_IO 1
#else
#define VANTEL_HAS_PORT_IO 0
#endif

namespace vantel::io {

#if VANTEL_HAS_PORT_IO

namespace {

// Permission is granted in groups of four ports: each of the card's windows
// (EMU8000 data 0, data 1/2, data 3/pointer, mixer index/data) lies inside
// one or two groups, so a handful of calls covers a whole run.
constexpr unsigned kGroupShift = 2;
constexpr unsigned kGroupPorts = 1u << kGroupShift;

// The kernel keeps the I/O permission bitmap per thread, so the record of
// what has been granted is per thread too.
thread_local std::bitset<(1u << 16) / kGroupPorts> granted_groups;

std::string RefusalText(int error) {
  // Without root the answer is the same whatever the kernel offers; say what
  // the user can change.
  if (error == EPERM || geteuid() != 0) {
    return "Access to the sound card's I/O ports was refused: direct hardware access needs root rights "
           "(CAP_SYS_RAWIO). Run as root, or use the virtual card (VANTEL_PORTIO=card).";
  }
  return std::string("Access to the sound card's I/O ports is not possible on this system (ioperm: ") +
         std::strerror(error) + "). Use the virtual card (VANTEL_PORTIO=card).";
}

void GrantGroup(unsigned group) {
  if (granted_groups.test(group)) return;
  if (ioperm(static_cast<unsigned long>(group) << kGroupShift, kGroupPorts, 1) != 0) {
    // Touching a port without permission would kill the process; refuse.
    throw PortIoError(RefusalText(errno));
  }
  granted_groups.set(group);
}

// A word access reaches port and port + 1; at a base that is not a multiple
// of four (a mistyped setting) the two lie in different groups, and the
// processor checks both.
void Grant(std::uint16_t port, unsigned width) {
  const unsigned last = std::min(unsigned{port} + width - 1, 0xFFFFu);
  for (unsigned group = port >> kGroupShift; group <= last >> kGroupShift; ++group) GrantGroup(group);
}

class HardwarePortIo final : public PortIo {
 protected:
  std::uint8_t Read8(std::uint16_t port) override {
    Grant(port, 1);
    return inb(port);
  }
  std::uint16_t Read16(std::uint16_t port) override {
    Grant(port, 2);
    return inw(port);
  }
  void Write8(std::uint16_t port, std::uint8_t value) override {
    Grant(port, 1);
    outb(value, port);
  }
  void Write16(std::uint16_t port, std::uint16_t value) override {
    Grant(port, 2);
    outw(value, port);
  }
};

// Any port would do for asking the kernel whether this process may reach
// ports at all; the permission is dropped again at once.
constexpr unsigned long kProbePort = 0x80;

}  // namespace

std::unique_ptr<PortIo> OpenHardwarePortIo() {
  if (ioperm(kProbePort, 1, 1) != 0) throw PortIoError(RefusalText(errno));
  if (!granted_groups.test(kProbePort >> kGroupShift)) ioperm(kProbePort, 1, 0);
  return std::make_unique<HardwarePortIo>();
}

#else

std::unique_ptr<PortIo> OpenHardwarePortIo() {
  throw PortIoError("Direct access to the sound card's I/O ports is only possible on an x86 processor under Linux.");
}

#endif

}  // namespace vantel::io
