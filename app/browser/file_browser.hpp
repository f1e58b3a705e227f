#pragma once
// The DOS file browser the pages share: a drive box, a folder list and a file
// list, over a DosBrowser. The page lays the three controls out itself and
// names them (SbkDrive, SBKDirBox, SBKFileBox on the Sounds page).
//
// Event rules: changing drive or folder by the user refills the lists and
// emits FolderChanged; a click on a file emits FileClicked, a double-click
// FileDoubleClicked, a right-click (or the menu key) on the file list
// FileMenuRequested with the screen point (after selecting the file under
// the pointer, which counts as a click when it changes the selection); the
// arrow keys select like clicks, Enter on the file list is a double-click
// and on the folder list goes into the folder. Setting anything in code
// emits nothing.

#include <QComboBox>
#include <QEvent>
#include <QListWidget>
#include <QObject>
#include <QPoint>
#include <string>
#include <string_view>

#include "app/browser/dos_browser.hpp"

namespace vantel::browser {

class TFileBrowser final : public QObject {
  Q_OBJECT

 public:
  // The browser and its three controls belong to `parent` (make it with
  // new, or hold it as a member of the parent).
  explicit TFileBrowser(QWidget* parent, const fs::DriveMap& drives = fs::Drives());

  QComboBox* DriveBox() const { return drive_box_; }
  QListWidget* DirectoryList() const { return directory_list_; }
  QListWidget* FileList() const { return file_list_; }

  // The file list's mask ("*.SBK;*.SF2;*.WAV;*.VSF"); refills the file list.
  void SetMask(std::string mask);
  // Goes to a DOS folder, selecting its drive; false when it does not exist
  // (nothing changes then).
  bool SetFolder(std::string_view dos_folder);
  // The current folder, "D:\SBK\" (with its trailing backslash).
  const std::string& Folder() const { return model_.Folder(); }
  // The selected file's absolute DOS path, empty when none is selected.
  std::string SelectedPath() const;
  // The selected file's name, empty when none is selected.
  std::string SelectedName() const;
  // Selects a file of the current folder by name (any case); false when the
  // list has no such file.
  bool SelectFile(std::string_view name);
  // Reads the current folder again (after a file was deleted or written);
  // the selection is kept when its file is still there.
  void Reload();

  const DosBrowser& Model() const { return model_; }

 signals:
  void FolderChanged();
  void FileClicked();
  void FileDoubleClicked();
  void FileMenuRequested(QPoint global_position);
  // The user chose a drive whose folder cannot be read (an empty CD drive);
  // the drive box shows the current drive again.
  void DriveNotReady(char letter);

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;

  void FillDrives();
  void ShowDrive();
  void FillDirectories();
  // Refills the file list, selecting `keep` again when it is still there.
  void FillFiles(const std::string& keep = {});
  void OnDriveActivated(int index);
  void OnDirectoryActivated(QListWidgetItem* item);
  void OnFileSelectionChanged();
  void OnFileMenu(const QPoint& position);
  bool FilterFileMouse(QObject* viewport, QEvent* event);
  bool FilterKey(QObject* list, QEvent* event);

  DosBrowser model_;
  QComboBox* drive_box_;
  QListWidget* directory_list_;
  QListWidget* file_list_;
  // Set while code changes the controls, whose change signals then say
  // nothing.
  bool quiet_ = false;
  // A left click on the file list is reported once, when the button is
  // released: after a press on a file, or when the press (or a drag) changed
  // the selection.
  bool pressing_ = false;
  bool pressed_on_item_ = false;
  bool changed_during_press_ = false;
  bool forwarding_release_ = false;
};

}  // namespace vantel::browser
