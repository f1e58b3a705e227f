/*
 * Builds the window's controls and menu and connects them to a VsfEditor, which holds the list and
 * makes the decisions. Events travel down: the window copies its selection to the editor where
 * needed, then calls the editor's handler. Results travel back through the VsfView methods, which
 * redraw the list, the label and the index fields. Rows and the editor's lines share their
 * numbering, so the list widget must not reorder or filter them. The editor is attached last in
 * the constructor and detached first in the destructor.
 */
#include "app/sounds/vsf/tfrm_vsf.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include "app/sounds/vsf/vsf_file.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::sounds {
namespace {

// The editor keeps its text in Windows-1252, while Qt wants Unicode: the byte 0xE9 has to become
// U+00E9.
QString Display(std::string_view cp1252) { return QString::fromStdString(text::Cp1252ToUtf8(cp1252)); }

// The parent owns the button and deletes it; the style's stock icon stands in for a caption, so
// the hint is what tells the user its purpose.
QToolButton* SpeedButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const char* hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setIcon(parent->style()->standardIcon(icon));
  button->setToolTip(QString::fromLatin1(hint));
  button->setAutoRaise(true);
  return button;
}

controls::TSpinEd* IndexEdit(QWidget* parent, const char* name) {
  auto* edit = new controls::TSpinEd(parent);
  edit->setObjectName(QString::fromLatin1(name));
  // Three digits: a larger index would shift the line's columns.
  edit->SetRange(0, vsf::kMaxIndex);
  return edit;
}

QLabel* Heading(QWidget* parent, const char* name, const char* text) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

}  // namespace

TfrmVSF::TfrmVSF(VsfEditor& editor, QWidget* parent) : QWidget(parent, Qt::Window), editor_(editor) {
  setObjectName(QStringLiteral("frmVSF"));
  setWindowTitle(QStringLiteral("Virtual SoundFont"));
  Build();
  BuildMenu();
  ConnectControls();
  const settings::FormPosition position = editor_.RestorePosition({x(), y()});
  move(position.left, position.top);
  // Comes after Build, because SetView shows the editor's list at once and ShowLines and
  // ShowFileLabel need their controls.
  editor_.SetView(this);
}

TfrmVSF::~TfrmVSF() {
  // Detached while the controls still exist: from here on the editor's view calls go to its empty
  // view, also if saving the position below reports an error. The loop at the end gives back each
  // hourglass this window still has on the application's cursor stack.
  editor_.SetView(nullptr);
  editor_.SavePosition({x(), y()});
  while (busy_depth_ > 0) SetBusyCursor(false);
}

// Every control gets this window as parent, so Qt deletes them with it and the raw pointers need
// no cleanup.
void TfrmVSF::Build() {
  VSFLabel = Heading(this, "VSFLabel", "(new file)");
  QFont bold = VSFLabel->font();
  bold.setBold(true);
  VSFLabel->setFont(bold);
  Label1 = Heading(this, "Label1", "Load as:   From:");

  LVBank = new QListWidget(this);
  LVBank->setObjectName(QStringLiteral("LVBank"));
  LVBank->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Row i must stay line i of the editor; sorting is done in the editor and shown afterwards.
  LVBank->setSortingEnabled(false);
  LVBank->setToolTip(QStringLiteral("right-click for menu"));
  // Makes the list emit customContextMenuRequested, which ConnectControls leads to PopupMenu.
  LVBank->setContextMenuPolicy(Qt::CustomContextMenu);
  LVBank->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The columns of the lines are their meaning: keep them under each other.
  LVBank->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  LVBank->setMinimumSize(420, 240);

  bvOpen = SpeedButton(this, "bvOpen", QStyle::SP_DialogOpenButton, "Open VSF");
  bvSave = SpeedButton(this, "bvSave", QStyle::SP_DialogSaveButton, "Save VSF");
  bvTest = SpeedButton(this, "bvTest", QStyle::SP_MediaPlay, "Load VSF into AWE32 DRAM");
  BankHeading = Heading(this, "BankHeading", "Bank:");
  edBank = IndexEdit(this, "edBank");
  wrBank = SpeedButton(this, "wrBank", QStyle::SP_ArrowLeft, "Apply bank index");
  InstrHeading = Heading(this, "InstrHeading", "Instr:");
  edInstr = IndexEdit(this, "edInstr");
  wrInst = SpeedButton(this, "wrInst", QStyle::SP_ArrowLeft, "Apply instrument index");

  auto* tools = new QHBoxLayout;
  tools->addWidget(bvOpen);
  tools->addWidget(bvSave);
  tools->addWidget(bvTest);
  tools->addSpacing(12);
  tools->addWidget(BankHeading);
  tools->addWidget(edBank);
  tools->addWidget(wrBank);
  tools->addWidget(InstrHeading);
  tools->addWidget(edInstr);
  tools->addWidget(wrInst);
  tools->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(VSFLabel);
  layout->addLayout(tools);
  layout->addWidget(Label1);
  // The stretch factor of 1 gives the list the extra height when the window grows.
  layout->addWidget(LVBank, 1);
}

