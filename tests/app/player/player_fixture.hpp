/*
 * Stands in for what PlayerController talks to and drives it from a test. The fakes keep in public
 * fields both what the controller asked for and the answers prepared for it, so a test sets
 * fields, calls the controller or presses a button of FakeMediaPlayer, and reads the fields back.
 * PlayerTest owns the fakes and builds the controller over them, then points the media player back
 * at it so that button and notify events arrive. Dialogs and launcher sample the key capture at
 * the moment they are called, and the Sounds page shares the card's manager. Logs grow until Take
 * or clear empties them.
 */
#pragma once

// The player and the PlayScript executor over a fake media player, a
// scripted card manager and recording links, on a manual clock: a test
// calls MIDTimerTimer itself for each 500 ms tick (while the timer is on)
// and ends a piece with EndOfPiece. Drive C: is a temporary folder holding
// VANTEL.INI, SBWIN.INI and the scripts a test writes.

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/player/player_controller.hpp"
#include "platform/fs/dos_path.hpp"

namespace vantel::player::testing {

// The media player control: opens any file but those in `missing`, plays
// until the test ends the piece. What it was asked is written as short
// lines ("open C:\A.MID", "play", "seek 2500").
class FakeMediaPlayer final : public MediaPlayerPort {
 public:
  // Not owned. PlayerTest::Build sets it, and it must be set before Press, HandleNotifyMessage or
  // EndOfPiece, which call through it unchecked.
  PlayerController* controller = nullptr;
  std::set<std::string> missing;  // files that do not open
  // Copied to `length` by a successful Open, so a change affects the next file opened and not the
  // current one.
  std::uint32_t length_of_files = 10000;
  std::vector<std::string> calls;

  PlayerDevice device = PlayerDevice::Sequencer;
  std::string file;
  PlayerButtons buttons;
  bool notify = false;
  PlayerNotifyValue notify_value = PlayerNotifyValue::None;
  PlayerMode mode = PlayerMode::NotReady;
  std::uint32_t length = 0;
  std::uint32_t position = 0;
  std::uint32_t error = 0;

  // Returns the log and leaves it empty, so the next Take shows what happened since this one.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }

  void SetDeviceType(PlayerDevice type) override { device = type; }
  void SetFileName(std::string dos_path) override { file = std::move(dos_path); }
  std::string FileName() const override { return file; }
  void SetEnabledButtons(PlayerButtons enabled) override { buttons = enabled; }
  PlayerButtons EnabledButtons() const override { return buttons; }
  void SetNotify(bool on) override { notify = on; }
  bool Notify() const override { return notify; }
  PlayerNotifyValue NotifyValue() const override { return notify_value; }
  bool SetTimeFormatMilliseconds() override { return mode != PlayerMode::NotReady; }
  PlayerMode Mode() const override { return mode; }
  std::uint32_t Length() const override { return length; }
  std::uint32_t Position() const override { return position; }
  std::uint32_t Error() const override { return error; }
  // Built from the current name, so the text changes if the name is changed after the failed open.
  std::string ErrorMessage() const override { return "The file " + file + " cannot be found."; }

