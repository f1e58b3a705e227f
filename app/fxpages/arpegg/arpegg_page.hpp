#pragma once

// The "Arpegg" page of the "MIDI fx" notebook: its controls, named as the
// program knows them, shown through ArpeggView. The page holds no
// behaviour: Connect hands each control's user event to the page's logic
// (ArpeggController). SBUp and SBLow carry the texts "Upper" and "Lower";
// the main window may give them the keyboard glyphs.

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QWidget>
#include <array>

#include "app/controls/new_slider.hpp"
#include "app/fxpages/arpegg/arpegg_logic.hpp"

namespace vantel::fxpages::arpegg {

class TArpeggPage final : public QWidget, public ArpeggView {
  Q_OBJECT

 public:
  explicit TArpeggPage(QWidget* parent = nullptr);

  // Hands the controls' events to the page's logic, which must outlive the
  // page's use (it is only ever called from user events).
  void Connect(ArpeggController& controller);

  // ArpeggView
  void SetBApgClearEnabled(bool enabled) override;
  void SetLApgChanText(std::string_view text) override;
  void SetLSpeedText(std::string_view text) override;
  void SetLNLenText(std::string_view text) override;
  void ShowSLength(int milliseconds) override;
  void SetLExtraText(std::string_view text) override;
  void ShowSlExtra(int count) override;
  void SetLShiftText(std::string_view text) override;
  void ShowSlShift(int semitones) override;

  QCheckBox* apgCk;
  QGroupBox* apgtype;
  QButtonGroup* apgtypeItems;  // ids 0 "Any key", 1 "Only held keys"
  QPushButton* bApgClear;
  QCheckBox* ckSort;
  QCheckBox* ApgRev;
  QCheckBox* CkBack;
  QLabel* LApgChan;
  QToolButton* SBUp;
  QToolButton* SBLow;
  controls::TNewSlider* slSpeed;
  QLabel* LSpeed;
  controls::TNewSlider* SLength;
  QLabel* LNLen;
  controls::TNewSlider* slExtra;
  QLabel* LExtra;
  controls::TNewSlider* SlShift;
  QLabel* LShift;

 private:
  QWidget* BuildSwitches();
  QWidget* BuildChannel();
  QWidget* BuildSliders();
};

}  // namespace vantel::fxpages::arpegg
