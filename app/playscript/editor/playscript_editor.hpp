#pragma once

// The PlayScript editor (TDlgPlay) without its widgets: the script's lines,
// their selection, the edited file and its modified flag, the command kind
// and what it shows, and what a drop, the add button, Del and the file
// buttons do to them. The window (tdlg_play.hpp) shows the state through
// PlayScriptView and forwards its controls' events here.
//
// Lines are Windows-1252 bytes, paths DOS paths. Everything lives as long
// as the editor, whether the window is shown or not; the script loaded in
// the player is a copy of its own.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/playscript/editor/editor_ports.hpp"
#include "platform/win/window_messages.hpp"

namespace vantel::playscript {

// What is dragged onto the script list (or nothing, for the add button).
enum class DragSource { None, FList, pClear, LScript };

// FType's filter: the command kinds in their order.
struct CommandKind {
  std::string_view caption;
  std::string_view mask;
};
inline constexpr std::array<CommandKind, 9> kCommandKinds{{
    {"Load SoundFont", "*.sbk;*.sf2"},
    {"Load VSF", "*.vsf"},
    {"Play MIDI file", "*.mid"},
    {"Play WAVE file", "*.wav"},
    {"Set custom FX", "*.syx"},
    {"Set mixer", "*.*"},
    {"Clear bank", "*.*"},
    {"Pause", "*.*"},
    {"MCI command", "*.*"},
}};

inline constexpr std::uint16_t kMmMciNotify = 0x3B9;      // MM_MCINOTIFY
inline constexpr std::uint16_t kMciNotifySuccessful = 1;  // MCI_NOTIFY_SUCCESSFUL
inline constexpr std::uint16_t kVkDelete = 0x2E;          // the Del key's virtual-key code
inline constexpr int kScriptExtent = 800;                 // LScript's horizontal extent, pixels
inline constexpr std::string_view kInitialLabel = "(new playscript)";
inline constexpr std::string_view kNewLabel = "(new file)";

// What the editor works with; all of it outlives the editor.
struct PlayScriptEditorParts {
  PlayScriptDialogs& dialogs;
  MixerSource& mixer;
  PlayerScriptLink& player;
  KeyCapture& capture;
};

// The file name of a DOS path: the text after its last "\" (or ":").
std::string FileNameOf(std::string_view dos_path);

class PlayScriptEditor {
 public:
  explicit PlayScriptEditor(PlayScriptEditorParts parts);

  // The window that shows the editor; nullptr while there is none.
  // Attaching shows it everything the editor holds.
  void SetView(PlayScriptView* view);

  // The state.
  const std::vector<std::string>& Lines() const { return lines_; }
  const std::vector<bool>& Selected() const { return selected_; }
  const std::string& Path() const { return path_; }  // empty for a new script
  bool Modified() const { return modified_; }
  const std::string& Label() const { return label_; }
  int Kind() const { return kind_; }
  const CommandPanels& Panels() const { return panels_; }
  bool AddEnabled() const { return add_enabled_; }

  // The user's selection in LScript, one flag per line.
  void SetSelection(std::vector<bool> selected);

  // The handlers.
  void FTypeChange(int kind);
  void FListClick();
  // Whether a press starts dragging the file list (a file is selected) or
  // the settings panel (it is shown).
  bool FListMouseDown() const;
  bool pClearMouseDown() const;
  bool LScriptDragOver(DragSource source) const;
  // `row`: the line under the drop point, -1 below the last line.
  void LScriptDragDrop(DragSource source, int row);
  void btAddClick();
  void BuildScriptLine(DragSource source, int position);
  void LScriptKeyDown(std::uint16_t key);
  void mpsNewClick();
  void bvOpenClick();
  // The save handlers answer whether the script is safe on disk now (an
  // empty list counts: it is not saved, and nothing of it can be lost).
  bool mpsSaveClick();
  bool mpsSaveAsClick();
  void FormShow();
  // Closing the window: false when it must stay open.
  bool FormClose();
  void FormActivate();
  void FormDeactivate();
  // A message posted to the window as the MCI callback window.
  void HandleMciNotify(const win::Message& message);

  // The line the current kind and controls make; empty for none (no file
  // for a file kind, a too short MCI command, no mixer to read).
  std::string CommandLine();

 private:
  // The modified question; true when the operation goes on.
  bool SaveIfModified();
  bool WriteTo(const std::string& dos_path);
  void MoveSelectedLine(int position);
  void InsertLine(std::string line, int position);
  void DeleteSelected();
  std::size_t SelectedCount() const;
  // The editor's own dialogs, counted while they are open.
  class DialogOpen {
   public:
    explicit DialogOpen(PlayScriptEditor& editor);
    ~DialogOpen();
    DialogOpen(const DialogOpen&) = delete;
    DialogOpen& operator=(const DialogOpen&) = delete;

   private:
    PlayScriptEditor& editor_;
  };
  dialogs::Answer Ask(std::string_view text, dialogs::MessageKind kind, dialogs::Buttons buttons);
  std::optional<std::string> ChooseFile(const dialogs::FileRequest& request);
  void ShowError(std::string_view text);
  void Refresh();
  PlayScriptView& View() const;

  PlayScriptEditorParts parts_;
  PlayScriptView* view_ = nullptr;
  std::vector<std::string> lines_;
  std::vector<bool> selected_;
  std::string path_;
  std::string label_{kInitialLabel};
  bool modified_ = false;
  int kind_ = 0;
  CommandPanels panels_;
  bool add_enabled_ = false;
  // Set while one of the editor's own dialogs is open: the dialogs service
  // then owns PC-key capture, and the window losing the focus to the dialog
  // must not hand it back to the check box.
  int dialog_depth_ = 0;
  bool active_ = false;  // the window is the active one
};

}  // namespace vantel::playscript
