/*
 * Answers port reads and writes from in-memory register files and logs the accesses. Reads settle
 * their value before calling Record, so a log entry holds exactly what the caller received. The
 * EMU8000 path first decodes the port and then goes through the selected register, while the mixer
 * path compares against two port numbers fixed at construction. The log and counter methods take
 * InterruptMask() before touching the shared state.
 */
#include "platform/io/recording_port_io.hpp"

#include <cstdio>
#include <ostream>

namespace vantel::io {

namespace {

const char* KindName(AccessKind kind) {
  switch (kind) {
    case AccessKind::In8: return "In8";
    case AccessKind::In16: return "In16";
    case AccessKind::Out8: return "Out8";
    case AccessKind::Out16: return "Out16";
  }
  return "?";
}

constexpr std::uint8_t kFloatingByte = 0xFF;
constexpr std::uint16_t kFloatingWord = 0xFFFF;

}  // namespace

std::string ToString(const PortAccess& access) {
  // The longest text, "Out16 0xFFFF = 0xFFFF (masked)", is 30 characters, so 48 bytes also leave
  // room for the terminator.
  char text[48];
  std::snprintf(text, sizeof text, "%s 0x%04X = 0x%04X%s", KindName(access.kind), access.port, access.value,
                access.interrupts_disabled ? " (masked)" : "");
  return text;
}

std::ostream& operator<<(std::ostream& out, const PortAccess& access) { return out << ToString(access); }

// With the default sb_port of 0x220 the mixer index port becomes 0x224 and its data port 0x225.
RecordingPortIo::RecordingPortIo(std::uint16_t emu_base, std::uint16_t sb_port)
    : emu_base_(emu_base),
      mixer_index_port_(static_cast<std::uint16_t>(sb_port + MixerIndexPortOffset)),
      mixer_data_port_(static_cast<std::uint16_t>(sb_port + MixerDataPortOffset)) {}

void RecordingPortIo::Record(AccessKind kind, std::uint16_t port, std::uint16_t value) {
  log_.push_back({kind, port, value, InterruptsDisabledOnThisThread()});
}

std::uint16_t RecordingPortIo::ReadEmu(EmuPort port) {
  // The counter takes precedence over the stored cell, so a value written to this register through
  // the port is not what a read returns.
  if (port == EmuPort::Data2 && emu_.Selected() == EmuSampleCounterPointer) {
    const std::uint16_t now = sample_counter_;
    // The cast keeps the sum at 16 bits: from 0xFFFE with step 3, this read returns 0xFFFE and the
    // next returns 0x0001.
    sample_counter_ = static_cast<std::uint16_t>(sample_counter_ + sample_counter_step_);
    return now;
  }
  return emu_.Read(port);
}

std::uint8_t RecordingPortIo::Read8(std::uint16_t port) {
  std::uint8_t value = kFloatingByte;
  if (port == mixer_data_port_) {
    value = mixer_.Read();
  } else if (port == mixer_index_port_) {
    value = mixer_.Selected();
  }
  Record(AccessKind::In8, port, value);
  return value;
}

std::uint16_t RecordingPortIo::Read16(std::uint16_t port) {
  std::uint16_t value = kFloatingWord;
  if (const auto emu_port = DecodeEmuPort(port, emu_base_)) value = ReadEmu(*emu_port);
  Record(AccessKind::In16, port, value);
  return value;
}

void RecordingPortIo::Write8(std::uint16_t port, std::uint8_t value) {
  if (port == mixer_index_port_) {
    mixer_.Select(value);
  } else if (port == mixer_data_port_) {
    mixer_.Write(value);
  }
  Record(AccessKind::Out8, port, value);
}

void RecordingPortIo::Write16(std::uint16_t port, std::uint16_t value) {
  if (const auto emu_port = DecodeEmuPort(port, emu_base_)) emu_.Write(*emu_port, value);
  Record(AccessKind::Out16, port, value);
}

std::vector<PortAccess> RecordingPortIo::Log() const {
  const std::lock_guard lock(InterruptMask());
  return log_;
}

void RecordingPortIo::ClearLog() {
  const std::lock_guard lock(InterruptMask());
  log_.clear();
}

void RecordingPortIo::SetSampleCounter(std::uint16_t value) {
  const std::lock_guard lock(InterruptMask());
  sample_counter_ = value;
}

void RecordingPortIo::SetSampleCounterStep(std::uint16_t step) {
  const std::lock_guard lock(InterruptMask());
  sample_counter_step_ = step;
}

std::uint16_t RecordingPortIo::SampleCounter() const {
  const std::lock_guard lock(InterruptMask());
  return sample_counter_;
}

}  // namespace vantel::io
