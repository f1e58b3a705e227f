#pragma once

// The "Mixer" page of the main window: its controls, laid out and named as
// the program knows them, shown through mixer::MixerView. The page holds no
// behaviour: Connect hands each control's user event to the page's logic
// (MixerController). MixerMenu, the saved settings' menu, is the page's;
// the NRPN page attaches its own list to it.
//
// The page widget carries the object name "PanelMixer": reduced mode
// removes the page's contents by deleting that panel.

#include <QComboBox>
#include <QLabel>
#include <QToolButton>
#include <QWidget>
#include <array>

#include "app/controls/new_slider.hpp"
#include "app/controls/spin_btn.hpp"
#include "app/effects/mixer/mixer_logic.hpp"
#include "app/effects/mixer/mixer_menu.hpp"
#include "app/effects/mixer/mixer_ports.hpp"

namespace vantel::mixer {

class TMixerPage final : public QWidget, public MixerView {
  Q_OBJECT

 public:
  explicit TMixerPage(QWidget* parent = nullptr);

  // Hands the controls' events to the page's logic, which must outlive the
  // page's use (it is only ever called from user events).
  void Connect(MixerController& controller);

  // MixerView
  void ShowSlider(MixerSlider slider, int value) override;
  void ShowGain(std::string_view text) override;
  void ShowLineIn(bool down) override;
  void ShowCD(bool down) override;
  std::vector<std::string> PresetNames() const override;
  void SetPresetNames(const std::vector<std::string>& names) override;
  int PresetIndex() const override;
  void SetPresetIndex(int index) override;
  void AddPreset(std::string_view name) override;
  void SetPresetText(int index, std::string_view name) override;
  void RemovePreset(int index) override;

  controls::TNewSlider* Slider(MixerSlider slider) const { return sliders_[IndexOf(slider)]; }
  QLabel* ValueLabel(MixerSlider slider) const { return labels_[IndexOf(slider)]; }

  // Output
  controls::TNewSlider* SldMaster;
  controls::TNewSlider* sldTreble;
  controls::TNewSlider* sldBass;
  controls::TNewSlider* sldDAC;
  controls::TNewSlider* SldMidi;
  controls::TNewSlider* STreble;
  controls::TNewSlider* SBass;
  QLabel* LMaster;
  QLabel* LTreble;
  QLabel* LBass;
  QLabel* LDac;
  QLabel* LMidi;
  QLabel* LDTreble;
  QLabel* LDBass;
  QLabel* LGain;
  controls::TSpinBtn* SGain;
  // Input
  controls::TNewSlider* SLineIn;
  controls::TNewSlider* SCD;
  QLabel* LLineIn;
  QLabel* LCD;
  QToolButton* kLineIn;
  QToolButton* kCD;
  // Saved settings
  QComboBox* cmbMixer;
  TMixerMenu* MixerMenu;

 private:
  QWidget* BuildOutputGroup();
  QWidget* BuildInputGroup();
  QWidget* BuildSavedSettings();
  // A slider's column: its value label above, the slider, its caption below.
  QWidget* SliderColumn(QWidget* parent, MixerSlider slider, const QString& caption);
  QWidget* DigitalScale(QWidget* parent);
  QWidget* GainColumn(QWidget* parent);
  QToolButton* InputButton(QWidget* parent, const char* name, const QString& caption, const QString& hint);

  std::array<controls::TNewSlider*, kSliderCount> sliders_{};
  std::array<QLabel*, kSliderCount> labels_{};
};

}  // namespace vantel::mixer
