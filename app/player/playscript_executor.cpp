/*
 * Runs a PlayScript line by line, carrying out each command through the ports in parts_.
 * ExecuteNextCommand advances run_.index and hands the line to Carry, whose Step says whether to
 * go on at once (Next) or give control back (Return). Return means either that the script waits,
 * for a piece to end or a timed pause to run out, or that it has stopped; a waiting script goes on
 * when ExecuteNextCommand is called again. Failures go through Abort, which shows the reason and
 * calls StopPlayScript. The run state is shared with the code outside that counts the ticks.
 */
#include "app/player/playscript_executor.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "app/player/player_rules.hpp"
#include "app/sounds/sounds_rules.hpp"
#include "platform/fs/dos_path.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::player {
namespace {

using dialogs::MessageKind;

// LOAD's bank: 0 is the User emulation's bank file, 1..127 user banks.
constexpr int kLastLoadBank = sounds::kLastUserBank;
// CLEAR's bank reaches the single instruments of bank 128 as well.
constexpr int kLastClearBank = sounds::kSingleInstrumentBank;
constexpr int kLastInstrument = sounds::kProgramCount - 1;

// Both ends are included. ParseInteger keeps oversized numbers at the 32-bit limits, so they still
// fall outside the range and are refused.
std::optional<int> NumberIn(std::string_view text, int first, int last) {
  const std::optional<std::int32_t> number = ParseInteger(text);
  if (!number || *number < first || *number > last) return std::nullopt;
  return static_cast<int>(*number);
}

// Tests only the first four characters, in any case, so "play song" and "Play song" both match.
bool StartsWithPlay(std::string_view command) {
  return command.size() >= 4 && text::ToUpper(command.substr(0, 4)) == "PLAY";
}

}  // namespace

PlayScriptExecutor::PlayScriptExecutor(ExecutorParts parts, ScriptRunState& run, ScriptHost& host)
    : parts_(parts), run_(run), host_(host) {}

void PlayScriptExecutor::ExecuteNextCommand() {
  for (;;) {
    ++run_.index;
    if (run_.index < 0 || static_cast<std::size_t>(run_.index) >= run_.lines.size()) {
      StopPlayScript();
      return;
    }
    const std::string& line = run_.lines[static_cast<std::size_t>(run_.index)];
    if (playscript::IsComment(line)) continue;
    if (Carry(playscript::SplitLine(line)) == Step::Return) return;
  }
}

// The words are compared exactly, so the command must arrive in upper case.
PlayScriptExecutor::Step PlayScriptExecutor::Carry(const playscript::ScriptLine& line) {
  const std::string& command = line.command;
  const std::string& arguments = line.arguments;
  if (command == "PLAY") return Play(arguments);
  if (command == "PAUSE") return Pause(arguments);
  if (command == "LOAD") return Load(arguments);
  if (command == "CLEAR") return Clear(arguments);
  if (command == "FXLOAD") return FxLoad(arguments);
  if (command == "MIXER") return Mixer(arguments);
  if (command == "MCI") return Mci(arguments);
  return Step::Next;  // other words are skipped without a message
}

void PlayScriptExecutor::StopPlayScript() {
  run_.running = false;
  run_.pause_waiting = false;
  run_.tick_count = 0;
  host_.SetMIDTimer(false);
  MediaPlayerPort& player = parts_.player;
  if (player.Mode() == PlayerMode::Playing) player.Stop();
  // Undoes the AutoSelect that Play set; it counts from the next Open.
  player.SetDeviceType(PlayerDevice::Sequencer);
  // While an MCI "play" is pending, Stop stays enabled, as that button is what closes it.
  player.SetEnabledButtons(run_.mci_play_pending ? kPlayAndStop : kOnlyPlay);
  host_.ShowLMidf(kScriptStopped);
}

