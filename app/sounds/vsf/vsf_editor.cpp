/*
 * Holds the list of Virtual SoundFont lines and carries out the commands on it: file handling,
 * editing, sorting, and loading into the card. The lines, their selection flags and the current
 * index belong together, so an operation that adds, removes or moves lines adjusts the other two
 * and then calls Refresh to show the result. A modified flag makes SaveIfModified ask before
 * another file is opened or a new list begun. The path and its unconfirmed flag decide whether a
 * save writes directly, asks first or opens the dialog. SetSelection must have delivered the
 * user's selection before commands that depend on it run.
 */
#include "app/sounds/vsf/vsf_editor.hpp"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <span>

#include "app/sounds/sounds_manager.hpp"
#include "app/sounds/vsf/vsf_file.hpp"
#include "bridge/vsf_line.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::sounds {
namespace {

using dialogs::Answer;
using dialogs::Buttons;
using dialogs::MessageKind;

constexpr std::string_view kFormSection = "Form positions";
constexpr std::string_view kFormKey = "VSF";
constexpr std::string_view kSaveTitle = "Save Virtual SoundFont file";
constexpr std::string_view kSaveFilter = "Virtual SoundFont|*.vsf";
constexpr std::string_view kOpenTitle = "Open a virtual soundfont file";
constexpr std::string_view kOpenFilter = "Virtual SoundFonts|*.vsf|.AWB files|*.awb";
constexpr std::string_view kAnyVsf = "*.vsf";

// Every view call has somewhere to go before the window exists.
class NoView final : public VsfView {
 public:
  void ShowLines(const std::vector<std::string>&, const std::vector<bool>&, int) override {}
  void ShowFileLabel(std::string_view) override {}
  void ShowIndexes(int, int) override {}
  void ShowWindow() override {}
  void SetBusyCursor(bool) override {}
};

// Shows the hourglass for the length of a scope, so early returns and exceptions also take it
// away. It keeps a reference to the view, which therefore must not be destroyed within that scope.
class BusyCursor {
 public:
  explicit BusyCursor(VsfView& view) : view_(view) { view_.SetBusyCursor(true); }
  ~BusyCursor() { view_.SetBusyCursor(false); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  VsfView& view_;
};

// A view of the line's own bytes without a copy: valid only while the line exists unchanged.
std::span<const std::uint8_t> Bytes(std::string_view line) {
  return {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()};
}

// 7 becomes "007". Callers keep the value within 0..kMaxIndex, so that the width is fixed.
std::string ThreeDigits(int value) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", value);
  return digits;
}

// The list box's order: by text, letters without regard to case; lines that
// differ only in case keep a fixed order.
bool ListOrder(const std::string& a, const std::string& b) {
  // Compared as unsigned, so that Windows-1252 letters from 0x80 up come after the ASCII ones
  // where char is signed.
  const auto upper_less = [](char x, char y) {
    return static_cast<unsigned char>(text::ToUpper(x)) < static_cast<unsigned char>(text::ToUpper(y));
  };
  // Neither line comes first only if they are equal apart from case; then the bytes decide, so
  // "ABC" comes before "abc".
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), upper_less)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), upper_less)) return false;
  return a < b;
}

// The part of a line that names its source: from its first "-" on, the
// whole line when it has none.
std::string_view SourcePart(std::string_view line) {
  const std::size_t dash = line.find('-');
  return dash == std::string_view::npos ? line : line.substr(dash);
}

// What Sort & check finds between neighbours `a` and `b`; empty for
// nothing.
std::string_view Finding(std::string_view a, std::string_view b) {
  // Seven characters cover both indexes: the bank at 0 to 2, one separating character, and the
  // instrument at 4 to 6.
  if (a.substr(0, 7) == b.substr(0, 7)) return "Duplicate index!";
  if (SourcePart(a) == SourcePart(b)) return "Duplicate preset!";
  return {};
}

}  // namespace

VsfEditor::VsfEditor(VsfEditorParts parts) : parts_(parts) {}

