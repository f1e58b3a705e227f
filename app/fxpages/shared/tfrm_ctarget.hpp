#pragma once

// TfrmCTarget, the channel target dialog: an echo channel table entry
// ("Settings", with the note shift) or the chord target channel ("Target
// Settings"). QtChannelTargetDialog opens it for the pages through the
// modal runner the main window gives (DialogService::RunModal, which
// suspends PC-key capture while it is open).

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <optional>
#include <utility>

#include "app/controls/spin_ed.hpp"
#include "app/fxpages/shared/fx_links.hpp"

namespace vantel::fxpages {

class TfrmCTarget final : public QDialog {
  Q_OBJECT

 public:
  // `programs` must outlive the dialog.
  explicit TfrmCTarget(const ProgramNames& programs, QWidget* parent = nullptr);

  // The caption and whether SNShift and LNShift are shown.
  void SetRole(TargetRole role);
  // Shows the values (kept within the controls' ranges) and fills CTInstr
  // for the bank with the program selected.
  void SetTarget(const ChannelTarget& target);
  // What the controls hold now; the note shift is 0 in the Target
  // Settings role.
  ChannelTarget Target() const;

  // CTBank changed: CTInstr refilled for the new bank, keeping the item
  // index.
  void CTBankChange();

  controls::TSpinEd* CTChan;
  controls::TSpinEd* CTBank;
  QComboBox* CTInstr;
  QLabel* LNShift;
  controls::TSpinEd* SNShift;
  QPushButton* BOk;
  QPushButton* BCancel;

 private:
  void FillPrograms(int bank, int selected);

  const ProgramNames& programs_;
  TargetRole role_ = TargetRole::Settings;
};

class QtChannelTargetDialog final : public ChannelTargetDialog {
 public:
  using ModalRunner = std::function<int(QDialog&)>;

  // `programs` must outlive this object; `parent` owns the dialogs while
  // they are open (may be null).
  QtChannelTargetDialog(const ProgramNames& programs, ModalRunner run_modal, QWidget* parent = nullptr)
      : programs_(programs), run_modal_(std::move(run_modal)), parent_(parent) {}

  std::optional<ChannelTarget> AskChannelTarget(TargetRole role, const ChannelTarget& start) override;

 private:
  const ProgramNames& programs_;
  ModalRunner run_modal_;
  QWidget* parent_;
};

}  // namespace vantel::fxpages