  bool Open() override {
    // Logged before the outcome is known, so a failed open is in the log as well.
    calls.push_back("open " + file + (device == PlayerDevice::AutoSelect ? " [auto]" : ""));
    // An empty name fails like a missing file, which catches an open attempted after the name was
    // cleared.
    if (file.empty() || missing.contains(file)) {
      mode = PlayerMode::NotReady;
      error = 275;
      return false;
    }
    mode = PlayerMode::Stopped;
    length = length_of_files;
    position = 0;
    error = 0;
    return true;
  }
  void Close() override {
    // The file name and the last error survive a close, so the same file can be opened again
    // without setting its name.
    calls.push_back("close");
    mode = PlayerMode::NotReady;
    length = position = 0;
  }
  bool Play() override {
    calls.push_back("play");
    // A refused call has already been logged: the log shows what was asked, the mode shows what
    // took effect.
    if (mode == PlayerMode::NotReady) return false;
    mode = PlayerMode::Playing;
    return true;
  }
  bool Stop() override {
    // Leaves the position where it is; rewinding to 0 belongs to the Stop button in DefaultAction.
    calls.push_back("stop");
    if (mode == PlayerMode::NotReady) return false;
    mode = PlayerMode::Stopped;
    return true;
  }
  bool Resume() override {
    calls.push_back("resume");
    if (mode != PlayerMode::Paused) return false;
    mode = PlayerMode::Playing;
    return true;
  }
  bool Seek(std::uint32_t target) override {
    // The suffix records whether Notify was on at the moment of the seek, for example "seek 2500
    // [notify]", since the flag may change again before a test looks.
    calls.push_back("seek " + std::to_string(target) + (notify ? " [notify]" : ""));
    if (mode == PlayerMode::NotReady) return false;
    mode = PlayerMode::Stopped;  // a seek stops the play
    // Taken as given, without a check against `length`. The mode is now Stopped, so the piece goes
    // on only after another Play.
    position = target;
    return true;
  }
  // The click event, the button's own action unless suppressed, the post
  // click event.
  void Press(PlayerButton button) override {
    const bool enabled = button == PlayerButton::Play    ? buttons.play
                         : button == PlayerButton::Pause ? buttons.pause
                                                         : buttons.stop;
    // A disabled button leaves no trace, neither a log line nor an event, so a press that seems to
    // do nothing may mean the buttons were set differently than expected.
    if (!enabled) return;
    // The controller may clear this in MPlayerClick to replace the button's action; the post click
    // then still follows.
    bool do_default = true;
    controller->MPlayerClick(button, do_default);
    if (do_default && !DefaultAction(button)) return;  // a failed action has no post click
    controller->MPlayerPostClick(button);
  }
  void HandleNotifyMessage(const win::Message& message) override {
    // Maps 1 to 1, 4 to 3 and other values, such as 2, to 0. It is stored before the event because
    // the controller can ask for it only through NotifyValue. Unlike EndOfPiece, this does not
    // look at `notify`.
    notify_value = static_cast<PlayerNotifyValue>(message.wParam == 1 ? 1 : message.wParam == 4 ? 3 : 0);
    controller->MPlayerNotify();
  }

  // The piece played to its end; with Notify on, the notification.
  void EndOfPiece() {
    // A failed ASSERT leaves this function only; the test that called it carries on.
    ASSERT_EQ(mode, PlayerMode::Playing);
    mode = PlayerMode::Stopped;
    position = length;
    if (!notify) return;
    notify_value = PlayerNotifyValue::Successful;
    // Comes last because the handler may open or play the next piece; changing the mode or
    // position after it would overwrite that new state.
    controller->MPlayerNotify();
  }

 private:
  bool DefaultAction(PlayerButton button) {
    switch (button) {
      case PlayerButton::Play:
        return mode == PlayerMode::Paused ? Resume() : Play();
      case PlayerButton::Pause:
        // Pause works as a toggle: pressed on a paused piece it resumes, and "resume" is logged
        // instead of "pause".
        if (mode == PlayerMode::Paused) return Resume();
        calls.push_back("pause");
        if (mode != PlayerMode::Playing) return false;
        mode = PlayerMode::Paused;
        return true;
      case PlayerButton::Stop:
        // Rewinds before stopping, so the position is already 0 when the post click event reaches
        // the controller.
        position = 0;
        return Stop();
    }
    return false;
  }
};

// Keeps the last value set for each widget. Setting a field raises no event, so a test that moves
// the gauge must call the drag methods itself.
class RecordingView final : public PlayerView {
 public:
  bool use_checked = false;
  bool open_enabled = false;
  std::string lmidf = "(none)";
  std::vector<std::string> painted;  // LMidf each time it was painted at once
  std::string lmps = "<none>";
  bool mps_visible = false;
  int gauge_maximum = 100;
  int gauge = 0;
  // A flag and no real timer: time passes only when a test calls Tick.
  bool timer = false;