// Callers need no null check: without a window the calls land in one shared object that ignores
// them.
VsfView& VsfEditor::View() const {
  static NoView no_view;
  return view_ != nullptr ? *view_ : no_view;
}

// A newly attached window gets the current contents at once; null detaches.
void VsfEditor::SetView(VsfView* view) {
  view_ = view;
  Refresh();
}

void VsfEditor::Refresh() {
  View().ShowLines(lines_, selected_, item_index_);
  View().ShowFileLabel(label_);
}

void VsfEditor::ShowError(std::string_view text) {
  parts_.dialogs.MessageBoxNoCapture(text, MessageKind::Error, Buttons::Ok);
}

// Reports the refusal itself, so callers just return on false.
bool VsfEditor::HasRoomFor(std::size_t more) {
  if (lines_.size() + more <= vsf::kMaxLines) return true;
  ShowError("A Virtual SoundFont holds at most " + std::to_string(vsf::kMaxLines) + " lines.");
  return false;
}

// ---- The information window's link ----------------------------------------------

void VsfEditor::ShowVsfWindow() { View().ShowWindow(); }

void VsfEditor::AppendVsfLine(std::string_view line) {
  if (line.find_first_of("\r\n") != std::string_view::npos) {
    ShowError("A Virtual SoundFont line cannot hold a line break.");
    return;
  }
  if (!HasRoomFor(1)) return;
  lines_.emplace_back(line);
  selected_.push_back(false);
  modified_ = true;
  Refresh();
}

// ---- Files ---------------------------------------------------------------------------

bool VsfEditor::SaveIfModified() {
  // True means that the caller may discard the list: nothing was changed, the user declined to
  // save, or the save succeeded. A cancelled question, a cancelled file dialog or a failed write
  // gives false.
  if (!modified_) return true;
  switch (parts_.dialogs.MessageBoxNoCapture(label_ + " was modified. Save?", MessageKind::Confirmation,
                                             Buttons::YesNoCancel)) {
    case Answer::Yes:
      // Only a list that is safe on disk may be replaced.
      return vsfSaveClick();
    case Answer::No:
      return true;
    default:
      return false;
  }
}

bool VsfEditor::WriteTo(const std::string& dos_path) {
  // On failure the modified flag stays set, so the next attempt to discard the list asks again.
  if (const auto error = vsf::WriteVsfFile(dos_path, lines_)) {
    ShowError(*error);
    return false;
  }
  modified_ = false;
  path_unconfirmed_ = false;
  return true;
}

bool VsfEditor::vsfSaveClick() {
  if (lines_.empty()) return true;
  if (path_.empty()) return vsfSaveAsClick();
  // The path may have been derived from an .awb name rather than chosen by the user, so an
  // existing file there is replaced only after a Yes. Any other answer leads to the dialog for a
  // different name.
  if (path_unconfirmed_ && vsf::FileExists(path_) &&
      parts_.dialogs.MessageBoxNoCapture(dialogs::OverwriteQuestion(path_), MessageKind::Confirmation,
                                         Buttons::YesNo) != Answer::Yes) {
    return vsfSaveAsClick();
  }
  return WriteTo(path_);
}

bool VsfEditor::vsfSaveAsClick() {
  if (lines_.empty()) return true;
  dialogs::FileRequest request;
  request.mode = dialogs::FileDialogMode::Save;
  request.title = kSaveTitle;
  request.filter = kSaveFilter;
  request.folder = vsf::FolderOf(path_);
  request.file_name = path_.empty() ? std::string(kAnyVsf) : vsf::FileNameOf(path_);
  request.default_extension = ".vsf";
  request.overwrite_prompt = true;
  const std::optional<std::string> chosen = parts_.dialogs.ChooseFile(request);
  // The path and label change only after a successful write; a failure leaves the list tied to its
  // former file.
  if (!chosen || !WriteTo(*chosen)) return false;
  path_ = *chosen;
  label_ = vsf::FileNameOf(path_);
  Refresh();
  return true;
}

