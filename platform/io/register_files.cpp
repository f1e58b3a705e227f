/*
 * Keeps the EMU8000 registers as 256 rows of five 16-bit cells, with the pointer stored apart from
 * them. A port is first decoded to a part of the window; that part picks the column, and the
 * pointer's low byte picks the row.
 */
#include "platform/io/register_files.hpp"

namespace vantel::io {

std::optional<EmuPort> DecodeEmuPort(std::uint16_t port, std::uint16_t emu_base) {
  // Ports below the base wrap to large offsets and reach the default: 0x061E - 0x0620 gives
  // 0xFFFE, while 0x0E22 gives 0x802, the pointer.
  switch (static_cast<std::uint16_t>(port - emu_base)) {
    case EmuData0Offset: return EmuPort::Data0;
    case EmuData0HighOffset: return EmuPort::Data0High;
    case EmuData1Offset: return EmuPort::Data1;
    case EmuData2Offset: return EmuPort::Data2;
    case EmuData3Offset: return EmuPort::Data3;
    case EmuPointerOffset: return EmuPort::Pointer;
    default: return std::nullopt;
  }
}

std::size_t Emu8000Registers::Slot(EmuPort port) {
  // Pointer has no cell; callers route it before asking for a slot.
  return static_cast<std::size_t>(port);
}

void Emu8000Registers::Write(EmuPort port, std::uint16_t value) {
  if (port == EmuPort::Pointer) {
    pointer_ = value;
  } else {
    cells_[Selected()][Slot(port)] = value;
  }
}

std::uint16_t Emu8000Registers::Read(EmuPort port) const {
  return port == EmuPort::Pointer ? pointer_ : cells_[Selected()][Slot(port)];
}

std::uint16_t Emu8000Registers::Cell(std::uint8_t pointer, EmuPort port) const {
  return port == EmuPort::Pointer ? pointer_ : cells_[pointer][Slot(port)];
}

void Emu8000Registers::SetCell(std::uint8_t pointer, EmuPort port, std::uint16_t value) {
  // Pointer would index column 5, one past the last cell, so it is ignored here.
  if (port != EmuPort::Pointer) cells_[pointer][Slot(port)] = value;
}

std::uint32_t Emu8000Registers::Cell32(std::uint8_t pointer, EmuPort low_port) const {
  if (low_port != EmuPort::Data0 && low_port != EmuPort::Data1) return Cell(pointer, low_port);
  const EmuPort high_port = low_port == EmuPort::Data0 ? EmuPort::Data0High : EmuPort::Data2;
  // Low word 0x5678 and high word 0x1234 combine to 0x12345678.
  return Cell(pointer, low_port) | (static_cast<std::uint32_t>(Cell(pointer, high_port)) << 16);
}

}  // namespace vantel::io
