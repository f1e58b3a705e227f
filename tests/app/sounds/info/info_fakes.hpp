/*
 * Keeps what the window logic passes to its interfaces in public vectors and counters, which a
 * test compares afterwards; the editor also hands its lines back, so an appended line shows in the
 * next read.
 */
#pragma once
// Recording stand-ins for what the information window reaches: the dialogs,
// the keyboard test load and the Virtual SoundFont editor.

#include <string>
#include <vector>

#include "app/sounds/info/info_window_logic.hpp"

namespace vantel::sounds::info::test {

struct RecordingDialogs final : InfoDialogs {
  std::vector<std::string> shown;
  // Only the text is kept; the message kind is dropped.
  void MessageBoxNoCapture(std::string_view text, dialogs::MessageKind) override { shown.emplace_back(text); }
};

struct Load {
  keyboard::KeyboardId keyboard;
  std::string path;
  int source_preset;
  int source_bank;
  int bank_shown;
  // Compares field by field, so tests can match whole loads.
  friend bool operator==(const Load&, const Load&) = default;
};

struct RecordingTester final : PresetTester {
  std::vector<Load> loads;
  void LoadPresetForKeyboard(keyboard::KeyboardId k, std::string_view path, int source_preset, int source_bank,
                             int bank_shown) override {
    // The path is copied, as the view need not outlive the call.
    loads.push_back(Load{k, std::string(path), source_preset, source_bank, bank_shown});
  }
};

struct FakeEditor final : VsfEditorLink {
  std::vector<std::string> lines;
  int shown = 0;
  int modified = 0;
  const std::vector<std::string>& VsfLines() const override { return lines; }
  void ShowVsfWindow() override { ++shown; }
  void AppendVsfLine(std::string_view line) override {
    lines.emplace_back(line);
    // Lines a test puts in directly are not counted.
    ++modified;
  }
};

}  // namespace vantel::sounds::info::test
