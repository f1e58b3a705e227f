/*
 * Builds the editor window's controls, turns mouse, key, drag and window events into calls on the
 * PlayScriptEditor, and shows what the editor sends back through the PlayScriptView overrides. The
 * order in the constructor matters: the file browser exists before its lists are placed, the
 * controls exist before ConnectControls wires them, and the editor gets the view last, when each
 * control pointer is set. A drag leaves through StartDrag carrying a token and a source name, and
 * comes back through ScriptDragMove or ScriptDrop, which ask SourceOf what it was. Text is
 * converted between Windows-1252 on the editor's side and Qt strings in the controls.
 */
#include "app/playscript/editor/tdlg_play.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QDrag>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "app/controls/widget_text.hpp"

namespace vantel::playscript {
namespace {

using controls::FromCp1252;
using controls::Named;
using controls::ToCp1252;

// Read in both directions: DragData writes the name of a source and SourceOf finds the source of a
// name. A source without an entry here, such as None, gets no drag data and so cannot be dropped
// on the script.
constexpr std::pair<DragSource, const char*> kSourceNames[] = {
    {DragSource::FList, "FList"}, {DragSource::pClear, "pClear"}, {DragSource::LScript, "LScript"}};

// The script list: drags itself with the window's own drag, hands drops
// and the Del key to the window.
class ScriptListBox final : public QListWidget {
 public:
  using QListWidget::QListWidget;

  // The handlers are called without a test, and calling an empty std::function throws, so
  // BuildScriptSide sets all four before the list can receive an event.
  std::function<void()> on_start_drag;
  std::function<void(QDragMoveEvent*)> on_drag_move;
  std::function<void(QDropEvent*)> on_drop;
  std::function<void()> on_delete;

 protected:
  void startDrag(Qt::DropActions /*supported*/) override { on_start_drag(); }
  // Entering is judged by the same handler as moving, because Qt sends no move events to a widget
  // that ignored the enter event.
  void dragEnterEvent(QDragEnterEvent* event) override { on_drag_move(event); }
  void dragMoveEvent(QDragMoveEvent* event) override { on_drag_move(event); }
  // The base class is not called, so Qt neither inserts nor moves items by itself; what the drop
  // does to the script is left to the editor.
  void dropEvent(QDropEvent* event) override { on_drop(event); }
  // Del stops here; other keys go on to QListWidget, which keeps its cursor movement and selection
  // keys working.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Delete) {
      on_delete();
      event->accept();
      return;
    }
    QListWidget::keyPressEvent(event);
  }
};

// The settings panel: pressing anywhere on it (its labels included) and
// moving the mouse drags it. The press takes the focus, so a number still
// being typed into one of its spin edits is taken before the drag.
class DragPanel final : public QFrame {
 public:
  using QFrame::QFrame;

  std::function<void()> on_drag;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QFrame::mousePressEvent(event);
    pressed_ = true;
    pressed_at_ = event->position().toPoint();
    setFocus(Qt::MouseFocusReason);
    event->accept();
  }
  // Short moves return with pressed_ still set, so the distance is measured from the original
  // press point. With a start distance of 10, a press at (10,10) and a move to (14,13) gives 4 + 3
  // = 7 and no drag yet; a move to (16,15) gives 11 and starts it.
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return QFrame::mouseMoveEvent(event);
    if ((event->position().toPoint() - pressed_at_).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before the handler runs: a drag has its own event loop and takes the button's
    // release, so mouseReleaseEvent cannot be relied on to reset this.
    pressed_ = false;
    on_drag();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    pressed_ = false;
    QFrame::mouseReleaseEvent(event);
  }

 private:
  bool pressed_ = false;
  QPoint pressed_at_;
};

// Lines at least as wide as the list's horizontal extent, so the list
// scrolls sideways over the extent (and further for longer lines).
class ExtentDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Only stores the width. The view keeps its old item sizes until it is laid out again, which
  // TDlgPlay::SetScriptExtent does after calling this.
  void SetExtent(int pixels) { extent_ = pixels; }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The wider of text and extent wins: with an extent of 500, a line of 180 pixels reports 500
    // and a line of 640 keeps 640.
    size.setWidth(std::max(size.width(), extent_));
    return size;
  }

 private:
  int extent_ = 0;
};

