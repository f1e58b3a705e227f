#pragma once
// The special SysEx messages: F0 "AWE32", a type letter, a body of bytes below
// 0x80, F7. No length, no checksum: the six header bytes are the only mark.
// Builders take plain values (the pages gather them from their controls);
// decoders take the body as the driver collected it (see collector.hpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sysex/effect_blocks.hpp"

namespace vantel::sysex {

using Message = std::vector<std::uint8_t>;

inline constexpr std::array<std::uint8_t, 6> kSpecialHeader{0xF0, 'A', 'W', 'E', '3', '2'};
inline constexpr std::uint8_t kEndOfExclusive = 0xF7;

enum class MessageType : std::uint8_t {
  Reverb = 'R',
  Chorus = 'C',
  Mixer = 'M',
  UserBank = 'U',
  Emulation = 'E',
};

inline constexpr std::size_t kReverbPayloadSize = 56;  // 28 words
inline constexpr std::size_t kChorusPayloadSize = 14;  // 3 words, 2 doublewords
inline constexpr std::size_t kReverbBodySize = 64;     // packed
inline constexpr std::size_t kChorusBodySize = 16;     // packed
inline constexpr std::size_t kMixerBodySize = 8;
// The driver collects at most 255 bytes, type letter included, so a longer
// path would reach it cut short; the bank byte takes one more.
inline constexpr std::size_t kMaxUserBankPath = 253;

// The Mixer page's output settings, in body order.
struct MixerSettings {
  std::uint8_t master = 0;          // level 0..31
  std::uint8_t treble = 0;          // analogue tone 0..15
  std::uint8_t bass = 0;            // analogue tone 0..15
  std::uint8_t voice = 0;           // level 0..31
  std::uint8_t midi = 0;            // level 0..31
  std::uint8_t digital_treble = 0;  // 0..11
  std::uint8_t digital_bass = 0;    // 0..11
  std::uint8_t gain = 1;            // output gain factor 1, 2, 4 or 8

  friend bool operator==(const MixerSettings&, const MixerSettings&) = default;
};

// Why a message could not be built. Every body byte must stay below 0x80:
// a higher byte would be taken as a status byte and end the message early on
// any MIDI line, and the driver drops such bytes.
enum class BuildError {
  None,
  ValueNotSevenBit,  // a plain body value is 0x80 or more
  PathNotSevenBit,   // a path character is 0x80 or more
  PathTooLong,       // more than kMaxUserBankPath characters
};

struct BuildResult {
  Message message;  // empty unless error is None
  BuildError error = BuildError::None;
  explicit operator bool() const { return error == BuildError::None; }
};

// 72 bytes: the 28 words little-endian, packed.
Message BuildReverbSysEx(const ReverbBlock& reverb);
// 24 bytes: words 0..2 and doublewords 0..1 little-endian, packed; doublewords
// 2 and 3 are not carried.
Message BuildChorusSysEx(const ChorusBlock& chorus);
// 16 bytes.
BuildResult BuildMixerSysEx(const MixerSettings& mixer);
// 9 + path length bytes; an empty path asks the driver to clear the bank.
// `bank` is the low byte of the bank number.
BuildResult BuildUserBankSysEx(std::uint8_t bank, std::string_view path);
// 9 bytes. Vantel itself writes none; the driver accepts it.
BuildResult BuildEmulationSysEx(std::uint8_t emulation);

// Readers. `body` is what follows the type letter, packed for reverb and
// chorus; bit 7 of a packed byte is ignored.

// Copies the unpacked bytes into the block from its first byte on, low byte of
// each word first, and stops at the block's end: a short body changes only the
// bytes it covers, a long one no more than the 56. Returns the bytes copied.
std::size_t UpdateReverbFromBody(std::span<const std::uint8_t> body, ReverbBlock& reverb);
// The same for the 14 bytes of chorus words 0..2 and doublewords 0..1; sets
// doublewords 2 and 3 to their fixed values. Returns the bytes copied.
std::size_t UpdateChorusFromBody(std::span<const std::uint8_t> body, ChorusBlock& chorus);
// nullopt when the body holds fewer than 8 bytes; bytes beyond 8 are ignored.
std::optional<MixerSettings> DecodeMixerBody(std::span<const std::uint8_t> body);
// nullopt for an empty body.
std::optional<std::uint8_t> DecodeEmulationBody(std::span<const std::uint8_t> body);

struct UserBankCommand {
  std::uint8_t bank = 0;
  std::string path;  // DOS path; empty: clear the bank

  bool ClearsBank() const { return path.empty(); }
  // The file is loaded as a virtual SoundFont list when the path ends in
  // "VSF", in any case (no dot is required).
  bool NamesVirtualSoundFont() const;
};
// nullopt for an empty body (no bank byte).
std::optional<UserBankCommand> DecodeUserBankBody(std::span<const std::uint8_t> body);

}  // namespace vantel::sysex
