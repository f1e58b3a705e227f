/*
 * Turns the editor window's events into changes of one script held in memory: its lines, one
 * selection flag per line, the file path, the label and the modified flag. A drop or the add
 * button goes through BuildScriptLine, which either moves the selected line or has CommandLine
 * make text from the current kind and controls and then inserts it. Edits set the modified flag,
 * and New, Open and closing first pass SaveIfModified, which can stop them. Changes to lines or
 * label reach the window through Refresh. Dialogs are opened under a DialogOpen guard, which works
 * with FormActivate and FormDeactivate to settle who controls PC-key capture.
 */
#include "app/playscript/editor/playscript_editor.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/playscript/script_format.hpp"

namespace vantel::playscript {
namespace {

using dialogs::Answer;
using dialogs::Buttons;
using dialogs::MessageKind;

constexpr std::string_view kOpenTitle = "Open a MIDI PlayScript file for editing";
constexpr std::string_view kOpenFilter = "Midi PlayScript file|*.mps";
constexpr std::string_view kSaveTitle = "Save MIDI PlayScript file";
constexpr std::string_view kSaveFilter = "Midi PlayScript File|*.mps";
constexpr std::string_view kAnyScript = "*.mps";
constexpr int kMaxBank = 127;
constexpr int kMaxInstrument = 127;
constexpr std::size_t kShortestMciCommand = 5;

// These are indexes into kCommandKinds, so reordering that table means changing them too. Kinds 0
// to 4 take a file; CommandLine writes 1, 2 and 3 as plain numbers.
constexpr int kLoadSoundFont = 0;
constexpr int kLastFileKind = 4;
constexpr int kSetMixer = 5;
constexpr int kClearBank = 6;
constexpr int kPause = 7;
constexpr int kMciCommand = 8;

// Every view call has somewhere to go before the window exists.
class NoView final : public PlayScriptView {
 public:
  void ShowLines(const std::vector<std::string>&, const std::vector<bool>&) override {}
  void ShowLabel(std::string_view) override {}
  void ShowPanels(const CommandPanels&) override {}
  void EnableAdd(bool) override {}
  void EmptyEdit1() override {}
  void SetScriptExtent(int) override {}
  // The default inputs hold no selected path, so without a window a file kind makes no line.
  CommandInputs ReadInputs() const override { return {}; }
};

// The folder of a DOS path with its trailing "\"; empty when it has none.
std::string FolderOf(std::string_view dos_path) {
  // A colon also ends the folder part: "C:\A\X.MPS" gives "C:\A\" and "C:X.MPS" gives "C:".
  const std::size_t separator = dos_path.find_last_of("\\:");
  return separator == std::string_view::npos ? std::string() : std::string(dos_path.substr(0, separator + 1));
}

// The panels a kind shows, changed from what was shown before: each kind
// sets only what it needs, the rest stays as it was.
CommandPanels PanelsFor(int kind, CommandPanels panels) {
  // The index is not checked here; FTypeChange rejects a kind outside the table before calling.
  panels.mask = kCommandKinds[static_cast<std::size_t>(kind)].mask;
  panels.pFiles = kind <= kLastFileKind;
  panels.pClear = !panels.pFiles;
  // File kinds fall to the default and leave the settings controls untouched, as their panel is
  // hidden. Because values carry over, a kind must set again what another one changes: Pause
  // lowers SpBankMinimum to 0, so Clear bank puts it back to 1.
  switch (kind) {
    case kSetMixer:
      panels.LText = "- Current Vantel mixer settings -";
      panels.Edit1Visible = panels.SpBankVisible = panels.SpInstrVisible = false;
      panels.LBankVisible = panels.LInstrVisible = false;
      break;
    case kClearBank:
      panels.SpBankMinimum = 1;
      panels.LBank = "Bank Index";
      panels.SpBankVisible = panels.LBankVisible = panels.SpInstrVisible = panels.LInstrVisible = true;
      panels.Edit1Visible = false;
      panels.LText = "To clear an entire bank, set the Instrument index to -1";
      break;
    case kPause:
      panels.SpBankMinimum = 0;
      panels.LBank = "Seconds:";
      panels.SpBankVisible = panels.LBankVisible = true;
      panels.LInstrVisible = panels.SpInstrVisible = panels.Edit1Visible = false;
      panels.LText = "To pause until your confirmation, set duration to 0";
      break;
    case kMciCommand:
      panels.SpBankMinimum = 0;
      panels.LText = "Enter MCI command string:";
      panels.Edit1Visible = true;
      panels.LBank = "Seconds:";
      panels.LBankVisible = panels.SpBankVisible = panels.LInstrVisible = panels.SpInstrVisible = false;
      break;
    default:
      break;
  }
  panels.LdBank = kind == kLoadSoundFont;
  return panels;
}

// Joins the ten values with commas in the order of MixerValues; its defaults give "MIXER
// 1,0,0,0,0,0,0,0,0,0".
std::string MixerLine(const MixerValues& v) {
  std::string line = "MIXER ";
  const int values[] = {v.MixerGetGain, v.SldMaster, v.sldTreble, v.sldBass, v.sldDAC,
                        v.SldMidi,      v.STreble,   v.SBass,     v.SLineIn, v.SCD};
  for (std::size_t i = 0; i < std::size(values); ++i) {
    if (i > 0) line += ',';
    line += std::to_string(values[i]);
  }
  return line;
}

}  // namespace

std::string FileNameOf(std::string_view dos_path) {
  const std::size_t separator = dos_path.find_last_of("\\:");
  return std::string(separator == std::string_view::npos ? dos_path : dos_path.substr(separator + 1));
}

PlayScriptEditor::PlayScriptEditor(PlayScriptEditorParts parts) : parts_(parts) {
  // The form starts on "Load SoundFont" and shows what that kind needs,
  // the bank the file is loaded into among it.
  panels_ = PanelsFor(kLoadSoundFont, panels_);
}

PlayScriptView& PlayScriptEditor::View() const {
  // Shared by all editors, which works because NoView holds no state. Callers therefore need no
  // null check.
  static NoView no_view;
  return view_ != nullptr ? *view_ : no_view;
}

// Stores the pointer first, so the calls below reach the new window. With nullptr they go to
// NoView and do nothing.
void PlayScriptEditor::SetView(PlayScriptView* view) {
  view_ = view;
  Refresh();
  View().ShowPanels(panels_);
  View().EnableAdd(add_enabled_);
}

void PlayScriptEditor::Refresh() {
  View().ShowLines(lines_, selected_);
  View().ShowLabel(label_);
}

PlayScriptEditor::DialogOpen::DialogOpen(PlayScriptEditor& editor) : editor_(editor) { ++editor_.dialog_depth_; }

PlayScriptEditor::DialogOpen::~DialogOpen() {
  // The dialogs service has handed capture back to the check box; when the
  // editor got the focus back while the dialog was closing, it stays off.
  if (--editor_.dialog_depth_ == 0 && editor_.active_) editor_.parts_.capture.SetCaptureKeys(false);
}

dialogs::Answer PlayScriptEditor::Ask(std::string_view text, MessageKind kind, Buttons buttons) {
  // The guard lives until the function returns, so it spans the whole dialog call and is released
  // on an exception too.
  const DialogOpen open(*this);
  return parts_.dialogs.MessageBoxNoCapture(text, kind, buttons);
}

std::optional<std::string> PlayScriptEditor::ChooseFile(const dialogs::FileRequest& request) {
  const DialogOpen open(*this);
  return parts_.dialogs.ChooseFile(request);
}

void PlayScriptEditor::ShowError(std::string_view text) { Ask(text, MessageKind::Error, Buttons::Ok); }

void PlayScriptEditor::SetSelection(std::vector<bool> selected) {
  // Keeps exactly one flag per line, whatever length the caller passes: missing flags become
  // unselected and surplus ones are dropped. DeleteSelected indexes both vectors together and
  // relies on this.
  selected.resize(lines_.size(), false);
  selected_ = std::move(selected);
}

std::size_t PlayScriptEditor::SelectedCount() const {
  return static_cast<std::size_t>(std::count(selected_.begin(), selected_.end(), true));
}

// ---- The command kind and the file list -----------------------------------------

void PlayScriptEditor::FTypeChange(int kind) {
  if (kind < 0 || kind >= static_cast<int>(kCommandKinds.size())) return;
  kind_ = kind;
  panels_ = PanelsFor(kind, panels_);
  // Settings kinds can be added at once. File kinds start disabled, even if a file is still
  // selected in the list, until FListClick sees a selection.
  add_enabled_ = kind > kLastFileKind;
  View().ShowPanels(panels_);
  View().EnableAdd(add_enabled_);
  if (kind == kMciCommand) View().EmptyEdit1();
}

void PlayScriptEditor::FListClick() {
  // The add button stays enabled for settings kinds, so a click in the file list must not change
  // it.
  if (kind_ > kLastFileKind) return;
  add_enabled_ = !View().ReadInputs().selected_path.empty();
  View().EnableAdd(add_enabled_);
}

bool PlayScriptEditor::FListMouseDown() const {
  return panels_.pFiles && !View().ReadInputs().selected_path.empty();
}

bool PlayScriptEditor::pClearMouseDown() const { return panels_.pClear; }

// ---- Building lines ---------------------------------------------------------------

std::string PlayScriptEditor::CommandLine() {
  // One snapshot of the controls is used for the whole line.
  const CommandInputs in = View().ReadInputs();
  if (kind_ <= kLastFileKind) {
    const std::string file = !panels_.pFiles ? std::string()
                             : in.include_full_path ? in.selected_path
                                                    : in.selected_name;
    if (file.empty()) return {};
    switch (kind_) {
      case kLoadSoundFont:
        // With bank 1 and C:\A.SF2 this gives "LOAD 1,C:\A.SF2". A bank of 200 is written as 127.
        return "LOAD " + std::to_string(std::clamp(in.SBank, 0, kMaxBank)) + "," + file;
      case 1:
        return "LOAD " + file;
      case 2:
      case 3:
        return "PLAY " + file;
      default:
        return "FXLOAD " + file;
    }
  }
  switch (kind_) {
    case kSetMixer: {
      const std::optional<MixerValues> values = parts_.mixer.CurrentMixerValues();
      // The error box is shown here, and the empty result then makes BuildScriptLine stop without
      // a second message.
      if (!values) {
        ShowError("Cannot read the mixer settings: no card mixer is open.");
        return {};
      }
      return MixerLine(*values);
    }
    case kClearBank: {
      // Bank 3 with instrument -1 gives "CLEAR 3", the whole bank; with instrument 200 it gives
      // "CLEAR 3,127".
      const std::string bank = "CLEAR " + std::to_string(std::clamp(in.SpBank, 1, kMaxBank));
      if (in.SpInstr < 0) return bank;
      return bank + "," + std::to_string(std::min(in.SpInstr, kMaxInstrument));
    }
    case kPause:
      // Zero seconds is written without a number, the form that waits for the user's confirmation.
      return in.SpBank > 0 ? "PAUSE " + std::to_string(in.SpBank) : "PAUSE";
    default:
      // Counts bytes of the text as typed, spaces included: four make no line, five do.
      return in.Edit1.size() >= kShortestMciCommand ? "MCI " + in.Edit1 : std::string();
  }
}

void PlayScriptEditor::BuildScriptLine(DragSource source, int position) {
  // Dragging within the list only reorders it, so neither the controls nor the line limit matter.
  if (source == DragSource::LScript) {
    MoveSelectedLine(position);
    return;
  }
  std::string line = CommandLine();
  if (line.empty()) return;
  // A line break would make two lines of one when the script is read back.
  if (line.find_first_of("\r\n") != std::string::npos) {
    ShowError("A script line cannot hold a line break.");
    return;
  }
  if (lines_.size() >= kMaxScriptLines) {
    ShowError("A PlayScript holds at most " + std::to_string(kMaxScriptLines) + " lines.");
    return;
  }
  InsertLine(std::move(line), position);
}

void PlayScriptEditor::InsertLine(std::string line, int position) {
  // Negative positions are raised to 0 before the cast; otherwise they would turn into huge
  // unsigned values and land at the end. Positions past the end append.
  const auto at = static_cast<std::ptrdiff_t>(std::clamp<std::size_t>(
      static_cast<std::size_t>(std::max(position, 0)), 0, lines_.size()));
  lines_.insert(lines_.begin() + at, std::move(line));
  // Inserted at the same index as the line, so the existing selection stays with its lines.
  selected_.insert(selected_.begin() + at, false);
  modified_ = true;
  Refresh();
}

void PlayScriptEditor::MoveSelectedLine(int position) {
  // Exactly one selected line is needed, which also guarantees that the list is not empty and
  // size() - 1 below cannot wrap.
  if (position < 0 || SelectedCount() != 1) return;
  const auto from = static_cast<std::size_t>(std::find(selected_.begin(), selected_.end(), true) - selected_.begin());
  const std::size_t to = std::min(static_cast<std::size_t>(position), lines_.size() - 1);
  if (from != to) {
    std::string line = std::move(lines_[from]);
    // The target is the line's index after the move. With A, B, C, D, moving A to 2 leaves B, C, D
    // after the erase, and inserting at 2 gives B, C, A, D. The largest target, size - 1, is then
    // the end of the shortened list and still valid.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(from));
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(to), std::move(line));
    modified_ = true;
  }
  selected_.assign(lines_.size(), false);
  selected_[to] = true;
  Refresh();
}

