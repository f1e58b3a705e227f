#pragma once

// The "Keyboard" page of the main window: its controls, laid out and named
// as the program knows them. The page holds no behaviour: the main window
// connects each control's event to the Keyboard page's logic.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <array>

#include "app/controls/controls.hpp"
#include "app/midi_in/midi_in_group.hpp"

namespace vantel::shell {

class TKeyboardPage final : public QWidget {
  Q_OBJECT

 public:
  explicit TKeyboardPage(QWidget* parent = nullptr);

  // Tuner_<index>, index 0..6; nullptr for 4 (the pedal has no knob).
  controls::TTuner* Tuner(int index) const { return tuners_.at(std::size_t(index)); }
  // The value label of Tuner_<index> (Lb3, Lb1, Lb0, Lb2, -, Lb4, Lb5).
  QLabel* ValueLabel(int index) const { return value_labels_.at(std::size_t(index)); }

  // Sound
  QListWidget* UInstr;
  controls::TSpinEd* SUBank;
  QPushButton* BInstClear;
  // Keyboard and channel
  controls::TGraphicPanel* Panel1;
  controls::TLabel3D* LKeys;
  QToolButton* SeleKeyb;
  controls::TSpinEd* SpinChan;
  controls::TSpinEd* SpinOctave;
  controls::TSpinEd* SpinPbSenz;
  QPushButton* bLReset;
  QPushButton* Breapply;
  QPushButton* KSave;
  QPushButton* KRestore;
  // Controllers
  QCheckBox* CPedal;
  controls::TNewSlider* sLBend;
  controls::TNewSlider* SNVel;
  QLabel* NVel;
  // The "Use MIDI IN" group, shown and driven by the MIDI IN logic; LRedir
  // is its label.
  midi_in::TMidiInGroup* GMidiIn;
  QLabel* LRedir;

 private:
  QWidget* BuildSoundGroup();
  QWidget* BuildKeyboardGroup();
  QWidget* BuildControllerGroup();
  QWidget* BuildSliderGroup();

  std::array<controls::TTuner*, 7> tuners_{};
  std::array<QLabel*, 7> value_labels_{};
};

}  // namespace vantel::shell
