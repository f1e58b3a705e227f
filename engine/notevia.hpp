#pragma once
// libnotevia.so for the program: the same calls as notevia.h, with
// std::string, bool and enums at the boundary instead of length-prefixed
// bytes and numbers. Nothing is decided here.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/input_params.hpp"
#include "engine/message_numbers.hpp"
#include "engine/notevia.h"
#include "engine/short_message.hpp"

namespace vantel::notevia {

using engine::InputMessage;
using engine::InputParams;
using engine::MessageKind;
using engine::WindowMessage;

namespace detail {

// A length-prefixed string: what crosses the boundary holds 255 bytes at
// most, so longer text is cut.
class PrefixedBytes {
 public:
  explicit PrefixedBytes(std::span<const std::uint8_t> bytes) {
    const std::size_t length = std::min<std::size_t>(bytes.size(), 255);
    buffer_[0] = static_cast<std::uint8_t>(length);
    std::copy_n(bytes.begin(), length, buffer_.begin() + 1);
  }
  const std::uint8_t* data() const { return buffer_.data(); }

 private:
  std::array<std::uint8_t, 256> buffer_{};
};

template <typename Query>
std::string TextResult(Query&& query) {
  std::array<std::uint8_t, 256> buffer{};
  query(buffer.data());
  return std::string(reinterpret_cast<const char*>(buffer.data() + 1), buffer[0]);
}

}  // namespace detail

// ---- Output and devices ----------------------------------------------------

inline bool StartMidi(std::int16_t device) { return STARTMIDI(device) != 0; }
inline void EndMidi() { ENDMIDI(); }
inline bool MidiOpen() { return MIDIOPEN() != 0; }
inline bool UseAweMan() { return USEAWEMAN() != 0; }
inline void SetUseAweMan(bool on) { SETUSEAWEMAN(on ? 1 : 0); }

inline int MidiOutDevs() { return MIDIOUTDEVS(); }
inline int MidiInDevs() { return MIDIINDEVS(); }
inline std::string MidiName(std::int16_t device) {
  return detail::TextResult([&](std::uint8_t* text) { MIDINAME(text, device); });
}
inline int MidiManufacturer(std::int16_t device) { return MIDIMANUFACTURER(device); }
inline int MidiProductId(std::int16_t device) { return MIDIPRODUCTID(device); }

inline std::int32_t MidiMsg(MessageKind kind, std::int16_t channel, std::int16_t data1, std::int16_t data2) {
  return MIDIMSG(static_cast<std::int16_t>(kind), channel, data1, data2);
}
// The whole message, 0xF0 to 0xF7; at most 255 bytes cross the boundary.
inline void MidiSysEx(std::span<const std::uint8_t> message) { MIDISYSEX(detail::PrefixedBytes(message).data()); }
inline std::int32_t MidiNoteOn(std::int16_t channel, std::int16_t octave, std::int16_t note, std::int16_t velocity) {
  return MIDINOTEON(channel, octave, note, velocity);
}
inline std::int32_t MidiNoteOff(std::int16_t channel, std::int16_t octave, std::int16_t note, std::int16_t velocity) {
  return MIDINOTEOFF(channel, octave, note, velocity);
}
inline std::int32_t MidiSetPatch(std::int16_t channel, std::int16_t program) { return MIDISETPATCH(channel, program); }
inline std::int32_t MidiPitchBend(std::int16_t channel, std::int16_t value) { return MIDIPITCHBEND(channel, value); }
inline void Awe32Nrpn(std::int16_t channel, std::int16_t parameter, std::int16_t value) {
  AWE32NRPN(channel, parameter, value);
}
inline void Awe32DataEntry(std::int16_t channel, std::int16_t value) { AWE32DATAENTRY(channel, value); }

// ---- Input and keyboard hook -----------------------------------------------

// The callback to open MIDI input devices with.
using InputCallback = void (*)(std::uint16_t device, std::uint16_t message, std::uintptr_t instance,
                               std::uintptr_t param1, std::uintptr_t param2);
inline InputCallback MidiHandler() { return &MIDIHANDLER; }

inline void SetMidiInParams(const InputParams& params) {
  SETMIDIINPARAMS(params.output_channel, params.upper_channel, params.lower_channel, params.split_point,
                  params.upper_velocity, params.lower_velocity, params.upper_shift, params.lower_shift);
}
inline void SetMainHandle(std::uint16_t window) { SETMAINHANDLE(window); }
inline void SetRecHandle(std::uint16_t window) { SETRECHANDLE(window); }
inline void SetWHandle(std::uint16_t window) { SETWHANDLE(window); }
inline bool HookKeyb() { return HOOKKEYB() != 0; }
inline void UnhookKeyb() { UNHOOKKEYB(); }
inline void KeyWasUsed(bool used) { KEYWASUSED(used ? 1 : 0); }

// ---- Effect timer ----------------------------------------------------------

inline void SetMidiTimer() { SETMIDITIMER(); }
inline void KillMidiTimer() { KILLMIDITIMER(); }

}  // namespace vantel::notevia
