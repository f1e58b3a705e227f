#pragma once

// The NRPN page's two modal windows, the chooser TfrmNRPNs and the
// CC-to-NRPN table TCCForm, and QtNrpnDialogs, which shows them (and the
// page's messages) for the page's logic. Both windows keep PC-key capture
// as it is: the main window hands in a runner that shows a dialog that way
// (DialogService::RunModalCapturing); tests hand in one that answers.

#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <string>
#include <vector>

#include "app/controls/spin_ed.hpp"
#include "app/nrpn/cc_form.hpp"
#include "app/nrpn/nrpn_ports.hpp"

namespace vantel::nrpn {

// The chooser: the parameters no slider carries; OK takes the selected one.
class TfrmNRPNs final : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmNRPNs(QWidget* parent = nullptr);

  // LNRPNs := the names (Windows-1252), the first selected.
  void Fill(const std::vector<std::string>& names);

  QLabel* Label1;
  QListWidget* LNRPNs;
  QPushButton* btok;
  QPushButton* btCancel;
};

// The CC-to-NRPN table's editing window over its logic (CcForm), which
// must outlive the window. Every control event goes to the form, then the
// window shows the form's state again.
class TCCForm final : public QDialog {
  Q_OBJECT

 public:
  explicit TCCForm(CcForm& form, QWidget* parent = nullptr);

  // Shows the form's lines, selection, SCC, CbNRPN and the add button.
  void ShowForm();

  QHeaderView* Header1;
  QListWidget* CList;
  controls::TSpinEd* SCC;
  QComboBox* CbNRPN;
  QPushButton* BAdd;
  QPushButton* bDel;
  QPushButton* BDelAll;
  QPushButton* BOk;
  QPushButton* BCancel;

 private:
  void Build();
  void ConnectControls();

  CcForm& form_;
};

// Runs a dialog modally and answers its result (QDialog::Accepted or
// Rejected).
using ModalRunner = std::function<int(QDialog&)>;
// Shows a message box and answers the user's choice.
using MessageShower = std::function<dialogs::Answer(std::string_view, dialogs::MessageKind, dialogs::Buttons)>;

class QtNrpnDialogs final : public NrpnDialogs {
 public:
  // `run_keeping_capture` shows the two windows (capture left as it is);
  // `no_capture` the page's messages (MessageBoxNoCapture), `keeping_capture`
  // TCCForm's question. The windows are children of `parent`.
  QtNrpnDialogs(QWidget* parent, ModalRunner run_keeping_capture, MessageShower no_capture,
                MessageShower keeping_capture);

  dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                      dialogs::Buttons buttons) override;
  dialogs::Answer AskKeepingCapture(std::string_view text, dialogs::MessageKind kind,
                                    dialogs::Buttons buttons) override;
  std::optional<std::size_t> ChooseNrpn(const std::vector<std::string>& names) override;
  bool EditConversions(CcForm& form) override;

 private:
  QWidget* parent_;
  ModalRunner run_;
  MessageShower no_capture_;
  MessageShower keeping_capture_;
};

}  // namespace vantel::nrpn
