/*
 * Each wrapper converts its C++ arguments to the form the C export takes, calls that export and
 * converts the result back. Text goes in through a temporary length-prefixed buffer and comes out
 * through a 256-byte one that is copied into a std::string. Tables are not converted but passed in
 * place as raw bytes, so their size and layout must match what the engine expects. No state is
 * kept on this side, so the thread rules and the order of calls given in notevia.h apply here
 * unchanged.
 */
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

#include "engine/effect_types.hpp"
#include "engine/input_params.hpp"
#include "engine/message_numbers.hpp"
#include "engine/notevia.h"
#include "engine/short_message.hpp"

namespace vantel::notevia {

using engine::ArpeggioMode;
using engine::ChordPlayType;
using engine::InputMessage;
using engine::InputParams;
using engine::MessageKind;
using engine::WindowMessage;

namespace detail {

// A length-prefixed string: what crosses the boundary holds 255 bytes at
// most, so longer text is cut.
class PrefixedBytes {
 public:
  // A span of 300 bytes gives a length byte of 255 and the first 255 bytes; an empty one gives
  // just the length 0. The bytes are copied, so the source need not outlive the object.
  explicit PrefixedBytes(std::span<const std::uint8_t> bytes) {
    const std::size_t length = std::min<std::size_t>(bytes.size(), 255);
    buffer_[0] = static_cast<std::uint8_t>(length);
    std::copy_n(bytes.begin(), length, buffer_.begin() + 1);
  }
  // Points into the object itself and is valid only while that lives. The wrappers pass it from a
  // temporary, which lasts until the export has returned.
  const std::uint8_t* data() const { return buffer_.data(); }

