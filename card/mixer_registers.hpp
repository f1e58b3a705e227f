#pragma once
// The SB16 mixer registers the program uses: 8-bit registers selected by
// writing the register number to SbPort + 4 and read or written at
// SbPort + 5. Shared with the virtual card, which decodes mixer writes with
// the same table.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/io/register_files.hpp"

namespace vantel::card {

inline constexpr std::uint16_t MixerIndexOffset = io::MixerIndexPortOffset;
inline constexpr std::uint16_t MixerDataOffset = io::MixerDataPortOffset;

enum class MixerChannel { Master, Voice, Midi, CD, Line, Treble, Bass };
inline constexpr std::size_t MixerChannelCount = 7;

// Left and right registers (always written as a pair with the same byte),
// the register a level is read from, and how a level sits in the byte:
// level << shift, so the low bits are written as zero.
struct MixerChannelRegisters {
  std::uint8_t left;
  std::uint8_t right;
  std::uint8_t read_from;
  std::uint8_t shift;      // 3 for levels 0..31, 4 for tone 0..15
  std::uint8_t max_level;  // 31 or 15
};

inline constexpr std::array<MixerChannelRegisters, MixerChannelCount> MixerChannels{{
    {0x30, 0x31, 0x30, 3, 31},  // Master
    {0x32, 0x33, 0x32, 3, 31},  // Voice (wave output)
    {0x34, 0x35, 0x34, 3, 31},  // MIDI
    {0x36, 0x37, 0x36, 3, 31},  // CD
    {0x38, 0x39, 0x38, 3, 31},  // Line
    {0x44, 0x45, 0x44, 4, 15},  // Treble
    {0x46, 0x47, 0x46, 4, 15},  // Bass
}};

constexpr const MixerChannelRegisters& MixerRegistersOf(MixerChannel channel) {
  return MixerChannels[static_cast<std::size_t>(channel)];
}

// Output gain x1, x2, x4, x8: the same byte to both registers; read from the
// second.
inline constexpr std::uint8_t MixerGainLeft = 0x41;
inline constexpr std::uint8_t MixerGainRight = 0x42;
inline constexpr std::array<std::uint8_t, 4> MixerGainBytes{0x00, 0x40, 0x80, 0xC0};

// Output switches: line left/right and CD left/right.
inline constexpr std::uint8_t MixerOutputSwitches = 0x3C;
inline constexpr std::uint8_t MixerLineBits = 0x18;
inline constexpr std::uint8_t MixerCDBits = 0x06;

}  // namespace vantel::card