void TfrmVSF::BuildMenu() {
  VSFPop = new QMenu(this);
  VSFPop->setObjectName(QStringLiteral("VSFPop"));
  const auto item = [this](const char* name, const QString& caption) {
    QAction* action = VSFPop->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    return action;
  };
  vsfSave = item("vsfSave", QStringLiteral("&Save"));
  vsfSaveAs = item("vsfSaveAs", QStringLiteral("Save &as.."));
  vsfNew = item("vsfNew", QStringLiteral("&New "));
  vsfOpen = item("vsfOpen", QStringLiteral("&Open.."));
  VSFPop->addSeparator();
  vsfDelete = item("vsfDelete", QStringLiteral("Delete selected"));
  vsfComment = item("vsfComment", QStringLiteral("Add comment"));
  // A doubled ampersand shows as one "&"; a single one would mark a shortcut letter.
  vsfSort = item("vsfSort", QStringLiteral("Sort && check"));
  VSFPop->addSeparator();
  VSFUp = item("VSFUp", QStringLiteral("Load preset -  DblClick"));
  VSFLo = item("VSFLo", QStringLiteral("Load preset to lower keyb"));
  VSFPop->addSeparator();
  // Has no handler: choosing it just closes the menu, as any item does.
  vsfCancel = item("vsfCancel", QStringLiteral("Cancel"));
}

void TfrmVSF::ConnectControls() {
  // The editor works on its own copy of the selection, so that copy is brought up to date before
  // the handler reads it. The same order holds for the double click below.
  connect(LVBank, &QListWidget::itemSelectionChanged, this, [this] {
    TakeSelection();
    editor_.LVBankClick();
  });
  connect(LVBank, &QListWidget::itemDoubleClicked, this, [this] {
    TakeSelection();
    editor_.VSFUpClick();
  });
  connect(LVBank, &QWidget::customContextMenuRequested, this, &TfrmVSF::PopupMenu);
  // Runs before the menu appears, so the items match the list however the menu was opened.
  connect(VSFPop, &QMenu::aboutToShow, this, &TfrmVSF::VSFPopPopup);

  connect(bvOpen, &QToolButton::clicked, this, [this] { editor_.bvOpenClick(); });
  connect(bvSave, &QToolButton::clicked, this, [this] { editor_.vsfSaveClick(); });
  connect(bvTest, &QToolButton::clicked, this, [this] { editor_.bvTestClick(); });
  // The field is read at the click; changing its number alone alters no line.
  connect(wrBank, &QToolButton::clicked, this, [this] { editor_.wrBankClick(static_cast<int>(edBank->Value())); });
  connect(wrInst, &QToolButton::clicked, this, [this] { editor_.wrInstClick(static_cast<int>(edInstr->Value())); });

  connect(vsfSave, &QAction::triggered, this, [this] { editor_.vsfSaveClick(); });
  connect(vsfSaveAs, &QAction::triggered, this, [this] { editor_.vsfSaveAsClick(); });
  connect(vsfNew, &QAction::triggered, this, [this] { editor_.vsfNewClick(); });
  connect(vsfOpen, &QAction::triggered, this, [this] { editor_.bvOpenClick(); });
  connect(vsfDelete, &QAction::triggered, this, [this] { editor_.vsfDeleteClick(); });
  connect(vsfComment, &QAction::triggered, this, [this] { editor_.vsfCommentClick(); });
  connect(vsfSort, &QAction::triggered, this, [this] { editor_.vsfSortClick(); });
  connect(VSFUp, &QAction::triggered, this, [this] { editor_.VSFUpClick(); });
  connect(VSFLo, &QAction::triggered, this, [this] { editor_.VSFLoClick(); });
}

