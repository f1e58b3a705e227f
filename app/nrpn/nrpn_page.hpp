#pragma once

// The "NRPNs" page of the main window (manager mode only): its controls,
// laid out and named as the program knows them, shown through NrpnView.
// The page holds no behaviour: Connect hands each control's user event to
// the page's logic (NrpnController). CNRPNS shares the Mixer page's
// MixerMenu: the main window attaches it with the controller as target
// (MixerMenu->Attach(page.CNRPNS, controller)).
//
// The page widget carries the object name "PanelNRPNs": reduced mode
// removes the page's contents by deleting that panel.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <array>

#include "app/controls/label_3d.hpp"
#include "app/controls/new_slider.hpp"
#include "app/nrpn/nrpn_logic.hpp"
#include "app/nrpn/nrpn_ports.hpp"

namespace vantel::nrpn {

class TNrpnPage final : public QWidget, public NrpnView {
  Q_OBJECT

 public:
  explicit TNrpnPage(QWidget* parent = nullptr);

  // Hands the controls' events to the page's logic, which must outlive the
  // page's use (it is only ever called from user events).
  void Connect(NrpnController& controller);

  // The current keyboard as the Keyboard page shows it here (Windows-1252
  // text): LKeys2 ("Upper keys"/"Lower keys") and LCChan. SeleKeyb2's
  // glyph is set by the main window on the button itself.
  void SetLKeys2Text(std::string_view text);
  void SetLCChanText(std::string_view text);

  // NrpnView
  void ShowSliderParameter(int slider, std::string_view name, int minimum, int maximum) override;
  void ShowSliderValue(int slider, int position, std::string_view label) override;
  std::vector<std::string> SetNames() const override;
  void SetSetNames(const std::vector<std::string>& names) override;
  int SetIndex() const override;
  void SetSetIndex(int index) override;
  void AddSet(std::string_view name) override;
  void SetSetText(int index, std::string_view name) override;
  void RemoveSet(int index) override;
  void FillConversionList(const std::vector<std::string>& names) override;
  void ShowDeRange(std::string_view text) override;
  void SetConvertControlsEnabled(bool enabled) override;
  void SetCkCCTableEnabled(bool enabled) override;
  void SetCkCCTableChecked(bool checked) override;
  void SetBConvEnabled(bool enabled) override;

  controls::TNewSlider* Slider(int i) const { return sliders_.at(std::size_t(i)); }
  QLabel* LName(int i) const { return names_.at(std::size_t(i)); }
  QLabel* LValue(int i) const { return values_.at(std::size_t(i)); }

  QGroupBox* GNRPNs;
  QComboBox* CNRPNS;
  controls::TLabel3D* LKeys2;
  QToolButton* SeleKeyb2;
  QLabel* LCChan;
  QToolButton* SpeedButton6;
  QPushButton* BResetNRPN;
  QCheckBox* cbConvert;
  QComboBox* cbNRPN;
  QLabel* LDErange;
  QPushButton* BConv;
  QCheckBox* CkCCTable;

 signals:
  // LKeys2 or SeleKeyb2 clicked: the main window's UpperKeybClick.
  void KeyboardSelectorClicked();

 private:
  QWidget* BuildSliders();
  QWidget* BuildKeyboardRow();
  QWidget* BuildConversions();
  void ConnectSlider(NrpnController& controller, controls::TNewSlider* slider);

  std::array<controls::TNewSlider*, kSliderCount> sliders_{};
  std::array<QLabel*, kSliderCount> names_{};
  std::array<QLabel*, kSliderCount> values_{};
};

}  // namespace vantel::nrpn