QToolButton* SpeedButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon, const char* hint) {
  auto* button = Named(new QToolButton(parent), name);
  button->setIcon(parent->style()->standardIcon(icon));
  button->setToolTip(QString::fromLatin1(hint));
  button->setAutoRaise(true);
  return button;
}

QLabel* Text(QWidget* parent, const char* name, const char* text) {
  return Named(new QLabel(QString::fromLatin1(text), parent), name);
}

// The limits are set before the value, so that the first value is shown under the range it belongs
// to.
controls::TSpinEd* Spin(QWidget* parent, const char* name, int minimum, int maximum, int value) {
  auto* spin = Named(new controls::TSpinEd(parent), name);
  spin->SetRange(minimum, maximum);
  spin->ShowValue(value);
  return spin;
}

}  // namespace

// Qt::Dialog makes this a separate window even when it has a parent. The token is a new UUID for
// each window; written without braces it holds no blank, so the blank that DragData puts after it
// clearly ends it.
TDlgPlay::TDlgPlay(PlayScriptEditor& editor, QWidget* parent, const fs::DriveMap& drives)
    : QWidget(parent, Qt::Dialog),
      editor_(editor),
      drag_token_(QUuid::createUuid().toByteArray(QUuid::WithoutBraces)) {
  setObjectName(QStringLiteral("DlgPlay"));
  setWindowTitle(QStringLiteral("MIDI PlayScript editor"));
  FileBrowser = new browser::TFileBrowser(this, drives);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(BuildScriptSide(), 3);
  layout->addWidget(BuildCommandSide(), 2);
  ConnectControls();
  editor_.SetView(this);
}

// Detaches while the window is still whole. The child controls are deleted later, by the QWidget
// destructor, so the editor no longer holds this view by the time they go.
TDlgPlay::~TDlgPlay() { editor_.SetView(nullptr); }

QWidget* TDlgPlay::BuildScriptSide() {
  auto* side = new QWidget(this);
  mpsLabel = Text(side, "mpsLabel", "(new playscript)");
  QFont bold = mpsLabel->font();
  bold.setBold(true);
  mpsLabel->setFont(bold);
  mpsNew = SpeedButton(side, "mpsNew", QStyle::SP_FileIcon, "New playscript");
  bvOpen = SpeedButton(side, "bvOpen", QStyle::SP_DialogOpenButton, "Open script file");
  mpsSave = SpeedButton(side, "mpsSave", QStyle::SP_DialogSaveButton, "Save script file");
  mpsSaveAs = SpeedButton(side, "mpsSaveAs", QStyle::SP_DialogSaveButton, "Save as..");
  mpsSaveAs->setText(QStringLiteral(".."));
  mpsSaveAs->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

  // Kept in a local of the real type while the handlers are set, since LScript is declared as a
  // plain QListWidget and does not show them.
  auto* list = Named(new ScriptListBox(side), "LScript");
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setToolTip(QStringLiteral("Use Del to delete selected lines"));
  list->setDragEnabled(true);
  list->setAcceptDrops(true);
  // Item views receive mouse and drop events on their viewport, so that widget has to accept drops
  // as well.
  list->viewport()->setAcceptDrops(true);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list->setItemDelegate(new ExtentDelegate(list));
  list->setMinimumSize(360, 280);
  // LScript is read when the drag starts, not when the lambda is made, so it is no problem that
  // the member is assigned only after this line.
  list->on_start_drag = [this] { StartDrag(DragSource::LScript, LScript); };
  list->on_drag_move = [this](QDragMoveEvent* event) { ScriptDragMove(event); };
  list->on_drop = [this](QDropEvent* event) { ScriptDrop(event); };
  list->on_delete = [this] { editor_.LScriptKeyDown(kVkDelete); };
  LScript = list;

  auto* tools = new QHBoxLayout;
  tools->addWidget(mpsLabel, 1);
  tools->addWidget(mpsNew);
  tools->addWidget(bvOpen);
  tools->addWidget(mpsSave);
  tools->addWidget(mpsSaveAs);
  auto* layout = new QVBoxLayout(side);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(tools);
  layout->addWidget(LScript, 1);
  return side;
}