// Ends whatever the current line waits for before another line runs. Notify is switched off ahead
// of Stop, so that the player is stopped with no notification asked for, and a timed pause loses
// its timer.
void PlayScriptExecutor::CancelWaiting() {
  parts_.player.SetNotify(false);
  if (run_.pause_waiting) {
    run_.pause_waiting = false;
    host_.SetMIDTimer(false);
  }
  if (parts_.player.Mode() == PlayerMode::Playing) parts_.player.Stop();
}

void PlayScriptExecutor::BmpsNextClick() {
  CancelWaiting();
  ExecuteNextCommand();
}

// The executor raises the index first: from index 1 it runs that line
// again, from 0 the next one.
void PlayScriptExecutor::BmpsPrevClick() {
  CancelWaiting();
  // From index 5 it falls to 3, and the executor then raises it to 4, the line before.
  if (run_.index > 1) {
    run_.index -= 2;
  } else if (run_.index > 0) {
    run_.index -= 1;
  }
  ExecuteNextCommand();
}

// ---- Commands ----------------------------------------------------------------------

PlayScriptExecutor::Step PlayScriptExecutor::Play(std::string_view file) {
  // Built first because a missing name, a failed Open and a failed Play all report it.
  const std::string cannot_play = AbortText("Cannot play the file", file);
  if (file.empty()) return Abort(cannot_play);
  MediaPlayerPort& player = parts_.player;
  // Must come before Open, where the device type takes effect.
  player.SetDeviceType(PlayerDevice::AutoSelect);  // wave files as well as MIDI files
  player.SetFileName(Resolve(file));
  const bool opened = player.Open();
  if (opened) player.SetTimeFormatMilliseconds();
  host_.ShowLMidf(text::ToUpper(sounds::FileNameOf(file)));
  if (!opened || !player.Play()) {
    // The media player's own reason follows, so the user can mend it.
    const std::string reason = player.ErrorMessage();
    return Abort(reason.empty() ? cannot_play : cannot_play + "\r\r" + reason);
  }
  // Reached only once the piece is playing. The script then rests on this line until
  // ExecuteNextCommand is called again.
  player.SetNotify(true);
  host_.SetPlayerButtons(PlayerButton::Play);
  return Step::Return;
}

// "PAUSE 5" waits 10 ticks of the timer and returns to the caller. With no argument or 0 the
// message box does the waiting, and OK goes straight on to the next line.
PlayScriptExecutor::Step PlayScriptExecutor::Pause(std::string_view seconds) {
  const std::optional<int> ticks = PauseTicks(seconds);
  if (!ticks) return Abort(AbortText("Error at PAUSE", seconds));
  if (*ticks > 0) {
    // The tick limit and counter are set before the timer starts, so a count left from an earlier
    // pause cannot shorten this one.
    run_.pause_ticks = *ticks;
    run_.tick_count = 0;
    ShowStatusNow(kPausing);
    run_.pause_waiting = true;
    host_.SetMIDTimer(true);
    return Step::Return;
  }
  const dialogs::Answer answer =
      parts_.dialogs.MessageBoxNoCapture(kConfirmPause, MessageKind::Confirmation, dialogs::Buttons::OkCancel);
  if (answer == dialogs::Answer::Ok) return Step::Next;
  StopPlayScript();
  return Step::Return;
}

PlayScriptExecutor::Step PlayScriptExecutor::Load(std::string_view arguments) {
  if (!ManagerOpen()) return Abort(kCannotOpenManager);
  ShowStatusNow(kLoadingPresets);
  const auto [first, second] = playscript::SplitAtComma(arguments);
  // A second part, even an empty one, means a bank load, and LoadBank refuses the empty name.
  // Without one the argument is a file for LoadVirtualSoundFont.
  if (second) return LoadBank(first, *second);
  return LoadVirtualSoundFont(first);
}

