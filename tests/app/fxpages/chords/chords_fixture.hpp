/*
 * Runs the page's controller against the real library while everything around it is scripted or
 * recorded. A controller call passes through RecordingEngine, which writes it down and then
 * forwards it, so a test can check both the log and the state the library ends in. For a
 * recording, the controller runs ScriptedRecorder, which builds a real PatternRecorder, hands it
 * to the test's script and returns its outcome. Notes sent by PlayNotes reach that recorder when
 * its window is pumped, not while they are played. A test usually calls StartUp first, sets the
 * scripts, acts, and then reads the log.
 */
#pragma once

// The Chords/Patterns page's logic over the real engine (libnotevia.so,
// every call also written down as the library's export would be called),
// with scripted dialogs, a recording Pseudo-Echo and Arpegg page, a
// recorder window registered with the platform's real window messages, and
// VANTEL.INI in a folder of the test.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/fxpages/chords/chords_controller.hpp"
#include "app/fxpages/chords/pattern_recorder.hpp"
#include "engine/notevia.hpp"
#include "platform/win/window_messages.hpp"

namespace vantel::fxpages::chords::testing {

using Calls = std::vector<std::string>;

// Forwards to the real library and keeps each call as "EXPORT(arguments)".
class RecordingEngine final : public ChordsEngine {
 public:
  // Empties the log as it returns it, so the next check sees only calls made since this one. All()
  // leaves the log as it is.
  Calls Take() { return std::exchange(calls_, {}); }
  const Calls& All() const { return calls_; }

  // The comma operator logs first and forwards second, so the log keeps call order. A bool passes
  // through Log's int parameter, so true is written as "SETFXCHORD(1)".
  void SetFxChord(bool on) override { Log("SETFXCHORD", on), real_.SetFxChord(on); }
  void SetChordSrcChannel(int c) override { Log("SETCHORDSRCCHANNEL", c), real_.SetChordSrcChannel(c); }
  void SetChordTargetChannel(int c) override { Log("SETCHORDTARGETCHANNEL", c), real_.SetChordTargetChannel(c); }
  void SetChordDelay(int ms) override { Log("SETCHORDDELAY", ms), real_.SetChordDelay(ms); }
  void SetChordNotes(int n) override { Log("SETCHORDNOTES", n), real_.SetChordNotes(n); }
  void SetChordType(int t) override { Log("SETCHORDTYPE", t), real_.SetChordType(t); }
  void SetChordFixLen(bool on) override { Log("SETCHORDFIXLEN", on), real_.SetChordFixLen(on); }
  void SetArpeggNoteLen(int ms) override { Log("SETARPEGGNOTELEN", ms), real_.SetArpeggNoteLen(ms); }
  void SetChordStopOnNew(bool on) override { Log("SETCHORDSTOPONNEW", on), real_.SetChordStopOnNew(on); }
  void SetChordLooping(bool on) override { Log("SETCHORDLOOPING", on), real_.SetChordLooping(on); }
  void SetChordInverted(bool on) override { Log("SETCHORDINVERTED", on), real_.SetChordInverted(on); }
  void SetChordGuessing(bool on) override { Log("SETCHORDGUESSING", on), real_.SetChordGuessing(on); }
  void SetChordGuessBase(int key) override { Log("SETCHORDGUESSBASE", key), real_.SetChordGuessBase(key); }
  void SetupChords(int count) override { Log("SETUPCHORDS", count), real_.SetupChords(count); }
  // The text keeps its own commas in the log: name "Major", text "4,3,5" and index 0 give
  // "PARSECHORD(Major,4,3,5,0)".
  void ParseChord(std::string_view name, std::string_view text, int index) override {
    calls_.push_back("PARSECHORD(" + std::string(name) + "," + std::string(text) + "," + std::to_string(index) + ")");
    real_.ParseChord(name, text, index);
  }
  // Queries are not written down: they change nothing.
  std::string ChordForSave(int index) override { return real_.ChordForSave(index); }
  int GetChordCount(int index) override { return real_.GetChordCount(index); }
  int GetCurChordCount() override { return real_.GetCurChordCount(); }
  int GetChordIndex() override { return real_.GetChordIndex(); }
  void FreeChords() override { calls_.emplace_back("FREECHORDS"), real_.FreeChords(); }
  void ChordSetup(int index) override { Log("CHORDSETUP", index), real_.ChordSetup(index); }
  void SetChordIndex(int index) override { Log("SETCHORDINDEX", index), real_.SetChordIndex(index); }
  void DeleteChord(std::string_view name) override {
    calls_.push_back("DELETECHORD(" + std::string(name) + ")");
    real_.DeleteChord(name);
  }
  // The handle is given out at registration, so its number is no use in an expected log. Only zero
  // or non-zero is written; the real value still goes to the engine.
  void SetRecHandle(std::uint16_t window) override {
    calls_.emplace_back(window == 0 ? "SETRECHANDLE(0)" : "SETRECHANDLE(window)");
    real_.SetRecHandle(window);
  }
  void RecordStart() override { calls_.emplace_back("RECORDSTART"), real_.RecordStart(); }
  void RecordStop() override { calls_.emplace_back("RECORDSTOP"), real_.RecordStop(); }
  void RecAddChord(std::string_view name) override {
    calls_.push_back("RECADDCHORD(" + std::string(name) + ")");
    real_.RecAddChord(name);
  }
  void RecReplaceChord(int index) override { Log("RECREPLACECHORD", index), real_.RecReplaceChord(index); }
  void Controller(int channel, int controller, int value) override {
    calls_.push_back("MIDIMSG(11," + std::to_string(channel) + "," + std::to_string(controller) + "," +
                     std::to_string(value) + ")");
    real_.Controller(channel, controller, value);
  }
  void SetPatch(int channel, int program) override {
    calls_.push_back("MIDISETPATCH(" + std::to_string(channel) + "," + std::to_string(program) + ")");
    real_.SetPatch(channel, program);
  }

