#pragma once
// A port-I/O backend for tests: an EMU8000 and an SB16 mixer register file
// behind their ports, every access kept in order, and a sample counter the
// test sets and that moves by a chosen step on every read.
//
// Ports outside the two windows are logged; reads there give all ones. The
// EMU8000 window answers 16-bit accesses and the mixer 8-bit ones; an access
// of the other width is logged and otherwise ignored (reads give all ones).

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/io/port_io.hpp"
#include "platform/io/register_files.hpp"

namespace vantel::io {

enum class AccessKind { In8, In16, Out8, Out16 };

struct PortAccess {
  AccessKind kind;
  std::uint16_t port;
  std::uint16_t value;  // written, or read
  // Whether the accessing thread was inside InterruptsDisabled. Not part of
  // equality, so expected sequences compare accesses only.
  bool interrupts_disabled = false;

  friend bool operator==(const PortAccess& a, const PortAccess& b) {
    return a.kind == b.kind && a.port == b.port && a.value == b.value;
  }
};

// "Out16 0x0E22 = 0x0043"; used by test failure messages.
std::string ToString(const PortAccess& access);
std::ostream& operator<<(std::ostream& out, const PortAccess& access);

class RecordingPortIo final : public PortIo {
 public:
  explicit RecordingPortIo(std::uint16_t emu_base = 0x620, std::uint16_t sb_port = 0x220);

  std::vector<PortAccess> Log() const;
  void ClearLog();

  // The sample counter (pointer 0x3B on data port 2): each read returns the
  // current value, then adds the step (0 = a stuck counter, the default).
  void SetSampleCounter(std::uint16_t value);
  void SetSampleCounterStep(std::uint16_t step);
  std::uint16_t SampleCounter() const;

  // The register files, for setting up and inspecting between operations
  // (not while another thread is using this backend).
  Emu8000Registers& Emu() { return emu_; }
  Sb16MixerRegisters& Mixer() { return mixer_; }

 protected:
  std::uint8_t Read8(std::uint16_t port) override;
  std::uint16_t Read16(std::uint16_t port) override;
  void Write8(std::uint16_t port, std::uint8_t value) override;
  void Write16(std::uint16_t port, std::uint16_t value) override;

 private:
  void Record(AccessKind kind, std::uint16_t port, std::uint16_t value);
  std::uint16_t ReadEmu(EmuPort port);

  const std::uint16_t emu_base_;
  const std::uint16_t mixer_index_port_;
  const std::uint16_t mixer_data_port_;
  std::vector<PortAccess> log_;
  Emu8000Registers emu_;
  Sb16MixerRegisters mixer_;
  std::uint16_t sample_counter_ = 0;
  std::uint16_t sample_counter_step_ = 0;
};

}  // namespace vantel::io
