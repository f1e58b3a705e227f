#pragma once

// The "Sounds" page of the main window: its controls, laid out and named as
// the program knows them, shown through sounds::SoundsView. The page holds
// no behaviour: Connect hands each control's user event to the page's
// logic (SoundsController). The memory gauge RAMGauge lives in the main
// window's top row.
//
// The page widget carries the object name "PanelSounds": reduced mode
// removes the page's contents by deleting that panel.

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include "app/browser/file_browser.hpp"
#include "app/controls/spin_ed.hpp"
#include "app/sounds/sounds_logic.hpp"
#include "app/sounds/sounds_view.hpp"

namespace vantel::sounds {

class TSoundsPage final : public QWidget, public SoundsView {
  Q_OBJECT

 public:
  explicit TSoundsPage(QWidget* parent = nullptr);

  // Hands the controls' events to the page's logic, which must outlive the
  // page's use (it is only ever called from user events).
  void Connect(SoundsController& controller);

  // SoundsView
  void SetSelectSynItems(const std::vector<std::string>& items) override;
  void SetSelectSynItemText(int index, std::string_view text) override;
  int SelectSynIndex() const override;
  void SetSelectSynIndex(int index) override;
  void SetLSynth(std::string_view text) override;
  int SpinBankValue() const override;
  void SetSpinBank(int bank) override;
  void SetLSBKFile(std::string_view text) override;
  void SetLSBKdescr(std::string_view text) override;
  void SetLNrInstr(std::string_view text) override;
  void SetFileMask(std::string_view mask) override;
  bool SetFolder(std::string_view dos_folder) override;
  std::string Folder() const override;
  std::string SelectedPath() const override;
  void ReloadFiles() override;
  void ShowMenuRules(const MenuRules& rules) override;
  void ShowButtonRules(const ButtonRules& rules) override;
  ScreenPoint MainWindowOrigin() const override;
  void PopUpSBKPopup(ScreenPoint where) override;
  [[nodiscard]] std::unique_ptr<BusyCursor> ShowBusyCursor() override;

  browser::TFileBrowser& Browser() const { return *browser_; }

  // Emulation and user bank
  QComboBox* SelectSyn;
  QLabel* LSynth;
  controls::TSpinEd* SpinBank;
  QLabel* LSBKFile;
  QLabel* LSBKdescr;
  QLabel* LNrInstr;
  QPushButton* BSBKClear;
  // The file browser's controls
  QComboBox* SbkDrive;
  QListWidget* SBKDirBox;
  QListWidget* SBKFileBox;
  QLabel* LFolder;  // the browser's folder, shown above its lists
  // The file list's menu and its items
  QMenu* SBKPopup;
  QAction* sbkInfo;
  QAction* sbkLoad;
  QMenu* sbkSynthMenu;
  QAction* sbkSynth;  // the submenu's item
  QAction* LS_GM;
  QAction* LS_GS;
  QAction* LS_MT32;
  QAction* LS_USER;
  QAction* Currentselection1;
  QAction* Sysx;
  QAction* SyxSend;
  QAction* sbkEdit;
  QAction* sbkWav;
  QAction* sbkDel;
  QAction* Cancel1;
  // Buttons
  QToolButton* sbInfo;
  QToolButton* sbEdit;
  QToolButton* sbSyx;
  QToolButton* sbPlay;
  QToolButton* SbMore;
  QPushButton* bVSF;
  QPushButton* SpeedButton4;
  // Where the MIDI file player's controls go; empty until that page joins.
  QWidget* PlayerArea;

 private:
  QWidget* BuildBankGroup();
  QWidget* BuildFileGroup();
  void BuildMenu();
  void ShowFolder();

  browser::TFileBrowser* browser_;
};

}  // namespace vantel::sounds
