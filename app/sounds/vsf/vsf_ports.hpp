#pragma once

// What the Virtual SoundFont editor's logic needs of the rest of the
// program, each through a small interface: its window (VsfView), the
// dialogs service (VsfDialogs), the card (VsfCard; NoteviaVsfCard is the
// real one) and the Sounds page's bank display. The keyboards, the MIDI
// output and the preset test come from sounds_ports.hpp and vsf_links.hpp.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs/file_dialog.hpp"
#include "platform/dialogs/message_box.hpp"

namespace vantel::sounds {

// TfrmVSF's controls. Every call only shows: no control's handler runs
// from here. Texts are Windows-1252.
class VsfView {
 public:
  virtual ~VsfView() = default;
  // LVBank: the lines, which of them are selected, and the item index
  // (-1: none).
  virtual void ShowLines(const std::vector<std::string>& lines, const std::vector<bool>& selected, int item_index) = 0;
  virtual void ShowFileLabel(std::string_view name) = 0;   // VSFLabel
  virtual void ShowIndexes(int bank, int instrument) = 0;  // edBank, edInstr
  virtual void ShowWindow() = 0;                           // shown (and raised) if hidden
  virtual void SetBusyCursor(bool busy) = 0;               // the hourglass
};

// The dialogs service, with PC-key capture suspended while each is open.
class VsfDialogs {
 public:
  virtual ~VsfDialogs() = default;
  virtual dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                              dialogs::Buttons buttons = dialogs::Buttons::Ok) = 0;
  // The main window's open or save dialog (the save dialog asks before
  // replacing a file); the chosen file as an absolute DOS path, nullopt when
  // cancelled.
  virtual std::optional<std::string> ChooseFile(const dialogs::FileRequest& request) = 0;
  // AskName (TfrmEfx) as a one-line input box: the text typed, empty after
  // Cancel (the dialog refuses an empty text).
  virtual std::string AskName(std::string_view caption, std::string_view prompt, std::string_view default_text,
                              int max_length) = 0;
};

// The card, through the manager bridge.
class VsfCard {
 public:
  virtual ~VsfCard() = default;
  // LOADVSFINSTR: one line (at most 255 characters); a comment loads
  // nothing. Failures are shown by the bridge.
  virtual void LoadVsfInstr(std::string_view line) = 0;
};

// LOADVSFINSTR of libnotevia.so.
class NoteviaVsfCard final : public VsfCard {
 public:
  void LoadVsfInstr(std::string_view line) override;
};

// The Sounds page's RefreshBankDisplay.
class BankDisplay {
 public:
  virtual ~BankDisplay() = default;
  virtual void RefreshBankDisplay() = 0;
};

}  // namespace vantel::sounds