QWidget* TDlgPlay::BuildCommandSide() {
  auto* side = new QWidget(this);
  FTypeHeading = Text(side, "FTypeHeading", "Choose script command:");
  FType = Named(new QComboBox(side), "FType");
  // The combo box reports a choice by row number and FTypeChange receives that number, so the
  // captions must stay in the order of kCommandKinds. Row 0 is the front entry, whose mask
  // BuildFilesGroup gives the browser at the start.
  for (const CommandKind& kind : kCommandKinds) FType->addItem(FromCp1252(kind.caption));
  FTypeHeading->setBuddy(FType);
  btAdd = Named(new QToolButton(side), "btAdd");
  btAdd->setText(QStringLiteral("^"));
  // Taking the focus on a click ends a number being typed into a spin edit
  // before the line is built from it.
  btAdd->setFocusPolicy(Qt::StrongFocus);
  // Stays disabled until the editor calls EnableAdd.
  btAdd->setEnabled(false);

  BuildFilesGroup(side);
  BuildClearPanel(side);

  auto* kind_row = new QHBoxLayout;
  kind_row->addWidget(FType, 1);
  kind_row->addWidget(btAdd);
  auto* layout = new QVBoxLayout(side);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FTypeHeading);
  layout->addLayout(kind_row);
  layout->addWidget(pFiles, 1);
  layout->addWidget(pClear, 1);
  return side;
}

void TDlgPlay::BuildFilesGroup(QWidget* parent) {
  pFiles = Named(new QGroupBox(QStringLiteral("drag a file to the script"), parent), "pFiles");
  // The browser creates these three lists. Placing them in the layout of pFiles below makes that
  // group their parent widget, while FileBrowser goes on supplying the selected path and name.
  FList = Named(FileBrowser->FileList(), "FList");
  DriveBox = Named(FileBrowser->DriveBox(), "DriveBox");
  DirList = Named(FileBrowser->DirectoryList(), "DirList");
  FList->setToolTip(QStringLiteral("Click&Drag to the Script"));
  // The filter sits on the viewport because that is where the list's mouse events arrive. It must
  // be installed after FList is set, as eventFilter compares against FList's viewport.
  FList->viewport()->installEventFilter(this);
  // mask_shown_ records the mask the browser was last given. ShowPanels compares against it, so
  // the two have to be set together.
  mask_shown_ = std::string(kCommandKinds.front().mask);
  FileBrowser->SetMask(mask_shown_);
  CkPath = Named(new QCheckBox(QStringLiteral("Include full path"), pFiles), "CkPath");
  CkPath->setChecked(true);
  LdBank = Text(pFiles, "LdBank", "Load in bank:");
  SBank = Spin(pFiles, "SBank", 0, 127, 1);

  auto* bank_row = new QHBoxLayout;
  bank_row->addWidget(LdBank);
  bank_row->addWidget(SBank);
  bank_row->addStretch();
  auto* layout = new QGridLayout(pFiles);
  layout->addWidget(DriveBox, 0, 0);
  layout->addWidget(DirList, 1, 0);
  layout->addWidget(FList, 0, 1, 2, 1);
  layout->addWidget(CkPath, 2, 0, 1, 2);
  layout->addLayout(bank_row, 3, 0, 1, 2);
  layout->setRowStretch(1, 1);
}