// ---- Dragging and the list's keys ---------------------------------------------------

bool PlayScriptEditor::LScriptDragOver(DragSource source) const {
  if (source == DragSource::None) return false;
  return source != DragSource::LScript || SelectedCount() <= 1;
}

void PlayScriptEditor::LScriptDragDrop(DragSource source, int row) {
  if (!LScriptDragOver(source)) return;
  const int count = static_cast<int>(lines_.size());
  int position = row;
  // A drop outside the rows means the end. With three lines that is index 2 for a moved line,
  // which is already counted, and 3 for a new one.
  if (row < 0 || row >= count) position = source == DragSource::LScript ? count - 1 : count;
  BuildScriptLine(source, position);
}

// Goes straight to BuildScriptLine, since LScriptDragDrop refuses the source None.
void PlayScriptEditor::btAddClick() { BuildScriptLine(DragSource::None, static_cast<int>(lines_.size())); }

void PlayScriptEditor::LScriptKeyDown(std::uint16_t key) {
  if (key != kVkDelete) return;
  const std::size_t count = SelectedCount();
  if (count == 0) return;
  // A single line is deleted without asking; for several, any answer but Yes keeps them.
  if (count > 1 && Ask("Delete selected commands?", MessageKind::Confirmation, Buttons::YesNoCancel) != Answer::Yes) {
    return;
  }
  DeleteSelected();
}

