#pragma once

// The Virtual SoundFont editor (TfrmVSF) without its widgets: the list of
// lines, the open file and its modified flag, what Open, Save, New, Sort &
// check and the index buttons do to them, and what reaches the card when
// the list or one entry is tested. The window (tfrm_vsf.hpp) shows the
// state through VsfView and forwards its controls' events here.
//
// Lines are Windows-1252 bytes, paths DOS paths. The list, the path and the
// flag live as long as the editor, whether the window is shown or not.

#include <string>
#include <string_view>
#include <vector>

#include "app/shell/keyboard/keyboard_state.hpp"
#include "app/shell/settings/settings_file.hpp"
#include "app/sounds/sounds_ports.hpp"
#include "app/sounds/vsf/vsf_ports.hpp"
#include "app/sounds/vsf_links.hpp"

namespace vantel::sounds {

// What the editor works with; all of it outlives the editor.
struct VsfEditorParts {
  VsfDialogs& dialogs;
  VsfCard& card;
  BankDisplay& bank_display;         // the Sounds page's RefreshBankDisplay
  KeyboardLink& keyboards;           // the keyboards, their program changes
  OutputLink& output;                // LMidiDevs, ENDMIDI and the list's change handler
  PresetTester& tester;              // one entry on a keyboard
  settings::SettingsFile& settings;  // VANTEL.INI: the window's position
};

// VSFPopPopup: which items of VSFPop are enabled (the others always are).
struct VsfMenuState {
  bool vsfSave = false;
  bool vsfSaveAs = false;
  bool vsfSort = false;
  bool vsfDelete = false;
  bool VSFUp = false;
  bool VSFLo = false;
  friend bool operator==(const VsfMenuState&, const VsfMenuState&) = default;
};

inline constexpr std::string_view kNewFileLabel = "(new file)";

class VsfEditor final : public VsfEditorLink {
 public:
  explicit VsfEditor(VsfEditorParts parts);

  // The window that shows the editor; nullptr while there is none.
  void SetView(VsfView* view);

  // The state.
  const std::vector<std::string>& Lines() const { return lines_; }
  const std::vector<bool>& Selected() const { return selected_; }
  int ItemIndex() const { return item_index_; }
  const std::string& Path() const { return path_; }  // empty for a new file
  bool Modified() const { return modified_; }
  const std::string& FileLabel() const { return label_; }

  // VsfEditorLink, for the information window. A line that would make the
  // list longer than 999 lines, or holds a line break, is refused with a
  // message.
  const std::vector<std::string>& VsfLines() const override { return lines_; }
  void ShowVsfWindow() override;
  void AppendVsfLine(std::string_view line) override;

  // The Sounds page's Edit on a .VSF file.
  void OpenVsfForEditing(std::string_view dos_path);

  // FormCreate / FormDestroy: [Form positions] "VSF" read into `current`,
  // and written (a failed write is reported).
  settings::FormPosition RestorePosition(settings::FormPosition current) const;
  void SavePosition(settings::FormPosition position);

  // The user's selection in LVBank (one flag per line) and its item index.
  void SetSelection(std::vector<bool> selected, int item_index);

  // The handlers. The save handlers answer whether the list is safe on
  // disk now (an empty list counts, as nothing of it can be lost).
  VsfMenuState VSFPopPopup() const;
  bool vsfSaveClick();
  bool vsfSaveAsClick();
  void vsfNewClick();
  void bvOpenClick();
  void vsfCommentClick();
  void vsfDeleteClick();
  void vsfSortClick();
  void wrBankClick(int bank);        // edBank's value
  void wrInstClick(int instrument);  // edInstr's value
  void LVBankClick();
  void bvTestClick();
  void VSFUpClick() { TestEntry(keyboard::KeyboardId::Upper); }
  void VSFLoClick() { TestEntry(keyboard::KeyboardId::Lower); }

 private:
  // The modified question; true when the operation goes on.
  bool SaveIfModified();
  bool WriteTo(const std::string& dos_path);
  bool ReplaceFromFile(const std::string& dos_path);
  void AppendFromAwb(const std::string& dos_path);
  // Columns first..first+2 of every selected entry := `value` in three
  // digits.
  void ApplyIndex(std::size_t first, int value, std::string_view what);
  void TestEntry(keyboard::KeyboardId keyboard);
  // The line an entry test uses: the item index when it is selected, else
  // the first selected line; -1 for none.
  int TestedLine() const;
  bool HasRoomFor(std::size_t more);
  void Refresh();
  void ShowError(std::string_view text);
  VsfView& View() const;

  VsfEditorParts parts_;
  VsfView* view_ = nullptr;
  std::vector<std::string> lines_;
  std::vector<bool> selected_;
  int item_index_ = -1;
  std::string path_;
  std::string label_{kNewFileLabel};
  bool modified_ = false;
  // The path was made from an .AWB file's name, not chosen: a file already
  // there is not replaced without asking.
  bool path_unconfirmed_ = false;
};

}  // namespace vantel::sounds
