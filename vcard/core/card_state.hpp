#pragma once
// What the card keeps across a restart, as a real card's driver keeps the
// mixer and the effects across a reboot: the EMU8000's register cells, the
// SB16 mixer's registers and the effect types last set through the manager.
// And the file they are kept in.
//
// The file (little-endian):
//   0   8 bytes  magic "AWE32ST" 0x1A
//   8   u16      format version (CardStateVersion)
//   10  u32      length of the settings that follow (CardStatePayloadBytes)
//   14  settings:
//         EMU8000 cells: for pointer 0..255, the cells of KeptEmuPorts, u16 each
//         mixer registers 0..255, one byte each
//         manager effect types: reverb, chorus, bass, treble, u16 each
//   ... u32      CRC-32 (IEEE) of every byte before it
// The pointer and mixer index (which register is selected) are not kept: a
// program selects a register before each access.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/io/register_files.hpp"

namespace vantel::vcard {

struct EffectTypes {
  std::uint16_t reverb;  // 0..7
  std::uint16_t chorus;  // 0..7
  std::uint16_t bass;    // 0..11
  std::uint16_t treble;  // 0..11
  friend bool operator==(const EffectTypes&, const EffectTypes&) = default;
};

// Every EMU8000 data port that has cells of its own (the pointer has none).
inline constexpr std::array<io::EmuPort, 5> KeptEmuPorts{io::EmuPort::Data0, io::EmuPort::Data0High,
                                                         io::EmuPort::Data1, io::EmuPort::Data2,
                                                         io::EmuPort::Data3};
inline constexpr std::size_t MixerRegisterCount = 256;

struct CardState {
  // emu[pointer][i] is the cell of KeptEmuPorts[i].
  std::array<std::array<std::uint16_t, KeptEmuPorts.size()>, io::Emu8000Registers::PointerCount> emu{};
  std::array<std::uint8_t, MixerRegisterCount> mixer{};
  EffectTypes manager_effects{4, 2, 5, 5};
  friend bool operator==(const CardState&, const CardState&) = default;
};

inline constexpr std::uint16_t CardStateVersion = 1;
inline constexpr std::size_t CardStateHeaderBytes = 14;
inline constexpr std::size_t CardStatePayloadBytes =
    io::Emu8000Registers::PointerCount * KeptEmuPorts.size() * 2 + MixerRegisterCount + 4 * 2;
inline constexpr std::size_t CardStateFileBytes = CardStateHeaderBytes + CardStatePayloadBytes + 4;

std::vector<std::uint8_t> EncodeCardState(const CardState& state);

// Why a file's bytes give no state.
enum class CardStateProblem {
  NotAStateFile,  // the magic is wrong
  Truncated,      // fewer bytes than the header (or its length) needs
  OtherVersion,   // a format version this card does not read
  Damaged,        // a wrong length field, checksum or value
  TrailingBytes,  // more bytes than the header announces
};

struct DecodedCardState {
  std::optional<CardState> state;
  CardStateProblem problem = CardStateProblem::Damaged;  // when there is no state
  std::string why;  // for the user: "is cut short (10 of 2842 bytes)"
};

DecodedCardState DecodeCardState(std::span<const std::uint8_t> bytes);

// CRC-32 as zip and PNG compute it.
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

}  // namespace vantel::vcard
