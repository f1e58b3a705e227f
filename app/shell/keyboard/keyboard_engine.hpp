#pragma once

// The MIDI engine as the Keyboard page uses it: the NOTEVIA calls the page
// makes, and nothing else. NoteviaKeyboardEngine is the real one, over
// libnotevia.so; tests put a recording one in its place.

#include <cstdint>

#include "engine/input_params.hpp"
#include "engine/short_message.hpp"

namespace vantel::keyboard {

using engine::InputParams;  // SETMIDIINPARAMS' eight places, 130 = unchanged
using engine::MessageKind;

class KeyboardEngine {
 public:
  virtual ~KeyboardEngine() = default;

  virtual bool StartMidi(std::int16_t device) = 0;  // STARTMIDI; false when it cannot open
  virtual void EndMidi() = 0;                       // ENDMIDI
  virtual void SetUseAweMan(bool on) = 0;           // SETUSEAWEMAN
  virtual void MidiMsg(MessageKind kind, std::int16_t channel, std::int16_t data1,
                       std::int16_t data2) = 0;                            // MIDIMSG
  virtual void MidiSetPatch(std::int16_t channel, std::int16_t program) = 0;  // MIDISETPATCH
  virtual void MidiPitchBend(std::int16_t channel, std::int16_t value) = 0;   // MIDIPITCHBEND
  virtual void Awe32Nrpn(std::int16_t channel, std::int16_t parameter,
                         std::int16_t value) = 0;  // AWE32NRPN
  // FXNOTEIN: a played note handed to the real-time effects.
  virtual void FxNoteIn(MessageKind kind, std::int16_t channel, std::int16_t note,
                        std::int16_t velocity) = 0;
  virtual void KeyWasUsed(bool used) = 0;                      // KEYWASUSED
  virtual void SetMidiInParams(const InputParams& params) = 0;  // SETMIDIINPARAMS
  virtual void AweClearWav(std::int16_t bank, std::int16_t program) = 0;  // AWECLEARWAV
  virtual void ClearInstr(std::int16_t bank, std::int16_t preset) = 0;    // CLEARINSTR
};

// The calls go to libnotevia.so's exports as they are.
class NoteviaKeyboardEngine final : public KeyboardEngine {
 public:
  bool StartMidi(std::int16_t device) override;
  void EndMidi() override;
  void SetUseAweMan(bool on) override;
  void MidiMsg(MessageKind kind, std::int16_t channel, std::int16_t data1, std::int16_t data2) override;
  void MidiSetPatch(std::int16_t channel, std::int16_t program) override;
  void MidiPitchBend(std::int16_t channel, std::int16_t value) override;
  void Awe32Nrpn(std::int16_t channel, std::int16_t parameter, std::int16_t value) override;
  void FxNoteIn(MessageKind kind, std::int16_t channel, std::int16_t note, std::int16_t velocity) override;
  void KeyWasUsed(bool used) override;
  void SetMidiInParams(const InputParams& params) override;
  void AweClearWav(std::int16_t bank, std::int16_t program) override;
  void ClearInstr(std::int16_t bank, std::int16_t preset) override;
};

}  // namespace vantel::keyboard