  void ShowUseMPlayer(bool checked) override { use_checked = checked; }
  void SetOpenMidFileEnabled(bool enabled) override { open_enabled = enabled; }
  void SetLMidf(std::string_view text) override { lmidf = std::string(text); }
  void RepaintLMidf() override { painted.push_back(lmidf); }
  void SetLMPS(std::string_view text) override { lmps = std::string(text); }
  void SetMPSGrpVisible(bool visible) override { mps_visible = visible; }
  void SetGaugeMaximum(int maximum) override { gauge_maximum = maximum; }
  void SetGauge(int value) override { gauge = value; }
  int GaugeValue() const override { return gauge; }
  void SetTimerEnabled(bool on) override { timer = on; }
};

class RecordingOutput final : public OutputListLink {
 public:
  // Starts away from 0, so that a change to entry 0 shows in the value too.
  int entry = 2;
  bool enabled = true;
  bool use_awe_man = false;
  int awe_out_device = 0;
  std::vector<std::string> calls;

  int SelectedOutputEntry() const override { return entry; }
  void SetOutputEntry(int value) override {
    entry = value;
    calls.push_back("entry " + std::to_string(value));
  }
  // Not logged, so `calls` cannot show whether the list was disabled before or after the other
  // steps.
  void SetOutputListEnabled(bool on) override { enabled = on; }
  void LMidiDevsChange() override { calls.push_back("change"); }
  void EndMidi() override { calls.push_back("endmidi"); }
  bool UseAweMan() const override { return use_awe_man; }
  int AweOutDevice() const override { return awe_out_device; }
};

class RecordingCapture final : public KeyCapture {
 public:
  bool capture = true;
  // The state of the check box, set by the test; it is independent of `capture`, which the
  // controller sets.
  bool checked = true;
  void SetCaptureKeys(bool on) override { capture = on; }
  bool CaptureChecked() const override { return checked; }
};

class ScriptedDialogs final : public PlayerDialogs {
 public:
  std::vector<std::string> messages;
  std::deque<dialogs::Answer> answers;  // empty: the first button
  std::deque<std::optional<std::string>> files;  // empty: cancelled
  std::vector<dialogs::FileRequest> requests;
  // Not owned; while it is null, choosing a file records no capture state.
  const RecordingCapture* capture = nullptr;
  std::vector<bool> capture_while_choosing;

  std::vector<std::string> Take() { return std::exchange(messages, {}); }

  dialogs::Answer MessageBoxNoCapture(std::string_view text, dialogs::MessageKind, dialogs::Buttons buttons) override {
    messages.emplace_back(text);
    // With no answer queued the box is taken as answered with its first button, so tests script
    // answers only where another button matters.
    if (answers.empty()) return dialogs::FirstButton(buttons);
    const dialogs::Answer answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::optional<std::string> ChooseFile(const dialogs::FileRequest& request) override {
    requests.push_back(request);
    // Sampled before returning, because the controller sets the capture again once the dialog is
    // closed.
    if (capture) capture_while_choosing.push_back(capture->capture);
    if (files.empty()) return std::nullopt;
    std::optional<std::string> chosen = files.front();
    files.pop_front();
    return chosen;
  }
};

class RecordingApplication final : public AppWindow {
 public:
  bool minimized = false;
  std::vector<std::string> calls;
  void Minimize() override {
    minimized = true;
    calls.push_back("minimize");
  }
  void Restore() override {
    minimized = false;
    calls.push_back("restore");
  }
};

// The card manager: each call that changes the card is a line; results of
// the next calls by name ("setsynthpath", "loadvsf"), 0 once used up. The
// last result stays for AweManError, as the export keeps it.
class ScriptedManager final : public sounds::SoundsManager {
 public:
  // Each changing call takes one result from the front of its own queue. With "loadvsf" set to {0,
  // 7} the first load succeeds, the second leaves 7 and the third is back to 0.
  std::map<std::string, std::deque<std::int32_t>> results;
  std::vector<std::string> calls;
  std::int32_t last = 0;