void PlayScriptEditor::DeleteSelected() {
  std::vector<std::string> kept;
  kept.reserve(lines_.size());
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    // Moves the text out, leaving lines_ unusable until it is replaced after the loop.
    if (!selected_[i]) kept.push_back(std::move(lines_[i]));
  }
  lines_ = std::move(kept);
  selected_.assign(lines_.size(), false);
  modified_ = true;
  Refresh();
}

// ---- Files ---------------------------------------------------------------------------

bool PlayScriptEditor::SaveIfModified() {
  if (!modified_) return true;
  switch (Ask(label_ + " was modified. Save?", MessageKind::Confirmation, Buttons::YesNoCancel)) {
    case Answer::Yes:
      // Only a script that is safe on disk may be replaced.
      return mpsSaveClick();
    case Answer::No:
      return true;
    default:
      return false;
  }
}

bool PlayScriptEditor::WriteTo(const std::string& dos_path) {
  if (const std::optional<std::string> error = WriteScriptFile(dos_path, lines_)) {
    ShowError(*error);
    return false;
  }
  // Cleared only after a successful write, so a failed save still leads to the modified question
  // later.
  modified_ = false;
  return true;
}

bool PlayScriptEditor::mpsSaveClick() {
  if (lines_.empty()) return true;
  if (path_.empty()) return mpsSaveAsClick();
  return WriteTo(path_);
}

