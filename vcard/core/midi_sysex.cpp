#include "vcard/core/midi_sysex.hpp"

#include <algorithm>
#include <array>
#include <numeric>

namespace vantel::vcard {

namespace {

constexpr std::uint8_t StartOfExclusive = 0xF0;
constexpr std::uint8_t EndOfExclusive = 0xF7;
constexpr std::uint8_t UniversalNonRealTime = 0x7E;
constexpr std::uint8_t UniversalRealTime = 0x7F;
constexpr std::uint8_t Roland = 0x41;
constexpr std::uint8_t RolandGsModel = 0x42;
constexpr std::uint8_t RolandDataSet = 0x12;
// A GS unit answers to device ids 10..1F (unit numbers 17..32).
constexpr std::uint8_t FirstGsDevice = 0x10;
constexpr std::uint8_t LastGsDevice = 0x1F;
// Address 40 00 7F, data 00: "mode set", the GS reset.
constexpr std::array<std::uint8_t, 4> GsResetAddressAndData{0x40, 0x00, 0x7F, 0x00};

// Whole lengths, F0 and F7 included.
constexpr std::size_t GeneralMidiOnSize = 6;  // F0 7E dev 09 01 F7
constexpr std::size_t GsResetSize = 11;       // F0 41 dev 42 12 aa aa aa dd cs F7
constexpr std::size_t MasterVolumeSize = 8;   // F0 7F dev 04 01 ll mm F7

bool IsData(std::uint8_t byte) { return byte < 0x80; }

// F0, data bytes only, F7.
bool WellFormed(std::span<const std::uint8_t> m) {
  return m.size() >= 2 && m.front() == StartOfExclusive && m.back() == EndOfExclusive &&
         std::all_of(m.begin() + 1, m.end() - 1, IsData);
}

bool IsGeneralMidiOn(std::span<const std::uint8_t> m) {
  return m.size() == GeneralMidiOnSize && m[1] == UniversalNonRealTime && m[3] == 0x09 && m[4] == 0x01;
}

// Roland's checksum: address, data and checksum add up to a multiple of 128.
bool IsGsReset(std::span<const std::uint8_t> m) {
  if (m.size() != GsResetSize || m[1] != Roland || m[2] < FirstGsDevice || m[2] > LastGsDevice ||
      m[3] != RolandGsModel || m[4] != RolandDataSet) {
    return false;
  }
  const auto address_and_data = m.subspan(5, GsResetAddressAndData.size());
  if (!std::equal(address_and_data.begin(), address_and_data.end(), GsResetAddressAndData.begin())) return false;
  const unsigned sum = std::accumulate(address_and_data.begin(), address_and_data.end(), 0u) + m[9];
  return sum % 128 == 0;
}

bool IsMasterVolume(std::span<const std::uint8_t> m) {
  return m.size() == MasterVolumeSize && m[1] == UniversalRealTime && m[3] == 0x04 && m[4] == 0x01;
}

}  // namespace

std::optional<SynthSysEx> DecodeSynthSysEx(std::span<const std::uint8_t> message) {
  if (!WellFormed(message)) return std::nullopt;
  if (IsGeneralMidiOn(message)) return SynthSysEx{SynthSysEx::Kind::GeneralMidiOn};
  if (IsGsReset(message)) return SynthSysEx{SynthSysEx::Kind::GsReset};
  if (IsMasterVolume(message)) {
    return SynthSysEx{SynthSysEx::Kind::MasterVolume, static_cast<std::uint16_t>(message[5] | (message[6] << 7))};
  }
  return std::nullopt;
}

}  // namespace vantel::vcard