  std::vector<std::string> Take() { return std::exchange(calls, {}); }

  void LoadSbk(int bank, std::string_view path) override { Change("loadsbk", std::to_string(bank) + " " + S(path)); }
  void LoadVsf(std::string_view path) override { Change("loadvsf", S(path)); }
  void LoadWav(int bank, int program, std::string_view path) override {
    Change("loadwav", std::to_string(bank) + " " + std::to_string(program) + " " + S(path));
  }
  void ClearSbk(int bank) override { Change("clearsbk", std::to_string(bank)); }
  void ClearInstr(int bank, int preset) override {
    Change("clearinstr", std::to_string(bank) + " " + std::to_string(preset));
  }
  // Queries stay out of `calls`, so a test can compare that log with the changes alone; their
  // effect is to reset the last result.
  std::string GetSbk(int) override { return Query(); }
  std::string GetInstrDesc(int, int) override { return Query(); }
  std::string GetWav(int) override { return Query(); }
  sounds::SampleMemory GetAwe32Ram() override {
    Query();
    return {};
  }
  void SelectSynBank(int emulation) override { Change("select", std::to_string(emulation)); }
  int GetSynBank() override {
    Query();
    return 0;
  }
  std::string GetSynthPath(int) override { return Query(); }
  void SetSynthPath(int emulation, std::string_view path) override {
    Change("setsynthpath", std::to_string(emulation) + " " + S(path));
  }
  std::int32_t AweManError() override { return last; }

