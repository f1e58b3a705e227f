/*
 * Turns capability records into fixed-size little-endian byte arrays and fills their product-name
 * fields. Both encoders push fields through one sequential writer, so the order of the calls alone
 * decides each field's offset.
 */
#include "platform/mm/midi_header.hpp"

#include <algorithm>
#include <cstring>

namespace vantel::mm {
namespace {

std::string_view NameOf(const std::array<char, 32>& field) {
  return {field.data(), strnlen(field.data(), field.size())};
}

// Nothing checks the span's end: the writes must add up to the array size, 6 + 32 = 38 bytes for
// inputs and 12 more for outputs.
class LittleEndianWriter {
 public:
  explicit LittleEndianWriter(std::span<uint8_t> out) : out_(out) {}
  void U16(uint16_t value) {
    out_[at_++] = static_cast<uint8_t>(value);
    out_[at_++] = static_cast<uint8_t>(value >> 8);
  }
  void U32(uint32_t value) {
    U16(static_cast<uint16_t>(value));
    U16(static_cast<uint16_t>(value >> 16));
  }
  void Name(const std::array<char, 32>& field) {
    const std::string_view name = NameOf(field);  // the rest stays zero
    std::copy(name.begin(), name.end(), out_.begin() + static_cast<ptrdiff_t>(at_));
    // Steps over the full 32 bytes however short the name, so `technology` always lands at offset
    // 38.
    at_ += field.size();
  }

 private:
  std::span<uint8_t> out_;
  size_t at_ = 0;
};

}  // namespace

std::string_view MidiOutCaps::Name() const { return NameOf(product_name); }
std::string_view MidiInCaps::Name() const { return NameOf(product_name); }

std::array<uint8_t, kMidiOutCapsSize> EncodeMidiOutCaps(const MidiOutCaps& caps) {
  std::array<uint8_t, kMidiOutCapsSize> bytes{};
  LittleEndianWriter out(bytes);
  out.U16(caps.manufacturer_id);
  out.U16(caps.product_id);
  out.U16(caps.driver_version);
  out.Name(caps.product_name);
  out.U16(caps.technology);
  out.U16(caps.voices);
  out.U16(caps.notes);
  out.U16(caps.channel_mask);
  out.U32(caps.support);
  return bytes;
}

std::array<uint8_t, kMidiInCapsSize> EncodeMidiInCaps(const MidiInCaps& caps) {
  std::array<uint8_t, kMidiInCapsSize> bytes{};
  LittleEndianWriter out(bytes);
  out.U16(caps.manufacturer_id);
  out.U16(caps.product_id);
  out.U16(caps.driver_version);
  out.Name(caps.product_name);
  return bytes;
}

void SetProductName(std::array<char, 32>& field, std::string_view name) {
  // Leaves room for the terminator. With 30 ASCII bytes and then a two-byte character, length
  // starts at 31, name[31] is a continuation byte, and the cut moves back to 30.
  size_t length = std::min(name.size(), field.size() - 1);
  // Cut before a UTF-8 continuation byte, never inside a character.
  if (length < name.size()) {
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  }
  // Clears leftovers of a longer earlier name and supplies the terminating zero.
  field.fill('\0');
  std::copy_n(name.begin(), length, field.begin());
}

}  // namespace vantel::mm