bool PlayScriptEditor::mpsSaveAsClick() {
  dialogs::FileRequest request;
  request.mode = dialogs::FileDialogMode::Save;
  request.title = kSaveTitle;
  request.filter = kSaveFilter;
  request.folder = FolderOf(path_);
  request.file_name = path_.empty() ? std::string(kAnyScript) : FileNameOf(path_);
  request.default_extension = ".mps";
  request.overwrite_prompt = true;
  std::optional<std::string> chosen = ChooseFile(request);
  // The path and label change only once the file is written. After a cancel or a failed write the
  // script keeps its former file.
  if (!chosen || !WriteTo(*chosen)) return false;
  path_ = std::move(*chosen);
  label_ = FileNameOf(path_);
  Refresh();
  return true;
}

void PlayScriptEditor::mpsNewClick() {
  // False covers a cancelled question, a cancelled save dialog and a failed write; in each case
  // the current script stays as it is.
  if (!SaveIfModified()) return;
  lines_.clear();
  selected_.clear();
  label_ = kNewLabel;
  path_.clear();
  modified_ = false;
  Refresh();
}

void PlayScriptEditor::bvOpenClick() {
  if (!SaveIfModified()) return;
  dialogs::FileRequest request;
  request.mode = dialogs::FileDialogMode::Open;
  request.title = kOpenTitle;
  request.filter = kOpenFilter;
  request.folder = FolderOf(path_);
  request.file_name = kAnyScript;
  std::optional<std::string> chosen = ChooseFile(request);
  if (chosen) {
    // Read into a separate object, so a file that cannot be read leaves the edited script, its
    // path and its modified flag intact.
    ScriptRead read = ReadScriptFile(*chosen);
    if (read.error) {
      ShowError(*read.error);
    } else {
      lines_ = std::move(read.lines);
      selected_.assign(lines_.size(), false);
      modified_ = false;
      path_ = std::move(*chosen);
    }
  }
  // A new script keeps its label: it has no file name to show.
  if (!path_.empty()) label_ = FileNameOf(path_);
  Refresh();
}

