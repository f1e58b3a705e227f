/*
 * Turns numbers and texts into little-endian bytes and back. Wider integers are split into halves,
 * low half first, down to U16, and doubles travel as their 64-bit pattern. Reads all end in Take,
 * which alone advances position_, and a failure sticks for the rest of the reader's life.
 */
#include "vcard/protocol/wire.hpp"

#include <algorithm>
#include <bit>

namespace vantel::vcard::protocol {

void ByteWriter::U16(std::uint16_t value) {
  out_.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out_.push_back(static_cast<std::uint8_t>(value >> 8));
}

void ByteWriter::U32(std::uint32_t value) {
  U16(static_cast<std::uint16_t>(value & 0xFFFF));
  U16(static_cast<std::uint16_t>(value >> 16));
}

void ByteWriter::U64(std::uint64_t value) {
  U32(static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
  U32(static_cast<std::uint32_t>(value >> 32));
}

void ByteWriter::F64(double value) { U64(std::bit_cast<std::uint64_t>(value)); }

void ByteWriter::Text(std::string_view text) {
  // The length is cut before it is written, so prefix and bytes agree and it fits 16 bits.
  const std::size_t length = std::min(text.size(), MaxTextBytes);
  U16(static_cast<std::uint16_t>(length));
  out_.insert(out_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

std::span<const std::uint8_t> ByteReader::Take(std::size_t n) {
  // position_ never passes the end, so the subtraction can't wrap, whereas position_ + n could for
  // a huge n.
  if (failed_ || bytes_.size() - position_ < n) {
    failed_ = true;
    return {};
  }
  const auto taken = bytes_.subspan(position_, n);
  position_ += n;
  return taken;
}

std::uint8_t ByteReader::U8() {
  const auto b = Take(1);
  return b.empty() ? 0 : b[0];
}

bool ByteReader::Bool() {
  const std::uint8_t value = U8();
  if (value > 1) failed_ = true;
  return value == 1;
}

std::uint16_t ByteReader::U16() {
  const auto b = Take(2);
  // Bytes 0x34 0x12 give 0x1234.
  return b.empty() ? 0 : static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t ByteReader::U32() {
  // Separate statements fix the order; inside one expression the two reads could run either way
  // round.
  const std::uint32_t low = U16();
  const std::uint32_t high = U16();
  return low | (high << 16);
}

std::uint64_t ByteReader::U64() {
  const std::uint64_t low = U32();
  const std::uint64_t high = U32();
  return low | (high << 32);
}

double ByteReader::F64() { return std::bit_cast<double>(U64()); }

std::string ByteReader::Text() {
  const std::uint16_t length = U16();
  if (length > MaxTextBytes) {
    failed_ = true;
    return {};
  }
  const auto b = Take(length);
  return std::string(b.begin(), b.end());
}

std::size_t ByteReader::Count(std::size_t max_count, std::size_t element_bytes) {
  const std::size_t count = U16();
  // With 100 bytes left, 30 elements of 4 bytes need 120 and fail. An unreadable count arrives as
  // 0, with the reader already failed.
  if (count > max_count || count * element_bytes > Remaining()) {
    failed_ = true;
    return 0;
  }
  return count;
}

}  // namespace vantel::vcard::protocol
