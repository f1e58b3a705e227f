#pragma once

// The PlayScript editor over recording collaborators: a view that keeps
// what it was shown and answers the inputs a test sets, scripted message
// boxes and file dialogs, a mixer, a player and the key capture. Drive D:
// is a folder of the test.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/playscript/editor/playscript_editor.hpp"
#include "platform/fs/dos_path.hpp"
#include "tests/fixtures/sf2_writer.hpp"

namespace vantel::playscript::testing {

class RecordingView final : public PlayScriptView {
 public:
  void ShowLines(const std::vector<std::string>& shown, const std::vector<bool>& marked) override {
    lines = shown;
    selected = marked;
  }
  void ShowLabel(std::string_view name) override { label = name; }
  void ShowPanels(const CommandPanels& shown) override { panels = shown; }
  void EnableAdd(bool enabled) override { add_enabled = enabled; }
  void EmptyEdit1() override { inputs.Edit1.clear(); }
  void SetScriptExtent(int pixels) override { extent = pixels; }
  CommandInputs ReadInputs() const override { return inputs; }

  std::vector<std::string> lines;
  std::vector<bool> selected;
  std::string label;
  CommandPanels panels;
  bool add_enabled = false;
  int extent = 0;
  CommandInputs inputs;
};

class ScriptedDialogs final : public PlayScriptDialogs {
 public:
  dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                      dialogs::Buttons buttons) override {
    if (while_open) while_open();
    return messages.Show({.text = std::string(text), .caption = {}, .kind = kind, .buttons = buttons, .owner = 0});
  }
  std::optional<std::string> ChooseFile(const dialogs::FileRequest& request) override {
    if (while_open) while_open();
    return files.Choose(request);
  }

  dialogs::ScriptedMessageBox messages;
  dialogs::ScriptedFileDialog files;
  // Runs while each dialog is open (as the window losing the focus to it).
  std::function<void()> while_open;
};

class FakeMixer final : public MixerSource {
 public:
  std::optional<MixerValues> CurrentMixerValues() const override { return values; }
  std::optional<MixerValues> values = MixerValues{2, 20, 8, 9, 25, 26, 6, 7, 0, 31};
};

class FakePlayer final : public PlayerScriptLink {
 public:
  bool ScriptLoaded() const override { return loaded; }
  std::string ScriptPath() const override { return path; }
  std::vector<std::string> ScriptLines() const override { return lines; }
  void MciPlayCompleted() override { ++completed; }

  bool loaded = false;
  std::string path;
  std::vector<std::string> lines;
  int completed = 0;
};

class FakeCapture final : public KeyCapture {
 public:
  void SetCaptureKeys(bool on) override { capture = on; }
  bool CaptureChecked() const override { return checked; }
  bool capture = true;
  bool checked = true;
};

// The editor and its collaborators, drive D: in a folder of the test.
class EditorParts : public ::testing::Test {
 protected:
  EditorParts() {
    fs::DriveMap drives;
    drives.Map('D', dir_.path());
    fs::SetDrives(drives);
  }
  ~EditorParts() override { fs::SetDrives(fs::DriveMap::FromEnvironment()); }

  std::vector<std::string> Shown() const {
    std::vector<std::string> texts;
    for (const dialogs::Message& message : dialogs_.messages.Shown()) texts.push_back(message.text);
    return texts;
  }

  test::TempDir dir_;
  ScriptedDialogs dialogs_;
  FakeMixer mixer_;
  FakePlayer player_;
  FakeCapture capture_;
  PlayScriptEditor editor_{{dialogs_, mixer_, player_, capture_}};
};

// The editor shown in a recording view.
class PlayScriptEditorTest : public EditorParts {
 protected:
  PlayScriptEditorTest() { editor_.SetView(&view_); }
  ~PlayScriptEditorTest() override { editor_.SetView(nullptr); }

  // A selected file in the file list.
  void SelectFile(const std::string& dos_path) {
    view_.inputs.selected_path = dos_path;
    view_.inputs.selected_name = FileNameOf(dos_path);
  }
  // Lines built through the add button: pauses of so many seconds.
  void AddPauses(std::initializer_list<int> seconds) {
    editor_.FTypeChange(7);
    for (const int s : seconds) {
      view_.inputs.SpBank = s;
      editor_.btAddClick();
    }
  }

  RecordingView view_;
};

}  // namespace vantel::playscript::testing
