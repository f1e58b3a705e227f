#pragma once

// The Sounds page's decisions: what the card's sample memory holds (user
// banks 1..127 from bank files, virtual SoundFonts and wave files), which
// synthesizer emulation is active and what bank file stands behind each,
// the memory gauge, the program list of the Keyboard page, and the
// user-bank SysEx message. The Qt page forwards its controls' events here;
// nothing in this file knows a widget.
//
// All card work goes through the manager bridge (SoundsManager), which
// reports the manager's failures itself. What each user bank was loaded
// from lives in SBWIN.INI [UserBank]; the page keeps no state of its own
// beyond its controls.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/keyboard/keyboard_state.hpp"
#include "app/shell/settings/settings_file.hpp"
#include "app/sounds/sounds_manager.hpp"
#include "app/sounds/sounds_ports.hpp"
#include "app/sounds/sounds_rules.hpp"
#include "app/sounds/sounds_view.hpp"
#include "sysex/messages.hpp"

namespace vantel::sounds {

// What a program number of a bank sounds like, and whether the user loaded
// it (the mark of the program list).
struct ProgramName {
  std::string name;
  bool marked = false;
  friend bool operator==(const ProgramName&, const ProgramName&) = default;
};

// The result of LoadFileIntoBank.
struct LoadResult {
  enum class Status {
    Loaded,         // the manager took it (AWEMANERROR 0)
    ManagerFailed,  // the manager refused it and said why
    Refused,        // not handed to the manager at all (told the user why)
  };
  Status status = Status::Refused;
  std::int32_t manager_result = 0;  // AWEMANERROR after the load; 0 unless ManagerFailed

  explicit operator bool() const { return status == Status::Loaded; }
};

// Everything the page works with; all of it outlives the controller.
struct SoundsParts {
  SoundsManager& manager;
  SoundsView& view;
  ProgramListView& programs;
  KeyboardLink& keyboards;
  OutputLink& output;
  SoundsDialogs& dialogs;
  SoundFiles& files;
  WavePlayer& wave_player;
  SoundsCollaborators& windows;
  // ManagerPresent; read on every use.
  const keyboard::ApplicationFlags& flags;
  // NewDrivers (manager 1.43 or later); read on every use, as it is settled
  // only during start-up.
  const bool& new_drivers;
  // SBWIN.INI, open in manager mode.
  std::optional<settings::SettingsFile>& driver_settings;
};

class SoundsController {
 public:
  explicit SoundsController(SoundsParts parts);

  // -- Start-up --

  // The file list's mask (start-up step 9.4 and page set-up step 1).
  void SetFileMask();
  // Page set-up in manager mode: the mask, the emulation list from the
  // four bank files, the active emulation and its folder, bank 1's
  // description, then the bank change handler for bank 1.
  void SetupPage();
  // [General] "SBKPath": when not empty and the folder exists, the browser
  // goes there (drive and folder).
  void RestoreFolder(std::string_view sbk_path);
  // The browser's folder, for [General] "SBKPath" at shutdown.
  std::string Folder() const;

  // -- Operations other pages use --

  // The current keyboard's program list, the memory gauge, the current
  // user bank's preset count and description.
  void RefreshBankDisplay();
  // The 128 lines of UInstr for keyboard k's bank, its program selected,
  // BInstClear enabled when that program is one the user loaded. Without
  // the manager: the General MIDI names, once.
  void FillProgramList(keyboard::KeyboardId k);
  // What program p of bank b sounds like: a wave loaded for it, else the
  // bank's own preset, a single instrument of bank 128, or the emulation's.
  ProgramName LookupProgramName(int bank, int program);
  // The name the program list gives program p of bank b: LookupProgramName
  // with drivers 1.43 and later, the bank's own preset before, the General
  // MIDI name without the manager.
  ProgramName ListedProgramName(int bank, int program);
  // The 128 lines of the program list for bank b, as FillProgramList shows
  // them (other pages list a bank's programs the same way).
  std::vector<std::string> ProgramLines(int bank);
  // Loads a bank file (.SBK, .SF2) into the user bank, a wave file (.WAV)
  // as the current keyboard's selected program, or a virtual SoundFont
  // (.VSF) line by line; SpinBank shows the bank. A bank file that loaded
  // is recorded in SBWIN.INI [UserBank]. Another kind of file, or a path
  // the manager cannot be given whole, is refused with a message and
  // nothing changes.
  LoadResult LoadFileIntoBank(int bank, std::string_view path);
  // Replaces the bank file of emulation `emulation` (-1: SelectSyn's) and
  // switches to it; records the path in SBWIN.INI [AWE32].
  void LoadAsSynth(int emulation, std::string_view path);

  // -- Handlers of the page's controls --

  void SBKFileBoxDblClick();  // also sbkLoad
  void SBanknoUpClick();      // both value events of SpinBank
  void BSBKClearClick();
  void SelectSynChange();
  void LS_USERClick(int tag);  // LS_GM, LS_GS, LS_MT32, LS_USER: tags 0..3
  void sbkSynthClick();        // Currentselection1
  void SBKPopupPopup();        // the menu opens
  void SBKFileBoxClick();      // a click in the file list
  void sbkDelClick();
  void sbkWavClick();          // also sbPlay
  void sbkInfoClick();         // also sbInfo
  void sbkEditClick();         // also sbEdit
  void bVSFClick();
  void SbMoreClick();
  void RAMGaugeDblClick() { RefreshBankDisplay(); }
  void SpeedButton4Click();
  void SBKSysExClick();        // Sysx and sbSyx
  void SyxSendClick();         // SyxSend
  // The user chose a drive in SbkDrive whose folder cannot be read (the
  // browser shows the drive it was on again).
  void SbkDriveNotReady(char letter);

  // Where SbMoreClick pops the menu up, from the main window's origin.
  static constexpr ScreenPoint kMoreMenuOffset{330, 80};
  // The longest message MIDISYSEX takes (what crosses the engine's
  // boundary as one length-prefixed string).
  static constexpr std::size_t kMaxSentSysEx = 255;

 private:
  bool ManagerPresent() const { return parts_.flags.manager_present; }
  bool NewDrivers() const { return parts_.new_drivers; }
  std::string UserBankKeyOf(int bank) const { return UserBankKey(bank, NewDrivers()); }
  bool ManagerFailed() { return parts_.manager.AweManError() != 0; }
  int ActiveEmulation();
  bool CheckManagerPath(std::string_view path);
  void SendLoad(FileKind kind, int bank, std::string_view path);
  void RecordLoadedBank(int bank, std::string_view path);
  void CountPresets(int bank);
  // SBWIN.INI writes; a write that fails is reported and false.
  bool WriteDriverSetting(std::string_view section, std::string_view key, std::string_view value);
  std::optional<sysex::Message> UserBankMessage(std::string_view path, bool for_sending);
  void ShowError(std::string_view text);

  SoundsParts parts_;
};

}  // namespace vantel::sounds