// Banks 1 and up are loaded through the Sounds page, which reports its own result. Bank 0 sets the
// User emulation's file in the manager, whose error value then tells whether it was taken.
PlayScriptExecutor::Step PlayScriptExecutor::LoadBank(const std::string& first, const std::string& second) {
  const std::optional<int> bank = NumberIn(first, 0, kLastLoadBank);
  if (!bank || second.empty()) return Abort(ErrorAtText(first, second));
  const std::string path = Resolve(second);
  bool loaded = false;
  if (*bank != 0) {
    const auto busy = parts_.busy.ShowBusyCursor();
    loaded = static_cast<bool>(parts_.sounds.LoadFileIntoBank(*bank, path));
  } else {
    // PathTooLong has already shown its message and stopped the script, so a plain Return is
    // enough here and in LoadVirtualSoundFont.
    if (PathTooLong(path)) return Step::Return;
    const auto busy = parts_.busy.ShowBusyCursor();
    sounds::SoundsManager& manager = parts_.card.Manager();
    manager.SetSynthPath(sounds::kUserEmulation, path);
    loaded = manager.AweManError() == 0;
    // The emulation changes only to a bank file the manager took.
    if (loaded) parts_.sounds.SelectUserEmulation();
  }
  // The hourglass ended with its branch above, so it is gone before Abort opens a message box.
  if (!loaded) return Abort(ErrorAtText(first, second));
  return Step::Next;
}

PlayScriptExecutor::Step PlayScriptExecutor::LoadVirtualSoundFont(const std::string& file) {
  if (file.empty()) return Abort(ErrorAtText(file, ""));
  const std::string path = Resolve(file);
  if (PathTooLong(path)) return Step::Return;
  bool loaded = false;
  {
    // The inner block limits the hourglass to the load and the refresh. The bank display is
    // refreshed after a failed load too.
    const auto busy = parts_.busy.ShowBusyCursor();
    sounds::SoundsManager& manager = parts_.card.Manager();
    manager.LoadVsf(path);
    // Taken before the refresh, whose queries have results of their own.
    loaded = manager.AweManError() == 0;
    parts_.sounds.RefreshBankDisplay();
  }
  if (!loaded) return Abort(ErrorAtText(file, ""));
  return Step::Next;
}

// "CLEAR 5" clears the whole of bank 5, "CLEAR 5,12" only its instrument 12. A second part that is
// not a valid number aborts and never falls back to clearing the bank.
PlayScriptExecutor::Step PlayScriptExecutor::Clear(std::string_view arguments) {
  if (!ManagerOpen()) return Abort(kCannotOpenManager);
  host_.ShowLMidf(kClearing);
  const auto [first, second] = playscript::SplitAtComma(arguments);
  const std::optional<int> bank = NumberIn(first, 0, kLastClearBank);
  if (!bank) return Abort(ErrorAtText(first, second.value_or("")));
  sounds::SoundsManager& manager = parts_.card.Manager();
  if (second) {
    const std::optional<int> instrument = NumberIn(*second, 0, kLastInstrument);
    if (!instrument) return Abort(ErrorAtText(first, *second));
    manager.ClearInstr(*bank, *instrument);
  } else {
    manager.ClearSbk(*bank);
  }
  return Step::Next;  // the manager's failures are its own report
}

PlayScriptExecutor::Step PlayScriptExecutor::FxLoad(std::string_view file) {
  const std::string cannot_open = AbortText("Cannot open file:", file);
  if (file.empty()) return Abort(cannot_open);
  std::filesystem::path native;
  try {
    // A name that cannot be turned into a native path throws; it is reported like a file that
    // cannot be opened.
    native = fs::ToNative(Resolve(file));
  } catch (const fs::PathError&) {
    return Abort(cannot_open);
  }
  switch (parts_.effects.ApplyEffectFile(native)) {
    case sysex::SyxReadStatus::Reverb:
    case sysex::SyxReadStatus::Chorus:
      return Step::Next;
    case sysex::SyxReadStatus::NotEffectFile:
      return Abort(AbortText("Unknown fx file ", file));
    case sysex::SyxReadStatus::CannotOpen:
    // Both leave the switch for the shared "Cannot open file:" abort below.
    case sysex::SyxReadStatus::ReadFailed:
      break;
  }
  return Abort(cannot_open);
}

