#pragma once
// The driver's reading of one long MIDI buffer. The first six bytes must be
// F0 "AWE32"; after them every byte below 0x80 is collected (the type letter
// and the body; F7 and any other status byte are skipped) up to 255 bytes.
//
// Each long buffer is a message of its own: call Reset() when a buffer starts,
// then Feed() its bytes, in one piece or several (a buffer that crosses
// segments). A message split over two buffers is therefore taken from the
// first buffer only; the second, which does not start with the header, is not
// special.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "sysex/messages.hpp"

namespace vantel::sysex {

// A collected message; `body` views the collector's buffer and stays valid
// until the collector is reset or fed again.
struct SpecialMessage {
  std::uint8_t type = 0;  // the type letter; unknown letters are possible
  std::span<const std::uint8_t> body;

  bool Is(MessageType wanted) const { return type == static_cast<std::uint8_t>(wanted); }
};

class SpecialSysExCollector {
 public:
  static constexpr std::size_t kMaxPayload = 255;  // type letter included

  void Reset();
  void Feed(std::span<const std::uint8_t> bytes);

  // Whether the buffer so far started with F0 "AWE32".
  bool HeaderMatched() const { return position_ >= kSpecialHeader.size() && header_so_far_; }
  // The message so far; nullopt when the header did not match or nothing was
  // collected after it (then there is no type letter to act on).
  std::optional<SpecialMessage> Message() const;

 private:
  std::size_t position_ = 0;  // bytes of the buffer fed so far
  bool header_so_far_ = false;  // every header byte fed so far matched
  std::array<std::uint8_t, kMaxPayload> payload_{};
  std::size_t payload_size_ = 0;
};

// Reset, one Feed and Message in one call, for a buffer that comes in one piece.
std::optional<SpecialMessage> CollectSpecialSysEx(SpecialSysExCollector& collector,
                                                  std::span<const std::uint8_t> buffer);

}  // namespace vantel::sysex
