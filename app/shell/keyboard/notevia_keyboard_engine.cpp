/*
 * Hands each keyboard engine call on to the notevia engine with its arguments unchanged and in the
 * same order. Nothing is checked, converted or stored on the way, so channels, notes and values
 * must already be in the form the engine takes. Except for StartMidi, no call reports a result to
 * its caller.
 */
#include "app/shell/keyboard/keyboard_engine.hpp"

#include "engine/notevia.hpp"

namespace vantel::keyboard {

// The engine's bool is returned as it is, so the caller must look at it to learn the outcome.
bool NoteviaKeyboardEngine::StartMidi(std::int16_t device) { return notevia::StartMidi(device); }
void NoteviaKeyboardEngine::EndMidi() { notevia::EndMidi(); }
void NoteviaKeyboardEngine::SetUseAweMan(bool on) { notevia::SetUseAweMan(on); }

void NoteviaKeyboardEngine::MidiMsg(MessageKind kind, std::int16_t channel, std::int16_t data1,
                                    std::int16_t data2) {
  notevia::MidiMsg(kind, channel, data1, data2);
}
void NoteviaKeyboardEngine::MidiSetPatch(std::int16_t channel, std::int16_t program) {
  notevia::MidiSetPatch(channel, program);
}
void NoteviaKeyboardEngine::MidiPitchBend(std::int16_t channel, std::int16_t value) {
  notevia::MidiPitchBend(channel, value);
}
void NoteviaKeyboardEngine::Awe32Nrpn(std::int16_t channel, std::int16_t parameter, std::int16_t value) {
  notevia::Awe32Nrpn(channel, parameter, value);
}
void NoteviaKeyboardEngine::FxNoteIn(MessageKind kind, std::int16_t channel, std::int16_t note,
                                     std::int16_t velocity) {
  notevia::FxNoteIn(kind, channel, note, velocity);
}
void NoteviaKeyboardEngine::KeyWasUsed(bool used) { notevia::KeyWasUsed(used); }
void NoteviaKeyboardEngine::SetMidiInParams(const InputParams& params) { notevia::SetMidiInParams(params); }

// The bridge's calls have no C++ wrapper; they take plain integers.
void NoteviaKeyboardEngine::AweClearWav(std::int16_t bank, std::int16_t program) { AWECLEARWAV(bank, program); }
void NoteviaKeyboardEngine::ClearInstr(std::int16_t bank, std::int16_t preset) { CLEARINSTR(bank, preset); }

}  // namespace vantel::keyboard
