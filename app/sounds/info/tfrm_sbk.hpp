#pragma once

// The SoundFont information window: a stay-on-top tool window over the main
// window that lists the presets of a bank, the entries of a Virtual
// SoundFont or the format of a wave file. The controls carry the form's
// names; every decision is InfoWindowLogic's.

#include <QDialog>
#include <string>
#include <string_view>
#include <vector>

#include "app/sounds/info/info_window_logic.hpp"

class QAction;
class QLabel;
class QListWidget;
class QMenu;

namespace vantel::sounds::info {

class TfrmSBK final : public QDialog, private InfoView {
  Q_OBJECT

 public:
  static constexpr int kHelpContext = 11;

  // What the window reaches of the program. `settings` (VANTEL.INI) may be
  // null: the position is then neither restored nor saved. All must outlive
  // the window.
  struct Links {
    InfoDialogs& dialogs;
    PresetTester& tester;
    VsfEditorLink& editor;
    settings::SettingsFile* settings = nullptr;
  };

  // FormCreate: builds the controls and restores the position.
  TfrmSBK(QWidget* main_window, Links links);
  // FormDestroy: saves the position.
  ~TfrmSBK() override;

  // Fills the window from the Sounds page's selected file (an absolute DOS
  // path) and shows it.
  void ShowFileInfo(std::string_view dos_path) { logic_.ShowFileInfo(dos_path); }

  InfoWindowLogic& logic() { return logic_; }

  // Enables SFPopup's items for the current selection (also run each time
  // the menu opens).
  void SFPopupPopup();

  QLabel* LSize = nullptr;
  QLabel* LInstr = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label3 = nullptr;
  QListWidget* LstInstr = nullptr;
  QLabel* Label4 = nullptr;
  QMenu* SFPopup = nullptr;
  QAction* Addvb = nullptr;
  QAction* Addvbidx = nullptr;
  QAction* LoadUp = nullptr;
  QAction* LoadLow = nullptr;
  QAction* Cancel = nullptr;

 private:
  void BuildControls();
  void BuildMenu();
  void Connect();

  // InfoView
  void SetCaption(std::string_view text) override;
  void SetLSize(std::string_view text) override;
  void SetLInstr(std::string_view text) override;
  void SetLabel4(std::string_view text) override;
  void SetListLines(const std::vector<std::string>& lines) override;
  void SelectOnly(int row) override;
  int CurrentRow() const override;
  std::vector<int> SelectedRows() const override;
  void ShowIfHidden() override;
  void SetBusyCursor(bool busy) override;

  InfoWindowLogic logic_;
  InfoDialogs& dialogs_;
  settings::SettingsFile* settings_;
};

}  // namespace vantel::sounds::info
