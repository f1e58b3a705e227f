/*
 * Runs each byte through state kept across Feed calls, so a piece may end even inside the header:
 * position_ picks header check or payload, and one mismatch keeps the payload empty until Reset.
 */
#include "sysex/collector.hpp"

namespace vantel::sysex {

void SpecialSysExCollector::Reset() {
  position_ = 0;
  header_so_far_ = false;
  payload_size_ = 0;
}

void SpecialSysExCollector::Feed(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes) {
    const std::size_t index = position_++;
    if (index < kSpecialHeader.size()) {
      // A mismatch anywhere in the header rules the whole buffer out.
      header_so_far_ = (index == 0 || header_so_far_) && byte == kSpecialHeader[index];
      continue;
    }
    // Bytes past the limit are dropped, so an overlong message still comes out, cut short.
    if (header_so_far_ && payload_size_ < kMaxPayload && byte < 0x80) {
      payload_[payload_size_++] = byte;
    }
  }
}

std::optional<SpecialMessage> SpecialSysExCollector::Message() const {
  if (!HeaderMatched() || payload_size_ == 0) return std::nullopt;
  const std::span<const std::uint8_t> collected(payload_.data(), payload_size_);
  // F0 "AWE32" 'E' 05 F7 leaves the payload 'E' 05: type 'E' and a one-byte body.
  return SpecialMessage{collected[0], collected.subspan(1)};
}

std::optional<SpecialMessage> CollectSpecialSysEx(SpecialSysExCollector& collector,
                                                  std::span<const std::uint8_t> buffer) {
  collector.Reset();
  collector.Feed(buffer);
  return collector.Message();
}

}  // namespace vantel::sysex
