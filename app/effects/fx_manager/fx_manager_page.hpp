#pragma once

// The "FX Manager" page of the main window: its controls, laid out and named
// as the program knows them, shown through fx_manager::FxManagerView. The
// page holds no behaviour: Connect hands each control's user event to the
// page's logic (FxManagerController).
//
// The page widget carries the object name "PanelFxManager": reduced mode
// removes the page's contents by deleting that panel.

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>
#include <array>

#include "app/controls/check_list.hpp"
#include "app/controls/new_slider.hpp"
#include "app/controls/spin_ed.hpp"
#include "app/effects/fx_manager/fx_manager_logic.hpp"
#include "app/effects/fx_manager/fx_manager_view.hpp"

namespace vantel::fx_manager {

class TFxManagerPage final : public QWidget, public FxManagerView {
  Q_OBJECT

 public:
  explicit TFxManagerPage(QWidget* parent = nullptr);

  // Hands the controls' events to the page's logic, which must outlive the
  // page's use (it is only ever called from user events).
  void Connect(FxManagerController& controller);

  // The list box of a kind: CstReverb or cstChorus.
  QComboBox* VariationBox(EffectKind kind) const { return kind == EffectKind::Reverb ? CstReverb : cstChorus; }
  // The list PopFx was last opened over.
  EffectKind PopupKind() const { return popup_kind_; }
  // Opens PopFx over a list, as its right-click does.
  void PopUpPopFx(EffectKind kind, QPoint global_position);

  // FxManagerView
  void SetVariations(EffectKind kind, const std::vector<std::string>& entries) override;
  std::vector<std::string> Variations(EffectKind kind) const override;
  void AddVariation(EffectKind kind, std::string_view entry) override;
  void SetVariationText(EffectKind kind, int index, std::string_view entry) override;
  void RemoveVariation(EffectKind kind, int index) override;
  int VariationIndex(EffectKind kind) const override;
  void SetVariationIndex(EffectKind kind, int index) override;
  void SetRows(const std::vector<std::string>& rows) override;
  std::vector<std::string> Rows() const override;
  void SetRow(int index, std::string_view row) override;
  int SelectedRow() const override;
  void SelectRow(int index) override;
  void SetParameterCaption(std::string_view caption) override;
  int SpinRValValue() const override;
  void ShowSpinRVal(int value) override;
  int SlideRValValue() const override;
  void ShowSlideRVal(int value) override;
  std::uint32_t ChorusEditor(int index) const override;
  void ShowChorusEditor(int index, std::uint32_t value) override;
  void FocusRTest() override;
  void FocusBTestChorus() override;
  void EnableCustomItems(bool enabled) override;

  // Reverb
  QGroupBox* GReverb;
  QComboBox* CstReverb;
  controls::TcheckList* RList;
  QGroupBox* Parameter;
  controls::TSpinEd* SpinRVal;
  controls::TNewSlider* SlideRVal;
  QPushButton* RTest;
  // Chorus
  QGroupBox* GChorus;
  QComboBox* cstChorus;
  controls::TSpinEd* ChParm1;
  controls::TSpinEd* ChParm2;
  controls::TSpinEd* ChParm3;
  controls::TSpinEd* ChParm4;
  controls::TSpinEd* ChParm5;
  QPushButton* BTestChorus;
  // The engine and files
  QToolButton* EfxReset;
  QPushButton* RImport;
  // The variation lists' menu and its items
  QMenu* PopFx;
  QAction* fxsave;
  QAction* fxRename;
  QAction* fxDelete;
  QAction* fxsysex;
  QAction* fxSyxSend;
  QAction* Cancel;

 private:
  QWidget* BuildReverbGroup();
  QWidget* BuildChorusGroup();
  void BuildMenu();
  controls::TSpinEd* ChorusSpin(int index) const { return chorus_spins_[std::size_t(index)]; }

  std::array<controls::TSpinEd*, kChorusEditorCount> chorus_spins_{};
  EffectKind popup_kind_ = EffectKind::Reverb;
};

}  // namespace vantel::fx_manager