void VsfEditor::vsfNewClick() {
  if (!SaveIfModified()) return;
  lines_.clear();
  selected_.clear();
  item_index_ = -1;
  label_ = kNewFileLabel;
  path_.clear();
  path_unconfirmed_ = false;
  modified_ = false;
  Refresh();
}

bool VsfEditor::ReplaceFromFile(const std::string& dos_path) {
  // Read into a local first: if the file cannot be read, the present list, path and flags remain
  // as they were.
  vsf::LinesRead read = vsf::ReadVsfFile(dos_path);
  if (read.error) {
    ShowError(*read.error);
    return false;
  }
  lines_ = std::move(read.lines);
  selected_.assign(lines_.size(), false);
  item_index_ = -1;
  modified_ = false;
  path_ = dos_path;
  path_unconfirmed_ = false;
  label_ = vsf::FileNameOf(path_);
  Refresh();
  return true;
}

void VsfEditor::AppendFromAwb(const std::string& dos_path) {
  // The limit is the room left. Taking the smaller of size and maximum keeps the unsigned
  // subtraction from wrapping, so a full list gives 0.
  vsf::LinesRead read = vsf::ReadAwbFile(dos_path, vsf::kMaxLines - std::min(lines_.size(), vsf::kMaxLines));
  if (read.error) {
    ShowError(*read.error);
    return;
  }
  lines_.insert(lines_.end(), read.lines.begin(), read.lines.end());
  selected_.resize(lines_.size(), false);
  // The joined list exists in no file yet. Its path is made from the .awb name and marked
  // unconfirmed, so that vsfSaveClick asks before replacing a file there.
  modified_ = true;
  path_ = vsf::AwbTargetPath(dos_path);
  path_unconfirmed_ = true;
  label_ = vsf::FileNameOf(path_);
  Refresh();
}

void VsfEditor::bvOpenClick() {
  if (!SaveIfModified()) return;
  dialogs::FileRequest request;
  request.mode = dialogs::FileDialogMode::Open;
  request.title = kOpenTitle;
  request.filter = kOpenFilter;
  request.folder = vsf::FolderOf(path_);
  request.file_name = kAnyVsf;
  const std::optional<std::string> chosen = parts_.dialogs.ChooseFile(request);
  if (!chosen) return;
  // An .awb file is added to the lines already present, while any other extension replaces them.
  if (vsf::UpperExtension(*chosen) == ".AWB") {
    AppendFromAwb(*chosen);
  } else {
    ReplaceFromFile(*chosen);
  }
}

void VsfEditor::OpenVsfForEditing(std::string_view dos_path) {
  // Asked before the window is shown: if the user cancels, neither the window nor the list
  // changes.
  if (!SaveIfModified()) return;
  View().ShowWindow();
  ReplaceFromFile(std::string(dos_path));
}

// ---- Position ------------------------------------------------------------------------

settings::FormPosition VsfEditor::RestorePosition(settings::FormPosition current) const {
  return parts_.settings.ReadPosition(kFormSection, kFormKey, current);
}

void VsfEditor::SavePosition(settings::FormPosition position) {
  // The window calls this from its destructor, where an escaping exception would end the program,
  // so a failed write becomes a message.
  try {
    parts_.settings.WritePosition(kFormSection, kFormKey, position);
  } catch (const std::exception& error) {
    ShowError("The Virtual SoundFont window's position was not saved:\r" + text::Utf8ToCp1252Lossy(error.what()));
  }
}

// ---- The list ------------------------------------------------------------------------

void VsfEditor::SetSelection(std::vector<bool> selected, int item_index) {
  // Keeps one flag for each line even if the caller's count differs, and an index outside the list
  // becomes -1. Other methods index both vectors without checking again.
  selected.resize(lines_.size(), false);
  selected_ = std::move(selected);
  item_index_ = item_index >= 0 && static_cast<std::size_t>(item_index) < lines_.size() ? item_index : -1;
}

