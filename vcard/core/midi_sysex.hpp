#pragma once
// The System Exclusive messages the card's synthesizer acts on, as any
// General MIDI synthesizer does: GM System On, the GS reset and the
// universal master volume. Everything else (the special "AWE32" messages,
// which are the driver's, other makers' messages, anything cut short or
// malformed) decodes to nothing.

#include <cstdint>
#include <optional>
#include <span>

namespace vantel::vcard {

// The master volume's range: 0 is silence, the top full level.
inline constexpr std::uint16_t FullMasterVolume = 16383;

struct SynthSysEx {
  enum class Kind { GeneralMidiOn, GsReset, MasterVolume };
  Kind kind;
  std::uint16_t master_volume = FullMasterVolume;  // MasterVolume only
};

// `message` is one whole message, F0 to F7.
std::optional<SynthSysEx> DecodeSynthSysEx(std::span<const std::uint8_t> message);

}  // namespace vantel::vcard
