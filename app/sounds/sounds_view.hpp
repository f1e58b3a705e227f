#pragma once

// What the Sounds page's logic needs of the windows: the page's own
// controls (SoundsView, the page widget) and the Keyboard page's program
// list, bank spin edit and clear button with the memory gauge above the
// notebook (ProgramListView, the main window).
//
// Every setter only shows: no control's handler runs from here. Where the
// logic wants a control set "with its handler", it sets the control and
// runs the handler itself.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/sounds/sounds_rules.hpp"

namespace vantel::sounds {

// The hourglass cursor, shown for as long as the object lives.
class BusyCursor {
 public:
  virtual ~BusyCursor() = default;
};

struct ScreenPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

class SoundsView {
 public:
  virtual ~SoundsView() = default;

  // SelectSyn, the emulation list (items 0 GM, 1 GS, 2 MT32, 3 User).
  virtual void SetSelectSynItems(const std::vector<std::string>& items) = 0;
  virtual void SetSelectSynItemText(int index, std::string_view text) = 0;
  virtual int SelectSynIndex() const = 0;        // -1: none
  virtual void SetSelectSynIndex(int index) = 0;  // -1 (or any index without item): none
  virtual void SetLSynth(std::string_view text) = 0;

  // SpinBank, the current user bank 1..127, and the labels about it.
  virtual int SpinBankValue() const = 0;
  virtual void SetSpinBank(int bank) = 0;
  virtual void SetLSBKFile(std::string_view text) = 0;
  virtual void SetLSBKdescr(std::string_view text) = 0;
  virtual void SetLNrInstr(std::string_view text) = 0;

  // The file browser (SbkDrive, SBKDirBox, SBKFileBox).
  virtual void SetFileMask(std::string_view mask) = 0;
  // Goes to a DOS folder, selecting its drive; false when it does not exist.
  virtual bool SetFolder(std::string_view dos_folder) = 0;
  // The current folder, with its trailing backslash.
  virtual std::string Folder() const = 0;
  // The selected file's absolute DOS path; empty when none is selected.
  virtual std::string SelectedPath() const = 0;
  // Reads the current folder again.
  virtual void ReloadFiles() = 0;

  // SBKPopup's items, and the speed buttons sbInfo, sbEdit, sbSyx, sbPlay.
  virtual void ShowMenuRules(const MenuRules& rules) = 0;
  virtual void ShowButtonRules(const ButtonRules& rules) = 0;
  // The main window's left and top on the screen.
  virtual ScreenPoint MainWindowOrigin() const = 0;
  // Pops SBKPopup up at a screen point (its opening applies the menu
  // rules through SBKPopupPopup).
  virtual void PopUpSBKPopup(ScreenPoint where) = 0;

  [[nodiscard]] virtual std::unique_ptr<BusyCursor> ShowBusyCursor() = 0;
};

class ProgramListView {
 public:
  virtual ~ProgramListView() = default;

  // UInstr, the Keyboard page's program list.
  virtual bool ProgramListEmpty() const = 0;
  // The lines as the system's 8-bit text; the selection is kept.
  virtual void SetProgramList(const std::vector<std::string>& lines) = 0;
  virtual int UInstrIndex() const = 0;  // -1: none
  virtual void SetUInstrSelection(int line) = 0;
  virtual void SetBInstClearEnabled(bool enabled) = 0;
  // SUBank, the Keyboard page's bank spin edit.
  virtual int SUBankValue() const = 0;
  // RAMGauge: maximum and value in kilobytes.
  virtual void SetRAMGauge(int maximum, int value) = 0;
};

}  // namespace vantel::sounds