VsfMenuState VsfEditor::VSFPopPopup() const {
  const bool filled = !lines_.empty();
  // Filled governs the first three values and chosen the last three, in the order in which
  // VsfMenuState declares its members.
  const bool chosen = filled && std::find(selected_.begin(), selected_.end(), true) != selected_.end();
  return {filled, filled, filled, chosen, chosen, chosen};
}

void VsfEditor::vsfCommentClick() {
  // Checked before the question, so the user does not type a comment that cannot be added.
  if (!HasRoomFor(1)) return;
  const std::string comment =
      parts_.dialogs.AskName("Add a comment line", "Comment:", "", static_cast<int>(vsf::kMaxCommentLength));
  if (comment.empty()) return;
  lines_.insert(lines_.begin(), "*" + comment.substr(0, vsf::kMaxCommentLength));
  selected_.insert(selected_.begin(), false);
  // The new line goes to the top, so the current line moves down by one: index 2 becomes 3.
  if (item_index_ >= 0) ++item_index_;
  modified_ = true;
  Refresh();
}

void VsfEditor::vsfDeleteClick() {
  if (std::find(selected_.begin(), selected_.end(), true) == selected_.end()) return;
  if (parts_.dialogs.MessageBoxNoCapture("Selected entries will be deleted. Are you sure ?", MessageKind::Confirmation,
                                         Buttons::YesNoCancel) != Answer::Yes) {
    return;
  }
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    // The flags still have the old numbering here; they are reset only after the kept lines have
    // been gathered.
    if (!selected_[i]) kept.push_back(std::move(lines_[i]));
  }
  lines_ = std::move(kept);
  selected_.assign(lines_.size(), false);
  item_index_ = -1;
  modified_ = true;
  Refresh();
}

void VsfEditor::vsfSortClick() {
  if (lines_.empty()) return;
  std::vector<std::size_t> order(lines_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return ListOrder(lines_[a], lines_[b]); });
  std::vector<std::string> lines;
  std::vector<bool> selected;
  int item_index = -1;
  for (std::size_t place = 0; place < order.size(); ++place) {
    // Moving is possible because the comparisons are finished and each old number occurs once in
    // the order.
    lines.push_back(std::move(lines_[order[place]]));
    selected.push_back(selected_[order[place]]);
    if (static_cast<int>(order[place]) == item_index_) item_index = static_cast<int>(place);
  }
  lines_ = std::move(lines);
  selected_ = std::move(selected);
  item_index_ = item_index;

  // Compares neighbours in the sorted list and stops at the first finding, so each run reports at
  // most one.
  for (std::size_t i = 0; i + 1 < lines_.size(); ++i) {
    // Comments and blank lines are free text: they duplicate nothing.
    if (vsf::IsCommentOrBlank(lines_[i]) || vsf::IsCommentOrBlank(lines_[i + 1])) continue;
    const std::string_view finding = Finding(lines_[i], lines_[i + 1]);
    if (finding.empty()) continue;
    // The later line of the pair is selected and shown before the box opens, so the user can see
    // which one is meant. Selections made earlier remain.
    selected_[i + 1] = true;
    Refresh();
    parts_.dialogs.MessageBoxNoCapture(finding, MessageKind::Information, Buttons::Ok);
    return;
  }
  Refresh();
}

void VsfEditor::ApplyIndex(std::size_t first, int value, std::string_view what) {
  if (lines_.empty()) return;
  // Tested before the loop, so a refused value changes no line at all.
  if (value < 0 || value > vsf::kMaxIndex) {
    ShowError("The " + std::string(what) + " index must lie between 0 and " + std::to_string(vsf::kMaxIndex) + ".");
    return;
  }
  const std::string digits = ThreeDigits(value);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (!selected_[i] || vsf::IsCommentOrBlank(lines_[i])) continue;
    std::string& line = lines_[i];
    // Three characters are exchanged and the others keep their columns: with first 4 and value 7,
    // characters 4 to 6 become "007" and the text from 7 on is kept. A line that ends by then has
    // no rest.
    const std::string rest = line.size() > first + 3 ? line.substr(first + 3) : std::string();
    line = line.substr(0, first) + digits + rest;
    modified_ = true;
  }
  Refresh();
}

