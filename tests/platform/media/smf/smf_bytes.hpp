#pragma once
// Small Standard MIDI Files written byte by byte, for the reader's tests and
// for pieces played in the sequencer's tests and benchmark.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

namespace vantel::media::test {

using Bytes = std::vector<std::uint8_t>;

inline void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

inline Bytes BigEndian(std::uint32_t value, int size) {
  Bytes bytes;
  for (int i = size - 1; i >= 0; --i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return bytes;
}

// A variable-length quantity.
inline Bytes Vlq(std::uint32_t value) {
  Bytes bytes{static_cast<std::uint8_t>(value & 0x7F)};
  while ((value >>= 7) != 0) bytes.insert(bytes.begin(), static_cast<std::uint8_t>(0x80 | (value & 0x7F)));
  return bytes;
}

// A chunk; `declared` overrides the size field.
inline Bytes Chunk(std::string_view id, const Bytes& body, std::optional<std::uint32_t> declared = std::nullopt) {
  Bytes bytes(id.begin(), id.end());
  Append(bytes, BigEndian(declared.value_or(static_cast<std::uint32_t>(body.size())), 4));
  Append(bytes, body);
  return bytes;
}

inline Bytes Header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
  Bytes body = BigEndian(format, 2);
  Append(body, BigEndian(tracks, 2));
  Append(body, BigEndian(division, 2));
  return Chunk("MThd", body);
}

inline Bytes Tempo(std::uint32_t us_per_quarter) {
  Bytes bytes{0xFF, 0x51, 0x03};
  Append(bytes, BigEndian(us_per_quarter, 3));
  return bytes;
}
inline Bytes EndOfTrack() { return {0xFF, 0x2F, 0x00}; }

// Events with their delta times, as the body of an MTrk chunk.
class TrackBody {
 public:
  TrackBody& At(std::uint32_t delta, const Bytes& event) {
    Append(bytes_, Vlq(delta));
    Append(bytes_, event);
    return *this;
  }
  Bytes Chunk(std::optional<std::uint32_t> declared = std::nullopt) const {
    return test::Chunk("MTrk", bytes_, declared);
  }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

inline Bytes Smf(std::uint16_t format, std::uint16_t division, std::initializer_list<Bytes> tracks) {
  Bytes bytes = Header(format, static_cast<std::uint16_t>(tracks.size()), division);
  for (const Bytes& track : tracks) Append(bytes, track);
  return bytes;
}

}  // namespace vantel::media::test
