#pragma once
// The EMU8000 effects engine as the program programs it: where each effect
// word lives (pointer value and data port), the built-in reverb and chorus
// variations, the engine's initialisation arrays and the equaliser rows.
//
// Ports are given as their addresses for the card's default base 0x620, the
// way every table below is written; an access relocates a table port P to
// P - 0x620 + EmuBase. The virtual card decodes the register writes it
// receives with these same tables, so they stay constexpr and free of state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/io/register_files.hpp"

namespace vantel::card {

// ---------------------------------------------------------------------------
// Ports and registers

inline constexpr std::uint16_t DefaultEmuBase = 0x620;
inline constexpr std::uint16_t DefaultSbPort = 0x220;

// Table-style port addresses (base 0x620); the window's layout itself is the
// chip's, kept with its register file in platform/io.
inline constexpr std::uint16_t EmuData0 = DefaultEmuBase + io::EmuData0Offset;
inline constexpr std::uint16_t EmuData1 = DefaultEmuBase + io::EmuData1Offset;
inline constexpr std::uint16_t EmuData2 = DefaultEmuBase + io::EmuData2Offset;
inline constexpr std::uint16_t EmuData3 = DefaultEmuBase + io::EmuData3Offset;
inline constexpr std::uint16_t EmuPointer = DefaultEmuBase + io::EmuPointerOffset;

// Table port -> real port for a card at emu_base (16-bit arithmetic, as on
// the bus).
constexpr std::uint16_t RelocateEmuPort(std::uint16_t table_port, std::uint16_t emu_base) {
  return static_cast<std::uint16_t>(table_port - DefaultEmuBase + emu_base);
}

// One register: the pointer value that selects it (register number x 32 +
// channel) and the table-style data port it is read or written at. A 32-bit
// register takes its low word at `port` and its high word at `port` + 2.
struct EmuRegister {
  std::uint16_t pointer;
  std::uint16_t port;
  friend constexpr bool operator==(const EmuRegister&, const EmuRegister&) = default;
};

// The chip's free-running sample counter (44 100 Hz, wraps at 16 bits).
inline constexpr EmuRegister SampleCounterRegister{io::EmuSampleCounterPointer, EmuData2};

// ---------------------------------------------------------------------------
// Effect blocks

inline constexpr std::size_t ReverbWordCount = 28;
inline constexpr std::size_t ChorusWordCount = 3;
inline constexpr std::size_t ChorusDoublewordCount = 4;

// 28 reverb parameters, parameter 0 first. 56 bytes when copied as bytes.
using ReverbBlock = std::array<std::uint16_t, ReverbWordCount>;

// Feedback level, delay offset and LFO depth, then four doublewords: delay,
// LFO frequency, and two that are always 0x00008000 and 0. 22 bytes when
// copied as bytes (words first, little-endian).
struct ChorusBlock {
  std::array<std::uint16_t, ChorusWordCount> words{};
  std::array<std::uint32_t, ChorusDoublewordCount> doublewords{};
  friend constexpr bool operator==(const ChorusBlock&, const ChorusBlock&) = default;
};

inline constexpr std::size_t ReverbBlockBytes = 2 * ReverbWordCount;
inline constexpr std::size_t ChorusBlockBytes = 2 * ChorusWordCount + 4 * ChorusDoublewordCount;

// Where reverb parameter i is written.
inline constexpr std::array<EmuRegister, ReverbWordCount> ReverbRegisters{{
    {0x43, EmuData1}, {0x45, EmuData1}, {0x7F, EmuData2}, {0x47, EmuData1},  //  0.. 3
    {0x54, EmuData2}, {0x56, EmuData2}, {0x4F, EmuData1}, {0x57, EmuData1},  //  4.. 7
    {0x5F, EmuData1}, {0x47, EmuData2}, {0x4F, EmuData2}, {0x57, EmuData2},  //  8..11
    {0x5D, EmuData2}, {0x5F, EmuData2}, {0x61, EmuData1}, {0x63, EmuData1},  // 12..15
    {0x49, EmuData1}, {0x4B, EmuData1}, {0x51, EmuData1}, {0x53, EmuData1},  // 16..19
    {0x59, EmuData1}, {0x5B, EmuData1}, {0x41, EmuData2}, {0x43, EmuData2},  // 20..23
    {0x49, EmuData2}, {0x4B, EmuData2}, {0x51, EmuData2}, {0x53, EmuData2},  // 24..27
}};

// Where the chorus words and doublewords are written; the doublewords are
// 32-bit registers on data port 1 (high word on data port 2).
struct ChorusRegisterTable {
  std::array<EmuRegister, ChorusWordCount> words;
  std::array<EmuRegister, ChorusDoublewordCount> doublewords;
};
inline constexpr ChorusRegisterTable ChorusRegisters{
    {{{0x69, EmuData1}, {0x6C, EmuData1}, {0x63, EmuData2}}},
    {{{0x29, EmuData1}, {0x2A, EmuData1}, {0x2D, EmuData1}, {0x2E, EmuData1}}},
};

// ---------------------------------------------------------------------------
// Built-in variations (the index is the reverb or chorus type)

inline constexpr std::size_t PresetCount = 8;

inline constexpr std::array<std::string_view, PresetCount> ReverbPresetNames{
    "Room 1", "Room 2", "Room 3", "Hall 1", "Hall 2", "Plate", "Delay", "Panning Delay"};

inline constexpr std::array<std::string_view, PresetCount> ChorusPresetNames{
    "Chorus 1", "Chorus 2", "Chorus 3", "Chorus 4",
    "Feedback", "Flanger",  "Short Delay", "Delay+Feedback"};

inline constexpr std::array<ReverbBlock, PresetCount> ReverbPresets{{
    // 0 Room 1
    {0xB488, 0xA450, 0x9550, 0x84B5, 0x383A, 0x3EB5, 0x72F4, 0x72A4, 0x7254, 0x7204, 0x7204, 0x7204, 0x4416, 0x4516,
     0xA490, 0xA590, 0x842A, 0x852A, 0x842A, 0x852A, 0x8429, 0x8529, 0x8429, 0x8529, 0x8428, 0x8528, 0x8428, 0x8528},
    // 1 Room 2
    {0xB488, 0xA458, 0x9558, 0x84B5, 0x383A, 0x3EB5, 0x7284, 0x7254, 0x7224, 0x7224, 0x7254, 0x7284, 0x4448, 0x4548,
     0xA440, 0xA540, 0x842A, 0x852A, 0x842A, 0x852A, 0x8429, 0x8529, 0x8429, 0x8529, 0x8428, 0x8528, 0x8428, 0x8528},
    // 2 Room 3
    {0xB488, 0xA460, 0x9560, 0x84B5, 0x383A, 0x3EB5, 0x7284, 0x7254, 0x7224, 0x7224, 0x7254, 0x7284, 0x4416, 0x4516,
     0xA490, 0xA590, 0x842C, 0x852C, 0x842C, 0x852C, 0x842B, 0x852B, 0x842B, 0x852B, 0x842A, 0x852A, 0x842A, 0x852A},
    // 3 Hall 1
    {0xB488, 0xA470, 0x9570, 0x84B5, 0x383A, 0x3EB5, 0x7284, 0x7254, 0x7224, 0x7224, 0x7254, 0x7284, 0x4448, 0x4548,
     0xA440, 0xA540, 0x842B, 0x852B, 0x842B, 0x852B, 0x842A, 0x852A, 0x842A, 0x852A, 0x8429, 0x8529, 0x8429, 0x8529},
    // 4 Hall 2
    {0xB488, 0xA470, 0x9570, 0x84B5, 0x383A, 0x3EB5, 0x7254, 0x7234, 0x7224, 0x7254, 0x7264, 0x7294, 0x44C3, 0x45C3,
     0xA404, 0xA504, 0x842A, 0x852A, 0x842A, 0x852A, 0x8429, 0x8529, 0x8429, 0x8529, 0x8428, 0x8528, 0x8428, 0x8528},
    // 5 Plate
    {0xB4FF, 0xA470, 0x9570, 0x84B5, 0x383A, 0x3EB5, 0x7234, 0x7234, 0x7234, 0x7234, 0x7234, 0x7234, 0x4448, 0x4548,
     0xA440, 0xA540, 0x842A, 0x852A, 0x842A, 0x852A, 0x8429, 0x8529, 0x8429, 0x8529, 0x8428, 0x8528, 0x8428, 0x8528},
    // 6 Delay
    {0xB4FF, 0xA470, 0x9500, 0x84B5, 0x333A, 0x39B5, 0x7204, 0x7204, 0x7204, 0x7204, 0x7204, 0x72F4, 0x4400, 0x4500,
     0xA4FF, 0xA5FF, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520},
    // 7 Panning Delay
    {0xB4FF, 0xA490, 0x9590, 0x8474, 0x333A, 0x39B5, 0x7204, 0x7204, 0x7204, 0x7204, 0x7204, 0x72F4, 0x4400, 0x4500,
     0xA4FF, 0xA5FF, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520, 0x8420, 0x8520},
}};

inline constexpr std::array<ChorusBlock, PresetCount> ChorusPresets{{
    {{0xE600, 0x03F6, 0xBC2C}, {0x00000000, 0x0000006D, 0x00008000, 0x00000000}},  // 0 Chorus 1
    {{0xE608, 0x031A, 0xBC6E}, {0x00000000, 0x0000017C, 0x00008000, 0x00000000}},  // 1 Chorus 2
    {{0xE610, 0x031A, 0xBC84}, {0x00000000, 0x00000083, 0x00008000, 0x00000000}},  // 2 Chorus 3
    {{0xE620, 0x0269, 0xBC6E}, {0x00000000, 0x0000017C, 0x00008000, 0x00000000}},  // 3 Chorus 4
    {{0xE680, 0x04D3, 0xBCA6}, {0x00000000, 0x0000005B, 0x00008000, 0x00000000}},  // 4 Feedback
    {{0xE6E0, 0x044E, 0xBC37}, {0x00000000, 0x00000026, 0x00008000, 0x00000000}},  // 5 Flanger
    {{0xE600, 0x0B06, 0xBC00}, {0x0006E000, 0x00000083, 0x00008000, 0x00000000}},  // 6 Short Delay
    {{0xE6C0, 0x0B06, 0xBC00}, {0x0006E000, 0x00000083, 0x00008000, 0x00000000}},  // 7 Delay+Feedback
}};

// ---------------------------------------------------------------------------
// Engine initialisation arrays
//
// 128 words sent in four blocks of 32: block 0 to pointers 0x40..0x5F on
// data port 1, block 1 to 0x40..0x5F on data port 2, block 2 to 0x60..0x7F on
// data port 1, block 3 to 0x60..0x7F on data port 2; word index =
// 32 x block + channel.

inline constexpr std::size_t EngineWordCount = 128;
inline constexpr std::size_t EngineBlockWords = 32;
using EngineWords = std::array<std::uint16_t, EngineWordCount>;

// The register an engine-array position is sent to.
constexpr EmuRegister EngineRegister(std::size_t position) {
  const std::size_t block = position / EngineBlockWords;
  const std::size_t channel = position % EngineBlockWords;
  const std::uint16_t pointer_base = block < 2 ? 0x40 : 0x60;
  const std::uint16_t port = block % 2 == 0 ? EmuData1 : EmuData2;
  return {static_cast<std::uint16_t>(pointer_base + channel), port};
}

// The engine-array position a register occupies, or EngineWordCount when the
// register lies outside the four blocks.
constexpr std::size_t EnginePosition(EmuRegister reg) {
  if (reg.pointer < 0x40 || reg.pointer > 0x7F || (reg.port != EmuData1 && reg.port != EmuData2)) {
    return EngineWordCount;
  }
  const std::size_t block = (reg.pointer >= 0x60 ? 2u : 0u) + (reg.port == EmuData2 ? 1u : 0u);
  return block * EngineBlockWords + (reg.pointer & 0x1Fu);
}

// Word 2k = (k + 1) x 0x400 - 1; word 2k + 1 = (k mod 16) x 0x100 + 0x30.
constexpr EngineWords MakeEngineInitA() {
  EngineWords words{};
  for (std::size_t k = 0; k < EngineWordCount / 2; ++k) {
    words[2 * k] = static_cast<std::uint16_t>((k + 1) * 0x400 - 1);
    words[2 * k + 1] = static_cast<std::uint16_t>((k % 16) * 0x100 + 0x30);
  }
  return words;
}
inline constexpr EngineWords EngineInitA = MakeEngineInitA();

// What the card's EngineImage holds before the first equaliser change: the
// registers of reverb type 4 (Hall 2), the chorus words of type 2 (Chorus 3)
// and the equaliser at bass 5 / treble 5.
inline constexpr EngineWords InitialEngineImage{
    0x0C10, 0x8470, 0x14FE, 0xB488, 0x167F, 0xA470, 0x18E7, 0x84B5,  // 0..7
    0x1B6E, 0x842A, 0x1F1D, 0x852A, 0x0DA3, 0x0F7C, 0x167E, 0x7254,  // 8..15
    0x0000, 0x842A, 0x0001, 0x852A, 0x18E6, 0x0BAA, 0x1B6D, 0x7234,  // 16..23
    0x229F, 0x8429, 0x2746, 0x8529, 0x1F1C, 0x06E7, 0x229E, 0x7224,  // 24..31
    0x0DA4, 0x8429, 0x2C29, 0x8529, 0x2745, 0x07F6, 0x2C28, 0x7254,  // 32..39
    0x383B, 0x8428, 0x320F, 0x8528, 0x320E, 0x0F02, 0x1341, 0x7264,  // 40..47
    0x3EB6, 0x8428, 0x3EB9, 0x8528, 0x383A, 0x0FA9, 0x3EB5, 0x7294,  // 48..55
    0x3EB7, 0x8474, 0x3EBA, 0x8575, 0x3EB8, 0x44C3, 0x3EBB, 0x45C3,  // 56..63
    0x0000, 0xA404, 0x0001, 0xA504, 0x141F, 0x0671, 0x14FD, 0x0287,  // 64..71
    0x3EBC, 0xE610, 0x3EC8, 0x0C7B, 0x031A, 0x07E6, 0x3EC8, 0x86F7,  // 72..79
    0x3EC0, 0x821E, 0x3EBE, 0xD208, 0x3EBD, 0x021F, 0x3ECA, 0x0386,  // 80..87
    0x3EC1, 0x0C03, 0x3EC9, 0x031E, 0x3ECA, 0x8C4C, 0x3EBF, 0x0C55,  // 88..95
    0x3EC9, 0xC208, 0x3EC4, 0xBC84, 0x3EC8, 0x0EAD, 0x3EC8, 0xD308,  // 96..103
    0x3EC2, 0x8F7E, 0x3ECB, 0x021E, 0x3ECB, 0xD208, 0x3EC5, 0x031F,  // 104..111
    0x3EC6, 0xC308, 0x3EC3, 0x32FF, 0x3EC9, 0x0265, 0x3EC9, 0x831E,  // 112..119
    0x1342, 0xD308, 0x3EC7, 0x33FF, 0x0000, 0x8365, 0x1420, 0x9570,  // 120..127
};

// ---------------------------------------------------------------------------
// Equaliser
//
// Bass and treble settings 0..11 (-12 dB .. +12 dB). The equaliser is set by
// patching twelve positions of the engine image and sending all of it.

inline constexpr int EqualizerSettingCount = 12;

// w0, w1 go to positions 97, 113; w2 enters the sum s.
inline constexpr std::array<std::array<std::uint16_t, 3>, EqualizerSettingCount> BassTable{{
    {0xD26A, 0xD36A, 0x0000},  // 0
    {0xD25B, 0xD35B, 0x0000},  // 1
    {0xD24C, 0xD34C, 0x0000},  // 2
    {0xD23D, 0xD33D, 0x0000},  // 3
    {0xD21F, 0xD31F, 0x0000},  // 4
    {0xC208, 0xC308, 0x0001},  // 5
    {0xC219, 0xC319, 0x0001},  // 6
    {0xC22A, 0xC32A, 0x0001},  // 7
    {0xC24C, 0xC34C, 0x0001},  // 8
    {0xC26E, 0xC36E, 0x0001},  // 9
    {0xC248, 0xC348, 0x0002},  // 10
    {0xC26A, 0xC36A, 0x0002},  // 11
}};

// w0..w7 go to the eight treble positions; w8 enters the sum s.
inline constexpr std::array<std::array<std::uint16_t, 9>, EqualizerSettingCount> TrebleTable{{
    {0x821E, 0xC26A, 0x031E, 0xC36A, 0x021E, 0xD208, 0x831E, 0xD308, 0x0001},  // 0
    {0x821E, 0xC25B, 0x031E, 0xC35B, 0x021E, 0xD208, 0x831E, 0xD308, 0x0001},  // 1
    {0x821E, 0xC24C, 0x031E, 0xC34C, 0x021E, 0xD208, 0x831E, 0xD308, 0x0001},  // 2
    {0x821E, 0xC23D, 0x031E, 0xC33D, 0x021E, 0xD208, 0x831E, 0xD308, 0x0001},  // 3
    {0x821E, 0xC21F, 0x031E, 0xC31F, 0x021E, 0xD208, 0x831E, 0xD308, 0x0001},  // 4
    {0x821E, 0xD208, 0x031E, 0xD308, 0x021E, 0xD208, 0x831E, 0xD308, 0x0002},  // 5
    {0x821E, 0xD208, 0x031E, 0xD308, 0x021D, 0xD219, 0x831D, 0xD319, 0x0002},  // 6
    {0x821E, 0xD208, 0x031E, 0xD308, 0x021C, 0xD22A, 0x831C, 0xD32A, 0x0002},  // 7
    {0x821E, 0xD208, 0x031E, 0xD308, 0x021A, 0xD24C, 0x831A, 0xD34C, 0x0002},  // 8
    {0x821E, 0xD208, 0x031E, 0xD308, 0x0219, 0xD26E, 0x8319, 0xD36E, 0x0002},  // 9
    {0x821D, 0xD219, 0x031D, 0xD319, 0x0219, 0xD26E, 0x8319, 0xD36E, 0x0002},  // 10
    {0x821C, 0xD22A, 0x031C, 0xD32A, 0x0219, 0xD26E, 0x8319, 0xD36E, 0x0002},  // 11
}};

// Engine-image positions patched by the equaliser.
inline constexpr std::array<std::size_t, 8> TreblePositions{81, 83, 91, 103, 107, 109, 119, 121};
inline constexpr std::array<std::size_t, 2> BassPositions{97, 113};
// Positions that receive s + offset, s = treble w8 + bass w2 (16-bit sums).
struct EqualizerSumPosition {
  std::size_t position;
  std::uint16_t offset;
};
inline constexpr std::array<EqualizerSumPosition, 2> EqualizerSumPositions{{{117, 0x0262}, {125, 0x8362}}};

// The single write that closes an equaliser change.
inline constexpr EmuRegister EqualizerCloseRegister{0x04, EmuData1};
inline constexpr std::uint16_t EqualizerCloseValue = 0x003F;

// ---------------------------------------------------------------------------
// Reset sequence constants

inline constexpr std::uint16_t ResetSettleSamples = 1024;
// Step 4 clears the 32-bit registers 0x20..0x33 on data port 1.
inline constexpr std::uint16_t ResetClearFirstPointer = 0x20;
inline constexpr std::uint16_t ResetClearCount = 20;
// Step 6: the chorus doubleword registers set to their start values.
struct EmuDoublewordWrite {
  EmuRegister reg;
  std::uint32_t value;
};
inline constexpr std::array<EmuDoublewordWrite, 4> ResetChorusDoublewords{{
    {{0x29, EmuData1}, 0x00000000},
    {{0x2A, EmuData1}, 0x00000083},
    {{0x2D, EmuData1}, 0x00008000},
    {{0x2E, EmuData1}, 0x00000000},
}};

// Words at an odd channel within their block get bit 15 during the reset's
// second and fourth block sends.
constexpr std::uint16_t WithOddChannelBit(std::uint16_t word, std::size_t position) {
  return static_cast<std::uint16_t>(word | ((position % EngineBlockWords) & 1u ? 0x8000u : 0u));
}

}  // namespace vantel::card
