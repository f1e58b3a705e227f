/*
 * Builds the modal dialog that picks a channel, bank, program and, in one role, a note shift, and
 * runs it for the pages. AskChannelTarget makes a new dialog for each call, sets the role before
 * the target because clamping depends on the role, and reads the controls back after an accepted
 * run. The program list depends on the bank, so showing a target and changing the bank both end in
 * FillPrograms.
 */
#include "app/fxpages/shared/tfrm_ctarget.hpp"

#include <QFormLayout>
#include <algorithm>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/controls/widget_text.hpp"
#include "app/fxpages/shared/channel_target.hpp"

namespace vantel::fxpages {
namespace {

using controls::FromCp1252;
using controls::Named;

controls::TSpinEd* RangeSpin(QWidget* parent, const char* name, IntRange range) {
  auto* spin = Named(new controls::TSpinEd(parent), name);
  spin->SetRange(range.minimum, range.maximum);
  spin->ShowValue(range.minimum);
  return spin;
}

}  // namespace

TfrmCTarget::TfrmCTarget(const ProgramNames& programs, QWidget* parent) : QDialog(parent), programs_(programs) {
  setObjectName(QStringLiteral("frmCTarget"));
  setModal(true);
  CTChan = RangeSpin(this, "CTChan", kTargetChannelRange);
  CTBank = RangeSpin(this, "CTBank", kTargetBankRange);
  CTInstr = Named(new QComboBox(this), "CTInstr");
  CTInstr->setMinimumContentsLength(28);
  CTInstr->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  SNShift = RangeSpin(this, "SNShift", kTargetNoteShiftRange);
  // RangeSpin leaves a spin at its minimum, so the shift has to be set to 0 separately.
  SNShift->ShowValue(0);
  LNShift = Named(new QLabel(tr("Note shift:"), this), "LNShift");
  LNShift->setBuddy(SNShift);
  BOk = Named(new QPushButton(tr("Ok"), this), "BOk");
  BOk->setDefault(true);
  BCancel = Named(new QPushButton(tr("Cancel"), this), "BCancel");

  auto* form = new QFormLayout;
  form->addRow(tr("MIDI channel:"), CTChan);
  form->addRow(tr("Bank:"), CTBank);
  form->addRow(tr("Instrument:"), CTInstr);
  form->addRow(LNShift, SNShift);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BOk);
  buttons->addWidget(BCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);

  connect(CTBank, &controls::TSpinEd::OnValueChange, this, [this] { CTBankChange(); });
  connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Both calls use the controls and so come after they are all created. They leave a usable dialog
  // even before SetTarget is called.
  SetRole(TargetRole::Settings);
  FillPrograms(0, 0);
}

void TfrmCTarget::SetRole(TargetRole role) {
  role_ = role;
  setWindowTitle(FromCp1252(TargetCaption(role)));
  LNShift->setVisible(ShowsNoteShift(role));
  SNShift->setVisible(ShowsNoteShift(role));
}

void TfrmCTarget::SetTarget(const ChannelTarget& target) {
  const ChannelTarget shown = ClampTarget(target, role_);
  CTChan->ShowValue(shown.channel);
  CTBank->ShowValue(shown.bank);
  SNShift->ShowValue(shown.note_shift);
  // Uses the clamped bank and program, so the list matches the bank that CTBank shows.
  FillPrograms(shown.bank, shown.program);
}

// An empty list has index -1, which becomes program 0 here before the clamp.
ChannelTarget TfrmCTarget::Target() const {
  return ClampTarget(ChannelTarget{.channel = int(CTChan->Value()),
                                   .bank = int(CTBank->Value()),
                                   .program = std::max(0, CTInstr->currentIndex()),
                                   .note_shift = int(SNShift->Value())},
                     role_);
}

// The index is read as an argument, before FillPrograms clears the list. After the clear it would
// be -1 and the user's position would be lost.
void TfrmCTarget::CTBankChange() { FillPrograms(int(CTBank->Value()), CTInstr->currentIndex()); }

void TfrmCTarget::FillPrograms(int bank, int selected) {
  // Clearing and refilling would otherwise emit index changes for a half-built list. The blocker
  // ends with the function.
  const QSignalBlocker quiet(CTInstr);
  CTInstr->clear();
  for (const std::string& line : programs_.ProgramList(bank)) CTInstr->addItem(FromCp1252(line));
  // The new list may differ in length, so the index is worked out from the count after filling.
  CTInstr->setCurrentIndex(KeptProgramIndex(selected, CTInstr->count()));
}

std::optional<ChannelTarget> QtChannelTargetDialog::AskChannelTarget(TargetRole role, const ChannelTarget& start) {
  TfrmCTarget dialog(programs_, parent_);
  dialog.SetRole(role);
  dialog.SetTarget(start);
  // An empty runner counts as a cancel, since calling an empty std::function throws
  // std::bad_function_call.
  if (!run_modal_ || run_modal_(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.Target();
}

}  // namespace vantel::fxpages