// Sends one flag for each row plus the current row, which is -1 when there is none. The current
// row need not be a selected one, so both are passed.
void TfrmVSF::TakeSelection() {
  std::vector<bool> selected(static_cast<std::size_t>(LVBank->count()), false);
  for (int row = 0; row < LVBank->count(); ++row)
    selected[static_cast<std::size_t>(row)] = LVBank->item(row)->isSelected();
  editor_.SetSelection(std::move(selected), LVBank->currentRow());
}

void TfrmVSF::VSFPopPopup() {
  // Save, sort and the others are greyed from the editor's state, not from the widget's.
  const VsfMenuState state = editor_.VSFPopPopup();
  vsfSave->setEnabled(state.vsfSave);
  vsfSaveAs->setEnabled(state.vsfSaveAs);
  vsfSort->setEnabled(state.vsfSort);
  vsfDelete->setEnabled(state.vsfDelete);
  VSFUp->setEnabled(state.VSFUp);
  VSFLo->setEnabled(state.VSFLo);
}

// The signal gives its point relative to the list's viewport, not to its frame, so the viewport
// does the conversion to screen coordinates.
void TfrmVSF::PopupMenu(const QPoint& at_list) { VSFPop->popup(LVBank->viewport()->mapToGlobal(at_list)); }

// Rebuilds the whole list. The arguments may refer to the editor's own vectors, so a selection
// event sent back during the loop would change them while they are being read.
void TfrmVSF::ShowLines(const std::vector<std::string>& lines, const std::vector<bool>& selected, int item_index) {
  // Showing is not the user's selection: no handler runs from here.
  const QSignalBlocker blocker(LVBank);
  LVBank->clear();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Passing the list adds the item to it, and this has to happen first: an item outside a list
    // cannot be selected. Rows beyond the end of the flags stay unselected.
    auto* item = new QListWidgetItem(Display(lines[i]), LVBank);
    item->setSelected(i < selected.size() && selected[i]);
  }
  // NoUpdate moves the current row without touching the selection just restored; -1 leaves no row
  // current.
  LVBank->setCurrentRow(item_index, QItemSelectionModel::NoUpdate);
}

void TfrmVSF::ShowFileLabel(std::string_view name) { VSFLabel->setText(Display(name)); }

void TfrmVSF::ShowIndexes(int bank, int instrument) {
  edBank->ShowValue(bank);
  edInstr->ShowValue(instrument);
}

void TfrmVSF::ShowWindow() {
  // A window already open is only brought to the front and given the keyboard focus.
  if (!isVisible()) show();
  raise();
  activateWindow();
}

// Qt stacks override cursors, so each one set needs one restore. The depth counts this window's
// own, and a call with false at depth 0 does nothing rather than remove a cursor set elsewhere.
void TfrmVSF::SetBusyCursor(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++busy_depth_;
  } else if (busy_depth_ > 0) {
    QApplication::restoreOverrideCursor();
    --busy_depth_;
  }
}

}  // namespace vantel::sounds
