#pragma once

// What the SoundFont information window (TfrmSBK, app/sounds/info) and the
// Virtual SoundFont editor (TfrmVSF, app/sounds/vsf) reach of each other and
// of the program around them. The main window joins them; tests put
// recording ones in their place.

#include <string>
#include <string_view>
#include <vector>

#include "app/shell/keyboard/keyboard_state.hpp"

namespace vantel::sounds {

// The editor as the information window uses it ("Add to virtual bank",
// "Add keeping indexes").
class VsfEditorLink {
 public:
  virtual ~VsfEditorLink() = default;
  // The editor's lines as it holds them (comment lines included), in order.
  virtual const std::vector<std::string>& VsfLines() const = 0;
  // Shows the editor's window if it is hidden.
  virtual void ShowVsfWindow() = 0;
  // Appends one line (Windows-1252, DOS paths) and marks the list modified.
  virtual void AppendVsfLine(std::string_view line) = 0;
};

// Testing a preset on a keyboard: SLOADINSTR into keyboard k's bank and
// program, then (old drivers only) k's bank := `bank_shown`, both keyboards'
// bank select and program change sent again, and RefreshBankDisplay.
class PresetTester {
 public:
  virtual ~PresetTester() = default;
  virtual void LoadPresetForKeyboard(keyboard::KeyboardId k, std::string_view soundfont_dos_path, int source_preset,
                                     int source_bank, int bank_shown) = 0;
};

}  // namespace vantel::sounds