// ---- The window ----------------------------------------------------------------------

void PlayScriptEditor::FormShow() {
  View().SetScriptExtent(kScriptExtent);
  // The player's script is taken over only into an empty editor, so showing the window again does
  // not overwrite lines being edited.
  if (!lines_.empty() || !parts_.player.ScriptLoaded()) return;
  path_ = parts_.player.ScriptPath();
  label_ = FileNameOf(path_);
  lines_ = parts_.player.ScriptLines();
  selected_.assign(lines_.size(), false);
  modified_ = false;
  Refresh();
}

bool PlayScriptEditor::FormClose() { return SaveIfModified(); }

void PlayScriptEditor::FormActivate() {
  active_ = true;
  // While a dialog is open only active_ is recorded, and the DialogOpen destructor acts on it.
  if (dialog_depth_ == 0) parts_.capture.SetCaptureKeys(false);
}

void PlayScriptEditor::FormDeactivate() {
  active_ = false;
  // Leaving for another window returns capture to the check box's setting; leaving for the
  // editor's own dialog must not.
  if (dialog_depth_ == 0) parts_.capture.SetCaptureKeys(parts_.capture.CaptureChecked());
}

void PlayScriptEditor::HandleMciNotify(const win::Message& message) {
  // Other notification codes are ignored here and leave the player's pending state unchanged.
  if (message.message == kMmMciNotify && message.wParam == kMciNotifySuccessful) parts_.player.MciPlayCompleted();
}

}  // namespace vantel::playscript
