#pragma once

// What the Mixer page's logic needs of the rest of the program, each through
// a small interface: the page's own controls (MixerView, the page widget),
// the dialogs service, and the files it writes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/effects/mixer/mixer_rules.hpp"
#include "platform/dialogs/file_dialog.hpp"
#include "platform/dialogs/message_box.hpp"

namespace vantel::mixer {

// The page's controls. Every setter only shows: no control's handler runs
// from here (the logic runs them itself where the program assigns a
// control "with its handler").
class MixerView {
 public:
  virtual ~MixerView() = default;

  // A slider's position and its value label (the value in decimal).
  virtual void ShowSlider(MixerSlider slider, int value) = 0;
  // LGain.
  virtual void ShowGain(std::string_view text) = 0;
  // The toggle buttons kLineIn and kCD: down or up.
  virtual void ShowLineIn(bool down) = 0;
  virtual void ShowCD(bool down) = 0;

  // cmbMixer, the saved settings (Windows-1252 names, in file order).
  virtual std::vector<std::string> PresetNames() const = 0;
  virtual void SetPresetNames(const std::vector<std::string>& names) = 0;
  virtual int PresetIndex() const = 0;            // -1: none selected
  virtual void SetPresetIndex(int index) = 0;     // -1: none
  virtual void AddPreset(std::string_view name) = 0;
  virtual void SetPresetText(int index, std::string_view name) = 0;
  virtual void RemovePreset(int index) = 0;
};

// The dialogs service (capture suspended while each is open).
class MixerDialogs {
 public:
  virtual ~MixerDialogs() = default;
  virtual dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                              dialogs::Buttons buttons = dialogs::Buttons::Ok) = 0;
  // The chosen file as an absolute DOS path; nullopt when cancelled. The
  // service asks before a save replaces a file.
  virtual std::optional<std::string> ChooseFile(const dialogs::FileRequest& request) = 0;
};

// The .syx files the page writes, named by DOS paths.
class SyxFiles {
 public:
  virtual ~SyxFiles() = default;
  // Writes the bytes as the whole file, complete or not at all; the reason
  // (Windows-1252 text) when that failed.
  virtual std::optional<std::string> WriteSyx(std::string_view dos_path, std::span<const std::uint8_t> message) = 0;
};

// The files of the DOS name space on this machine's disks.
class DiskSyxFiles final : public SyxFiles {
 public:
  std::optional<std::string> WriteSyx(std::string_view dos_path, std::span<const std::uint8_t> message) override;
};

}  // namespace vantel::mixer
