#pragma once
// Plain register files of the two chips the card code talks to, with the
// semantics of their I/O windows: a data access goes to the register
// selected by the last pointer (or index) write. Used by the recording test
// backend and meant to be the core of the virtual card's registers. Not
// synchronised: the owner serialises access.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vantel::io {

// --- EMU8000 ---------------------------------------------------------------

// The chip's I/O window relative to its base: data port 0 is 32 bits wide
// (+0x000 low, +0x002 high), data port 1's 32-bit registers take their high
// word at data port 2, data port 3 is 16 bits wide, the pointer follows it.
enum class EmuPort { Data0, Data0High, Data1, Data2, Data3, Pointer };

inline constexpr std::uint16_t EmuData0Offset = 0x000;
inline constexpr std::uint16_t EmuData0HighOffset = 0x002;
inline constexpr std::uint16_t EmuData1Offset = 0x400;
inline constexpr std::uint16_t EmuData2Offset = 0x402;
inline constexpr std::uint16_t EmuData3Offset = 0x800;
inline constexpr std::uint16_t EmuPointerOffset = 0x802;

// The free-running sample counter: pointer 0x3B, read at data port 2.
inline constexpr std::uint16_t EmuSampleCounterPointer = 0x3B;

// Which part of the window a port is, for a chip at emu_base; nullopt for a
// port outside it.
std::optional<EmuPort> DecodeEmuPort(std::uint16_t port, std::uint16_t emu_base);

class Emu8000Registers {
 public:
  static constexpr std::size_t PointerCount = 256;

  // Pointer writes select; data accesses go to the selected register. A
  // read of the pointer port gives the last pointer value.
  void Write(EmuPort port, std::uint16_t value);
  std::uint16_t Read(EmuPort port) const;

  std::uint16_t Pointer() const { return pointer_; }
  // The register a data access reaches now (the pointer's low 8 bits).
  std::uint8_t Selected() const { return static_cast<std::uint8_t>(pointer_ & 0xFF); }

  // Direct cell access for set-up and inspection. port must be a data port.
  std::uint16_t Cell(std::uint8_t pointer, EmuPort port) const;
  void SetCell(std::uint8_t pointer, EmuPort port, std::uint16_t value);
  // A 32-bit register: low word at port (Data0 or Data1), high word at the
  // port above it. Any other port has no high word and reads as its cell.
  std::uint32_t Cell32(std::uint8_t pointer, EmuPort low_port) const;

 private:
  static std::size_t Slot(EmuPort port);
  std::uint16_t pointer_ = 0;
  std::array<std::array<std::uint16_t, 5>, PointerCount> cells_{};
};

// --- SB16 mixer ------------------------------------------------------------

inline constexpr std::uint16_t MixerIndexPortOffset = 4;
inline constexpr std::uint16_t MixerDataPortOffset = 5;

class Sb16MixerRegisters {
 public:
  void Select(std::uint8_t index) { index_ = index; }
  std::uint8_t Selected() const { return index_; }
  void Write(std::uint8_t value) { registers_[index_] = value; }
  std::uint8_t Read() const { return registers_[index_]; }

  std::uint8_t Register(std::uint8_t index) const { return registers_[index]; }
  void SetRegister(std::uint8_t index, std::uint8_t value) { registers_[index] = value; }

 private:
  std::uint8_t index_ = 0;
  std::array<std::uint8_t, 256> registers_{};
};

}  // namespace vantel::io
