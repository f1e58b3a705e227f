#pragma once
// 7-bit packing of binary payloads into SysEx data bytes. The payload's bits
// are read least significant first as one stream and cut into 7-bit groups,
// one data byte each (bit 7 clear); unpacking cuts the data bytes' low 7 bits
// into 8-bit groups again and drops a short group at the end.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vantel::sysex {

// Data bytes for a payload of n bytes: every 7 payload bytes give 8; a payload
// that is not a multiple of 7 gets its last group padded with zero bits.
constexpr std::size_t PackedSize(std::size_t payload_size) {
  return (payload_size * 8 + 6) / 7;
}

// Payload bytes that n data bytes give: floor(7n / 8).
constexpr std::size_t UnpackedSize(std::size_t body_size) {
  return body_size * 7 / 8;
}

// Both write the first min(needed, out.size()) result bytes into out and
// return how many they wrote; they never read or write beyond either span.
std::size_t PackSysExData(std::span<const std::uint8_t> payload, std::span<std::uint8_t> out);
std::size_t UnpackSysExData(std::span<const std::uint8_t> body, std::span<std::uint8_t> out);

std::vector<std::uint8_t> PackSysExData(std::span<const std::uint8_t> payload);
// Bit 7 of each body byte is ignored.
std::vector<std::uint8_t> UnpackSysExData(std::span<const std::uint8_t> body);

}  // namespace vantel::sysex
