/*
 * Builds the Qt widgets of the information window, passes their signals to InfoWindowLogic and
 * carries out what the logic orders through InfoView. Texts arrive in Windows-1252 and are
 * converted on their way into the widgets. When the logic changes the list, the list's signals are
 * blocked, so control runs from the user to the logic to the widgets and does not loop back.
 */
#include "app/sounds/info/tfrm_sbk.hpp"

#include <QAction>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/text/cp1252.hpp"

namespace vantel::sounds::info {

namespace {

QString FromCp1252(std::string_view text) { return QString::fromStdString(text::Cp1252ToUtf8(text)); }

}  // namespace

// logic_ is given *this as its view while the control pointers are still null, so the view methods
// can be used only after BuildControls has run.
TfrmSBK::TfrmSBK(QWidget* main_window, Links links)
    : QDialog(main_window, Qt::Tool | Qt::WindowStaysOnTopHint),
      logic_(*this, links.dialogs, links.tester, links.editor),
      dialogs_(links.dialogs),
      settings_(links.settings) {
  setObjectName(QStringLiteral("frmSBK"));
  setWindowTitle(FromCp1252(kStartCaption));
  setModal(false);
  BuildControls();
  BuildMenu();
  // Must follow both Build calls: the connections need the list, the menu and its actions to
  // exist.
  Connect();
  if (settings_ != nullptr) {
    const settings::FormPosition start{x(), y()};
    const settings::FormPosition saved = InfoWindowLogic::RestorePosition(*settings_, start);
    move(saved.left, saved.top);
  }
}

TfrmSBK::~TfrmSBK() {
  // Members and the QDialog base are still whole in the destructor's body, so the logic and the
  // window's coordinates can be used here.
  if (settings_ != nullptr) logic_.SavePosition(*settings_, settings::FormPosition{x(), y()});
}

void TfrmSBK::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  LSize = new QLabel(this);
  LSize->setObjectName(QStringLiteral("LSize"));
  LSize->setAlignment(Qt::AlignHCenter);
  LInstr = new QLabel(this);
  LInstr->setObjectName(QStringLiteral("LInstr"));
  layout->addWidget(LSize);
  layout->addWidget(LInstr);