void TDlgPlay::BuildClearPanel(QWidget* parent) {
  auto* panel = Named(new DragPanel(parent), "pClear");
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setFocusPolicy(Qt::ClickFocus);
  panel->setCursor(Qt::OpenHandCursor);
  panel->on_drag = [this] {
    // The editor is asked first and may refuse, in which case the press and move have no effect.
    if (editor_.pClearMouseDown()) StartDrag(DragSource::pClear, pClear);
  };
  pClear = panel;
  Label3 = Text(pClear, "Label3", "click and drag this panel to the Script contents");
  LText = Named(new QLabel(pClear), "LText");
  LText->setWordWrap(true);
  Edit1 = Named(new QLineEdit(pClear), "Edit1");
  LBank = Text(pClear, "LBank", "Bank index:");
  // The lower limit of 1 is only the starting one, since ShowPanels replaces it for each command.
  // Three characters are enough for the largest value, 127.
  SpBank = Spin(pClear, "SpBank", 1, 127, 1);
  SpBank->SetMaxLength(3);
  LInstr = Text(pClear, "LInstr", "Instrument index: ");
  SpInstr = Spin(pClear, "SpInstr", -1, 127, -1);

  auto* layout = new QGridLayout(pClear);
  layout->addWidget(Label3, 0, 0, 1, 2);
  layout->addWidget(LText, 1, 0, 1, 2);
  layout->addWidget(Edit1, 2, 0, 1, 2);
  layout->addWidget(LBank, 3, 0);
  layout->addWidget(SpBank, 3, 1);
  layout->addWidget(LInstr, 4, 0);
  layout->addWidget(SpInstr, 4, 1);
  // The empty row below the controls takes the spare height, which keeps them together at the top
  // of the panel.
  layout->setRowStretch(5, 1);
  // The two panels share one column and the window starts with the file group alone; from then on
  // ShowPanels decides which is visible.
  pClear->hide();
}

void TDlgPlay::ConnectControls() {
  // activated fires only when the user picks an entry, so setting the index from code would not
  // reach FTypeChange.
  connect(FType, &QComboBox::activated, this, [this](int index) { editor_.FTypeChange(index); });
  connect(FileBrowser, &browser::TFileBrowser::FileClicked, this, [this] { editor_.FListClick(); });
  // This signal also fires when code changes the selection, which is why ShowLines blocks the
  // list's signals while it refills it.
  connect(LScript, &QListWidget::itemSelectionChanged, this, &TDlgPlay::TakeSelection);
  connect(btAdd, &QToolButton::clicked, this, [this] { editor_.btAddClick(); });
  connect(mpsNew, &QToolButton::clicked, this, [this] { editor_.mpsNewClick(); });
  connect(bvOpen, &QToolButton::clicked, this, [this] { editor_.bvOpenClick(); });
  connect(mpsSave, &QToolButton::clicked, this, [this] { editor_.mpsSaveClick(); });
  connect(mpsSaveAs, &QToolButton::clicked, this, [this] { editor_.mpsSaveAsClick(); });
}

void TDlgPlay::HandleMciNotify(const win::Message& message) { editor_.HandleMciNotify(message); }

// ---- Dragging ------------------------------------------------------------------------

std::unique_ptr<QMimeData> TDlgPlay::DragData(DragSource source) const {
  // The data is the token, one blank and the source's name, for example the token followed by "
  // LScript". For a source that is not in the table the object stays empty, and SourceOf reads
  // that as None.
  auto mime = std::make_unique<QMimeData>();
  for (const auto& [known, name] : kSourceNames) {
    if (known == source) mime->setData(QString::fromLatin1(kDragMimeType), drag_token_ + ' ' + name);
  }
  return mime;
}

// The reverse of DragData. Data without our format comes back as an empty array and fails the
// prefix test, as does data with another window's token. What follows the token and blank must
// equal a known name exactly; anything else is None.
DragSource TDlgPlay::SourceOf(const QMimeData* mime) const {
  if (mime == nullptr) return DragSource::None;
  const QByteArray bytes = mime->data(QString::fromLatin1(kDragMimeType));
  if (!bytes.startsWith(drag_token_ + ' ')) return DragSource::None;
  const QByteArray name = bytes.mid(drag_token_.size() + 1);
  for (const auto& [source, known] : kSourceNames) {
    if (name == known) return source;
  }
  return DragSource::None;
}