 private:
  static std::string S(std::string_view text) { return std::string(text); }
  void Change(const std::string& name, const std::string& arguments) {
    calls.push_back(name + " " + arguments);
    auto& queue = results[name];
    // Reset first, so that a call with no scripted result does not inherit the failure of an
    // earlier one.
    last = 0;
    if (!queue.empty()) {
      last = queue.front();
      queue.pop_front();
    }
  }
  // Queries succeed: a load's failure is gone after the refresh.
  std::string Query() {
    last = 0;
    return {};
  }
};

class RecordingCard final : public CardManagerLink {
 public:
  bool opens = true;
  int opened = 0;
  ScriptedManager manager;
  // OPENAWEMAN clears the last result.
  bool OpenAweMan() override {
    ++opened;
    // Happens even when `opens` is false, so a failed open leaves no manager error behind.
    manager.last = 0;
    return opens;
  }
  sounds::SoundsManager& Manager() override { return manager; }
};

// The Sounds page: LoadFileIntoBank as the page does it, refreshing at its
// end, so the manager's last result is the refresh's.
class RecordingSounds final : public SoundsPageLink {
 public:
  ScriptedManager* manager = nullptr;
  std::vector<std::string> calls;
  sounds::LoadResult LoadFileIntoBank(int bank, std::string_view dos_path) override {
    manager->LoadSbk(bank, dos_path);
    // Must be read before the refresh, whose query clears it. With "loadsbk" scripted to fail with
    // 7, the returned result carries 7 while AweManError afterwards gives 0.
    const std::int32_t result = manager->AweManError();
    RefreshBankDisplay();
    if (result != 0) return {sounds::LoadResult::Status::ManagerFailed, result};
    return {sounds::LoadResult::Status::Loaded, 0};
  }
  void RefreshBankDisplay() override {
    calls.push_back("refresh");
    // Queried for its side effect on the last result; the text is dropped.
    manager->GetSbk(1);
  }
  void SelectUserEmulation() override { calls.push_back("user emulation"); }
  void OpenVsfForEditing(std::string_view dos_path) override { calls.push_back("vsf " + std::string(dos_path)); }
};

// The FX Manager: reads the file as the page does and keeps the blocks.
class RecordingEffects final : public EffectsLink {
 public:
  std::vector<std::filesystem::path> files;
  sysex::ReverbBlock reverb{};
  sysex::ChorusBlock chorus{};
  sysex::SyxReadStatus ApplyEffectFile(const std::filesystem::path& native_file) override {
    // Noted before reading, so a file that turns out unreadable is listed too.
    files.push_back(native_file);
    return sysex::ReadEffectSyxFile(native_file, reverb, chorus);
  }
};

class RecordingMixer final : public MixerLink {
 public:
  std::vector<std::string> calls;
  bool MixerSetGain(int factor) override {
    calls.push_back("gain " + std::to_string(factor));
    return true;
  }
  void SetMixerControl(MixerControl control, int value) override {
    // The control is logged as its enum number, so reordering MixerControl changes the expected
    // lines.
    calls.push_back("control " + std::to_string(static_cast<int>(control)) + " " + std::to_string(value));
  }
};

class RecordingMci final : public MciLink {
 public:
  std::vector<std::string> sent;
  std::deque<std::uint32_t> results;
  std::uint32_t SendString(std::string_view command) override {
    sent.emplace_back(command);
    // An empty queue means success, so tests queue results only for the commands that should fail.
    if (results.empty()) return 0;
    const std::uint32_t result = results.front();
    results.pop_front();
    return result;
  }
  std::string ErrorString(std::uint32_t error) override { return "MCI error " + std::to_string(error); }
};

class RecordingLauncher final : public EditorLauncher {
 public:
  // With this value the controller restores the window after the run; a test puts an error such as
  // launch::kFileNotFound here instead.
  int result = 33;
  std::vector<std::pair<std::string, std::filesystem::path>> runs;
  const RecordingCapture* capture = nullptr;
  std::vector<bool> capture_while_running;
  int RunAndWait(std::string_view command, const std::filesystem::path& native_file) override {
    runs.emplace_back(std::string(command), native_file);
    // Capture is sampled during the run, as the controller may set it again once this returns.
    if (capture) capture_while_running.push_back(capture->capture);
    return result;
  }
};

class CountingBusy final : public BusyCursorLink {
 public:
  // The number of scopes alive now, back at 0 once they are released, while `shown` counts how
  // often the cursor was asked for.
  int depth = 0;
  int shown = 0;
  std::unique_ptr<BusyScope> ShowBusyCursor() override {
    ++shown;
    return std::make_unique<Scope>(depth);
  }

 private:
  class Scope final : public BusyScope {
   public:
    explicit Scope(int& depth) : depth_(depth) { ++depth_; }
    ~Scope() override { --depth_; }

   private:
    // Refers to the counter in CountingBusy, so a scope must not outlive the fake that made it.
    int& depth_;
  };
};

class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest()
      : home_(MakeHome()),
        settings_(home_ / "VANTEL.INI"),
        driver_settings_(std::in_place, home_ / "WINDOWS" / "SBWIN.INI") {
    fs::DriveMap drives;
    drives.Map('C', home_);
    // The drive map is shared by the whole process, so the destructor puts the environment's map
    // back.
    fs::SetDrives(drives);
    std::filesystem::create_directories(home_ / "SCRIPTS");
    std::filesystem::create_directories(home_ / "WINDOWS");
    // These links between the fakes have to be in place before a test makes the controller call
    // them.
    sounds_.manager = &card_.manager;
    dialogs_.capture = &capture_;
    launcher_.capture = &capture_;
    Build(player_, view_);
  }
  // The controller made anew over another media player (the real one) or
  // view (the strip's widgets).
  void Build(MediaPlayerPort& player, PlayerView& view) {
    // The new controller is built before the old one is destroyed, and it starts without a file or
    // script. It refers to the fixture's fakes and to the given player and view, which must
    // outlive it.
    controller_ = std::make_unique<PlayerController>(PlayerParts{
        player, view, output_, capture_, dialogs_, application_, sounds_, card_, effects_, mixer_, mci_,
        launcher_, busy_, settings_, driver_settings_});
    // Set even when another player is passed in, so that player_ does not keep a pointer to the
    // controller just replaced.
    player_.controller = controller_.get();
  }
  ~PlayerTest() override {
    // The controller goes first, while the drive map and the folder with its settings files still
    // exist.
    controller_.reset();
    fs::SetDrives(fs::DriveMap::FromEnvironment());
    std::error_code ignored;
    // The error_code form does not throw on a failed removal, which would end the program if it
    // left a destructor.
    std::filesystem::remove_all(home_, ignored);
  }

