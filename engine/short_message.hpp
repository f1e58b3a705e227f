#pragma once
// The packed short MIDI message every part of the engine passes around:
// channel in bits 0-3, kind (the status byte's high nibble) in bits 4-7,
// first data byte in bits 8-15, second in bits 16-23, the top byte zero.

#include <cstdint>

namespace vantel::engine {

enum class MessageKind : std::uint8_t {
  NoteOff = 8,
  NoteOn = 9,
  KeyPressure = 10,
  Controller = 11,
  ProgramChange = 12,
  ChannelPressure = 13,
  PitchBend = 14,
  System = 15,
};

// Callers keep data bytes in 0..127 and channels in 0..15; wider values are
// cut to their field so that one bad argument cannot spill into the next.
constexpr std::uint32_t PackShortMessage(unsigned kind, unsigned channel, unsigned data1,
                                         unsigned data2) noexcept {
  return (channel & 0x0Fu) | ((kind & 0x0Fu) << 4) | ((data1 & 0xFFu) << 8) |
         ((data2 & 0xFFu) << 16);
}

constexpr unsigned StatusOf(std::uint32_t message) noexcept { return message & 0xFFu; }
constexpr unsigned KindOf(std::uint32_t message) noexcept { return (message >> 4) & 0x0Fu; }
constexpr unsigned ChannelOf(std::uint32_t message) noexcept { return message & 0x0Fu; }
constexpr unsigned Data1Of(std::uint32_t message) noexcept { return (message >> 8) & 0xFFu; }
constexpr unsigned Data2Of(std::uint32_t message) noexcept { return (message >> 16) & 0xFFu; }

}  // namespace vantel::engine