// Blocks until the drag ends, while events go on being handled. The pointer is guarded because the
// drag object belongs to `from` and may be gone when exec returns. setMimeData takes ownership of
// the data, hence release(). Only one action is offered: move for lines of the script itself, copy
// for a file or the panel. The result of exec is not needed, since ScriptDrop has already told the
// editor about a drop.
void TDlgPlay::StartDrag(DragSource source, QWidget* from) {
  const QPointer<QDrag> drag = new QDrag(from);
  drag->setMimeData(DragData(source).release());
  const Qt::DropAction action = source == DragSource::LScript ? Qt::MoveAction : Qt::CopyAction;
  drag->exec(action, action);
  if (drag) drag->deleteLater();
}

bool TDlgPlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FList->viewport()) return FilterFileListMouse(event);
  return QWidget::eventFilter(watched, event);
}

// Watches without taking over: press, release and short moves return false, so the list still
// selects and clicks as usual. Only the move that has run a drag returns true and is kept from the
// list.
bool TDlgPlay::FilterFileListMouse(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      file_press_ = mouse->button() == Qt::LeftButton;
      file_press_at_ = mouse->position().toPoint();
      return false;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!file_press_ || !(mouse->buttons() & Qt::LeftButton) ||
          (mouse->position().toPoint() - file_press_at_).manhattanLength() < QApplication::startDragDistance()) {
        return false;
      }
      // Reset before the editor is asked, so a refusal is not asked again on every further move of
      // the same press. A new press is needed for another try.
      file_press_ = false;
      if (!editor_.FListMouseDown()) return false;
      StartDrag(DragSource::FList, FList);
      // The drag took the button's release: hand the list one, so the
      // browser counts the press as the click it was and is ready for the
      // next one.
      QMouseEvent release(QEvent::MouseButtonRelease, mouse->position(), mouse->globalPosition(), Qt::LeftButton,
                          Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(FList->viewport(), &release);
      return true;
    }
    case QEvent::MouseButtonRelease:
      file_press_ = false;
      return false;
    default:
      return false;
  }
}

// Runs for entering and for each move. The action is set explicitly and confirmed with accept(),
// because acceptProposedAction() would put the proposed action back.
void TDlgPlay::ScriptDragMove(QDragMoveEvent* event) {
  const DragSource source = SourceOf(event->mimeData());
  if (!editor_.LScriptDragOver(source)) {
    event->ignore();
    return;
  }
  event->setDropAction(source == DragSource::LScript ? Qt::MoveAction : Qt::CopyAction);
  event->accept();
}

// The source is worked out and put to the editor again, so the drop itself is held to the same
// test as the moves before it.
void TDlgPlay::ScriptDrop(QDropEvent* event) {
  const DragSource source = SourceOf(event->mimeData());
  if (!editor_.LScriptDragOver(source)) {
    event->ignore();
    return;
  }
  event->setDropAction(source == DragSource::LScript ? Qt::MoveAction : Qt::CopyAction);
  event->accept();
  // The row is the line under the mouse, counted from 0: a drop on the third line passes 2. A drop
  // on the empty space below the last line has no valid index and passes -1.
  const QModelIndex under = LScript->indexAt(event->position().toPoint());
  editor_.LScriptDragDrop(source, under.isValid() ? under.row() : -1);
}

// Sends the whole selection, one flag for each row, not just the change. With four lines and the
// middle two selected, the editor gets false, true, true, false.
void TDlgPlay::TakeSelection() {
  std::vector<bool> selected(static_cast<std::size_t>(LScript->count()), false);
  for (int row = 0; row < LScript->count(); ++row)
    selected[static_cast<std::size_t>(row)] = LScript->item(row)->isSelected();
  editor_.SetSelection(std::move(selected));
}

// ---- The window's own events -----------------------------------------------------------

void TDlgPlay::CentreOnScreen() {
  const QScreen* on = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (on == nullptr) return;
  const QRect area = on->availableGeometry();
  // For a free area of 1920 by 1040 at the origin, the centre is (959,519), so a window of 800 by
  // 600 goes to (559,219).
  move(area.center() - QPoint(width() / 2, height() / 2));
}

