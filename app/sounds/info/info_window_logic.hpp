#pragma once

// What the SoundFont information window (TfrmSBK) decides, without widgets:
// what it shows for the Sounds page's selected file, which menu items are
// enabled, which preset a keyboard test loads, and which lines the Virtual
// SoundFont editor gets. The window forwards its controls' events here and
// shows what it is told through InfoView.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/keyboard/keyboard_state.hpp"
#include "app/shell/settings/settings_file.hpp"
#include "app/sounds/info/sound_file_headers.hpp"
#include "app/sounds/vsf_links.hpp"
#include "platform/dialogs/message_box.hpp"

namespace vantel::sounds::info {

inline constexpr std::string_view kStartCaption = "SoundFont  Information";
inline constexpr std::string_view kCannotRead = "Cannot read the file properly!";
inline constexpr std::string_view kIncorrectWave = "Incorrect .WAV file?";
inline constexpr std::string_view kListHint = "dbl-click to test, right-click for menu";
inline constexpr int kLabel4Width = 40;
// The editor's line count becomes a three-digit program index.
inline constexpr std::size_t kMaxVsfIndex = 999;

// The window's controls as the logic sees them. Setting the list or its
// selection runs no handler.
class InfoView {
 public:
  virtual ~InfoView() = default;
  virtual void SetCaption(std::string_view text) = 0;
  virtual void SetLSize(std::string_view text) = 0;
  virtual void SetLInstr(std::string_view text) = 0;
  virtual void SetLabel4(std::string_view text) = 0;
  // Replaces LstInstr's lines (in this order) and clears the selection.
  virtual void SetListLines(const std::vector<std::string>& lines) = 0;
  // Makes `row` the current line and the only selected one.
  virtual void SelectOnly(int row) = 0;
  // LstInstr's current line (ItemIndex), -1 for none.
  virtual int CurrentRow() const = 0;
  // The selected lines, in list order.
  virtual std::vector<int> SelectedRows() const = 0;
  virtual void ShowIfHidden() = 0;
  virtual void SetBusyCursor(bool busy) = 0;
};

// The dialogs service, capture suspended while a message is shown.
class InfoDialogs {
 public:
  virtual ~InfoDialogs() = default;
  virtual void MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind) = 0;
};

enum class ShownKind { None, Wave, SoundFont, Vsf, Other };

// SFPopup's items, enabled or not, each time the menu opens.
struct MenuState {
  bool add_to_virtual_bank = false;   // Addvb
  bool add_keeping_indexes = false;   // Addvbidx
  bool load_for_keyboards = false;    // LoadUp, LoadLow
  friend bool operator==(const MenuState&, const MenuState&) = default;
};

class InfoWindowLogic {
 public:
  InfoWindowLogic(InfoView& view, InfoDialogs& dialogs, PresetTester& tester, VsfEditorLink& editor);

  // Fills the window from a file (an absolute DOS path) and shows it.
  void ShowFileInfo(std::string_view dos_path);

  void LstInstrClick();
  MenuState SFPopupPopup() const;
  void LoadUpClick() { LoadForKeyboard(keyboard::KeyboardId::Upper); }
  void LoadLowClick() { LoadForKeyboard(keyboard::KeyboardId::Lower); }
  void AddvbClick();
  void AddvbidxClick();

  // [Form positions] "SFInfo": read at FormCreate, written at FormDestroy
  // (a failed write is reported, not thrown).
  static settings::FormPosition RestorePosition(const settings::SettingsFile& file, settings::FormPosition current);
  void SavePosition(settings::SettingsFile& file, settings::FormPosition position);

  const std::string& shown_path() const { return path_; }
  ShownKind shown_kind() const { return kind_; }
  // The .VSF file's entry lines in file order (comments removed).
  const std::vector<std::string>& vsf_lines() const { return vsf_lines_; }

 private:
  // One line of LstInstr and what it was made from.
  struct Item {
    std::string text;
    PresetHeader preset;          // SoundFont lines
    std::size_t vsf_line = 0;     // VSF lines: index into vsf_lines_
  };

  void Clear();
  bool ShowSize(const std::string& native);
  void ShowWave(const std::string& native);
  void ShowVsf(const std::string& native);
  void ShowSoundFont(const std::string& native);
  void SetItems(std::vector<Item> items);
  const Item* ItemAt(int row) const;
  void LoadForKeyboard(keyboard::KeyboardId k);
  std::string NewEntryTail(const Item& item) const;

  InfoView& view_;
  InfoDialogs& dialogs_;
  PresetTester& tester_;
  VsfEditorLink& editor_;

  std::string path_;
  std::string extension_;
  ShownKind kind_ = ShownKind::None;
  std::vector<std::string> vsf_lines_;
  std::vector<Item> items_;  // in list order
};

}  // namespace vantel::sounds::info
