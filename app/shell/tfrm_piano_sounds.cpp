// The Sounds page's two windows in the main window: the SoundFont
// information window TfrmSBK, which follows the page's file list, and the
// Virtual SoundFont editor TfrmVSF; and testing one preset of a SoundFont on
// a keyboard, which both of them do.

#include "app/controls/wait_cursor.hpp"
#include "app/shell/tfrm_piano.hpp"
#include "bridge/notevia_bridge.h"
#include "engine/notevia.hpp"

namespace vantel::shell {

namespace {

// SLOADINSTR takes the path as a length-prefixed string: one byte of length.
constexpr std::size_t kMaxPathLength = 255;

}  // namespace

void TfrmPiano::CreateSoundFileWindows() {
  vsf_editor_ = std::make_unique<sounds::VsfEditor>(sounds::VsfEditorParts{
      sounds_windows_, vsf_card_, sounds_windows_, sounds_links_, sounds_links_, sounds_windows_,
      *state_.settings_file});
  vsf_window_ = new sounds::TfrmVSF(*vsf_editor_, this);
  info_window_ = new sounds::info::TfrmSBK(
      this, sounds::info::TfrmSBK::Links{sounds_windows_, sounds_windows_, *vsf_editor_, &*state_.settings_file});
}

// Their positions go to VANTEL.INI as they close, while it is still open;
// the editor goes after its window.
void TfrmPiano::DestroySoundFileWindows() {
  delete info_window_;
  delete vsf_window_;
  vsf_editor_.reset();
}

// ---- What the Sounds page reaches --------------------------------------------------

bool TfrmPiano::SoundFileLinks::InfoWindowVisible() const {
  return window_.info_window_ && window_.info_window_->isVisible();
}

void TfrmPiano::SoundFileLinks::ShowInInfoWindow(std::string_view dos_path) {
  if (window_.info_window_) window_.info_window_->ShowFileInfo(dos_path);
}

void TfrmPiano::SoundFileLinks::ShowVsfWindow() {
  if (window_.vsf_editor_) window_.vsf_editor_->ShowVsfWindow();
}

void TfrmPiano::SoundFileLinks::OpenVsfForEditing(std::string_view dos_path) {
  if (window_.vsf_editor_) window_.vsf_editor_->OpenVsfForEditing(dos_path);
}

// One preset as keyboard k's single instrument, in k's bank and program.
// Drivers before 1.43 name programs by their bank alone, so the keyboard
// moves to the bank the preset is shown under.
void TfrmPiano::SoundFileLinks::LoadPresetForKeyboard(keyboard::KeyboardId k, std::string_view soundfont_dos_path,
                                                      int source_preset, int source_bank, int bank_shown) {
  if (soundfont_dos_path.size() > kMaxPathLength) {
    window_.dialogs_.MessageBoxNoCapture("The SoundFont's path is longer than the card manager takes (" +
                                             std::to_string(kMaxPathLength) + " characters):\r" +
                                             std::string(soundfont_dos_path),
                                         dialogs::MessageKind::Error);
    return;
  }
  {
    const controls::WaitCursor waiting;
    keyboard::KeyboardState& keyboards = window_.state_.keyboards;
    const keyboard::KeyboardRecord& keyboard = keyboards[k];
    const auto path = notevia::detail::Prefixed(soundfont_dos_path);
    SLOADINSTR(keyboard.bank, keyboard.program, path.data(), static_cast<std::int16_t>(source_preset),
               static_cast<std::int16_t>(source_bank));
    if (!window_.state_.new_drivers && bank_shown >= 0 && bank_shown <= 127) {
      if (k == keyboards.current) {
        window_.SetSUBank(bank_shown);
        window_.controller_->SUBankChange(bank_shown);
      } else {
        keyboards[k].bank = static_cast<std::uint8_t>(bank_shown);
      }
    }
    window_.controller_->SendKeyboardPrograms(true);
  }
  window_.RefreshBankDisplay();
}

}  // namespace vantel::shell
