/*
 * Keeps a drive box, a folder list and a file list in step with a DosBrowser and turns raw Qt
 * input into the browser's own signals. When the user changes drive or folder, the model moves
 * first, the lists are refilled from it, and then FolderChanged goes out, so a receiver finds the
 * new state in place. Changes made by code run with quiet_ raised, and the control handlers that
 * check it then do nothing. Left clicks on files pass through the viewport's event filter, which
 * holds FileClicked back until the button is released.
 */
#include "app/browser/file_browser.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/text/cp1252.hpp"

namespace vantel::browser {
namespace {

// The Windows-1252 name an item stands for, kept beside its display text.
constexpr int kNameRole = Qt::UserRole;

QString Display(std::string_view cp1252) { return QString::fromStdString(text::Cp1252ToUtf8(cp1252)); }

// Reads back the bytes AddItem stored, so the model gets a name exactly as it listed it, without a
// round trip through the display text. A null item gives an empty name.
std::string NameOf(const QListWidgetItem* item) {
  return item ? item->data(kNameRole).toByteArray().toStdString() : std::string();
}

QListWidgetItem* AddItem(QListWidget* list, const std::string& name) {
  auto* item = new QListWidgetItem(Display(name), list);
  item->setData(kNameRole, QByteArray::fromStdString(name));
  return item;
}

bool IsEnter(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<const QKeyEvent*>(event)->key();
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Sets a flag for the lifetime of the object.
class Raised {
 public:
  // The earlier value is put back, not false, so guards can nest: FillDrives holds quiet_ while
  // ShowDrive raises it again, and it is still up when ShowDrive returns.
  explicit Raised(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~Raised() { flag_ = was_; }
  Raised(const Raised&) = delete;
  Raised& operator=(const Raised&) = delete;

 private:
  bool& flag_;
  bool was_;
};

}  // namespace

TFileBrowser::TFileBrowser(QWidget* parent, const fs::DriveMap& drives)
    : QObject(parent),
      model_(drives),
      drive_box_(new QComboBox(parent)),
      directory_list_(new QListWidget(parent)),
      file_list_(new QListWidget(parent)) {
  directory_list_->setSelectionMode(QAbstractItemView::SingleSelection);
  file_list_->setSelectionMode(QAbstractItemView::SingleSelection);
  file_list_->setContextMenuPolicy(Qt::CustomContextMenu);
  directory_list_->installEventFilter(this);
  file_list_->installEventFilter(this);
  file_list_->viewport()->installEventFilter(this);

  connect(drive_box_, &QComboBox::activated, this, &TFileBrowser::OnDriveActivated);
  connect(directory_list_, &QListWidget::itemDoubleClicked, this, &TFileBrowser::OnDirectoryActivated);
  connect(file_list_, &QListWidget::itemSelectionChanged, this, &TFileBrowser::OnFileSelectionChanged);
  connect(file_list_, &QListWidget::itemDoubleClicked, this, [this] { emit FileDoubleClicked(); });
  connect(file_list_, &QWidget::customContextMenuRequested, this, &TFileBrowser::OnFileMenu);

  FillDrives();
  FillDirectories();
  FillFiles();
}

void TFileBrowser::SetMask(std::string mask) {
  // Taken before the refill, which deletes the item that holds the name.
  const std::string keep = SelectedName();
  model_.SetMask(std::move(mask));
  FillFiles(keep);
}

bool TFileBrowser::SetFolder(std::string_view dos_folder) {
  if (!model_.SetFolder(dos_folder)) return false;
  ShowDrive();
  FillDirectories();
  FillFiles();
  return true;
}

std::string TFileBrowser::SelectedPath() const {
  const std::string name = SelectedName();
  // Without this test PathOf would return the bare folder when nothing is selected.
  return name.empty() ? std::string() : model_.PathOf(name);
}

std::string TFileBrowser::SelectedName() const {
  const QList<QListWidgetItem*> selected = file_list_->selectedItems();
  return selected.isEmpty() ? std::string() : NameOf(selected.front());
}

// An exact match wins at once; otherwise the first row equal without regard to case is used. With
// rows PIANO.SF2 and Piano.sf2, asking for Piano.sf2 takes the second row, while piano.sf2 gets
// the first.
bool TFileBrowser::SelectFile(std::string_view name) {
  QListWidgetItem* found = nullptr;
  for (int row = 0; row < file_list_->count(); ++row) {
    QListWidgetItem* item = file_list_->item(row);
    const std::string item_name = NameOf(item);
    if (item_name == name) {  // among names differing in case only, the exact one
      found = item;
      break;
    }
    if (!found && text::EqualsIgnoreCase(item_name, name)) found = item;
  }
  if (!found) return false;
  const Raised quiet(quiet_);
  file_list_->setCurrentItem(found);
  return true;
}

void TFileBrowser::Reload() {
  const std::string keep = SelectedName();
  FillDirectories();
  FillFiles(keep);
}

void TFileBrowser::FillDrives() {
  const Raised quiet(quiet_);
  drive_box_->clear();
  for (const char letter : model_.Drives()) {
    drive_box_->addItem(QStringLiteral("%1:").arg(QChar(letter)), QVariant(int(letter)));
  }
  ShowDrive();
}

void TFileBrowser::ShowDrive() {
  const Raised quiet(quiet_);
  // The letter is looked up as the int FillDrives stored; a drive that is not in the box gives -1,
  // which leaves the box without a choice.
  drive_box_->setCurrentIndex(drive_box_->findData(QVariant(int(model_.Drive()))));
}

void TFileBrowser::FillDirectories() {
  const Raised quiet(quiet_);
  directory_list_->clear();
  if (model_.Folder().size() > 3) AddItem(directory_list_, "..");
  for (const std::string& name : model_.SubFolders()) AddItem(directory_list_, name);
}

void TFileBrowser::FillFiles(const std::string& keep) {
  {
    const Raised quiet(quiet_);
    file_list_->clear();
    for (const std::string& name : model_.Files()) AddItem(file_list_, name);
  }
  if (!keep.empty()) SelectFile(keep);
}

void TFileBrowser::OnDriveActivated(int index) {
  const char letter = static_cast<char>(drive_box_->itemData(index).toInt());
  // Choosing the drive already shown keeps the current folder instead of jumping to the root.
  if (quiet_ || letter == model_.Drive()) return;
  if (!model_.SetDrive(letter)) {
    ShowDrive();
    emit DriveNotReady(letter);
    return;
  }
  FillDirectories();
  FillFiles();
  emit FolderChanged();
}

// Serves both the double-click and the Enter key; with Enter the current item may be null. NameOf
// copies the name out before a refill deletes the item.
void TFileBrowser::OnDirectoryActivated(QListWidgetItem* item) {
  if (quiet_ || item == nullptr) return;
  if (!model_.Enter(NameOf(item))) {
    Reload();  // the folder went away since it was listed
    return;
  }
  FillDirectories();
  FillFiles();
  emit FolderChanged();
}

void TFileBrowser::OnFileSelectionChanged() {
  if (quiet_) return;
  // A change during a left press is only noted; FilterFileMouse reports it at the release, so one
  // click gives one signal.
  if (pressing_) {
    changed_during_press_ = true;
    return;
  }
  emit FileClicked();  // moved with the keyboard
}

void TFileBrowser::OnFileMenu(const QPoint& position) {
  file_list_->setFocus(Qt::MouseFocusReason);
  if (QListWidgetItem* item = file_list_->itemAt(position); item != nullptr && !item->isSelected()) {
    {
      // Quiet, because OnFileSelectionChanged would otherwise emit FileClicked in addition to the
      // one below.
      const Raised quiet(quiet_);
      file_list_->setCurrentItem(item);
    }
    emit FileClicked();
  }
  emit FileMenuRequested(file_list_->viewport()->mapToGlobal(position));
}

bool TFileBrowser::eventFilter(QObject* watched, QEvent* event) {
  if (watched == file_list_->viewport()) return FilterFileMouse(watched, event);
  if (watched == file_list_ || watched == directory_list_) return FilterKey(watched, event);
  return QObject::eventFilter(watched, event);
}

bool TFileBrowser::FilterFileMouse(QObject* viewport, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
      type != QEvent::MouseButtonRelease) {
    return false;
  }
  auto* mouse = static_cast<QMouseEvent*>(event);
  // The right button only asks for the menu, which selects for itself.
  if (mouse->button() == Qt::RightButton) return true;
  // The release sent on below comes through this filter again; the flag lets that second pass
  // reach the list.
  if (mouse->button() != Qt::LeftButton || forwarding_release_) return false;
  if (type != QEvent::MouseButtonRelease) {
    pressing_ = true;
    changed_during_press_ = false;
    // The second press of a double-click does not count as a press on a file: the first press and
    // release have already given FileClicked, so the second release adds one only if the selection
    // changed.
    pressed_on_item_ = type == QEvent::MouseButtonPress && file_list_->itemAt(mouse->position().toPoint()) != nullptr;
    return false;
  }
  if (!pressing_) return false;
  {
    // The list finishes the click before anybody hears of it.
    const Raised forwarding(forwarding_release_);
    QCoreApplication::sendEvent(viewport, event);
  }
  const bool clicked = pressed_on_item_ || changed_during_press_;
  // Cleared after the forwarded release, so a selection change made by it still counts, and before
  // the signal, so receivers do not run with a press pending.
  pressing_ = pressed_on_item_ = changed_during_press_ = false;
  if (clicked) emit FileClicked();
  return true;
}

bool TFileBrowser::FilterKey(QObject* list, QEvent* event) {
  if (!IsEnter(event)) return false;
  if (list == directory_list_) {
    OnDirectoryActivated(directory_list_->currentItem());
  } else if (!SelectedName().empty()) {
    emit FileDoubleClicked();
  }
  return true;
}

}  // namespace vantel::browser
