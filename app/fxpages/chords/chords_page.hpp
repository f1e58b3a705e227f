#pragma once

// TChordsPage, the "Chords/Patterns" page of the "MIDI fx" notebook: the
// controls, named as the program knows them, showing ChordsControls and
// forwarding their user events to ChordsController. CmbCSaved is the
// saved-settings list the notebook's shared menu MtoysPop acts on (attached
// by the main window); the page shows it through SavedView() and tells, by
// a signal, when the user chose an item.

#include <QWidget>
#include <optional>

#include "app/fxpages/chords/chords_controller.hpp"
#include "app/fxpages/shared/saved_list.hpp"
#include "app/fxpages/shared/saved_settings.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

namespace vantel::controls {
class TNewSlider;
class TSpinEd;
}  // namespace vantel::controls

namespace vantel::fxpages::chords {

class TChordsPage final : public QWidget, public ChordsView {
  Q_OBJECT

 public:
  explicit TChordsPage(ChordsController& controller, QWidget* parent = nullptr);
  ~TChordsPage() override;

  // ChordsView
  void Show(const ChordsControls& controls) override;

  // CmbCSaved as the saved-settings list sees it.
  fxpages::SavedSettingsView& SavedView() { return *saved_view_; }
  QComboBox* SavedList() const { return CmbCSaved; }

 signals:
  // The user chose an item of CmbCSaved (SavedSettings::Choose).
  void CmbCSavedChange();

 private:
  void BuildControls();
  void LayOut();
  void Connect();
  void ShowPatterns(const ChordsControls& controls);

  ChordsController& controller_;
  QCheckBox* ckChords = nullptr;
  QLabel* LCsrc = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QCheckBox* cktarget = nullptr;
  QLabel* LTgChan = nullptr;
  QToolButton* BTarget = nullptr;
  controls::TNewSlider* SCDelay = nullptr;
  QLabel* LCDelay = nullptr;
  controls::TSpinEd* PTempo = nullptr;
  QLabel* LTempo = nullptr;
  controls::TNewSlider* sCHeight = nullptr;
  QLabel* LCHeight = nullptr;
  QComboBox* rcType = nullptr;
  QLabel* LMode = nullptr;
  QCheckBox* PFix = nullptr;
  controls::TNewSlider* SPLength = nullptr;
  QLabel* LPLength = nullptr;
  QCheckBox* CkCStop = nullptr;
  QToolButton* CkLooped = nullptr;
  QToolButton* ckDown = nullptr;
  QListWidget* CList = nullptr;
  QLabel* LCList = nullptr;
  QLabel* LPattern = nullptr;
  QCheckBox* ckTonal = nullptr;
  QComboBox* CmbTonal = nullptr;
  QPushButton* BMRec = nullptr;
  QPushButton* BMDelete = nullptr;
  QComboBox* CmbCSaved = nullptr;
  QLabel* LSaved = nullptr;
  std::optional<fxpages::ComboSavedList> saved_view_;  // over CmbCSaved, once it is built
};

}  // namespace vantel::fxpages::chords
