#pragma once

// The "Use MIDI IN" group of the Keyboard page (GMidiIn): its controls,
// laid out and named as the program knows them, shown through MidiInView.
// The group holds no behaviour: Connect hands each control's user event to
// the MIDI IN logic (MidiInController). LRedir, the label that names the
// channel incoming messages go to, lives here too; the Keyboard page's logic
// sets its text through the main window.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

#include "app/controls/new_slider.hpp"
#include "app/controls/spin_ed.hpp"
#include "app/midi_in/midi_in_view.hpp"

namespace vantel::midi_in {

class MidiInController;

class TMidiInGroup final : public QGroupBox, public MidiInView {
  Q_OBJECT

 public:
  explicit TMidiInGroup(QWidget* parent = nullptr);

  // Hands the controls' user events to the logic, which must outlive the
  // group's use. Events only: setting a control in code runs nothing.
  void Connect(MidiInController& controller);

  // MidiInView
  bool CbMIDIINChecked() const override;
  void SetCbMIDIIN(bool checked) override;
  void AddCmbMidiINItem(std::string_view name) override;
  int CmbMidiINIndex() const override;
  void SetCmbMidiINIndex(int index) override;
  void SetCmbMidiINEnabled(bool enabled) override;
  bool CkNoteVelChecked() const override;
  void SetCkNoteVel(bool checked) override;
  void SetCkNoteVelEnabled(bool enabled) override;
  bool CbSplitChecked() const override;
  void SetCbSplit(bool checked) override;
  void SetCbSplitEnabled(bool enabled) override;
  int SSplitValue() const override;
  void SetSSplit(int value) override;
  void SetLSplit(std::string_view text) override;
  int UpOctValue() const override;
  void SetUpOct(int octaves) override;
  int LoOctValue() const override;
  void SetLoOct(int octaves) override;
  void SetSplitControlsEnabled(bool enabled) override;

  QCheckBox* cbMIDIIN;
  QComboBox* cmbMidiIN;
  QLabel* LRedir;
  QCheckBox* ckNoteVel;
  QCheckBox* cbSplit;
  QLabel* Label38;  // "Split level:"
  controls::TNewSlider* SSplit;
  QLabel* LSplit;
  QLabel* Label20;  // "Octave Shift:"
  QLabel* Label40;  // "Upper Keys"
  controls::TSpinEd* UpOct;
  QLabel* Label42;  // "Lower Keys"
  controls::TSpinEd* LoOct;
};

}  // namespace vantel::midi_in