 private:
  // One length byte and up to 255 of content.
  std::array<std::uint8_t, 256> buffer_{};
};

inline PrefixedBytes Prefixed(std::string_view text) {
  return PrefixedBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// Runs a query that fills a length-prefixed buffer and returns its text. The string is built from
// the length in byte 0, not up to a terminator, so a zero byte inside the text would be kept.
template <typename Query>
std::string TextResult(Query&& query) {
  // Zeroed, so a query that writes nothing yields an empty string. With a length of at most 255
  // the text ends at index 255, inside the buffer.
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
  // The enum's value is passed on as it is, so MessageKind must keep the status numbers the engine
  // expects, such as 8 for note-off and 9 for note-on.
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
// The device must also be opened with the address of the input component's InputCallbackRecord as
// its instance value; the pointer alone is not enough.
inline InputCallback MidiHandler() { return &MIDIHANDLER; }

inline void SetMidiInParams(const InputParams& params) {
  // Spelled out field by field in the export's order. A new or moved field has to be changed here,
  // in the export's parameters and in the list it builds from them.
  SETMIDIINPARAMS(params.output_channel, params.upper_channel, params.lower_channel, params.split_point,
                  params.upper_velocity, params.lower_velocity, params.upper_shift, params.lower_shift);
}
inline void SetMainHandle(std::uint16_t window) { SETMAINHANDLE(window); }
inline void SetRecHandle(std::uint16_t window) { SETRECHANDLE(window); }
inline void SetWHandle(std::uint16_t window) { SETWHANDLE(window); }
// Unhook only after a true result, once for each successful call.
inline bool HookKeyb() { return HOOKKEYB() != 0; }
inline void UnhookKeyb() { UNHOOKKEYB(); }
inline void KeyWasUsed(bool used) { KEYWASUSED(used ? 1 : 0); }

// ---- Effect timer ----------------------------------------------------------

inline void SetMidiTimer() { SETMIDITIMER(); }
inline void KillMidiTimer() { KILLMIDITIMER(); }

// ---- Real-time effects -----------------------------------------------------

// kind NoteOn or NoteOff; the note has been played already.
inline void FxNoteIn(MessageKind kind, std::int16_t channel, std::int16_t note, std::int16_t velocity) {
  FXNOTEIN(static_cast<std::int16_t>(kind), channel, note, velocity);
}

// ---- Pseudo-echo -----------------------------------------------------------

// One entry of the program's echo channel table.
struct EchoChannelEntry {
  // The fields lie in the byte order the engine uses: it takes the channel from byte 0 of an entry
  // and the shift from byte 1.
  std::uint8_t channel = 0;
  // Signed: an octave down is -12, stored as the byte 0xF4.
  std::int8_t note_shift = 0;
  // This and the next two bytes belong to the program; the engine skips over them.
  std::uint8_t bank = 0;
  std::uint8_t program = 0;
  // 64 is the centre of MIDI's 0..127 pan range.
  std::uint8_t pan = 64;
};
// The table is handed over as plain bytes, so entry 2 must begin at byte 10. A larger field or any
// padding would shift the later entries, and this stops the build first.
static_assert(sizeof(EchoChannelEntry) == 5);
// The engine reads or writes an entry for each repeat it can make.
inline constexpr std::size_t kEchoRepeatsMax = 14;
// The program's channel-state table: 16 records of 9 bytes.
inline constexpr std::size_t kChannelStateBytes = 16 * 9;

inline void SetFxEcho(bool on) { SETFXECHO(on ? 1 : 0); }
inline bool FxEcho() { return FX_ECHO() != 0; }
inline void SetEchoSrcChannel(std::int16_t channel) { SETECHOSRCCHANNEL(channel); }
inline void SetEchoNrChannels(std::int16_t count) { SETECHONRCHANNELS(count); }
inline void SetEchoDelay(std::uint16_t milliseconds) { SETECHODELAY(milliseconds); }
inline void SetEchoFirstDecay(std::int16_t amount) { SETECHOFIRSTDECAY(amount); }
inline void SetEchoDecay(std::int16_t amount) { SETECHODECAY(amount); }
inline void SetEchoPanned(bool on) { SETECHOPANNED(on ? 1 : 0); }
// channels_out false: the engine takes each repeat's channel and shift;
// true: it writes only the channels back. A table shorter than
// kEchoRepeatsMax entries is not handed over.
inline void EchoChanTable(std::span<EchoChannelEntry> table, bool channels_out) {
  // The export takes no length and assumes 14 entries, so a table of 6 is refused even when only 6
  // repeats are set. The caller is not told.
  if (table.size() < kEchoRepeatsMax) return;
  ECHOCHANTABLE(reinterpret_cast<std::uint8_t*>(table.data()), channels_out ? 1 : 0);
}
// The fixed extent makes the compiler reject an array of another size, as the export cannot check
// that it has 144 bytes.
inline void EchoInit(std::int16_t bank, std::int16_t program, std::span<std::uint8_t, kChannelStateBytes> channel_state) {
  ECHOINIT(bank, program, channel_state.data());
}
// Sends the same resets without a channel-state table, so the program's own record of pans and
// sounds is not updated.
inline void EchoInit(std::int16_t bank, std::int16_t program) { ECHOINIT(bank, program, nullptr); }

// ---- Chords and patterns ---------------------------------------------------

inline void SetFxChord(bool on) { SETFXCHORD(on ? 1 : 0); }
inline bool FxChord() { return FX_CHORD() != 0; }
inline void SetChordSrcChannel(std::int16_t channel) { SETCHORDSRCCHANNEL(channel); }
inline void SetChordTargetChannel(std::int16_t channel) { SETCHORDTARGETCHANNEL(channel); }
inline void SetChordDelay(std::uint16_t milliseconds) { SETCHORDDELAY(milliseconds); }
inline void SetChordNotes(std::int16_t count) { SETCHORDNOTES(count); }
// The enum's numbers are the export's play types, 0 to 3, and must stay in step with them.
inline void SetChordType(ChordPlayType type) { SETCHORDTYPE(static_cast<std::int16_t>(type)); }
inline void SetChordFixLen(bool on) { SETCHORDFIXLEN(on ? 1 : 0); }
inline void SetChordStopOnNew(bool on) { SETCHORDSTOPONNEW(on ? 1 : 0); }
inline void SetChordLooping(bool on) { SETCHORDLOOPING(on ? 1 : 0); }
inline void SetChordGuessing(bool on) { SETCHORDGUESSING(on ? 1 : 0); }
inline void SetChordGuessBase(std::int16_t key) { SETCHORDGUESSBASE(key); }
inline void SetChordInverted(bool on) { SETCHORDINVERTED(on ? 1 : 0); }
inline void SetupChords(std::int16_t count) { SETUPCHORDS(count); }
// Name and text are cut to 255 bytes at the boundary (the name further to
// 18 inside).
inline void ParseChord(std::string_view name, std::string_view text, std::int16_t index) {
  // Both temporaries live until PARSECHORD returns, so the engine may read them during the call
  // but not keep the pointers.
  PARSECHORD(detail::Prefixed(name).data(), detail::Prefixed(text).data(), index);
}
inline void FreeChords() { FREECHORDS(); }
inline std::string ChordForSave(std::int16_t index) {
  // An index outside the table gives an empty string, just as an empty pattern does.
  return detail::TextResult([&](std::uint8_t* text) { CHORDFORSAVE(text, index); });
}
inline int GetChordCount(std::int16_t index) { return GETCHORDCOUNT(index); }
inline int GetCurChordCount() { return GETCURCHORDCOUNT(); }
// -1: the current pattern again.
inline void ChordSetup(std::int16_t index) { CHORDSETUP(index); }
inline void SetChordIndex(std::int16_t index) { SETCHORDINDEX(index); }
inline int GetChordIndex() { return GETCHORDINDEX(); }
inline void RecordStart() { RECORDSTART(); }
inline void RecordStop() { RECORDSTOP(); }
inline void RecAddChord(std::string_view name) { RECADDCHORD(detail::Prefixed(name).data()); }
inline void RecReplaceChord(std::int16_t index) { RECREPLACECHORD(index); }
inline void DeleteChord(std::string_view name) { DELETECHORD(detail::Prefixed(name).data()); }

// ---- Arpeggiator -----------------------------------------------------------

inline void SetFxArpegg(bool on) { SETFXARPEGG(on ? 1 : 0); }
inline bool FxArpegg() { return FX_ARPEGG() != 0; }
inline void ArpeggStop() { ARPEGGSTOP(); }
// Passed by number as well: 0 and 1 must keep the meanings listed in notevia.h.
inline void SetArpeggMode(ArpeggioMode mode) { SETARPEGGMODE(static_cast<std::int16_t>(mode)); }
inline void SetArpeggChannel(std::int16_t channel) { SETARPEGGCHANNEL(channel); }
inline void SetArpeggInterval(std::uint16_t milliseconds) { SETARPEGGINTERVAL(milliseconds); }
// Also changes how long chord notes sound while their fixed length is on.
inline void SetArpeggNoteLen(std::uint16_t milliseconds) { SETARPEGGNOTELEN(milliseconds); }
inline void SetArpeggExtra(std::int16_t count) { SETARPEGGEXTRA(count); }
inline void SetArpeggBack(bool on) { SETARPEGGBACK(on ? 1 : 0); }
inline void SetArpeggSort(bool on) { SETARPEGGSORT(on ? 1 : 0); }
inline void SetArpeggShift(std::int16_t semitones) { SETARPEGGSHIFT(semitones); }
inline void SetArpeggReverse(bool on) { SETARPEGGREVERSE(on ? 1 : 0); }

}  // namespace vantel::notevia
