/*
 * Turns effect blocks and settings into complete messages, and received bodies back into values.
 * Each builder lays out its body, packed for reverb and chorus and plain for the rest, and hands
 * it to Frame, which puts the header and type letter before it and the end byte after it. Frame
 * checks nothing, so the builders of plain bodies refuse bytes of 0x80 or more beforehand. The
 * readers never see the type letter, so the caller must pick the reader that fits it.
 */
#include "sysex/messages.hpp"

#include <algorithm>
#include <cctype>

#include "sysex/packing.hpp"

namespace vantel::sysex {
namespace {

Message Frame(MessageType type, std::span<const std::uint8_t> body) {
  // The 2 is for the type letter and the end byte: a mixer body of 8 gives 6 + 2 + 8 = 16.
  Message message(kSpecialHeader.size() + 2 + body.size());
  auto out = std::copy(kSpecialHeader.begin(), kSpecialHeader.end(), message.begin());
  *out++ = static_cast<std::uint8_t>(type);
  out = std::copy(body.begin(), body.end(), out);
  *out = kEndOfExclusive;
  return message;
}

bool AllSevenBit(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; });
}

BuildResult Failed(BuildError error) { return BuildResult{{}, error}; }

void PutWord(std::uint16_t value, std::span<std::uint8_t, 2> out) {
  out[0] = static_cast<std::uint8_t>(value & 0xFF);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutDoubleword(std::uint32_t value, std::span<std::uint8_t, 4> out) {
  for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Replaces byte `index` (0 = least significant) of a little-endian value.
template <typename Value>
void SetByte(Value& value, std::size_t index, std::uint8_t byte) {
  // Index 1 and byte 0x12 on the word 0xABCD: shift 8, mask 0xFF00, and 0x00CD | 0x1200 gives
  // 0x12CD. The casts bring 16-bit values back from int, to which the operators promote them.
  const unsigned shift = static_cast<unsigned>(8 * index);
  const auto mask = static_cast<Value>(Value{0xFF} << shift);
  value = static_cast<Value>((value & static_cast<Value>(~mask)) | static_cast<Value>(Value{byte} << shift));
}

}  // namespace

Message BuildReverbSysEx(const ReverbBlock& reverb) {
  std::array<std::uint8_t, kReverbPayloadSize> payload{};
  for (std::size_t i = 0; i < reverb.size(); ++i) {
    PutWord(reverb[i], std::span(payload).subspan(2 * i).first<2>());
  }
  // Packing takes 8 body bytes for every 7 of payload, so the two sizes must change together: 56 /
  // 7 * 8 = 64.
  std::array<std::uint8_t, kReverbBodySize> body{};
  PackSysExData(payload, body);
  return Frame(MessageType::Reverb, body);
}

Message BuildChorusSysEx(const ChorusBlock& chorus) {
  std::array<std::uint8_t, kChorusPayloadSize> payload{};
  const std::span bytes(payload);
  for (std::size_t i = 0; i < 3; ++i) PutWord(chorus.words[i], bytes.subspan(2 * i).first<2>());
  // The doublewords follow the 6 bytes of words: i = 1 fills bytes 10 to 13, the last of the 14.
  for (std::size_t i = 0; i < 2; ++i) PutDoubleword(chorus.doublewords[i], bytes.subspan(6 + 4 * i).first<4>());
  std::array<std::uint8_t, kChorusBodySize> body{};
  PackSysExData(payload, body);
  return Frame(MessageType::Chorus, body);
}

BuildResult BuildMixerSysEx(const MixerSettings& mixer) {
  const std::array<std::uint8_t, kMixerBodySize> body{
      mixer.master, mixer.treble,         mixer.bass,         mixer.voice,
      mixer.midi,   mixer.digital_treble, mixer.digital_bass, mixer.gain};
  // Only bit 7 is tested here; keeping each setting within its own range is up to the caller.
  if (!AllSevenBit(body)) return Failed(BuildError::ValueNotSevenBit);
  return BuildResult{Frame(MessageType::Mixer, body)};
}

BuildResult BuildUserBankSysEx(std::uint8_t bank, std::string_view path) {
  if (bank >= 0x80) return Failed(BuildError::ValueNotSevenBit);
  if (path.size() > kMaxUserBankPath) return Failed(BuildError::PathTooLong);
  std::vector<std::uint8_t> body;
  body.reserve(1 + path.size());
  body.push_back(bank);
  for (char c : path) body.push_back(static_cast<std::uint8_t>(c));
  // The bank byte passed its test above, so a failure here can only come from the path.
  if (!AllSevenBit(body)) return Failed(BuildError::PathNotSevenBit);
  return BuildResult{Frame(MessageType::UserBank, body)};
}

BuildResult BuildEmulationSysEx(std::uint8_t emulation) {
  if (emulation >= 0x80) return Failed(BuildError::ValueNotSevenBit);
  const std::array<std::uint8_t, 1> body{emulation};
  return BuildResult{Frame(MessageType::Emulation, body)};
}

std::size_t UpdateReverbFromBody(std::span<const std::uint8_t> body, ReverbBlock& reverb) {
  std::array<std::uint8_t, kReverbPayloadSize> bytes{};
  const std::size_t count = UnpackSysExData(body, bytes);
  // Only bytes that arrived are written, so the rest of the block keeps its old values: a count of
  // 3 changes word 0 and the low byte of word 1.
  for (std::size_t i = 0; i < count; ++i) SetByte(reverb[i / 2], i % 2, bytes[i]);
  return count;
}

std::size_t UpdateChorusFromBody(std::span<const std::uint8_t> body, ChorusBlock& chorus) {
  std::array<std::uint8_t, kChorusPayloadSize> bytes{};
  const std::size_t count = UnpackSysExData(body, bytes);
  for (std::size_t i = 0; i < count; ++i) {
    if (i < 6) {
      SetByte(chorus.words[i / 2], i % 2, bytes[i]);
    } else {
      // Byte 11 goes to doubleword (11 - 6) / 4 = 1, at byte (11 - 6) % 4 = 1, its bits 8 to 15.
      SetByte(chorus.doublewords[(i - 6) / 4], (i - 6) % 4, bytes[i]);
    }
  }
  // Set whatever the count is, even when the body brought no bytes.
  chorus.doublewords[2] = kChorusDoubleword2;
  chorus.doublewords[3] = kChorusDoubleword3;
  return count;
}

std::optional<MixerSettings> DecodeMixerBody(std::span<const std::uint8_t> body) {
  if (body.size() < kMixerBodySize) return std::nullopt;
  // Filled by position, so the order of the fields in MixerSettings must stay the order of the
  // body.
  return MixerSettings{body[0], body[1], body[2], body[3], body[4], body[5], body[6], body[7]};
}

std::optional<std::uint8_t> DecodeEmulationBody(std::span<const std::uint8_t> body) {
  if (body.empty()) return std::nullopt;
  return body[0];
}

bool UserBankCommand::NamesVirtualSoundFont() const {
  // With a shorter path size() - 3 would wrap around and substr would throw.
  if (path.size() < 3) return false;
  const std::string_view tail = std::string_view(path).substr(path.size() - 3);
  return std::equal(tail.begin(), tail.end(), "VSF", [](char c, char wanted) {
    // toupper is undefined for negative values other than EOF, and a plain char may be negative;
    // hence the cast.
    return std::toupper(static_cast<unsigned char>(c)) == wanted;
  });
}

std::optional<UserBankCommand> DecodeUserBankBody(std::span<const std::uint8_t> body) {
  if (body.empty()) return std::nullopt;
  // A body of just the bank byte leaves an empty path, which is the command to clear the bank.
  const auto path = body.subspan(1);
  return UserBankCommand{body[0], std::string(path.begin(), path.end())};
}

}  // namespace vantel::sysex