 private:
  void Log(const char* name, int value) { calls_.push_back(std::string(name) + "(" + std::to_string(value) + ")"); }

  NoteviaChordsEngine real_;
  Calls calls_;
};

// A real registered window: RecordNoteNotify posted by the engine reaches
// the recorder when the test pumps it, as the main window's event loop would.
class TestRecordWindows final : public RecordNoteWindows {
 public:
  // Plays both sides of the window: the recorder holds it as a RecordNoteWindow, and the message
  // system delivers to it as a MessageSink.
  class Window final : public RecordNoteWindow, public win::MessageSink {
   public:
    explicit Window(std::function<void(int)> on_note) : on_note_(std::move(on_note)) {
      handle_ = win::RegisterWindow(*this);
    }
    // The registration refers to this object, so it has to end with it. Copying is deleted because
    // a copy would unregister the same handle a second time.
    ~Window() override { win::UnregisterWindow(handle_); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    std::uint16_t Handle() const override { return handle_; }
    // Nothing to wake: messages wait until the test calls Pump.
    void Wake() override {}
    std::int32_t Send(const win::Message&) override { return 0; }
    void Deliver(const win::Message& message) override {
      // Other messages are dropped; the callback gets wParam unchanged.
      if (message.message == engine::ToNumber(engine::WindowMessage::RecordNoteNotify)) on_note_(message.wParam);
    }

   private:
    std::function<void(int)> on_note_;
    std::uint16_t handle_ = 0;
  };

  // The caller owns the window and open_ only points at it, so Pump belongs in the time the
  // recorder is alive. Opening another window makes Pump serve the newer one.
  std::unique_ptr<RecordNoteWindow> OpenRecordWindow(std::function<void(int note)> on_note) override {
    auto window = std::make_unique<Window>(std::move(on_note));
    open_ = window.get();
    return window;
  }
  // Delivers what the engine posted to the open window.
  void Pump() {
    // Before a window has been opened there is nothing to deliver, and Pump does nothing.
    if (open_ != nullptr) win::Pump(open_->Handle());
  }

 private:
  Window* open_ = nullptr;
};

struct Asked {
  std::string caption, prompt, proposed;
  int max_length = 0;
};

// The dialogs, the name dialog, TfrmCTarget, the Pseudo-Echo and the Arpegg
// pages, answering from scripts and keeping what they were asked.
class Host final : public fxpages::FxDialogs,
                   public effects::NameAsker,
                   public fxpages::ChannelTargetDialog,
                   public fxpages::EchoLink,
                   public fxpages::NoteLengthLink {
 public:
  // Used up from the front, one per message box. Once it is empty, the box answers with its first
  // button, so a test queues answers only where the choice matters.
  std::deque<dialogs::Answer> answers;
  std::vector<std::string> messages;
  std::deque<std::string> names;
  std::vector<Asked> asked;
  // Not used up: each request gets this same value, and left unset it answers with no target.
  std::optional<fxpages::ChannelTarget> target_answer;
  std::vector<fxpages::ChannelTarget> target_starts;
  std::vector<std::pair<int, int>> followed;
  std::vector<bool> echo_button;
  std::vector<int> note_lengths;

  dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind, dialogs::Buttons buttons) override {
    messages.emplace_back(text);
    if (answers.empty()) return dialogs::FirstButton(buttons);
    const auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  // With no names left it returns an empty string, which stands for a cancelled dialog. The
  // request is recorded before that, so asked also counts cancelled ones.
  std::string AskName(std::string_view caption, std::string_view prompt, std::string_view proposed,
                      int max_length) override {
    asked.push_back({std::string(caption), std::string(prompt), std::string(proposed), max_length});
    if (names.empty()) return {};
    std::string name = names.front();
    names.pop_front();
    return name;
  }
  std::optional<fxpages::ChannelTarget> AskChannelTarget(fxpages::TargetRole role,
                                                         const fxpages::ChannelTarget& start) override {
    EXPECT_EQ(role, fxpages::TargetRole::TargetSettings);
    target_starts.push_back(start);
    return target_answer;
  }
  // The false is fixed; tests look at the recorded pair of previous and new target instead.
  bool FollowChordTarget(int previous_target, int new_target) override {
    followed.emplace_back(previous_target, new_target);
    return false;
  }
  void ShowChordTargetButton(bool visible) override { echo_button.push_back(visible); }
  void ShowNoteLength(int milliseconds) override { note_lengths.push_back(milliseconds); }
};

// What TfrmRec does while it is open, played by the test on the real
// recorder logic; the outcome is how the window closed.
class ScriptedRecorder final : public RecorderRunner {
 public:
  using Script = std::function<bool(PatternRecorder&, TestRecordWindows&)>;
  ScriptedRecorder(ChordsEngine& engine) : engine_(engine) {}
  // Its result tells whether the window closed with acceptance. Without a script the recorder
  // closes at once as not accepted.
  Script script;
  std::optional<RecorderControls> last_shown;