  static std::filesystem::path MakeHome() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto folder = std::filesystem::temp_directory_path() /
                  ("vantel-player-" + std::string(info->test_suite_name()) + "-" + info->name());
    // Removes what an interrupted run may have left. The suite and test names keep the folders of
    // different tests apart, but two runs of the same test at once would share one.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
  }

  // A file under C:\ (a DOS path relative to the drive's root).
  void WriteFile(const std::string& relative_native, const std::string& contents) {
    // Binary mode keeps "\r\n" as written. The stream does not create folders: SCRIPTS and WINDOWS
    // exist already, others must be made first, or the file is silently not written.
    std::ofstream out(home_ / relative_native, std::ios::binary);
    out << contents;
  }

  // C:\SCRIPTS\TEST.MPS with the lines, chosen in the open dialog: the
  // player's switching on asks for it, or its open button.
  void LoadScript(const std::vector<std::string>& lines) {
    std::string contents;
    for (const std::string& line : lines) contents += line + "\r\n";
    WriteFile("SCRIPTS/TEST.MPS", contents);
    dialogs_.files.push_back("C:\\SCRIPTS\\TEST.MPS");
    // With the player on, switching it on again would not be the user's way to a new file, so the
    // open button is used; otherwise the check box brings up the dialog.
    if (controller_->PlayerOn()) {
      controller_->OpenMidFileClick();
    } else {
      controller_->UseMPlayerClick(true);
    }
    ASSERT_TRUE(dialogs_.files.empty()) << "the open dialog was not shown";
    ASSERT_TRUE(controller_->RunState().loaded);
    // Empties the player and output logs so that a test sees the script's own effects; the other
    // logs are kept.
    player_.Take();
    output_.calls.clear();
  }

  // Play pressed on a loaded script.
  void StartLoadedScript() { player_.Press(PlayerButton::Play); }

  // One 500 ms tick, while the timer runs.
  void Tick(int count = 1) {
    for (int i = 0; i < count; ++i) {
      // Fails at the first tick for which the controller has turned the timer off, so a script
      // that ends early is noticed. Tick(4) stands for two seconds.
      ASSERT_TRUE(view_.timer) << "the timer is off at tick " << i;
      controller_->MIDTimerTimer();
    }
  }

  // Declared first because the paths of both settings files are made from it during construction.
  std::filesystem::path home_;
  settings::SettingsFile settings_;
  std::optional<settings::SettingsFile> driver_settings_;
  FakeMediaPlayer player_;
  RecordingView view_;
  RecordingOutput output_;
  RecordingCapture capture_;
  ScriptedDialogs dialogs_;
  RecordingApplication application_;
  RecordingSounds sounds_;
  RecordingCard card_;
  RecordingEffects effects_;
  RecordingMixer mixer_;
  RecordingMci mci_;
  RecordingLauncher launcher_;
  CountingBusy busy_;
  // Declared last, so it is destroyed before the fakes it refers to.
  std::unique_ptr<PlayerController> controller_;
};

}  // namespace vantel::player::testing
