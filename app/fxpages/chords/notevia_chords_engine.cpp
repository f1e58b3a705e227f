/*
 * Passes each chord call on to the engine library, changing only the argument types. Integers are
 * narrowed to the 16-bit widths the library takes, and results come back widened to int or as a
 * string. The class holds no state and checks no ranges, so limits and call order are the callers'
 * business.
 */
#include <cstdint>

#include "app/fxpages/chords/chords_ports.hpp"
#include "engine/notevia.hpp"

namespace vantel::fxpages::chords {
namespace {

// Narrowing wraps instead of clamping: 40000 would arrive as -25536. Callers must therefore have
// limited the value already.
std::int16_t I16(int value) { return static_cast<std::int16_t>(value); }
// Used for the millisecond values; a negative one would wrap to a large delay, -1 becoming 65535.
std::uint16_t U16(int value) { return static_cast<std::uint16_t>(value); }

}  // namespace

void NoteviaChordsEngine::SetFxChord(bool on) { notevia::SetFxChord(on); }
void NoteviaChordsEngine::SetChordSrcChannel(int channel) { notevia::SetChordSrcChannel(I16(channel)); }
void NoteviaChordsEngine::SetChordTargetChannel(int channel) { notevia::SetChordTargetChannel(I16(channel)); }
void NoteviaChordsEngine::SetChordDelay(int milliseconds) { notevia::SetChordDelay(U16(milliseconds)); }
void NoteviaChordsEngine::SetChordNotes(int count) { notevia::SetChordNotes(I16(count)); }
// The cast accepts any number, so the type must already be a valid index; DecodePayload, for one,
// clamps it to 0..3.
void NoteviaChordsEngine::SetChordType(int type) {
  notevia::SetChordType(static_cast<notevia::ChordPlayType>(type));
}
void NoteviaChordsEngine::SetChordFixLen(bool on) { notevia::SetChordFixLen(on); }
void NoteviaChordsEngine::SetArpeggNoteLen(int milliseconds) { notevia::SetArpeggNoteLen(U16(milliseconds)); }
void NoteviaChordsEngine::SetChordStopOnNew(bool on) { notevia::SetChordStopOnNew(on); }
void NoteviaChordsEngine::SetChordLooping(bool on) { notevia::SetChordLooping(on); }
void NoteviaChordsEngine::SetChordInverted(bool on) { notevia::SetChordInverted(on); }
void NoteviaChordsEngine::SetChordGuessing(bool on) { notevia::SetChordGuessing(on); }
void NoteviaChordsEngine::SetChordGuessBase(int key) { notevia::SetChordGuessBase(I16(key)); }

void NoteviaChordsEngine::SetupChords(int count) { notevia::SetupChords(I16(count)); }
void NoteviaChordsEngine::ParseChord(std::string_view name, std::string_view text, int index) {
  notevia::ParseChord(name, text, I16(index));
}
std::string NoteviaChordsEngine::ChordForSave(int index) { return notevia::ChordForSave(I16(index)); }
void NoteviaChordsEngine::FreeChords() { notevia::FreeChords(); }
int NoteviaChordsEngine::GetChordCount(int index) { return notevia::GetChordCount(I16(index)); }
int NoteviaChordsEngine::GetCurChordCount() { return notevia::GetCurChordCount(); }
// The -1 that asks for the current pattern again keeps its value through the signed narrowing,
// which U16 would turn into 65535.
void NoteviaChordsEngine::ChordSetup(int index) { notevia::ChordSetup(I16(index)); }
void NoteviaChordsEngine::SetChordIndex(int index) { notevia::SetChordIndex(I16(index)); }
int NoteviaChordsEngine::GetChordIndex() { return notevia::GetChordIndex(); }
void NoteviaChordsEngine::DeleteChord(std::string_view name) { notevia::DeleteChord(name); }

// The handle is already 16 bits wide and goes through unchanged, including the 0 PatternRecorder
// passes to withdraw its window.
void NoteviaChordsEngine::SetRecHandle(std::uint16_t window) { notevia::SetRecHandle(window); }
void NoteviaChordsEngine::RecordStart() { notevia::RecordStart(); }
void NoteviaChordsEngine::RecordStop() { notevia::RecordStop(); }
void NoteviaChordsEngine::RecAddChord(std::string_view name) { notevia::RecAddChord(name); }
void NoteviaChordsEngine::RecReplaceChord(int index) { notevia::RecReplaceChord(I16(index)); }

// The message kind is fixed here, so callers supply just the channel, the controller number and
// its value.
void NoteviaChordsEngine::Controller(int channel, int controller, int value) {
  notevia::MidiMsg(notevia::MessageKind::Controller, I16(channel), I16(controller), I16(value));
}
void NoteviaChordsEngine::SetPatch(int channel, int program) { notevia::MidiSetPatch(I16(channel), I16(program)); }

}  // namespace vantel::fxpages::chords