// The whole line is checked before anything is set, so a refused value
// leaves the mixer as it was.
PlayScriptExecutor::Step PlayScriptExecutor::Mixer(std::string_view arguments) {
  if (arguments.empty()) return Step::Next;
  const auto parsed = ParseMixerLine(arguments);
  if (const auto* error = std::get_if<MixerValueError>(&parsed)) return Abort(ErrorAtText("MIXER", error->value));
  const auto& settings = std::get<MixerSettings>(parsed);
  MixerLink& mixer = parts_.mixer;
  // ParseMixerLine has checked the factor already, so a refusal here comes from the mixer itself.
  // The gain goes first, and a refusal leaves the controls untouched.
  if (settings.gain && !mixer.MixerSetGain(*settings.gain)) {
    return Abort(ErrorAtText("MIXER", std::to_string(*settings.gain)));
  }
  // The index doubles as the MixerControl value, so the enum, kMixerMaximum and the line's order
  // must agree. "2,31,-,8" sets gain 2, SldMaster 31 and sldBass 8, and leaves sldTreble alone.
  for (int i = 0; i < kMixerControlCount; ++i) {
    const std::optional<int>& value = settings.controls[static_cast<std::size_t>(i)];
    if (value) mixer.SetMixerControl(static_cast<MixerControl>(i), *value);
  }
  return Step::Next;
}

// The script does not wait for an MCI command: a pending "play" is closed
// by the player's Stop button.
PlayScriptExecutor::Step PlayScriptExecutor::Mci(std::string_view command_text) {
  std::string command(command_text);
  if (StartsWithPlay(command)) {
    // The added word makes MCI post a message to the callback window when the piece ends. The flag
    // is set before the command is sent and taken back below if it fails.
    command += " notify";
    run_.mci_play_pending = true;
    ShowStatusNow(kMciPlaying);
  }
  const std::uint32_t error = parts_.mci.SendString(command);
  if (error == 0) return Step::Next;
  const std::string reason = parts_.mci.ErrorString(error);
  // Cleared before Abort, because StopPlayScript reads it to decide whether Stop stays enabled.
  run_.mci_play_pending = false;
  return Abort(command + "\r" + reason);
}

// ---- Helpers -----------------------------------------------------------------------

// OPENAWEMAN clears the manager's last result, so a failure reported
// before (a CLEAR's) does not count against this command.
bool PlayScriptExecutor::ManagerOpen() { return parts_.card.OpenAweMan(); }

// The bridge would cut a longer path and name another file.
bool PlayScriptExecutor::PathTooLong(std::string_view path) {
  // A path of exactly kMaxManagerPath characters still passes. On true the script has been
  // aborted, and the caller must do no more than return.
  if (path.size() <= kMaxManagerPath) return false;
  Abort(AbortText("The path is longer than the card manager takes (" + std::to_string(kMaxManagerPath) +
                      " characters):",
                  path));
  return true;
}

// The message is modal, so the script is stopped only after the user has closed it. The result is
// Return in every case, which lets commands end with "return Abort(...)" and leave the executor's
// loop.
PlayScriptExecutor::Step PlayScriptExecutor::Abort(std::string_view text) {
  parts_.dialogs.MessageBoxNoCapture(text, MessageKind::Error);
  StopPlayScript();
  return Step::Return;
}

// For work that blocks the event loop: without the repaint the text might appear only after that
// work is over.
void PlayScriptExecutor::ShowStatusNow(std::string_view text) {
  host_.ShowLMidf(text);
  parts_.view.RepaintLMidf();
}

// PLAY, LOAD and FXLOAD all pass their file names through here, so each is resolved against the
// path of the running script.
std::string PlayScriptExecutor::Resolve(std::string_view name) const {
  return playscript::ResolveScriptFile(name, run_.path);
}

}  // namespace vantel::player
