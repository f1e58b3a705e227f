/*
 * Connects the page's sliders, saved sets and conversions to the current keyboard's NRPN memory
 * and to the MIDI sender. The array parameters_ says which parameter a slider carries, and the
 * memory, indexed by parameter number, holds the values, including those of parameters without a
 * slider. User changes go to the sender first, and the memory and the slider take the value it
 * reports back. Saved sets are addressed by their position in the view's list, which doubles as
 * the record index in the file, so the file is changed first and the list only after that
 * succeeded. SetupSliders has to run before the sliders show anything.
 */
#include "app/nrpn/nrpn_logic.hpp"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "app/effects/mixer/mixer_rules.hpp"
#include "app/shell/settings/settings_keys.hpp"

namespace vantel::nrpn {
namespace {

// NRPN.DAT keeps names as MIXER.DAT does, so the saved names compare alike.
static_assert(kSetFile.name_capacity == store::kMixerFile.name_capacity);

constexpr int kAllNotesOff = 123;
constexpr int kResetAllControllers = 121;
constexpr std::string_view kAlreadyExists = "This name already exists.";
constexpr std::string_view kOverwrite = "This name already exists. Overwrite existing data?";

// Catalogue order matters: cbNRPNChange takes the position in this list as the parameter number.
std::vector<std::string> CatalogueNames() {
  std::vector<std::string> names;
  for (const Parameter& parameter : kCatalogue) names.emplace_back(parameter.name);
  return names;
}

}  // namespace

dialogs::Answer NrpnController::StoreMessages::Show(const dialogs::Message& message) {
  return dialogs_.MessageBoxNoCapture(message.text, message.kind, message.buttons);
}

// The argument is moved into parts_, so the other members are built from parts_, which must be
// declared first. Likewise store_messages_ comes before store_ and sender_ before cc_table_, which
// are handed references to them.
NrpnController::NrpnController(NrpnParts parts)
    : parts_(std::move(parts)),
      keyboards_(parts_.keyboards),
      store_messages_(parts_.dialogs),
      store_(parts_.program_folder, store_messages_),
      sender_(parts_.output),
      cc_table_(parts_.view, parts_.dialogs, sender_, parts_.settings) {
  // Slider i carries parameter i until SetupSliders runs, so parameters_ holds valid, distinct
  // numbers from the start.
  std::iota(parameters_.begin(), parameters_.end(), 0);
}

// ---- Start-up ------------------------------------------------------------------------

void NrpnController::FillSetList() {
  parts_.view.SetSetNames(store_.ListRecordNames(kSetFile));
  parts_.view.SetSetIndex(-1);
}

void NrpnController::SetupSliders(const settings::SettingsFile& file) {
  namespace keys = settings::nrpns;
  std::array<std::optional<int>, kSliderCount> stored{};
  std::array<bool, kParameterCount> carried{};
  // The first pass takes only stored numbers that are valid and not yet taken; replacements wait
  // for the second pass, or they could take a number a later slider has stored. With NRPN0=99,
  // NRPN1=0 and the rest at their defaults, slider 1 gets 0, sliders 2 to 11 keep their own
  // numbers, and slider 0 then gets 1. A single pass would have given 0 to slider 0.
  for (int i = 0; i < kSliderCount; ++i) {
    const int number = file.ReadInteger(keys::kSection, std::string(keys::kKeyPrefix) + std::to_string(i), i);
    if (IsParameter(number) && !carried[std::size_t(number)]) {
      stored[std::size_t(i)] = number;
      carried[std::size_t(number)] = true;
    }
  }
  for (int i = 0; i < kSliderCount; ++i) {
    std::optional<int>& number = stored[std::size_t(i)];
    if (!number) {
      // The search always finds a free number: at most 11 of the 27 parameters are taken when a
      // slider still needs one.
      number = int(std::ranges::find(carried, false) - carried.begin());
      carried[std::size_t(*number)] = true;
    }
    Carry(i, *number);
  }
  parts_.view.FillConversionList(CatalogueNames());
  parts_.view.ShowDeRange(kInitialRange);
  parts_.view.SetBConvEnabled(cc_table_.Active());
}

// ---- The current keyboard ------------------------------------------------------------

void NrpnController::ShowNrpnSliders(const keyboard::NrpnValues& values) {
  for (int i = 0; i < kSliderCount; ++i) ShowValueOn(i, values[std::size_t(parameters_[std::size_t(i)])]);
}

void NrpnController::ClearCNRPNSSelection() { parts_.view.SetSetIndex(-1); }

// Returns a reference into the keyboard that is current at the time of the call, so assigning to
// it changes that keyboard's stored value. The number is not checked and must be 0..26.
std::int16_t& NrpnController::Memory(int number) { return keyboards_.Current().nrpn[std::size_t(number)]; }

void NrpnController::Carry(int slider, int number) {
  // Set first, because ShowValueOn looks up the slider's parameter here to clamp the value.
  parameters_[std::size_t(slider)] = number;
  const Range range = OutputRange(number);
  parts_.view.ShowSliderParameter(slider, ParameterOf(number).name, range.minimum, range.maximum);
  ShowValueOn(slider, Memory(number));
}

// A value not set puts the slider at 0 (as far as its range allows) with
// the label "-".
void NrpnController::ShowValueOn(int slider, std::int16_t value) {
  const int number = parameters_[std::size_t(slider)];
  if (value == kNotSet) {
    parts_.view.ShowSliderValue(slider, ClampToOutput(number, 0), keyboard::NrpnValueLabel(kNotSet));
    return;
  }
  // Only the displayed value is clamped; the memory is left as it is.
  const auto shown = static_cast<std::int16_t>(ClampToOutput(number, value));
  parts_.view.ShowSliderValue(slider, shown, keyboard::NrpnValueLabel(shown));
}

// One match is enough, since SetupSliders and Slider0MouseDown never let two sliders carry the
// same parameter.
std::optional<int> NrpnController::SliderCarrying(int number) const {
  const auto found = std::ranges::find(parameters_, number);
  if (found == parameters_.end()) return std::nullopt;
  return int(found - parameters_.begin());
}

// ---- MIDI IN -------------------------------------------------------------------------

void NrpnController::ConvertPitchBend(int value) {
  if (!conversion_) return;
  sender_.SelectAndEnter(Channel(), *conversion_, PitchBendToValue(*conversion_, value));
}

void NrpnController::EnableMidiInControls(bool enabled) {
  parts_.view.SetConvertControlsEnabled(enabled);
  cc_table_.EnableMidiInControls(enabled);
}

// ---- The sliders ---------------------------------------------------------------------

std::optional<int> NrpnController::SliderOfTag(int tag) {
  // Tag 2003 is slider 3; tag 2012 gives 12, one past the last slider, and so nothing.
  const int slider = tag - kSliderTagBase;
  if (!IsSlider(slider)) return std::nullopt;
  return slider;
}

void NrpnController::Slider0SlideBegin(int slider) {
  if (!IsSlider(slider)) return;
  sender_.BeginSlide();
  // MIDI data entry acts on the parameter last selected on the channel, so the selection goes out
  // before the first value of the slide.
  sender_.Select(Channel(), parameters_[std::size_t(slider)]);
}

void NrpnController::Slider0SlideEnd(int /*slider*/) { sender_.EndSlide(); }

void NrpnController::Slider0ValueChange(int slider, int value) {
  if (!IsSlider(slider)) return;
  const int number = parameters_[std::size_t(slider)];
  // The sender returns the value it really sent, which may differ from the slider's. Memory and
  // display both take that one, so they agree with the card.
  const auto sent = static_cast<std::int16_t>(sender_.DataEntry(Channel(), number, value));
  Memory(number) = sent;
  ShowValueOn(slider, sent);
}

// The reset value of every parameter is "not set", taken as a plain value:
// the slider's maximum.
void NrpnController::Slider0ThumbDblClick(int slider) {
  if (!IsSlider(slider)) return;
  const int number = parameters_[std::size_t(slider)];
  const auto value = static_cast<std::int16_t>(ClampToOutput(number, kNotSet));
  ShowValueOn(slider, value);
  Memory(number) = static_cast<std::int16_t>(sender_.Nrpn(Channel(), number, value));
}

void NrpnController::Slider0MouseDown(int slider, bool right_button) {
  if (!right_button || !IsSlider(slider)) return;
  // Only parameters without a slider are offered, which keeps the assignment free of duplicates.
  std::vector<std::string> offered;
  for (const Parameter& parameter : kCatalogue) {
    if (!SliderCarrying(parameter.number)) offered.emplace_back(parameter.name);
  }
  const std::optional<std::size_t> chosen = parts_.dialogs.ChooseNrpn(offered);
  if (!chosen || *chosen >= offered.size()) return;
  // The chosen row counts within the shortened offer, not the catalogue, so the number is
  // recovered from the name.
  const std::optional<int> number = NumberFromLabel(offered[*chosen]);
  // Checked once more because Carry uses the number as an index without testing it.
  if (!number || !IsParameter(*number) || SliderCarrying(*number)) return;
  Carry(slider, *number);
}

// ---- Buttons -------------------------------------------------------------------------

void NrpnController::SpeedButton6Click() {
  // Sends the whole memory in number order, including parameters no slider carries. Values not set
  // are skipped, and the memory is not changed.
  for (int n = 0; n < kParameterCount; ++n) {
    if (const std::int16_t value = Memory(n); value != kNotSet) sender_.Nrpn(Channel(), n, value);
  }
}

void NrpnController::BResetNRPNClick() { parts_.keyboard_reset.ResetKeyboard(); }

// ---- Pitch-bend conversion -----------------------------------------------------------

void NrpnController::cbNRPNChange(int index) {
  // An index of -1, meaning nothing selected, leaves the earlier conversion in force.
  if (!IsParameter(index)) return;
  conversion_ = index;
  parts_.view.ShowDeRange(RangeText(index));
  sender_.Select(Channel(), index);
}

void NrpnController::cbConvertClick(bool checked) {
  convert_on_ = checked;
  // Switching off sends nothing and keeps the chosen parameter, so switching on again resumes with
  // it.
  if (checked && conversion_) sender_.Select(Channel(), *conversion_);
}

// ---- The saved sets ------------------------------------------------------------------

// The record is read before anything is sent; the notes are stopped and
// the controllers reset even when it cannot be read, and then nothing else
// changes.
void NrpnController::CNRPNSChange() {
  const int index = parts_.view.SetIndex();
  if (index < 0) return;
  const std::optional<store::Record> record = store_.ReadRecord(kSetFile, index);
  sender_.Controller(Channel(), kAllNotesOff, 0);
  sender_.Controller(Channel(), kResetAllControllers, 0);
  if (!record) return;
  const std::optional<Values> values = DecodeSet(*record);
  // A record that does not decode leaves the memory and the sliders as they were.
  if (!values) return;
  ApplySet(*values);
}

void NrpnController::ApplySet(const Values& values) {
  for (int n = 0; n < kParameterCount; ++n) {
    const std::int16_t value = values[std::size_t(n)];
    if (value != kNotSet) sender_.Nrpn(Channel(), n, value);
    // A value the set leaves open is not sent but still overwrites the memory, so its slider shows
    // "-" and Reapply passes over it.
    Memory(n) = value;
    if (const std::optional<int> slider = SliderCarrying(n)) ShowValueOn(*slider, value);
  }
}

mixer::PresetMenuRules NrpnController::MixerMenuPopup() {
  // Renaming and deleting act on the selected set, so they need one; saving a new set does not.
  const bool selected = parts_.view.SetIndex() >= 0;
  return {.sysex = false, .rename = selected, .remove = selected};
}

void NrpnController::SaveNewClick() {
  NrpnView& view = parts_.view;
  const std::vector<std::string> names = view.SetNames();
  const int selected = view.SetIndex();
  const bool has_selection = selected >= 0 && selected < int(names.size());
  const std::string default_name = has_selection ? names[std::size_t(selected)] : std::string(kDefaultName);
  const std::string name = parts_.names.AskName("Save NRPN settings", "Setting name:", default_name, kNameLength);
  if (name.empty()) return;
  // The result steers the rest: 0 or more is the position of a set with this name, overwritten
  // only after a Yes, while a negative index makes a new record.
  int index = mixer::FindStoredName(names, name);
  if (index >= 0 && parts_.dialogs.MessageBoxNoCapture(kOverwrite, dialogs::MessageKind::Confirmation,
                                                       dialogs::Buttons::YesNo) != dialogs::Answer::Yes) {
    return;
  }
  // On failure the list and its selection stay untouched and still match the file.
  if (!store_.WriteRecord(kSetFile, index, EncodeSet(name, keyboards_.Current().nrpn))) return;
  // The list shows what the file holds.
  const std::string stored = mixer::StoredName(name);
  if (index < 0) {
    view.AddSet(stored);
    // The names were read before the set was added, so their count is the new entry's position:
    // with three sets before, the new one is at 3.
    index = int(names.size());
  } else {
    view.SetSetText(index, stored);
  }
  view.SetSetIndex(index);
}

void NrpnController::RenameClick() {
  NrpnView& view = parts_.view;
  const std::vector<std::string> names = view.SetNames();
  const int index = view.SetIndex();
  if (index < 0 || index >= int(names.size())) return;
  const std::string name = parts_.names.AskName("Rename settings", "New name:", names[std::size_t(index)], kNameLength);
  if (name.empty()) return;
  // The entry itself is no other set: its name may change its case.
  if (mixer::FindStoredName(names, name, index) >= 0) {
    ShowError(kAlreadyExists);
    return;
  }
  // The record is renamed first; if that fails the list keeps the old name.
  if (!store_.RenameRecord(kSetFile, index, name)) return;
  view.SetSetText(index, mixer::StoredName(name));
  view.SetSetIndex(index);
}

void NrpnController::DeleteClick() {
  NrpnView& view = parts_.view;
  const std::vector<std::string> names = view.SetNames();
  const int index = view.SetIndex();
  if (index < 0 || index >= int(names.size())) return;
  const std::string question = "\"" + names[std::size_t(index)] + "\" settings will be lost. Are you sure ?";
  if (parts_.dialogs.MessageBoxNoCapture(question, dialogs::MessageKind::Confirmation, dialogs::Buttons::YesNo) !=
      dialogs::Answer::Yes) {
    return;
  }
  // The row goes only once the record is gone, since later calls use the row as the record index.
  if (!store_.DeleteRecord(kSetFile, index)) return;
  view.RemoveSet(index);
  // The next set was never recalled: showing it selected would claim so.
  view.SetSetIndex(-1);
}

void NrpnController::ShowError(std::string_view text) {
  parts_.dialogs.MessageBoxNoCapture(text, dialogs::MessageKind::Error);
}

}  // namespace vantel::nrpn
