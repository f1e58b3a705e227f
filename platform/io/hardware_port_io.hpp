#pragma once
// Port I/O on a real ISA card through ioperm(2) and the processor's in/out
// instructions. Needs root rights (CAP_SYS_RAWIO) and an x86 processor;
// registered as the backend "hardware".

#include <memory>

#include "platform/io/port_io.hpp"

namespace vantel::io {

// Throws PortIoError ("... needs root rights ...") when the process may not
// reach I/O ports. Access to each port is granted on first use, per thread,
// as the kernel keeps the permission per thread.
std::unique_ptr<PortIo> OpenHardwarePortIo();

}  // namespace vantel::io
