#pragma once

// Stand-ins for what the main window gives the "MIDI fx" pages: the name
// dialog and the message boxes answering from scripts, a saved list held in
// a vector, and the program names of a made-up card.

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/effects/effects_links.hpp"
#include "app/fxpages/shared/fx_links.hpp"
#include "app/fxpages/shared/saved_settings.hpp"

namespace vantel::fxpages::testing {

// AskName: answers the scripted names in turn (then Cancel) and keeps what
// it was asked.
class ScriptedNames final : public effects::NameAsker {
 public:
  struct Asked {
    std::string caption, prompt, default_text;
    int max_length;
    friend bool operator==(const Asked&, const Asked&) = default;
  };
  void Answer(std::string name) { script_.push_back(std::move(name)); }
  std::string AskName(std::string_view caption, std::string_view prompt, std::string_view default_text,
                      int max_length) override {
    asked.push_back({std::string(caption), std::string(prompt), std::string(default_text), max_length});
    if (script_.empty()) return {};
    std::string next = std::move(script_.front());
    script_.pop_front();
    return next;
  }
  std::vector<Asked> asked;

 private:
  std::deque<std::string> script_;
};

// MessageBoxNoCapture: keeps every message, answers from a script (then the
// first button).
class ScriptedFxDialogs final : public FxDialogs {
 public:
  struct Shown {
    std::string text;
    dialogs::MessageKind kind;
    dialogs::Buttons buttons;
  };
  void Answer(dialogs::Answer answer) { script_.push_back(answer); }
  dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind kind,
                                      dialogs::Buttons buttons) override {
    shown.push_back({std::string(text), kind, buttons});
    if (script_.empty()) return dialogs::FirstButton(buttons);
    const dialogs::Answer next = script_.front();
    script_.pop_front();
    return next;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const Shown& message : shown) texts.push_back(message.text);
    return texts;
  }
  std::vector<Shown> shown;

 private:
  std::deque<dialogs::Answer> script_;
};

// The saved list as plain values.
class VectorSavedList final : public SavedSettingsView {
 public:
  std::vector<std::string> SavedNames() const override { return names; }
  void SetSavedNames(const std::vector<std::string>& new_names) override {
    names = new_names;
    index = -1;
  }
  int SavedIndex() const override { return index; }
  void SetSavedIndex(int new_index) override { index = new_index; }
  void AddSaved(std::string_view name) override { names.emplace_back(name); }
  void SetSavedText(int at, std::string_view name) override { names.at(std::size_t(at)) = std::string(name); }
  void RemoveSaved(int at) override { names.erase(names.begin() + at); }

  std::vector<std::string> names;
  int index = -1;
};

// Bank b, program p is named "B<b> P<p>"; the list lines are "ppp:" and the
// name.
class MadeUpPrograms final : public ProgramNames {
 public:
  std::string ProgramName(int bank, int program) const override {
    return "B" + std::to_string(bank) + " P" + std::to_string(program);
  }
  std::vector<std::string> ProgramList(int bank) const override {
    std::vector<std::string> lines;
    for (int p = 0; p < 128; ++p) {
      std::string number = std::to_string(p);
      number.insert(0, 3 - number.size(), '0');
      lines.push_back(number + ":" + ProgramName(bank, p));
    }
    return lines;
  }
};

}  // namespace vantel::fxpages::testing
