#pragma once

// The "Pseudo-Echo" page of the "MIDI fx" notebook: its controls, laid out
// and named as the program knows them, shown through EchoView and, for
// cmbESaved, a ComboSavedList. The page holds no behaviour: Connect hands
// each control's user event to EchoController. The main window attaches
// cmbESaved to the shared MtoysPop (Attach(page.cmbESaved,
// controller.Saved())) and places the notebook's "Reset" button, whose
// click is the controller's BRefreshClick.

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include "app/controls/check_list.hpp"
#include "app/controls/new_slider.hpp"
#include "app/controls/spin_ed.hpp"
#include "app/fxpages/echo/echo_logic.hpp"
#include "app/fxpages/echo/echo_ports.hpp"
#include "app/fxpages/shared/saved_list.hpp"

namespace vantel::fxpages::echo {

class TEchoPage final : public QWidget, public EchoView {
  Q_OBJECT

 public:
  explicit TEchoPage(QWidget* parent = nullptr);

  // Hands the controls' user events to the page's logic, which must
  // outlive the page's use.
  void Connect(EchoController& controller);

  // cmbESaved as the saved-settings list sees it.
  SavedSettingsView& SavedView() { return saved_view_; }

  // EchoView
  void SetLEchoSrc(std::string_view text) override;
  void SetSpeedButton3Visible(bool visible) override;
  void ShowSlider(EchoSlider slider, int value, std::string_view label) override;
  void ShowCbPanned(bool checked) override;
  void ShowEchochs(int value) override;
  void ShowCkTable(bool checked) override;
  void SetEchoOptionsEnabled(bool enabled) override;
  void SetChnListEnabled(bool enabled) override;
  void SetChnListLines(const std::vector<std::string>& lines) override;
  int ChnListIndex() const override;
  void SetChnListIndex(int index) override;

  QCheckBox* ckEcho;
  QLabel* LEchoSrc;
  QToolButton* kupper;
  QToolButton* klower;
  QToolButton* SpeedButton3;
  controls::TNewSlider* slInit;
  QLabel* LbInit;
  controls::TNewSlider* slNext;
  QLabel* lbNext;
  controls::TNewSlider* slDelay;
  QLabel* LbDelay;
  QCheckBox* CbPanned;
  controls::TSpinEd* Echochs;
  QCheckBox* CkTable;
  QHeaderView* CHeader;
  controls::TcheckList* ChnList;
  QComboBox* cmbESaved;

 private:
  QWidget* BuildSourceRow();
  QWidget* BuildSliders();
  QWidget* BuildOptions();
  QWidget* BuildTable();
  QWidget* BuildSavedRow();
  void MatchHeaderToTabStops();
  controls::TNewSlider* SliderOf(EchoSlider slider) const;
  QLabel* LabelOf(EchoSlider slider) const;

  ComboSavedList saved_view_;
};

}  // namespace vantel::fxpages::echo