void VsfEditor::wrBankClick(int bank) { ApplyIndex(0, bank, "bank"); }
void VsfEditor::wrInstClick(int instrument) { ApplyIndex(4, instrument, "instrument"); }

void VsfEditor::LVBankClick() {
  // Without a current line the index fields keep their last values, as they do for comments and
  // for lines the parser refuses.
  if (item_index_ < 0) return;
  const std::string& line = lines_[static_cast<std::size_t>(item_index_)];
  if (vsf::IsCommentOrBlank(line)) return;
  try {
    const bridge::VsfEntry entry = bridge::ParseVsfEntry(Bytes(line));
    View().ShowIndexes(entry.bank, entry.program);
  } catch (const bridge::ConversionError&) {
    // A line the loader refuses has no indexes to show.
  }
}

// ---- The card -------------------------------------------------------------------------

void VsfEditor::bvTestClick() {
  std::size_t too_long = 0;
  std::string first_too_long;
  {
    // The inner block ends the hourglass before the display is refreshed and the error box may
    // open.
    BusyCursor busy(View());
    for (const std::string& line : lines_) {
      // A blank line carries nothing to load (and with the manager closed
      // each line sent would be one more "not open" box).
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      if (line.size() > vsf::kMaxLineLength) {
        // The count is raised after the comparison, so only the first long line is kept for the
        // message, while the rest of the list still loads.
        if (too_long++ == 0) first_too_long = line;
        continue;
      }
      parts_.card.LoadVsfInstr(line);
    }
  }
  // Done once after all lines, even if some were skipped: the bank display is renewed, and the
  // keyboards' programs are sent again without bank select.
  parts_.bank_display.RefreshBankDisplay();
  parts_.keyboards.SendKeyboardPrograms(false);
  if (too_long > 0) {
    ShowError(std::to_string(too_long) + " line(s) longer than " + std::to_string(vsf::kMaxLineLength) +
              " characters were not loaded, the first:\r" + first_too_long);
  }
}

int VsfEditor::TestedLine() const {
  if (item_index_ >= 0 && selected_[static_cast<std::size_t>(item_index_)]) return item_index_;
  const auto first = std::find(selected_.begin(), selected_.end(), true);
  return first == selected_.end() ? -1 : static_cast<int>(first - selected_.begin());
}

void VsfEditor::TestEntry(keyboard::KeyboardId keyboard) {
  const int index = TestedLine();
  if (index < 0) return;
  const std::string& line = lines_[static_cast<std::size_t>(index)];
  if (vsf::IsCommentOrBlank(line)) return;
  bridge::VsfEntry entry;
  try {
    entry = bridge::ParseVsfEntry(Bytes(line));
  } catch (const bridge::ConversionError& error) {
    ShowError(error.what());
    return;
  }
  // Refers to the bytes inside the entry, which therefore has to live until the preset is loaded.
  const std::string_view path(reinterpret_cast<const char*>(entry.file_name.data()), entry.file_name.size());
  if (path.size() > kMaxManagerText) {
    ShowError("The SoundFont path is longer than " + std::to_string(kMaxManagerText) + " characters:\r" +
              std::string(path));
    return;
  }
  // Begun after the checks, so their error boxes appear without the hourglass and with the output
  // untouched.
  BusyCursor busy(View());
  // Only entries above 0 are closed for the load; 0, the manager route in manager mode, and -1 for
  // none are left alone.
  const bool device_closed = parts_.output.SelectedOutputEntry() > 0;
  if (device_closed) parts_.output.EndMidi();
  // The keyboard keeps its bank: the preset is tested where it plays.
  parts_.tester.LoadPresetForKeyboard(keyboard, path, entry.source_preset, entry.source_bank,
                                      parts_.keyboards.Keyboards()[keyboard].bank);
  // Runs the list's change handler for the entry still selected, under the same condition as
  // EndMidi, so the two calls stay paired.
  if (device_closed) parts_.output.LMidiDevsChange();
}

}  // namespace vantel::sounds