  auto* headings = new QGridLayout;
  Label2 = new QLabel(QStringLiteral("Bank"), this);
  Label1 = new QLabel(QStringLiteral("No"), this);
  Label3 = new QLabel(QStringLiteral("Name"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label1->setObjectName(QStringLiteral("Label1"));
  Label3->setObjectName(QStringLiteral("Label3"));
  headings->addWidget(Label2, 0, 0);
  headings->addWidget(Label1, 0, 1);
  headings->addWidget(Label3, 0, 2);
  headings->setColumnStretch(2, 1);
  layout->addLayout(headings);

  LstInstr = new QListWidget(this);
  LstInstr->setObjectName(QStringLiteral("LstInstr"));
  // Several lines can be selected at once, which is why the view reports both a current row and a
  // list of selected rows.
  LstInstr->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The lines are in fixed columns; the logic keeps them in sorted order.
  LstInstr->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  LstInstr->setToolTip(FromCp1252(kListHint));
  // Makes Qt emit customContextMenuRequested on a right-click, which Connect answers by opening
  // SFPopup.
  LstInstr->setContextMenuPolicy(Qt::CustomContextMenu);
  LstInstr->setMinimumSize(280, 260);
  layout->addWidget(LstInstr, 1);

  Label4 = new QLabel(this);
  Label4->setObjectName(QStringLiteral("Label4"));
  Label4->setWordWrap(true);
  layout->addWidget(Label4);
}

void TfrmSBK::BuildMenu() {
  SFPopup = new QMenu(this);
  SFPopup->setObjectName(QStringLiteral("SFPopup"));
  Addvb = SFPopup->addAction(QStringLiteral("Add to virtual bank"));
  Addvb->setObjectName(QStringLiteral("Addvb"));
  Addvbidx = SFPopup->addAction(QStringLiteral("Add keeping indexes"));
  Addvbidx->setObjectName(QStringLiteral("Addvbidx"));
  SFPopup->addSeparator();
  LoadUp = SFPopup->addAction(QStringLiteral("Load for upper keyboard"));
  LoadUp->setObjectName(QStringLiteral("LoadUp"));
  LoadLow = SFPopup->addAction(QStringLiteral("Load for lower keyboard"));
  LoadLow->setObjectName(QStringLiteral("LoadLow"));
  SFPopup->addSeparator();
  // Connect attaches nothing to this item; choosing it just closes the menu.
  Cancel = SFPopup->addAction(QStringLiteral("Cancel"));
  Cancel->setObjectName(QStringLiteral("Cancel"));
}

void TfrmSBK::Connect() {
  // User actions only: the logic's own list changes block the list's signals.
  connect(LstInstr, &QListWidget::itemSelectionChanged, this, [this] { logic_.LstInstrClick(); });
  // A double-click does the same as "Load for upper keyboard".
  connect(LstInstr, &QListWidget::itemDoubleClicked, this, [this] { logic_.LoadUpClick(); });
  // A scroll area such as QListWidget gives this point in viewport coordinates, so the viewport
  // has to map it to the screen. popup() returns at once; the chosen item reports later through
  // triggered.
  connect(LstInstr, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { SFPopup->popup(LstInstr->viewport()->mapToGlobal(at)); });
  // aboutToShow comes before the menu is drawn, so its items already match the selection when the
  // user sees them.
  connect(SFPopup, &QMenu::aboutToShow, this, &TfrmSBK::SFPopupPopup);
  connect(Addvb, &QAction::triggered, this, [this] { logic_.AddvbClick(); });
  connect(Addvbidx, &QAction::triggered, this, [this] { logic_.AddvbidxClick(); });
  connect(LoadUp, &QAction::triggered, this, [this] { logic_.LoadUpClick(); });
  connect(LoadLow, &QAction::triggered, this, [this] { logic_.LoadLowClick(); });
}

void TfrmSBK::SFPopupPopup() {
  const MenuState menu = logic_.SFPopupPopup();
  Addvb->setEnabled(menu.add_to_virtual_bank);
  Addvbidx->setEnabled(menu.add_keeping_indexes);
  LoadUp->setEnabled(menu.load_for_keyboards);
  LoadLow->setEnabled(menu.load_for_keyboards);
}

void TfrmSBK::SetCaption(std::string_view text) { setWindowTitle(FromCp1252(text)); }
void TfrmSBK::SetLSize(std::string_view text) { LSize->setText(FromCp1252(text)); }
void TfrmSBK::SetLInstr(std::string_view text) { LInstr->setText(FromCp1252(text)); }
void TfrmSBK::SetLabel4(std::string_view text) { Label4->setText(FromCp1252(text)); }

void TfrmSBK::SetListLines(const std::vector<std::string>& lines) {
  // Without the blocker, clearing a list that has a selection would run LstInstrClick in the
  // middle of the logic's update. Only the widget's own signals stop; its model still updates the
  // view.
  const QSignalBlocker quiet(LstInstr);
  LstInstr->clear();
  QStringList texts;
  texts.reserve(qsizetype(lines.size()));
  for (const std::string& line : lines) texts.push_back(FromCp1252(line));
  LstInstr->addItems(texts);
}

void TfrmSBK::SelectOnly(int row) {
  const QSignalBlocker quiet(LstInstr);
  // ClearAndSelect drops any earlier selection, so afterwards the current row and the one selected
  // row are the same.
  LstInstr->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

int TfrmSBK::CurrentRow() const { return LstInstr->currentRow(); }

std::vector<int> TfrmSBK::SelectedRows() const {
  std::vector<int> rows;
  // Walking the rows from the top gives list order, which selectedItems() does not promise.
  for (int row = 0; row < LstInstr->count(); ++row)
    if (LstInstr->item(row)->isSelected()) rows.push_back(row);
  return rows;
}

void TfrmSBK::ShowIfHidden() {
  if (!isVisible()) show();
}

// Qt stacks override cursors, so each call with true needs exactly one with false; a missing one
// leaves the wait cursor on for the whole program.
void TfrmSBK::SetBusyCursor(bool busy) {
  if (busy)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QGuiApplication::restoreOverrideCursor();
}

}  // namespace vantel::sounds::info