void TDlgPlay::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // back from minimised, not shown anew
  // Centred on the first showing only, so a window that the user has moved comes back where it was
  // left. FormShow still runs each time the program shows the window.
  if (!centred_) {
    CentreOnScreen();
    centred_ = true;
  }
  editor_.FormShow();
}

// The editor decides. An accepted close only hides the window, as Qt::WA_DeleteOnClose is not set
// here; an ignored one leaves it open.
void TDlgPlay::closeEvent(QCloseEvent* event) {
  if (editor_.FormClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

void TDlgPlay::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  // Qt sends the same event for gaining and losing activation, after the state has changed, so the
  // state tells which of the two it was.
  if (isActiveWindow()) {
    editor_.FormActivate();
  } else {
    editor_.FormDeactivate();
  }
}

// ---- PlayScriptView --------------------------------------------------------------------

void TDlgPlay::ShowLines(const std::vector<std::string>& lines, const std::vector<bool>& selected) {
  // Showing is not the user's selection: no handler runs from here.
  const QSignalBlocker blocker(LScript);
  // Read before clear(), which loses the scroll position, and put back after the refill. If fewer
  // lines are left, QScrollBar limits the value to its range.
  const int scrolled = LScript->verticalScrollBar()->value();
  LScript->clear();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto* item = new QListWidgetItem(FromCp1252(lines[i]), LScript);
    // The item has to be in the list before it can be selected; its constructor has just added it.
    // `selected` may be shorter than `lines`: a line without a flag is shown unselected.
    item->setSelected(i < selected.size() && selected[i]);
  }
  LScript->verticalScrollBar()->setValue(scrolled);
}

void TDlgPlay::ShowLabel(std::string_view name) { mpsLabel->setText(FromCp1252(name)); }

// Applies the whole state of the panels at once, so the outcome does not depend on which command
// was shown before.
void TDlgPlay::ShowPanels(const CommandPanels& panels) {
  pFiles->setVisible(panels.pFiles);
  pClear->setVisible(panels.pClear);
  LdBank->setVisible(panels.LdBank);
  // The spin edit has no flag of its own; it follows its label.
  SBank->setVisible(panels.LdBank);
  // The browser is given a mask only when it differs, so changing between commands with the same
  // mask leaves the file list alone.
  if (panels.mask != mask_shown_) {
    mask_shown_ = panels.mask;
    FileBrowser->SetMask(mask_shown_);
  }
  LText->setText(FromCp1252(panels.LText));
  LBank->setText(FromCp1252(panels.LBank));
  LBank->setVisible(panels.LBankVisible);
  SpBank->setVisible(panels.SpBankVisible);
  LInstr->setVisible(panels.LInstrVisible);
  SpInstr->setVisible(panels.SpInstrVisible);
  Edit1->setVisible(panels.Edit1Visible);
  SpBank->SetMinimum(panels.SpBankMinimum);
}

void TDlgPlay::EnableAdd(bool enabled) { btAdd->setEnabled(enabled); }

void TDlgPlay::EmptyEdit1() { Edit1->clear(); }

void TDlgPlay::SetScriptExtent(int pixels) {
  // itemDelegate() returns the base type, so the cast is needed to reach SetExtent. The layout
  // call that follows makes the list ask for its size hints again.
  if (auto* delegate = dynamic_cast<ExtentDelegate*>(LScript->itemDelegate())) delegate->SetExtent(pixels);
  LScript->doItemsLayout();
}

// Reads every input, whether its control is visible or not, so it is for the editor to use those
// that belong to the chosen command. The spin edits are limited to small ranges, so the casts to
// int lose nothing.
CommandInputs TDlgPlay::ReadInputs() const {
  CommandInputs inputs;
  inputs.selected_path = FileBrowser->SelectedPath();
  inputs.selected_name = FileBrowser->SelectedName();
  inputs.include_full_path = CkPath->isChecked();
  inputs.SBank = static_cast<int>(SBank->Value());
  inputs.SpBank = static_cast<int>(SpBank->Value());
  inputs.SpInstr = static_cast<int>(SpInstr->Value());
  inputs.Edit1 = ToCp1252(Edit1->text());
  return inputs;
}

}  // namespace vantel::playscript