  RecorderOutcome RunRecorder() override {
    // Lives only for this call. Its destructor runs after the outcome is built and before the
    // controller goes on, so SETRECHANDLE(0) is logged ahead of the calls that store or restore a
    // pattern.
    PatternRecorder recorder(engine_, windows_);
    const bool accepted = script ? script(recorder, windows_) : false;
    // Copied while the recorder still exists, so a test can look at the final controls afterwards.
    last_shown = recorder.Controls();
    return recorder.Outcome(accepted);
  }

 private:
  ChordsEngine& engine_;
  TestRecordWindows windows_;
};

// Plays notes into the engine as the program's keyboards do, then delivers
// what the engine told the recorder window.
inline void PlayNotes(TestRecordWindows& windows, std::initializer_list<int> notes, int channel = 0) {
  for (int note : notes) {
    // Note-on and note-off follow each other directly, so the notes never overlap, even when the
    // list is a chord such as 60, 64, 67.
    notevia::FxNoteIn(notevia::MessageKind::NoteOn, static_cast<std::int16_t>(channel), static_cast<std::int16_t>(note), 100);
    notevia::FxNoteIn(notevia::MessageKind::NoteOff, static_cast<std::int16_t>(channel), static_cast<std::int16_t>(note), 0);
  }
  // One pump after the whole list: count texts are up to date when PlayNotes returns, not between
  // its notes.
  windows.Pump();
}

// The order fixes the indices the tests use: Major 0, Minor 1, Seventh 2, Dom7 3, Octave 4. The
// numbers are steps in semitones, so Major=4,3,5 climbs 12 in three intervals.
inline constexpr const char* kFivePatterns =
    "[Patterns]\r\nMajor=4,3,5\r\nMinor=3,4,5\r\nSeventh=4,3,3,2\r\nDom7=4,3,3\r\nOctave=12\r\n";

class ChordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("chords_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run may have left. The folder carries the test's name, so
    // tests do not share an INI file.
    std::filesystem::remove_all(folder_);
    // A parameterised test's name contains a slash, as in "ExistingNameIsReplacedOnlyOnYes/Yes",
    // so more than one folder level may have to be made.
    std::filesystem::create_directories(folder_);
    // Two different channels, so a mix-up of the keyboards would show. They count from 0: channel
    // 2 appears on the page as 3.
    keyboards.keyboards[0].channel = 2;
    keyboards.keyboards[1].channel = 5;
    controller.ConnectEcho(&host);
    controller.ConnectNoteLength(&host);
  }
  void TearDown() override {
    // The library's state is global and outlives the fixture, so these switches would carry over
    // into the next test of the process.
    notevia::SetFxChord(false);
    notevia::SetChordLooping(false);
    notevia::SetChordGuessing(false);
    notevia::SetChordInverted(false);
    std::filesystem::remove_all(folder_);
  }

  std::filesystem::path IniPath() const { return folder_ / "VANTEL.INI"; }
  // Replaces the whole file. Binary mode keeps "\r\n" as written, and the temporary stream closes
  // at the end of its statement, before SettingsFile gets the path.
  settings::SettingsFile Ini(std::string_view contents) {
    std::ofstream(IniPath(), std::ios::binary) << contents;
    return settings::SettingsFile(IniPath());
  }
  // Start-up as the main window runs it, then a clean log.
  void StartUp(std::string_view ini = kFivePatterns) {
    controller.FollowUpperKeyboard();
    settings::SettingsFile file = Ini(ini);
    controller.LoadPatterns(file);
    // Drops the calls made by start-up, so expected logs begin with the test's own actions.
    engine.Take();
  }
  // Gives an empty string when the file does not exist.
  std::string IniText() const {
    std::ifstream in(IniPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path folder_;
  keyboard::KeyboardState keyboards;
  RecordingEngine engine;
  Host host;
  ScriptedRecorder recorder{engine};
  // Has to stay last: it is built from the members above, which are constructed before it and
  // destroyed after it. The host appears three times, once for each kind of dialog it plays.
  ChordsController controller{ChordsParts{engine, keyboards, host, host, host, recorder}};
};

}  // namespace vantel::fxpages::chords::testing
