/*
 * Connects the effects page with the variation files, the MIDI output and the card's effects chip.
 * Choosing a variation loads it into the current block (the card's own, or a spare one without a
 * card), shows it and writes the chip through WriteChip. Edits live only in the view's rows and
 * editors until a test button copies them into the block; saving and SysEx output read them
 * straight from the view. In both variation lists the built-in entries come first and the file's
 * records follow in order, so an index less kBuiltInCount is the record number.
 */
#include "app/effects/fx_manager/fx_manager_logic.hpp"

#include <algorithm>
#include <utility>

#include "app/shell/settings/settings_keys.hpp"
#include "platform/io/port_io.hpp"
#include "platform/text/cp1252.hpp"
#include "sysex/syx_file.hpp"

namespace vantel::fx_manager {

namespace {

constexpr std::string_view kNameExists = "This name already exists.";
constexpr std::string_view kNotAnEffectsFile = "Not a valid effects file !";
constexpr std::string_view kSysExFilter = "Cakewalk sysex files|*.syx";
constexpr std::string_view kSysExExtension = ".syx";
constexpr std::string_view kImportFilter = "FXWorkShop Reverb|*.fxr|FXWorkShop Chorus|*.fxc|Cakewalk SysEx|*.syx";
constexpr std::string_view kNoOutputForSysEx =
    "Send SysEx: no MIDI output device is open, so the message has nowhere to go. Choose the device that "
    "carries it out (\"AWE32 Special SysEx driver\") in \"MIDI Out:\" first.";

// SETFXEQ knows only built-in variations; a custom one is sent as the
// built-in variation the engine image holds (Hall 2, Chorus 3) and then
// written over.
constexpr int kCustomReverbType = 4;
constexpr int kCustomChorusType = 2;
constexpr int kHighestDigitalTone = 11;

bool IsReverb(EffectKind kind) { return kind == EffectKind::Reverb; }

// An index outside the list, such as -1 for no selection, gives empty text.
std::string Entry(const std::vector<std::string>& entries, int index) {
  return index >= 0 && index < int(entries.size()) ? entries[std::size_t(index)] : std::string();
}

// A custom entry is sent as the given built-in type, and no selection (-1) as type 0.
int ManagerType(int index, int custom_type) {
  if (index >= kBuiltInCount) return custom_type;
  return std::max(index, 0);
}

// Runs a write on the chip; the reason when the card was lost on the way
// (the blocks keep their values, so the next write sends them again).
template <typename Write>
std::optional<std::string> OnChip(card::Card& card, Write&& write) {
  try {
    write(card);
    return std::nullopt;
  } catch (const io::PortIoError& error) {
    // The reason is converted here, so ReportLostCard adds it to its message as it stands;
    // ReportNoCard converts the card error itself.
    return text::Utf8ToCp1252Lossy(error.what());
  }
}

}  // namespace

// records_ takes the folder from parts_, because the argument has been moved from by then. Members
// are built in the order of their declaration, so parts_ must stay declared before records_.
FxManagerController::FxManagerController(FxManagerParts parts)
    : parts_(std::move(parts)), records_(parts_.program_folder, store_messages_) {}

// ---- Writing the chip -----------------------------------------------------------------

template <typename Write>
bool FxManagerController::WriteChip(Write&& write) {
  // Runs one write on the chip and returns true only when it went through. A missing card and one
  // lost during the write are both reported here, so callers need no message of their own.
  card::Card* card = parts_.card.get();
  if (card == nullptr) {
    ReportNoCard();
    return false;
  }
  std::optional<std::string> lost;
  {
    // The bracket covers the write alone. It closes before the error is shown, so it is not held
    // open while a message box waits for the user.
    const SynthBracketScope bracket(parts_.bracket);
    lost = OnChip(*card, write);
  }
  if (lost) ReportLostCard(*lost);
  return !lost;
}

void FxManagerController::ReportNoCard() {
  // Start sets this flag while it runs the change handlers without a card. The write still returns
  // false; only the message is left out.
  if (!quiet_card_failures_) {
    const std::string why =
        parts_.card_error.empty() ? std::string("the card's ports are not open") : parts_.card_error;
    ShowError("The card's effects chip cannot be reached: " + text::Utf8ToCp1252Lossy(why) +
              ". Nothing was written to it.");
  }
}

void FxManagerController::ReportLostCard(std::string_view why) {
  if (!quiet_card_failures_) {
    ShowError("The card stopped answering: " + std::string(why) + ". The effects chip was not written.");
  }
}

void FxManagerController::ShowError(std::string_view text) {
  parts_.dialogs.MessageBoxNoCapture(text, dialogs::MessageKind::Error);
}

// Gives the block that holds the current values, whether or not a card is there. Assigning to it
// does not reach the chip; that takes ApplyReverb through WriteChip.
card::ReverbBlock& FxManagerController::Reverb() { return parts_.card ? parts_.card->CurrentReverb : spare_reverb_; }

card::ChorusBlock& FxManagerController::Chorus() { return parts_.card ? parts_.card->CurrentChorus : spare_chorus_; }

// ---- Start-up ---------------------------------------------------------------------------

void FxManagerController::Start(const settings::SettingsFile& settings) {
  namespace general = settings::general;
  // The order matters: the saved indexes are checked against the filled lists, and the rows must
  // exist before CstReverbChange, which only updates rows that are there.
  LoadCustomVariations();
  SelectStartVariations(settings.Read(general::kSection, general::kReverb),
                        settings.Read(general::kSection, general::kChorus));
  FillReverbRows(settings.ListKeys(settings::reverb_parameters::kSection));
  // Without a card the page still shows the variations; users hear why
  // nothing reaches the chip once they choose, test or reset one.
  quiet_card_failures_ = !parts_.card;
  // The handlers are called directly to load, show and write the variations selected above.
  cstChorusChange();
  CstReverbChange();
  quiet_card_failures_ = false;
}

// Fills both lists with the built-in entries followed by the record names in file order. Reading,
// overwriting, renaming and deleting all compute the record number as index less kBuiltInCount, so
// nothing may be sorted or inserted in between.
void FxManagerController::LoadCustomVariations() {
  for (const EffectKind kind : {EffectKind::Reverb, EffectKind::Chorus}) {
    std::vector<std::string> entries = BuiltInEntries(kind);
    for (std::string& name : records_.ListRecordNames(FileOf(kind))) entries.push_back(std::move(name));
    parts_.view.SetVariations(kind, entries);
  }
}

void FxManagerController::SelectStartVariations(int reverb, int chorus) {
  FxManagerView& view = parts_.view;
  // The cast turns a negative index into a very large number, so a single comparison refuses both
  // -1 and an index past the end.
  const auto fits = [&view](EffectKind kind, int index) { return unsigned(index) < view.Variations(kind).size(); };
  // One index that does not fit is enough to ask the bridge for both, for example when a saved
  // custom variation has since been deleted.
  if (!fits(EffectKind::Reverb, reverb) || !fits(EffectKind::Chorus, chorus)) {
    const EffectTypes card = parts_.bridge.GetEfx({reverb, chorus});
    reverb = card.reverb;
    chorus = card.chorus;
  }
  // The bridge's answer may not fit either; each list then falls back to its first entry on its
  // own.
  view.SetVariationIndex(EffectKind::Reverb, fits(EffectKind::Reverb, reverb) ? reverb : 0);
  view.SetVariationIndex(EffectKind::Chorus, fits(EffectKind::Chorus, chorus) ? chorus : 0);
}

void FxManagerController::FillReverbRows(const std::vector<std::string>& parameter_keys) {
  const std::vector<std::string> names = ReverbRowNames(parameter_keys);
  const card::ReverbBlock& reverb = Reverb();
  std::vector<std::string> rows;
  // The row names are set here. Later updates pass the existing row text through RowWithValue with
  // a new number.
  for (std::size_t i = 0; i < names.size(); ++i) rows.push_back(ReverbRow(names[i], reverb[i]));
  parts_.view.SetRows(rows);
  SelectFirstRow();
}

// ---- What the controls show -------------------------------------------------------

void FxManagerController::ShowReverbRows() {
  const std::vector<std::string> rows = parts_.view.Rows();
  const card::ReverbBlock& reverb = Reverb();
  // Stops at the shorter of the two, so surplus rows stay as they are.
  for (std::size_t i = 0; i < rows.size() && i < reverb.size(); ++i) {
    parts_.view.SetRow(int(i), RowWithValue(rows[i], reverb[i]));
  }
}

// Editors 0 to 2 show the three words, 3 and 4 the first two doublewords. Doublewords 2 and 3 have
// no editor, so each user of the edited values has to get them from elsewhere.
void FxManagerController::ShowChorusEditors() {
  const card::ChorusBlock& chorus = Chorus();
  for (int i = 0; i < 3; ++i) parts_.view.ShowChorusEditor(i, chorus.words[std::size_t(i)]);
  parts_.view.ShowChorusEditor(3, chorus.doublewords[0]);
  parts_.view.ShowChorusEditor(4, chorus.doublewords[1]);
}

void FxManagerController::SelectFirstRow() { parts_.view.SelectRow(0); }

// Reads the values back out of the row texts, which hold the user's edits. Words without a row are
// 0.
card::ReverbBlock FxManagerController::RowWords() const {
  const std::vector<std::string> rows = parts_.view.Rows();
  card::ReverbBlock words{};
  for (std::size_t i = 0; i < words.size() && i < rows.size(); ++i) words[i] = RowValue(rows[i]);
  return words;
}

ChorusValues FxManagerController::EditedChorus() const {
  ChorusValues values;
  // The editor can hold more than 16 bits; only the low ones count, so 0x12345 becomes 0x2345.
  for (int i = 0; i < 3; ++i) values.words[std::size_t(i)] = std::uint16_t(parts_.view.ChorusEditor(i) & 0xFFFF);
  values.doublewords = {parts_.view.ChorusEditor(3), parts_.view.ChorusEditor(4)};
  return values;
}

EffectTypes FxManagerController::SelectedVariations() const {
  return {parts_.view.VariationIndex(EffectKind::Reverb), parts_.view.VariationIndex(EffectKind::Chorus)};
}

sysex::Message FxManagerController::BuildReverbSysEx() const { return sysex::BuildReverbSysEx(RowWords()); }

sysex::Message FxManagerController::BuildChorusSysEx() const {
  const ChorusValues values = EditedChorus();
  sysex::ChorusBlock block;
  block.words = values.words;
  // The last two doublewords are the fixed ones of the SysEx format, not those of the current
  // block.
  block.doublewords = {values.doublewords[0], values.doublewords[1], sysex::kChorusDoubleword2,
                       sysex::kChorusDoubleword3};
  return sysex::BuildChorusSysEx(block);
}

// ---- Choosing a variation ---------------------------------------------------------

void FxManagerController::CstReverbChange() {
  // Loads the selected reverb into the current block, then shows it and writes it to the chip, in
  // that order, since both later steps use the block. With no selection nothing happens.
  const int index = parts_.view.VariationIndex(EffectKind::Reverb);
  if (index < 0) return;
  if (index >= kBuiltInCount) {
    // A record that cannot be read changes nothing: the message said why.
    const std::optional<store::Record> record = records_.ReadRecord(store::kReverbFile, index - kBuiltInCount);
    if (!record) return;
    // A record that was read but does not hold a reverb leaves block, rows and chip alone as well.
    const std::optional<card::ReverbBlock> words = ReverbWordsOf(*record);
    if (!words) return;
    Reverb() = *words;
  } else if (parts_.card) {
    parts_.card->LoadReverbPreset(index);
  } else {
    // The spare block lets the rows show the preset without a card. WriteChip below then reports
    // the missing card, unless Start is running.
    spare_reverb_ = card::ReverbPresets[std::size_t(index)];
  }
  ShowReverbRows();
  SelectFirstRow();
  // Brings the caption, spin edit and slider to the first row's new value.
  RListChange();
  WriteChip([](card::Card& chip) { chip.ApplyReverb(); });
}

void FxManagerController::cstChorusChange() {
  const int index = parts_.view.VariationIndex(EffectKind::Chorus);
  if (index < 0) return;
  if (index >= kBuiltInCount) {
    const std::optional<store::Record> record = records_.ReadRecord(store::kChorusFile, index - kBuiltInCount);
    if (!record) return;
    const std::optional<ChorusValues> values = ChorusValuesOf(*record);
    if (!values) return;
    // Doublewords 2 and 3 come from built-in chorus 0.
    Chorus() = card::ChorusPresets[0];
    // The whole block was replaced just above, so these five stored values must come after it or
    // they would be lost.
    Chorus().words = values->words;
    Chorus().doublewords[0] = values->doublewords[0];
    Chorus().doublewords[1] = values->doublewords[1];
  } else if (parts_.card) {
    parts_.card->LoadChorusPreset(index);
  } else {
    spare_chorus_ = card::ChorusPresets[std::size_t(index)];
  }
  ShowChorusEditors();
  WriteChip([](card::Card& chip) { chip.ApplyChorus(); });
}

void FxManagerController::RunChangeHandler(EffectKind kind) {
  if (IsReverb(kind)) {
    CstReverbChange();
  } else {
    cstChorusChange();
  }
}

// ---- The reverb parameters ---------------------------------------------------------

void FxManagerController::RListChange() {
  // Copies the selected row into the caption, the spin edit and the slider. With no row selected
  // they keep what they show.
  const int row = parts_.view.SelectedRow();
  const std::vector<std::string> rows = parts_.view.Rows();
  if (row < 0 || row >= int(rows.size())) return;
  const std::string& text = rows[std::size_t(row)];
  parts_.view.SetParameterCaption("Parameter: " + RowName(text));
  const std::uint16_t value = RowValue(text);
  parts_.view.ShowSpinRVal(value);
  parts_.view.ShowSlideRVal(value);
}

// Writes the spin edit's value into the selected row and moves the slider along. Only the row text
// changes; the block and the chip get the value when RTestClick runs.
void FxManagerController::SpinRValExit() {
  const int row = parts_.view.SelectedRow();
  const std::vector<std::string> rows = parts_.view.Rows();
  if (row < 0 || row >= int(rows.size())) return;
  const auto value = std::uint16_t(parts_.view.SpinRValValue() & 0xFFFF);
  parts_.view.SetRow(row, RowWithValue(rows[std::size_t(row)], value));
  parts_.view.ShowSlideRVal(value);
  // The row is selected again, so it stays the current one whatever replacing its text does to the
  // selection.
  parts_.view.SelectRow(row);
}

// While the slider moves only the spin edit follows; the row is written at the end, by
// SlideRValSlideEnd.
void FxManagerController::SlideRValValueChange() { parts_.view.ShowSpinRVal(parts_.view.SlideRValValue()); }

void FxManagerController::SlideRValSlideEnd() {
  // The spin edit takes the value with its change handler, which writes the
  // row, also when the moving slider showed the value in it already.
  parts_.view.ShowSpinRVal(parts_.view.SlideRValValue());
  SpinRValExit();
}

// ---- Test buttons and reset -----------------------------------------------------------

void FxManagerController::RTestClick() {
  // The edited rows become the current block, which keeps them even when the write fails or there
  // is no card.
  Reverb() = RowWords();
  WriteChip([](card::Card& chip) { chip.ApplyReverb(); });
}

void FxManagerController::BTestChorusClick() {
  const ChorusValues values = EditedChorus();
  card::ChorusBlock& chorus = Chorus();
  // Only the five edited values are replaced; doublewords 2 and 3 stay as the last loaded
  // variation or effect file left them.
  chorus.words = values.words;
  chorus.doublewords[0] = values.doublewords[0];
  chorus.doublewords[1] = values.doublewords[1];
  WriteChip([](card::Card& chip) { chip.ApplyChorus(); });
}

void FxManagerController::EfxResetClick() {
  // When the reset fails WriteChip has already said so, and stopping here avoids a second message
  // for the same cause.
  if (!WriteChip([](card::Card& chip) { chip.ResetEffectsEngine(); })) return;
  ApplyEqAndEffects();
}

// Sends the tone and both effects in one of two ways. With the new drivers SetFxEq takes the types
// and the tone, and the chip is written only for custom variations; otherwise the chip's equaliser
// is written directly. For example, with new drivers, built-in reverb 3 and a custom chorus,
// SetFxEq gets types 3 and 2, and ApplyChorus follows.
void FxManagerController::ApplyEqAndEffects() {
  const EffectTypes selected = SelectedVariations();
  const bool custom_reverb = selected.reverb >= kBuiltInCount;
  const bool custom_chorus = selected.chorus >= kBuiltInCount;
  const int bass = std::clamp(parts_.tone.DigitalBass(), 0, kHighestDigitalTone);
  const int treble = std::clamp(parts_.tone.DigitalTreble(), 0, kHighestDigitalTone);
  const bool new_drivers = parts_.new_drivers;
  // The manager sets built-in variations only; the old way rewrites the
  // engine image, which holds built-in ones too. Custom ones go again.
  const bool chip_needed = !new_drivers || custom_reverb || custom_chorus;
  card::Card* card = parts_.card.get();
  std::optional<std::string> lost;
  {
    // A single bracket spans the manager call and the chip writes. SetFxEq has to come first,
    // because it sets built-in variations that the custom ones must then replace.
    const SynthBracketScope bracket(parts_.bracket);
    if (new_drivers) {
      parts_.bridge.SetFxEq(ManagerType(selected.reverb, kCustomReverbType),
                            ManagerType(selected.chorus, kCustomChorusType), bass, treble);
    }
    if (chip_needed && card != nullptr) {
      lost = OnChip(*card, [&](card::Card& chip) {
        // The equaliser goes before the custom effects, as it rewrites the engine image they are
        // written over. ApplyChorus and ApplyReverb send the current blocks, so edits that were
        // not yet tested are not included.
        if (!new_drivers) chip.ApplyEqualizer(bass, treble);
        if (custom_chorus) chip.ApplyChorus();
        if (custom_reverb) chip.ApplyReverb();
      });
    }
  }
  // When SetFxEq did the whole job a missing card is no error. Otherwise the failure is reported
  // here, after the bracket has closed.
  if (!chip_needed) return;
  if (card == nullptr) {
    ReportNoCard();
  } else if (lost) {
    ReportLostCard(*lost);
  }
}

// ---- The PopFx menu ------------------------------------------------------------------

void FxManagerController::PopFxPopup(EffectKind kind) { parts_.view.EnableCustomItems(CustomSelected(kind)); }

void FxManagerController::fxRenameClick(EffectKind kind) {
  if (IsReverb(kind)) {
    RRenameClick();
  } else {
    CRenameClick();
  }
}

void FxManagerController::fxDeleteClick(EffectKind kind) {
  if (IsReverb(kind)) {
    RDeleteClick();
  } else {
    CDeleteClick();
  }
}

void FxManagerController::fxsysexClick(EffectKind kind) {
  if (IsReverb(kind)) {
    RSysxClick();
  } else {
    CSysXClick();
  }
}

void FxManagerController::fxSyxSendClick(EffectKind kind) {
  // Checked first, so that no message is built or sent without an open output.
  if (!parts_.output.MidiOpen()) {
    ShowError(kNoOutputForSysEx);
    return;
  }
  // The message is built from the rows and editors, so it carries edits that were neither tested
  // nor saved.
  parts_.output.MidiSysEx(IsReverb(kind) ? BuildReverbSysEx() : BuildChorusSysEx());
}

// Stores the edited values, not the current block, under a name the user types. A name that
// matches a built-in entry is refused, one that matches a custom entry overwrites that record
// after a question, and a new one is appended. An empty name means Cancel.
void FxManagerController::SaveEffectVariation(EffectKind kind) {
  FxManagerView& view = parts_.view;
  const bool reverb = IsReverb(kind);
  const std::vector<std::string> entries = view.Variations(kind);
  const int selected = view.VariationIndex(kind);
  const std::string proposed =
      selected >= kBuiltInCount ? Entry(entries, selected) : std::string(reverb ? "newreverb" : "newchorus");
  const std::string typed =
      parts_.names.AskName("Save effect variation", reverb ? "Reverb name" : "Chorus name", proposed, kNameLength);
  if (typed.empty()) return;
  // The comparison uses the name in the form in which it will be stored, so names that differ only
  // before that conversion still match.
  const std::string name = StoredName(kind, typed);
  const int match = FindEntry(kind, entries, name);
  if (match >= 0 && match < kBuiltInCount) {
    // Built-in variations live in no file, so nothing could be overwritten.
    ShowError(kNameExists);
    return;
  }
  if (match >= kBuiltInCount &&
      parts_.dialogs.MessageBoxNoCapture(
          reverb ? "This Reverb name already exists. Overwrite?" : "This Chorus name already exists. Overwrite?",
          dialogs::MessageKind::Confirmation, dialogs::Buttons::YesNo) != dialogs::Answer::Yes) {
    return;
  }
  const store::Record record = reverb ? ReverbRecord(name, RowWords()) : ChorusRecord(name, EditedChorus());
  if (match >= kBuiltInCount) {
    // The file is written before the list changes, so a failed write leaves list and selection as
    // they were.
    if (!records_.WriteRecord(FileOf(kind), match - kBuiltInCount, record)) return;
    // The entry shows the name as now stored, in the case just typed.
    view.SetVariationText(kind, match, name);
    view.SetVariationIndex(kind, match);
    return;
  }
  if (!records_.WriteRecord(FileOf(kind), -1, record)) return;
  view.AddVariation(kind, name);
  // entries was copied before the addition, so its size is the new entry's index: after 12 entries
  // the new one has index 12.
  view.SetVariationIndex(kind, int(entries.size()));
}

void FxManagerController::RenameVariation(EffectKind kind) {
  FxManagerView& view = parts_.view;
  const int index = view.VariationIndex(kind);
  // Covers no selection (-1) as well as the built-in entries, which have no record to rename.
  if (index < kBuiltInCount) return;
  const std::vector<std::string> entries = view.Variations(kind);
  const std::string typed = parts_.names.AskName(
      "Rename custom effect", IsReverb(kind) ? "Reverb new name:" : "Chorus new name:", Entry(entries, index),
      kNameLength);
  if (typed.empty()) return;
  // The search includes the entry being renamed, so typing its present name again is answered with
  // the same message.
  if (FindEntry(kind, entries, typed) >= 0) {
    ShowError(kNameExists);
    return;
  }
  if (!records_.RenameRecord(FileOf(kind), index - kBuiltInCount, typed)) return;
  // The list takes the stored form of the name, so it agrees with what the record file gives at
  // the next start.
  view.SetVariationText(kind, index, StoredName(kind, typed));
  view.SetVariationIndex(kind, index);
}

// Removes a custom variation from file and list after a question. Record and entry must go
// together, or the indexes of the later entries would point at the wrong records.
void FxManagerController::DeleteVariation(EffectKind kind) {
  FxManagerView& view = parts_.view;
  const int index = view.VariationIndex(kind);
  if (index < kBuiltInCount) return;
  const std::string question = "\"" + Entry(view.Variations(kind), index) + "\"  will be lost. Are you sure ?";
  if (parts_.dialogs.MessageBoxNoCapture(question, dialogs::MessageKind::Confirmation, dialogs::Buttons::YesNo) !=
      dialogs::Answer::Yes) {
    return;
  }
  if (!records_.DeleteRecord(FileOf(kind), index - kBuiltInCount)) return;
  // The selection moves to the entry before it while the old one still exists. Since index is at
  // least kBuiltInCount, that is another custom entry or the last built-in one.
  view.SetVariationIndex(kind, index - 1);
  view.RemoveVariation(kind, index);
  // Loads the variation now selected, so that page and chip no longer hold the deleted one.
  RunChangeHandler(kind);
}

void FxManagerController::SaveSysEx(EffectKind kind) {
  const bool reverb = IsReverb(kind);
  dialogs::FileRequest request;
  request.mode = dialogs::FileDialogMode::Save;
  request.title = reverb ? "Save a reverb sysex file" : "Save a chorus sysex file";
  request.filter = std::string(kSysExFilter);
  // Proposes a file name made from the selected variation's name.
  request.file_name = SyxFileNameFor(Entry(parts_.view.Variations(kind), parts_.view.VariationIndex(kind)));
  request.default_extension = std::string(kSysExExtension);
  request.overwrite_prompt = true;
  const std::optional<std::string> target = parts_.dialogs.ChooseFile(request);
  if (!target) return;
  // Built only after a target was chosen, from the values now in the rows or editors. A returned
  // text from WriteSyx is the reason for a failure.
  const sysex::Message message = reverb ? BuildReverbSysEx() : BuildChorusSysEx();
  if (const std::optional<std::string> error = parts_.files.WriteSyx(*target, message)) {
    ShowError("Cannot write " + *target + ": " + *error);
  }
}

// ---- Import -----------------------------------------------------------------------

void FxManagerController::RImportClick() {
  dialogs::FileRequest request;
  request.mode = dialogs::FileDialogMode::Open;
  request.title = "Import other type of file";
  request.filter = std::string(kImportFilter);
  request.file_name.clear();
  const std::optional<std::string> chosen = parts_.dialogs.ChooseFile(request);
  if (!chosen) return;
  // Only the first kImportReadLimit bytes are read, however large the chosen file is. A file that
  // cannot be read gets the same message as one of an unknown kind.
  const std::optional<std::vector<std::uint8_t>> contents = parts_.files.ReadStart(*chosen, kImportReadLimit);
  if (!contents) {
    ShowError(kNotAnEffectsFile);
    return;
  }
  Import(*contents);
}

// Applies an effect file at once: block, page and chip all take it, unlike Import, which leaves
// the chip to the test buttons. The reader works on copies, so a file that yields neither effect
// changes nothing, and the returned status tells the caller which case it was.
sysex::SyxReadStatus FxManagerController::ApplyEffectFile(const std::filesystem::path& native_file) {
  card::ReverbBlock reverb = Reverb();
  sysex::ChorusBlock chorus;
  chorus.words = Chorus().words;
  chorus.doublewords = Chorus().doublewords;
  const sysex::SyxReadStatus status = sysex::ReadEffectSyxFile(native_file, reverb, chorus);
  if (status == sysex::SyxReadStatus::Reverb) {
    Reverb() = reverb;
    ShowReverbRows();
    SelectFirstRow();
    RListChange();
    WriteChip([](card::Card& chip) { chip.ApplyReverb(); });
  } else if (status == sysex::SyxReadStatus::Chorus) {
    Chorus().words = chorus.words;
    // All four doublewords are taken over, including the two that have no editor.
    Chorus().doublewords = chorus.doublewords;
    ShowChorusEditors();
    WriteChip([](card::Card& chip) { chip.ApplyChorus(); });
  }
  return status;
}

// Shows the file's values and puts the focus on the matching test button, which writes them to the
// chip. Each successful case returns from inside the switch; contents that do not decode leave it
// by break and reach the message at the end.
void FxManagerController::Import(std::span<const std::uint8_t> contents) {
  FxManagerView& view = parts_.view;
  switch (ImportKindOf(contents)) {
    case ImportKind::FxWorkshopChorus:
      if (const auto words = FxWorkshopChorusWords(contents)) {
        // These values go to the editors only; the current block changes when BTestChorusClick
        // runs.
        for (int i = 0; i < kChorusEditorCount; ++i) view.ShowChorusEditor(i, (*words)[std::size_t(i)]);
        view.FocusBTestChorus();
        return;
      }
      break;
    case ImportKind::FxWorkshopReverb:
      if (const auto words = FxWorkshopReverbWords(contents)) {
        const std::vector<std::string> rows = view.Rows();
        // As with edits by hand, only the row texts change here, and RTestClick copies them into
        // the block.
        for (std::size_t i = 0; i < rows.size() && i < words->size(); ++i) {
          view.SetRow(int(i), RowWithValue(rows[i], (*words)[i]));
        }
        SelectFirstRow();
        RListChange();
        view.FocusRTest();
        return;
      }
      break;
    case ImportKind::SysExReverb: {
      // The reader takes a block of each kind; this one only fills the chorus place.
      sysex::ChorusBlock untouched;
      if (sysex::ReadEffectSyx(FirstSysExMessage(contents), Reverb(), untouched) == sysex::SyxReadStatus::Reverb) {
        ShowReverbRows();
        SelectFirstRow();
        RListChange();
        view.FocusRTest();
        return;
      }
      break;
    }
    case ImportKind::SysExChorus: {
      card::ChorusBlock& current = Chorus();
      sysex::ChorusBlock chorus;
      // Starts from the current values, so that whatever the reader does not set stays as it is.
      // The block itself is assigned only after the message proved to be a chorus.
      chorus.words = current.words;
      chorus.doublewords = current.doublewords;
      // A copy, so that the current reverb cannot change while a chorus is read.
      card::ReverbBlock untouched = Reverb();
      if (sysex::ReadEffectSyx(FirstSysExMessage(contents), untouched, chorus) == sysex::SyxReadStatus::Chorus) {
        current.words = chorus.words;
        current.doublewords = chorus.doublewords;
        ShowChorusEditors();
        view.FocusBTestChorus();
        return;
      }
      break;
    }
    case ImportKind::Unknown:
      break;
  }
  ShowError(kNotAnEffectsFile);
}

}  // namespace vantel::fx_manager
