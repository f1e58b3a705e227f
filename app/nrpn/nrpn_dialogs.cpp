/*
 * Builds the NRPN page's two modal windows and runs them through the functions handed in by the
 * owner. In the table window an event goes to CcForm first, and ShowForm then copies the form's
 * state back to the widgets, so the widgets never hold state of their own that counts. The chooser
 * answers with a row of the list it was given. The table window answers only whether it was
 * accepted, because the edits are already in the caller's CcForm.
 */
#include "app/nrpn/nrpn_dialogs.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <utility>

#include "app/controls/widget_text.hpp"
#include "app/nrpn/nrpn_rules.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::nrpn {
namespace {

using controls::FromCp1252;
using controls::Named;

}  // namespace

// ---- TfrmNRPNs ---------------------------------------------------------------------

TfrmNRPNs::TfrmNRPNs(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmNRPNs"));
  setWindowTitle(tr("NRPNs"));
  auto* layout = new QVBoxLayout(this);
  Label1 = Named(new QLabel(tr("Select a NRPN to replace with:"), this), "Label1");
  LNRPNs = Named(new QListWidget(this), "LNRPNs");
  LNRPNs->setSelectionMode(QAbstractItemView::SingleSelection);
  Label1->setBuddy(LNRPNs);
  btok = Named(new QPushButton(tr("OK"), this), "btok");
  btok->setDefault(true);
  btCancel = Named(new QPushButton(tr("Cancel"), this), "btCancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btok);
  buttons->addWidget(btCancel);
  layout->addWidget(Label1);
  layout->addWidget(LNRPNs, 1);
  layout->addLayout(buttons);
  connect(btok, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // A double-click on a name is the same as choosing it and OK.
  connect(LNRPNs, &QListWidget::itemActivated, this, &QDialog::accept);
}

void TfrmNRPNs::Fill(const std::vector<std::string>& names) {
  LNRPNs->clear();
  for (const std::string& name : names) LNRPNs->addItem(FromCp1252(name));
  // The first row is preselected so that OK works at once. An empty list gets row -1, which
  // ChooseNrpn turns into no choice.
  LNRPNs->setCurrentRow(names.empty() ? -1 : 0);
}

// ---- TCCForm -----------------------------------------------------------------------

TCCForm::TCCForm(CcForm& form, QWidget* parent) : QDialog(parent), form_(form) {
  setObjectName(QStringLiteral("CCForm"));
  setWindowTitle(FromCp1252(CcForm::kCaption));
  // CustomizeWindowHint drops the default title-bar buttons, so the window has just the title and
  // the minimize button, and no close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
  // The order matters: Build creates the widgets ShowForm fills, and the signals are connected
  // last so that the ranges, items and first values set here do not reach the form as edits.
  Build();
  ShowForm();
  ConnectControls();
}

void TCCForm::Build() {
  auto* layout = new QGridLayout(this);
  Header1 = Named(new QHeaderView(Qt::Horizontal, this), "Header1");
  // The header needs a model to have sections at all. This one has two columns and no rows;
  // setModel does not take ownership, so the model is made a child of the header and is deleted
  // with it.
  auto* titles = new QStandardItemModel(0, 2, Header1);
  titles->setHorizontalHeaderLabels({tr("CC"), tr("NRPN")});
  Header1->setModel(titles);
  Header1->setSectionsClickable(false);
  // Works only after setModel, since section 0 does not exist before. The second section takes the
  // remaining width.
  Header1->resizeSection(0, 48);
  Header1->setStretchLastSection(true);
  Header1->setFixedHeight(Header1->fontMetrics().height() + 8);
  CList = Named(new QListWidget(this), "CList");
  CList->setSelectionMode(QAbstractItemView::SingleSelection);
  CList->setMinimumWidth(240);
  auto* list = new QVBoxLayout;
  list->setSpacing(0);
  list->addWidget(Header1);
  list->addWidget(CList, 1);

  auto* scc_label = new QLabel(tr("CC:"), this);
  SCC = Named(new controls::TSpinEd(this), "SCC");
  SCC->SetRange(kMinController, kMaxController);
  scc_label->setBuddy(SCC);
  auto* nrpn_label = new QLabel(tr("convert to NRPN:"), this);
  CbNRPN = Named(new QComboBox(this), "CbNRPN");
  // The items stand in catalogue order, because the form exchanges the choice as a plain index,
  // through CbNRPNChange one way and NrpnIndex the other.
  for (const Parameter& parameter : kCatalogue) CbNRPN->addItem(FromCp1252(parameter.name));
  nrpn_label->setBuddy(CbNRPN);
  BAdd = Named(new QPushButton(FromCp1252(CcForm::kAddCaption), this), "BAdd");
  bDel = Named(new QPushButton(tr("Delete"), this), "bDel");
  BDelAll = Named(new QPushButton(tr("Clear All"), this), "BDelAll");
  BOk = Named(new QPushButton(tr("Ok"), this), "BOk");
  BOk->setDefault(true);
  BCancel = Named(new QPushButton(tr("Cancel"), this), "BCancel");

  auto* edit = new QVBoxLayout;
  edit->addWidget(scc_label);
  edit->addWidget(SCC);
  edit->addWidget(nrpn_label);
  edit->addWidget(CbNRPN);
  edit->addWidget(BAdd);
  edit->addWidget(bDel);
  edit->addWidget(BDelAll);
  edit->addStretch(1);
  edit->addWidget(BOk);
  edit->addWidget(BCancel);
  layout->addLayout(list, 0, 0);
  layout->addLayout(edit, 0, 1);
}

void TCCForm::ConnectControls() {
  // Fires for keyboard moves as well as clicks, and passes -1 when no line is current.
  connect(CList, &QListWidget::currentRowChanged, this, [this](int row) {
    form_.CListClick(row);
    ShowForm();
  });
  connect(SCC, &controls::TSpinEd::OnValueChange, this, [this](controls::TSpinEd*, qint64 value) {
    form_.SCCValueChange(int(value));
    ShowForm();
  });
  // The activated signal comes from the user's choice only, not from setCurrentIndex, so ShowForm
  // cannot trigger it. It also comes when the same item is picked again.
  connect(CbNRPN, &QComboBox::activated, this, [this](int index) {
    form_.CbNRPNChange(index);
    ShowForm();
  });
  connect(BAdd, &QPushButton::clicked, this, [this] {
    form_.BAddClick();
    ShowForm();
  });
  connect(bDel, &QPushButton::clicked, this, [this] {
    form_.bDelClick();
    ShowForm();
  });
  connect(BDelAll, &QPushButton::clicked, this, [this] {
    form_.BDelAllClick();
    ShowForm();
  });
  connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Copies one way, from the form to the widgets, and is run after every handler because a single
// form call may change the lines, the selection and the button together.
void TCCForm::ShowForm() {
  {
    // The list is rebuilt only when its lines changed: a click on a line
    // runs this from inside the list's own selection change.
    const QSignalBlocker blocked(CList);
    QStringList lines;
    for (const std::string& line : form_.Lines()) lines << FromCp1252(line);
    // What the list shows is read back from its items, so no second copy of the lines has to be
    // kept in step.
    QStringList shown;
    for (int row = 0; row < CList->count(); ++row) shown << CList->item(row)->text();
    if (shown != lines) {
      CList->clear();
      CList->addItems(lines);
    }
    // Clearing the list also loses its current row, so the selection is restored from the form
    // after a rebuild. A selection of -1 leaves no line current.
    if (CList->currentRow() != form_.Selected()) CList->setCurrentRow(form_.Selected());
  }
  SCC->ShowValue(form_.Scc());
  {
    const QSignalBlocker blocked(CbNRPN);
    CbNRPN->setCurrentIndex(form_.NrpnIndex());
  }
  BAdd->setText(FromCp1252(form_.AddCaption()));
  BAdd->setEnabled(form_.AddEnabled());
}

// ---- QtNrpnDialogs -----------------------------------------------------------------

QtNrpnDialogs::QtNrpnDialogs(QWidget* parent, ModalRunner run_keeping_capture, MessageShower no_capture,
                             MessageShower keeping_capture)
    : parent_(parent),
      run_(std::move(run_keeping_capture)),
      no_capture_(std::move(no_capture)),
      keeping_capture_(std::move(keeping_capture)) {}

dialogs::Answer QtNrpnDialogs::MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                                   dialogs::Buttons buttons) {
  return no_capture_(text, kind, buttons);
}

dialogs::Answer QtNrpnDialogs::AskKeepingCapture(std::string_view text, dialogs::MessageKind kind,
                                                 dialogs::Buttons buttons) {
  return keeping_capture_(text, kind, buttons);
}

std::optional<std::size_t> QtNrpnDialogs::ChooseNrpn(const std::vector<std::string>& names) {
  // The row can be returned as an index into names because Fill adds one item per name in the same
  // order. It is read while the window still exists, as the window ends with this call.
  TfrmNRPNs chooser(parent_);
  chooser.Fill(names);
  if (run_(chooser) != QDialog::Accepted) return std::nullopt;
  const int row = chooser.LNRPNs->currentRow();
  // OK with nothing selected, as with an empty list, gives row -1 and counts as no choice.
  if (row < 0 || row >= int(names.size())) return std::nullopt;
  return std::size_t(row);
}

// Cancel does not undo the edits already made in the form. The caller has to drop the form on
// false, as CcTableController::BConvClick does by returning before it takes the table.
bool QtNrpnDialogs::EditConversions(CcForm& form) {
  TCCForm window(form, parent_);
  return run_(window) == QDialog::Accepted;
}

}  // namespace vantel::nrpn
