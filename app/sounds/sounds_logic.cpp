/*
 * Runs the Sounds page: it turns the page's events into requests to the card's manager and then
 * brings the labels, the program list, the driver settings and the keyboards into line with the
 * outcome. Most requests return no status, so ManagerFailed or AweManError is asked after them.
 * Loads run through LoadFileIntoBank and SendLoad to RefreshBankDisplay, while a new emulation
 * file goes through LoadAsSynth to SelectSynChange. A driver setting is written only after the
 * manager call it records has succeeded.
 */
#include "app/sounds/sounds_logic.hpp"

#include <vector>

#include "app/shell/keyboard/gm_names.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::sounds {
namespace {

constexpr std::string_view kSysExFilter = "Cakewalk sysex files|*.syx";
constexpr std::string_view kSysExExtension = ".syx";

std::string UpperFileName(std::string_view path) { return text::ToUpper(FileNameOf(path)); }

// The file name without its extension, for a proposed .syx name.
std::string Stem(std::string_view path) {
  const std::string name = FileNameOf(path);
  // The last dot counts: "A.B.SF2" gives "A.B", and a name without a dot stays whole.
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

SoundsController::SoundsController(SoundsParts parts) : parts_(parts) {}

// ---- Start-up ----------------------------------------------------------------

void SoundsController::SetFileMask() { parts_.view.SetFileMask(FileMask(NewDrivers())); }

void SoundsController::SetupPage() {
  SoundsManager& manager = parts_.manager;
  SoundsView& view = parts_.view;
  SetFileMask();
  std::vector<std::string> items;
  for (int emulation = 0; emulation < kEmulationCount; ++emulation) {
    items.push_back(UpperFileName(manager.GetSynthPath(emulation)));
  }
  view.SetSelectSynItems(items);
  const int active = ActiveEmulation();
  // The items have to be in the list before one is selected. Without an active emulation the index
  // is -1.
  view.SetSelectSynIndex(active);
  // Without an active emulation there is no file to show the folder of.
  view.SetLSynth(SynthFolderText(active >= 0 ? manager.GetSynthPath(active) : std::string()));
  view.SetLSBKdescr(manager.GetSbk(kFirstUserBank));
  // Fills the rest of the page for the bank in the spin box, including the file name recorded for
  // it.
  SBanknoUpClick();
}

void SoundsController::RestoreFolder(std::string_view sbk_path) {
  if (!sbk_path.empty()) parts_.view.SetFolder(sbk_path);
}

std::string SoundsController::Folder() const { return parts_.view.Folder(); }

// The emulation GETSYNBANK reports; -1 when it could not say (its index is
// meaningful only after a successful call).
int SoundsController::ActiveEmulation() {
  const int index = parts_.manager.GetSynBank();
  // The failure check belongs right after GetSynBank, while it still speaks of that call. The
  // range check lets callers use any result other than -1 as an emulation index.
  if (ManagerFailed() || index < 0 || index >= kEmulationCount) return -1;
  return index;
}

// ---- The bank display and the program list -------------------------------------

void SoundsController::RefreshBankDisplay() {
  // Comes before the manager check because the list has General MIDI names to show even without a
  // manager; everything after the check needs answers from the card.
  FillProgramList(parts_.keyboards.Keyboards().current);
  if (!ManagerPresent()) return;
  const SampleMemory memory = parts_.manager.GetAwe32Ram();
  parts_.programs.SetRAMGauge(memory.total, memory.free);
  const int bank = parts_.view.SpinBankValue();
  CountPresets(bank);
  parts_.view.SetLSBKdescr(parts_.manager.GetSbk(bank));
}

// A manager that fails one question fails the next ones too (the card has
// gone) and says so in a box each time: the first failure ends the asking,
// the bridge's one box says why.
void SoundsController::CountPresets(int bank) {
  int count = 0;
  for (int program = 0; program < kProgramCount; ++program) {
    if (!parts_.manager.GetInstrDesc(bank, program).empty()) ++count;
    // Leaves the loop with the presets counted so far, and that partial count is what gets shown.
    if (ManagerFailed()) break;
  }
  parts_.view.SetLNrInstr(PresetCountText(count));
}

void SoundsController::FillProgramList(keyboard::KeyboardId k) {
  ProgramListView& programs = parts_.programs;
  if (!ManagerPresent()) {
    // Fills the list only when it is empty, so repeated refreshes without a manager leave the
    // existing lines as they are.
    if (programs.ProgramListEmpty()) programs.SetProgramList(keyboard::GeneralMidiProgramList());
    return;
  }
  const keyboard::KeyboardRecord& keyboard = parts_.keyboards.Keyboards()[k];
  const std::vector<std::string> lines = ProgramLines(keyboard.bank);
  programs.SetProgramList(lines);
  programs.SetUInstrSelection(keyboard.program);
  // The program indexes the lines unchecked, so it must lie between 0 and kProgramCount - 1.
  // ProgramLines keeps the other half of the bargain by returning a line for every program, even
  // when the manager fails partway.
  programs.SetBInstClearEnabled(IsUserLoadedLine(lines[keyboard.program]));
}

std::vector<std::string> SoundsController::ProgramLines(int bank) {
  if (!ManagerPresent()) return keyboard::GeneralMidiProgramList();
  std::vector<std::string> lines;
  lines.reserve(kProgramCount);
  bool answering = true;  // as in CountPresets: no more questions after a failure
  for (int program = 0; program < kProgramCount; ++program) {
    // After a failure the remaining lines get an empty name instead of being dropped, so a line's
    // position still equals its program number.
    const ProgramName entry = answering ? ListedProgramName(bank, program) : ProgramName{};
    if (answering && ManagerFailed()) answering = false;
    lines.push_back(ProgramLine(program, entry.name, entry.marked));
  }
  return lines;
}

// Drivers before 1.43 cannot tell waves and single instruments apart from
// the bank's own presets: their programs are named by the bank alone.
ProgramName SoundsController::ListedProgramName(int bank, int program) {
  if (!ManagerPresent()) {
    if (program < 0 || program >= kProgramCount) return {};
    return {std::string(keyboard::GeneralMidiProgramNames()[std::size_t(program)]), false};
  }
  if (NewDrivers()) return LookupProgramName(bank, program);
  // With these drivers a program counts as marked exactly when the bank itself has a name for it;
  // there is no fallback to another bank.
  std::string name = parts_.manager.GetInstrDesc(bank, program);
  const bool marked = !name.empty();
  return {std::move(name), marked};
}

ProgramName SoundsController::LookupProgramName(int bank, int program) {
  SoundsManager& manager = parts_.manager;
  if (const std::string wave = manager.GetWav(program); !wave.empty()) return {FileNameOf(wave), true};
  // For bank 0 the single instrument comes ahead of the bank's own preset and is marked, since
  // here it replaces that preset. Seen from another bank the same instrument is only a fallback
  // and stays unmarked.
  if (bank == 0) {
    if (std::string single = manager.GetInstrDesc(kSingleInstrumentBank, program); !single.empty()) {
      return {std::move(single), true};
    }
    return {manager.GetInstrDesc(0, program), false};
  }
  if (std::string own = manager.GetInstrDesc(bank, program); !own.empty()) return {std::move(own), true};
  if (std::string single = manager.GetInstrDesc(kSingleInstrumentBank, program); !single.empty()) {
    return {std::move(single), false};
  }
  return {manager.GetInstrDesc(0, program), false};
}

// ---- Loading ---------------------------------------------------------------------

LoadResult SoundsController::LoadFileIntoBank(int bank, std::string_view path) {
  const FileKind kind = KindOf(path);
  // Nothing reaches the manager for a file it has no load for: such a file
  // is not "loaded", and nothing may be recorded for it.
  if (kind == FileKind::Other) {
    ShowError("Cannot load " + UpperFileName(path) +
              ": only SoundFont banks (.SBK, .SF2), wave files (.WAV) and virtual SoundFonts (.VSF) can be "
              "loaded into the card.");
    return {LoadResult::Status::Refused, 0};
  }
  // Refused means that the manager was not asked to load; the code beside it is then 0 and says
  // nothing.
  if (!CheckManagerPath(path)) return {LoadResult::Status::Refused, 0};
  SoundsView& view = parts_.view;
  // The spin box moves first because everything read back below, also in RefreshBankDisplay, goes
  // by its value.
  view.SetSpinBank(bank);
  SendLoad(kind, bank, path);
  // Kept in a variable now, because the questions put to the manager further down may replace its
  // error code.
  const std::int32_t result = parts_.manager.AweManError();
  if (result == 0 && kind != FileKind::VirtualSoundFont) {
    const int shown = view.SpinBankValue();
    view.SetLSBKdescr(parts_.manager.GetSbk(shown));
    // Only a bank file is recorded as the user bank's file. A wave refreshes the description but
    // leaves the recorded name alone, and a virtual SoundFont skips this block altogether.
    if (kind == FileKind::SoundFontBank) RecordLoadedBank(shown, path);
  }
  // Runs after a failed load too, so the page shows what the card holds now and not what was asked
  // for.
  RefreshBankDisplay();
  if (result != 0) return {LoadResult::Status::ManagerFailed, result};
  return {LoadResult::Status::Loaded, 0};
}

// `bank` matters only for a SoundFont bank: a wave goes to the bank given by SUBankValue, and a
// virtual SoundFont is passed without a bank.
void SoundsController::SendLoad(FileKind kind, int bank, std::string_view path) {
  SoundsManager& manager = parts_.manager;
  switch (kind) {
    case FileKind::SoundFontBank:
      manager.LoadSbk(bank, path);
      break;
    case FileKind::Wave: {
      // The wave becomes the instrument of the current keyboard's bank and
      // selected program (the keyboard's program when the list has none).
      int program = parts_.programs.UInstrIndex();
      if (program < 0) program = parts_.keyboards.Keyboards().Current().program;
      manager.LoadWav(parts_.programs.SUBankValue(), program, path);
      break;
    }
    case FileKind::VirtualSoundFont:
      manager.LoadVsf(path);
      break;
    // LoadFileIntoBank turns such files away before it gets here; the case keeps the switch
    // complete.
    case FileKind::Other:
      break;
  }
}

void SoundsController::RecordLoadedBank(int bank, std::string_view path) {
  parts_.view.SetLSBKFile(UpperFileName(path));
  WriteDriverSetting(driver_ini::kUserBankSection, UserBankKeyOf(bank), path);
}

// A path longer than one string of the bridge would reach the manager cut,
// naming another file.
bool SoundsController::CheckManagerPath(std::string_view path) {
  // The limit itself still fits: a path of exactly kMaxManagerText characters is accepted.
  if (path.size() <= kMaxManagerText) return true;
  ShowError("Cannot load " + UpperFileName(path) + ": its path is longer than " + std::to_string(kMaxManagerText) +
            " characters, more than the card's manager can be given.");
  return false;
}

void SoundsController::LoadAsSynth(int emulation, std::string_view path) {
  if (path.empty()) return;
  // -1 stands for the emulation selected in the list: with the third entry selected it becomes 2.
  // If the list has no selection, the range check below ends the call without a message.
  if (emulation == -1) emulation = parts_.view.SelectSynIndex();
  if (emulation < 0 || emulation >= kEmulationCount) return;
  if (!CheckManagerPath(path)) return;
  {
    // Replacing the active emulation's file loads it at once.
    const auto busy = parts_.view.ShowBusyCursor();
    parts_.manager.SetSynthPath(emulation, path);
    // Leaving here keeps the list text, the selection and the recorded path as they were before
    // the attempt.
    if (ManagerFailed()) return;
  }
  parts_.view.SetSelectSynItemText(emulation, FileNameOf(path));
  // Has to come before SelectSynChange, which takes the emulation to activate from the list's
  // selection.
  parts_.view.SetSelectSynIndex(emulation);
  SelectSynChange();
  WriteDriverSetting(driver_ini::kAwe32Section, EmulationPathKey(emulation), path);
}

// ---- Handlers ----------------------------------------------------------------------

void SoundsController::SBKFileBoxDblClick() {
  const std::string path = parts_.view.SelectedPath();
  if (path.empty()) return;
  OutputLink& output = parts_.output;
  // Remembers whether there was an output to end, so that a load with entry 0 or none selected
  // does not open one afterwards.
  const bool reopen = output.SelectedOutputEntry() > 0;
  if (reopen) output.EndMidi();
  {
    const auto busy = parts_.view.ShowBusyCursor();
    // The result is not looked at: the steps below must run after a failed load as well, or the
    // output ended above would stay closed.
    LoadFileIntoBank(parts_.view.SpinBankValue(), path);
  }
  parts_.keyboards.SendKeyboardPrograms(false);
  if (reopen) output.LMidiDevsChange();
}

void SoundsController::SBanknoUpClick() {
  RefreshBankDisplay();
  SoundsView& view = parts_.view;
  // Emptied first, so that a bank without a record, or a page without a settings file, does not
  // keep showing the previous bank's file name.
  view.SetLSBKFile("");
  if (!parts_.driver_settings) return;
  const std::string recorded =
      parts_.driver_settings->ReadText(driver_ini::kUserBankSection, UserBankKeyOf(view.SpinBankValue()));
  if (!recorded.empty()) view.SetLSBKFile(UpperFileName(recorded));
}

void SoundsController::BSBKClearClick() {
  SoundsView& view = parts_.view;
  const int bank = view.SpinBankValue();
  {
    const auto busy = view.ShowBusyCursor();
    parts_.manager.ClearSbk(bank);
    // Labels and record are emptied only when the bank was really cleared. The empty value written
    // here is what SBanknoUpClick later reads as "no file recorded".
    if (!ManagerFailed()) {
      view.SetLSBKdescr("");
      view.SetLSBKFile("");
      view.SetLNrInstr("");
      WriteDriverSetting(driver_ini::kUserBankSection, UserBankKeyOf(bank), "");
    }
    // Needed on both paths: it asks the card again, so after a failure the display still follows
    // what the manager reports.
    RefreshBankDisplay();
  }
  parts_.keyboards.SendKeyboardPrograms(false);
}

void SoundsController::SelectSynChange() {
  SoundsView& view = parts_.view;
  SoundsManager& manager = parts_.manager;
  const auto busy = view.ShowBusyCursor();
  const int emulation = view.SelectSynIndex();
  if (emulation < 0 || emulation >= kEmulationCount) return;
  manager.SelectSynBank(emulation);
  if (ManagerFailed()) {
    // The user's choice did not take effect, so the list goes back to the emulation the manager
    // reports, or to -1 if it cannot name one.
    view.SetSelectSynIndex(ActiveEmulation());
    return;
  }
  // The path is asked of the manager again, so the folder and the list text show the file it holds
  // for this emulation.
  const std::string path = manager.GetSynthPath(emulation);
  view.SetLSynth(SynthFolderText(path));
  view.SetSelectSynItemText(emulation, FileNameOf(path));
  view.SetSelectSynIndex(emulation);
  WriteDriverSetting(driver_ini::kAwe32Section, driver_ini::kSynthesizer, std::to_string(emulation));
  // Matches ListedProgramName, which looks into kSingleInstrumentBank only with new drivers. The
  // clearing comes before the refresh below, or the old names would be listed again.
  if (NewDrivers()) {
    // The single instruments of keyboards on bank 0 stood in for programs
    // of the emulation that is gone.
    for (int program = 0; program < kProgramCount; ++program) manager.ClearInstr(kSingleInstrumentBank, program);
  }
  RefreshBankDisplay();
  parts_.keyboards.SendKeyboardPrograms(false);
}

// `tag` is the emulation's index and is range-checked in LoadAsSynth, which also ignores an empty
// path.
void SoundsController::LS_USERClick(int tag) { LoadAsSynth(tag, text::ToUpper(parts_.view.SelectedPath())); }

void SoundsController::sbkSynthClick() { LoadAsSynth(-1, text::ToUpper(parts_.view.SelectedPath())); }

void SoundsController::SBKPopupPopup() {
  parts_.view.ShowMenuRules(MenuRulesFor(FileSelection::Of(parts_.view.SelectedPath())));
}

void SoundsController::SBKFileBoxClick() {
  const std::string path = parts_.view.SelectedPath();
  // The information window follows the selection only while it is open; sbkInfoClick is what opens
  // it. An empty selection leaves its contents alone but still updates the buttons below.
  if (!path.empty() && parts_.windows.InfoWindowVisible()) parts_.windows.ShowInInfoWindow(path);
  parts_.view.ShowButtonRules(ButtonRulesFor(FileSelection::Of(path)));
}

void SoundsController::sbkDelClick() {
  SoundsView& view = parts_.view;
  const std::string path = view.SelectedPath();
  if (path.empty()) return;
  const std::string question = UpperFileName(path) + " will be deleted !\r Are you sure ?";
  // Anything but Yes keeps the file, so No, Cancel and closing the box all count as a refusal.
  if (parts_.dialogs.MessageBoxNoCapture(question, dialogs::MessageKind::Confirmation,
                                         dialogs::Buttons::YesNoCancel) != dialogs::Answer::Yes) {
    return;
  }
  parts_.files.Delete(path);  // a failure shows as the file still listed
  view.ReloadFiles();
  // Asks the view for its selection again, because `path` names the file that was just to be
  // deleted.
  view.ShowButtonRules(ButtonRulesFor(FileSelection::Of(view.SelectedPath())));
}

void SoundsController::sbkWavClick() {
  const std::string path = parts_.view.SelectedPath();
  if (!path.empty()) parts_.wave_player.Play(path);
}

void SoundsController::sbkInfoClick() {
  const std::string path = parts_.view.SelectedPath();
  if (!path.empty()) parts_.windows.ShowInInfoWindow(path);
}

void SoundsController::sbkEditClick() {
  const std::string path = parts_.view.SelectedPath();
  if (path.empty()) return;
  // A virtual SoundFont opens in the program's own editor; any other kind is handed to an external
  // one.
  if (KindOf(path) == FileKind::VirtualSoundFont) {
    parts_.windows.OpenVsfForEditing(path);
  } else {
    parts_.windows.EditExternally(path);
  }
}

void SoundsController::bVSFClick() { parts_.windows.ShowVsfWindow(); }

void SoundsController::SbMoreClick() {
  const ScreenPoint origin = parts_.view.MainWindowOrigin();
  parts_.view.PopUpSBKPopup({origin.x + kMoreMenuOffset.x, origin.y + kMoreMenuOffset.y});
}

void SoundsController::SpeedButton4Click() { parts_.windows.ShowPlayScriptEditor(); }

// ---- The user-bank SysEx message ----------------------------------------------------

std::optional<sysex::Message> SoundsController::UserBankMessage(std::string_view path, bool for_sending) {
  const int bank = parts_.view.SpinBankValue();
  sysex::BuildResult built = sysex::BuildUserBankSysEx(static_cast<std::uint8_t>(bank & 0xFF), path);
  const std::string name = UpperFileName(path);
  // Every error case shows its own message before returning nullopt, so the callers simply stop
  // without reporting anything more.
  switch (built.error) {
    case sysex::BuildError::None:
      break;
    case sysex::BuildError::PathTooLong:
      ShowError("The path of " + name + " is longer than " + std::to_string(sysex::kMaxUserBankPath) +
                " characters, more than a user-bank message can carry.");
      return std::nullopt;
    case sysex::BuildError::PathNotSevenBit:
      ShowError("The path of " + name +
                " holds characters beyond plain ASCII, which a user-bank message cannot carry.");
      return std::nullopt;
    case sysex::BuildError::ValueNotSevenBit:
      ShowError("User bank " + std::to_string(bank) + " cannot be named in a user-bank message.");
      return std::nullopt;
  }
  // The size limit holds for sending only, so a message that SyxSendClick refuses here can still
  // be saved by SBKSysExClick. A message of exactly kMaxSentSysEx bytes may be sent.
  if (for_sending && built.message.size() > kMaxSentSysEx) {
    ShowError("The path of " + name + " is too long to be sent: the message would have " +
              std::to_string(built.message.size()) + " bytes, and at most " + std::to_string(kMaxSentSysEx) +
              " can be sent at once.");
    return std::nullopt;
  }
  // The message is a member of `built`, not a local of its own, so without std::move the return
  // would copy it.
  return std::move(built.message);
}

void SoundsController::SBKSysExClick() {
  SoundsView& view = parts_.view;
  const std::string path = view.SelectedPath();
  if (path.empty()) return;
  // Built before the file dialog opens, so a path that cannot be carried is reported before the
  // user has chosen a name.
  const std::optional<sysex::Message> message = UserBankMessage(path, false);
  if (!message) return;
  dialogs::FileRequest request;
  request.mode = dialogs::FileDialogMode::Save;
  request.title = "Save SysEx for loading " + FileNameOf(path);
  if (UpperExtensionOf(path) != ".VSF") request.title += " as user bank " + std::to_string(view.SpinBankValue());
  request.filter = std::string(kSysExFilter);
  request.folder = view.Folder();
  // For "PIANO.SF2" the dialog proposes "PIANO.syx".
  request.file_name = Stem(path) + std::string(kSysExExtension);
  request.default_extension = std::string(kSysExExtension);
  request.overwrite_prompt = true;
  const std::optional<std::string> target = parts_.dialogs.ChooseFile(request);
  if (!target) return;
  // WriteSyx returns a text only when writing failed; an empty optional means success.
  if (const std::optional<std::string> error = parts_.files.WriteSyx(*target, *message)) {
    ShowError("Cannot write " + *target + ": " + *error);
  }
}

void SoundsController::SyxSendClick() {
  const std::string path = parts_.view.SelectedPath();
  if (path.empty()) return;
  // Checked before the message is built, so the missing device is the first thing the user hears
  // about.
  if (!parts_.output.MidiOpen()) {
    ShowError(
        "Send SysEx: no MIDI output device is open, so the message has nowhere to go. Choose the device that "
        "carries it out (\"AWE32 Special SysEx driver\") in \"MIDI Out:\" first.");
    return;
  }
  const std::optional<sysex::Message> message = UserBankMessage(path, true);
  if (message) parts_.output.MidiSysEx(*message);
}

void SoundsController::SbkDriveNotReady(char letter) {
  ShowError(std::string("Drive ") + letter + ": cannot be read: there is no disc in it, or its folder is missing.");
}

// ---- Settings and messages --------------------------------------------------------

bool SoundsController::WriteDriverSetting(std::string_view section, std::string_view key, std::string_view value) {
  // Both ways of failing show a box and return false; a SettingsError does not leave this method.
  // The handlers here ignore the result, so a failed write does not undo a load or a clear that
  // the card has already done.
  if (!parts_.driver_settings) {
    ShowError("SBWIN.INI is not open: nothing was recorded there.");
    return false;
  }
  try {
    parts_.driver_settings->WriteText(section, key, value);
    return true;
  } catch (const settings::SettingsError& error) {
    // The exception's text is UTF-8 while the message boxes take Windows-1252; the conversion is
    // lossy, so characters without a counterpart do not survive it.
    ShowError(text::Utf8ToCp1252Lossy(error.what()));
    return false;
  }
}

void SoundsController::ShowError(std::string_view text) {
  parts_.dialogs.MessageBoxNoCapture(text, dialogs::MessageKind::Error);
}

}  // namespace vantel::sounds
