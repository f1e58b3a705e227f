#pragma once

// TDlgPlay, the PlayScript editor window, thin over PlayScriptEditor: it
// builds the controls with their names and hints, shows what the editor
// holds (PlayScriptView) and hands every control event to the editor.
// Created once at start-up and only shown and hidden; hiding keeps the
// script.
//
// Dragging uses a private MIME type that names which of this window's
// sources is dragged (the file list, the settings panel, the script list
// itself) and which window it came from, so a drag from elsewhere (another
// program, another Vantel) is never taken for one of ours.

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPoint>
#include <QToolButton>
#include <QWidget>
#include <memory>

#include "app/browser/file_browser.hpp"
#include "app/controls/spin_ed.hpp"
#include "app/playscript/editor/playscript_editor.hpp"
#include "platform/win/window_messages.hpp"

namespace vantel::playscript {

inline constexpr const char* kDragMimeType = "application/x-vantel-playscript-source";

class TDlgPlay final : public QWidget, public PlayScriptView {
  Q_OBJECT

 public:
  // The window attaches itself to `editor` (which must outlive it); the
  // file browser works on `drives`, which must outlive it too. The
  // destructor detaches.
  explicit TDlgPlay(PlayScriptEditor& editor, QWidget* parent = nullptr, const fs::DriveMap& drives = fs::Drives());
  ~TDlgPlay() override;

  // A message posted to the window as the callback window of MCI command
  // strings (MM_MCINOTIFY).
  void HandleMciNotify(const win::Message& message);

  // The data a drag from one of the window's sources carries, and the
  // source a drag's data names (None for data that is not this window's).
  std::unique_ptr<QMimeData> DragData(DragSource source) const;
  DragSource SourceOf(const QMimeData* mime) const;

  // PlayScriptView.
  void ShowLines(const std::vector<std::string>& lines, const std::vector<bool>& selected) override;
  void ShowLabel(std::string_view name) override;
  void ShowPanels(const CommandPanels& panels) override;
  void EnableAdd(bool enabled) override;
  void EmptyEdit1() override;
  void SetScriptExtent(int pixels) override;
  CommandInputs ReadInputs() const override;

  QLabel* mpsLabel;
  QToolButton* mpsNew;
  QToolButton* bvOpen;
  QToolButton* mpsSave;
  QToolButton* mpsSaveAs;
  QListWidget* LScript;
  QLabel* FTypeHeading;
  QComboBox* FType;
  QToolButton* btAdd;
  QGroupBox* pFiles;
  browser::TFileBrowser* FileBrowser;
  QListWidget* FList;
  QComboBox* DriveBox;
  QListWidget* DirList;
  QCheckBox* CkPath;
  QLabel* LdBank;
  controls::TSpinEd* SBank;
  QFrame* pClear;
  QLabel* Label3;
  QLabel* LText;
  QLineEdit* Edit1;
  QLabel* LBank;
  controls::TSpinEd* SpBank;
  QLabel* LInstr;
  controls::TSpinEd* SpInstr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* BuildScriptSide();
  QWidget* BuildCommandSide();
  void BuildFilesGroup(QWidget* parent);
  void BuildClearPanel(QWidget* parent);
  void ConnectControls();
  void CentreOnScreen();
  // Runs a drag of `source` from `from` until it is dropped or given up.
  void StartDrag(DragSource source, QWidget* from);
  // The file list's mouse, watched for the start of a drag.
  bool FilterFileListMouse(QEvent* event);
  // The script list as a drop target.
  void ScriptDragMove(QDragMoveEvent* event);
  void ScriptDrop(QDropEvent* event);
  // The user's selection to the editor.
  void TakeSelection();

  PlayScriptEditor& editor_;
  // Names the window in its drags' data.
  QByteArray drag_token_;
  std::string mask_shown_;
  bool centred_ = false;
  bool file_press_ = false;
  QPoint file_press_at_;
};

}  // namespace vantel::playscript
