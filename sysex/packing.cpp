/*
 * Both directions pass the bits through a small accumulator: new bytes enter above the pending
 * bits and finished groups leave from the bottom. The vector overloads size their buffer with
 * PackedSize or UnpackedSize first, so the full-buffer return in the span overloads does not cut
 * their result short.
 */
#include "sysex/packing.hpp"

namespace vantel::sysex {

std::size_t PackSysExData(std::span<const std::uint8_t> payload, std::span<std::uint8_t> out) {
  std::size_t written = 0;
  std::uint32_t bits = 0;  // pending bits, the oldest in bit 0
  int pending = 0;
  for (std::uint8_t byte : payload) {
    bits |= std::uint32_t{byte} << pending;
    pending += 8;
    // Up to 6 bits may be waiting, so 8 more can make 14 and give two groups at once.
    while (pending >= 7) {
      if (written == out.size()) return written;
      out[written++] = static_cast<std::uint8_t>(bits & 0x7F);
      bits >>= 7;
      pending -= 7;
    }
  }
  // A lone payload byte FF gives 7F in the loop and leaves one bit, written here as 01.
  if (pending > 0 && written < out.size()) {
    out[written++] = static_cast<std::uint8_t>(bits & 0x7F);
  }
  return written;
}

std::size_t UnpackSysExData(std::span<const std::uint8_t> body, std::span<std::uint8_t> out) {
  std::size_t written = 0;
  std::uint32_t bits = 0;
  int pending = 0;
  for (std::uint8_t byte : body) {
    bits |= std::uint32_t{byte & 0x7Fu} << pending;
    pending += 7;
    // At most 7 bits wait here, so the sum never passes 14 and one byte per step is enough.
    if (pending >= 8) {
      if (written == out.size()) return written;
      out[written++] = static_cast<std::uint8_t>(bits & 0xFF);
      bits >>= 8;
      pending -= 8;
    }
  }
  return written;
}

std::vector<std::uint8_t> PackSysExData(std::span<const std::uint8_t> payload) {
  std::vector<std::uint8_t> body(PackedSize(payload.size()));
  PackSysExData(payload, body);
  return body;
}

std::vector<std::uint8_t> UnpackSysExData(std::span<const std::uint8_t> body) {
  std::vector<std::uint8_t> payload(UnpackedSize(body.size()));
  UnpackSysExData(body, payload);
  return payload;
}

}  // namespace vantel::sysex
