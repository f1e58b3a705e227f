#pragma once

// What the MIDI IN logic needs of the window: the controls of the "Use MIDI
// IN" group on the Keyboard page (MidiInView, the group widget) and the
// program's message boxes (MidiInDialogs, the main window's dialogs
// service).
//
// Every setter only shows: no control's handler runs from here. Where the
// logic sets a control "with its handler", it sets it through the view and
// runs the handler itself, and only when the state really changes. Texts
// are the program's 8-bit text (Windows-1252).

#include <string>
#include <string_view>

namespace vantel::midi_in {

class MidiInView {
 public:
  virtual ~MidiInView() = default;

  // cbMIDIIN, "Use MIDI IN".
  virtual bool CbMIDIINChecked() const = 0;
  virtual void SetCbMIDIIN(bool checked) = 0;

  // cmbMidiIN, the input devices' product names in device order.
  virtual void AddCmbMidiINItem(std::string_view name) = 0;
  virtual int CmbMidiINIndex() const = 0;  // -1: none selected
  virtual void SetCmbMidiINIndex(int index) = 0;
  virtual void SetCmbMidiINEnabled(bool enabled) = 0;

  // ckNoteVel, "Override note velocity" for the current keyboard.
  virtual bool CkNoteVelChecked() const = 0;
  virtual void SetCkNoteVel(bool checked) = 0;
  virtual void SetCkNoteVelEnabled(bool enabled) = 0;

  // cbSplit, "split in the 2 channels for note messages".
  virtual bool CbSplitChecked() const = 0;
  virtual void SetCbSplit(bool checked) = 0;
  virtual void SetCbSplitEnabled(bool enabled) = 0;

  // SSplit (0..127) and LSplit, the split note's name.
  virtual int SSplitValue() const = 0;
  virtual void SetSSplit(int value) = 0;
  virtual void SetLSplit(std::string_view text) = 0;

  // UpOct and LoOct, the octave shifts -5..5.
  virtual int UpOctValue() const = 0;
  virtual void SetUpOct(int octaves) = 0;
  virtual int LoOctValue() const = 0;
  virtual void SetLoOct(int octaves) = 0;

  // Label38, LSplit, SSplit, Label40, Label42, Label20, UpOct and LoOct,
  // which are usable only with the split on.
  virtual void SetSplitControlsEnabled(bool enabled) = 0;
};

class MidiInDialogs {
 public:
  virtual ~MidiInDialogs() = default;
  // An error message box (through MessageBoxNoCapture).
  virtual void ShowError(std::string_view text) = 0;
};

}  // namespace vantel::midi_in
