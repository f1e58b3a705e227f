#pragma once
// Little-endian encoding of the card protocol's fields. The writer appends to
// a byte vector; the reader walks a byte span and never reads past its end:
// the first read that does not fit marks the reader failed, and every later
// read gives zero, so a decoder can read a whole record and check once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::vcard::protocol {

// The longest text a frame carries (paths, names, descriptions). Longer
// texts are cut by the writer and refused by the reader.
inline constexpr std::size_t MaxTextBytes = 4096;

class ByteWriter {
 public:
  explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void U8(std::uint8_t value) { out_.push_back(value); }
  void Bool(bool value) { U8(value ? 1 : 0); }
  void U16(std::uint16_t value);
  void U32(std::uint32_t value);
  void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
  void U64(std::uint64_t value);
  void F64(double value);
  // A 16-bit length, then the bytes (at most MaxTextBytes of them).
  void Text(std::string_view text);

 private:
  std::vector<std::uint8_t>& out_;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t U8();
  // Only 0 and 1 are booleans; anything else fails the reader.
  bool Bool();
  std::uint16_t U16();
  std::uint32_t U32();
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  std::uint64_t U64();
  double F64();
  std::string Text();
  // A count that announces `count` elements of at least `element_bytes`
  // each: fails at once when the rest of the input cannot hold them, so no
  // decoder reserves room for elements that are not there.
  std::size_t Count(std::size_t max_count, std::size_t element_bytes);

  void Fail() { failed_ = true; }
  bool Failed() const { return failed_; }
  std::size_t Remaining() const { return failed_ ? 0 : bytes_.size() - position_; }
  // True when every byte was read and no read failed.
  bool Finished() const { return !failed_ && position_ == bytes_.size(); }

 private:
  // The next n bytes, or an empty span (and the reader failed) when fewer remain.
  std::span<const std::uint8_t> Take(std::size_t n);

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

}  // namespace vantel::vcard::protocol
