#pragma once

// What the Sounds page needs of the rest of the program, each through a
// small interface: the Keyboard page (its keyboards and their program
// changes), the MIDI output (the output list and MIDISYSEX), the dialogs
// service, files on disk, the wave player, and the windows of other pages.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/shell/keyboard/keyboard_state.hpp"
#include "platform/dialogs/file_dialog.hpp"
#include "platform/dialogs/message_box.hpp"

namespace vantel::sounds {

// The Keyboard page: the two keyboards, and the re-send of their program
// changes (KeyboardController::SendKeyboardPrograms).
class KeyboardLink {
 public:
  virtual ~KeyboardLink() = default;
  virtual const keyboard::KeyboardState& Keyboards() const = 0;
  virtual void SendKeyboardPrograms(bool with_bank_select) = 0;
};

// The program's own MIDI output.
class OutputLink {
 public:
  virtual ~OutputLink() = default;
  // The output list LMidiDevs: the selected entry (0 is the manager route in
  // manager mode), -1 for none.
  virtual int SelectedOutputEntry() const = 0;
  virtual void EndMidi() = 0;          // ENDMIDI
  virtual void LMidiDevsChange() = 0;  // the output list's change handler
  virtual bool MidiOpen() const = 0;   // MIDIOPEN: a device is open
  // MIDISYSEX: the whole message, 0xF0 to 0xF7, to the open device.
  virtual void MidiSysEx(std::span<const std::uint8_t> message) = 0;
};

// The dialogs service (capture suspended while each is open).
class SoundsDialogs {
 public:
  virtual ~SoundsDialogs() = default;
  virtual dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                              dialogs::Buttons buttons = dialogs::Buttons::Ok) = 0;
  // The chosen file as an absolute DOS path; nullopt when cancelled.
  virtual std::optional<std::string> ChooseFile(const dialogs::FileRequest& request) = 0;
};

// Files the page deletes and writes, named by DOS paths.
class SoundFiles {
 public:
  virtual ~SoundFiles() = default;
  // False when the file could not be deleted.
  virtual bool Delete(std::string_view dos_path) = 0;
  // Writes the bytes as the whole .syx file, complete or not at all; the
  // reason (Windows-1252 text) when that failed.
  virtual std::optional<std::string> WriteSyx(std::string_view dos_path, std::span<const std::uint8_t> message) = 0;
};

// The files of the DOS name space on this machine's disks.
class DiskSoundFiles final : public SoundFiles {
 public:
  bool Delete(std::string_view dos_path) override;
  std::optional<std::string> WriteSyx(std::string_view dos_path, std::span<const std::uint8_t> message) override;
};

// The simple sound player: starts playing a wave file and returns at once.
class WavePlayer {
 public:
  virtual ~WavePlayer() = default;
  virtual void Play(std::string_view dos_path) = 0;
};

// The windows of other pages that the Sounds page opens. Each call here
// does nothing by default; the page that owns the window overrides it when
// it is built.
class SoundsCollaborators {
 public:
  virtual ~SoundsCollaborators() = default;

  // The SoundFont information window (TfrmSBK): whether it is visible, and
  // showing a file in it (its presets, or a wave file's format).
  virtual bool InfoWindowVisible() const { return false; }
  virtual void ShowInInfoWindow(std::string_view /*dos_path*/) {}
  // The Virtual SoundFont window (TfrmVSF): shown, or opened on a .VSF
  // file for editing (OpenVsfForEditing).
  virtual void ShowVsfWindow() {}
  virtual void OpenVsfForEditing(std::string_view /*dos_path*/) {}
  // The external editor configured for the file's kind ([General]
  // "SFEditor" for banks, "WavEditor" for waves), started on the file and
  // waited for.
  virtual void EditExternally(std::string_view /*dos_path*/) {}
  // The PlayScript editor (TDlgPlay).
  virtual void ShowPlayScriptEditor() {}
};

}  // namespace vantel::sounds
