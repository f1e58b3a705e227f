/*
 * Keeps the page, the card's mixer and the digital tone in step with one set of values, values_. A
 * slider change passes through ValueChange, which stores and shows the number before it is written
 * to the card or applied by the equaliser; recalls and reads from the card assign sliders by the
 * same path. Card access runs inside Run and WithCard, which hold the first failure until the
 * outermost action ends. Saved settings live in two parallel lists, the records in the file and
 * the names in the view, joined by index, so the file is changed first and the view follows on
 * success.
 */
#include "app/effects/mixer/mixer_logic.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "platform/io/port_io.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::mixer {
namespace {

constexpr std::string_view kSysExFilter = "Cakewalk sysex files|*.syx";
constexpr std::string_view kSysExExtension = ".syx";
constexpr std::string_view kAlreadyExists = "This name already exists.";

// The order in which the card's mixer is read onto the page, before the
// gain; the inputs' levels follow it.
constexpr std::array<MixerSlider, 5> kOutputsAsRead{MixerSlider::Master, MixerSlider::Dac, MixerSlider::Midi,
                                                    MixerSlider::Treble, MixerSlider::Bass};
// The order of a recall: the record's value bytes 16..22, then (after the
// gain) the inputs.
constexpr std::array<MixerSlider, 7> kOutputsAsRecalled{
    MixerSlider::Master, MixerSlider::Treble,        MixerSlider::Bass,       MixerSlider::Dac,
    MixerSlider::Midi,   MixerSlider::DigitalTreble, MixerSlider::DigitalBass};
constexpr std::array<MixerSlider, 2> kInputs{MixerSlider::LineIn, MixerSlider::CD};

// These two take effect through the equaliser link, which ValueChange runs after either of them
// changes.
bool IsDigital(MixerSlider slider) {
  return slider == MixerSlider::DigitalTreble || slider == MixerSlider::DigitalBass;
}

// Keeps a nesting depth for as long as it lives.
class Nesting {
 public:
  explicit Nesting(int& depth) : depth_(depth) { ++depth_; }
  ~Nesting() { --depth_; }
  // A copy would lower the depth a second time when it is destroyed, so copying is ruled out.
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;

 private:
  int& depth_;
};

}  // namespace

// The answer goes back to the store, so a question it asks gets the user's own reply.
dialogs::Answer MixerController::StoreMessages::Show(const dialogs::Message& message) {
  return dialogs_.MessageBoxNoCapture(message.text, message.kind, message.buttons);
}

// Members are initialised in the order the class declares them: parts_ has to stay first, because
// `parts` is moved from and the message adapter and the store both read parts_.
MixerController::MixerController(MixerParts parts)
    : parts_(std::move(parts)), store_messages_(parts_.dialogs), store_(parts_.program_folder, store_messages_) {}

// ---- Start-up and activation ---------------------------------------------------------

void MixerController::FillPresetList() {
  // An entry's index in this list is also the record number used to read, write, rename and
  // delete, so the names must stay in the store's order.
  parts_.view.SetPresetNames(store_.ListRecordNames(kMixerFile));
  parts_.view.SetPresetIndex(-1);
}

void MixerController::RestoreDigitalTone(int treble, int bass) {
  for (const auto& [slider, value] : {std::pair{MixerSlider::DigitalTreble, treble},
                                      std::pair{MixerSlider::DigitalBass, bass}}) {
    // Written directly instead of through ValueChange, which would run ApplyEqAndEffects. With a
    // maximum of 11, a stored 15 becomes 11 and -3 becomes 0.
    values_[slider] = std::clamp(value, 0, InfoOf(slider).maximum);
    parts_.view.ShowSlider(slider, values_[slider]);
  }
}

// Returning before Run keeps a missing card from being recorded as a failure. Once reading has
// begun, the first failure ends it: what was read so far stays on the page, and Run tells the
// reason.
void MixerController::ReadMixerIntoPage() {
  if (!parts_.card) return;
  Run([this] {
    card::Card::MixerSwitches switches;
    if (!WithCard([&](card::Card& card) { switches = card.MixerGetSwitches(); })) return;
    values_.line_in_down = switches.line;
    values_.cd_down = switches.cd;
    parts_.view.ShowLineIn(switches.line);
    parts_.view.ShowCD(switches.cd);
    const auto read_level = [this](MixerSlider slider) {
      int level = 0;
      // The channel is dereferenced unchecked, so kOutputsAsRead and kInputs may list only sliders
      // that have a card channel; the digital tone sliders do not belong there.
      if (!WithCard([&](card::Card& card) { level = card.MixerGetLevel(*InfoOf(slider).channel); })) return false;
      // A level that differs from the shown one runs the change handler and is written back to the
      // card. An input level equal to the shown one is skipped, so its button stays as the card's
      // switch set it above.
      AssignSlider(slider, level);
      return true;
    };
    for (const MixerSlider slider : kOutputsAsRead) {
      if (!read_level(slider)) return;
    }
    int gain = kMinimumGain;
    if (!WithCard([&](card::Card& card) { gain = card.MixerGetGain(); })) return;
    // A gain that ReduceGain refuses is shown as the minimum; the card's own setting is not
    // written here.
    values_.gain = ReduceGain(gain).value_or(kMinimumGain);
    ShowGain();
    for (const MixerSlider slider : kInputs) {
      if (!read_level(slider)) return;
    }
  });
}

// ---- Assigning ---------------------------------------------------------------------

void MixerController::AssignSlider(MixerSlider slider, int value) {
  // Clamping comes before the comparison, so an out-of-range request for a slider already at its
  // limit counts as no change and nothing is written.
  value = std::clamp(value, 0, InfoOf(slider).maximum);
  if (values_[slider] == value) return;
  Run([&] { ValueChange(slider, value); });
}

// True means the factor was accepted, not that the card took it: a failed write is told by Run,
// and the page keeps the new gain.
bool MixerController::AssignGain(int factor) {
  const std::optional<int> gain = ReduceGain(factor);
  if (!gain) return false;
  Run([&] {
    values_.gain = *gain;
    ShowGain();
    WithCard([&](card::Card& card) { card.MixerSetGain(*gain); });
  });
  return true;
}

// A slider's change handler: the value shown, then written where it goes.
void MixerController::ValueChange(MixerSlider slider, int value) {
  // The value is stored before anything is sent, because ApplyEqAndEffects may ask for it through
  // DigitalBass and DigitalTreble, which answer from values_.
  values_[slider] = value;
  parts_.view.ShowSlider(slider, value);
  if (const std::optional<card::MixerChannel> channel = InfoOf(slider).channel) {
    WithCard([&](card::Card& card) { card.MixerSetLevel(*channel, value); });
  }
  if (IsDigital(slider)) parts_.equalizer.ApplyEqAndEffects();
  if (slider == MixerSlider::LineIn || slider == MixerSlider::CD) FollowInputLevel(slider, value);
}

// An input is on exactly while its level is not 0; its button follows, and
// the card's switch is written only when the button changed.
void MixerController::FollowInputLevel(MixerSlider slider, int value) {
  // Going from 0 to 3 puts the button down and writes the switch; 3 to 5 leaves the switch alone;
  // 5 to 0 releases the button and writes the switch again.
  const bool line = slider == MixerSlider::LineIn;
  bool& down = line ? values_.line_in_down : values_.cd_down;
  const bool was_down = down;
  down = value != 0;
  if (line) {
    parts_.view.ShowLineIn(down);
  } else {
    parts_.view.ShowCD(down);
  }
  if (down == was_down) return;
  const bool on = down;
  WithCard([&](card::Card& card) { line ? card.MixerSwitchLine(on) : card.MixerSwitchCD(on); });
}

// ---- Handlers ------------------------------------------------------------------------

void MixerController::SliderValueChange(MixerSlider slider, int value) {
  // Unlike AssignSlider this has no test for an unchanged value: a move reported by the control is
  // always shown and passed on.
  value = std::clamp(value, 0, InfoOf(slider).maximum);
  Run([&] { ValueChange(slider, value); });
}

// Begin and end arrive as separate events, so the depth is raised by hand instead of by a Nesting
// object. Each begin needs its end: while the depth stays above 0, a card failure is not told and
// further card access is skipped.
void MixerController::SlideBegin() { ++depth_; }

void MixerController::SlideEnd() {
  // The test keeps an end without a begin from driving the depth below 0, where later actions
  // would no longer return to 0 and report.
  if (depth_ > 0) --depth_;
  if (depth_ == 0) TellCardFailure();
}

// A double-click on a tone slider's thumb returns it to its default; if it is there already,
// AssignSlider does nothing.
void MixerController::sldTrebleThumbDblClick() { AssignSlider(MixerSlider::Treble, kAnalogueToneDefault); }
void MixerController::sldBassThumbDblClick() { AssignSlider(MixerSlider::Bass, kAnalogueToneDefault); }
void MixerController::STrebleThumbDblClick() { AssignSlider(MixerSlider::DigitalTreble, kDigitalToneDefault); }
void MixerController::SBassThumbDblClick() { AssignSlider(MixerSlider::DigitalBass, kDigitalToneDefault); }

// Switches the input and leaves its level alone. Clicked off at level 10, the slider stays at 10,
// and moving it to 12 switches the input on again through FollowInputLevel.
void MixerController::kLineInClick(bool down) {
  Run([&] {
    values_.line_in_down = down;
    WithCard([&](card::Card& card) { card.MixerSwitchLine(down); });
  });
}

void MixerController::kCDClick(bool down) {
  Run([&] {
    values_.cd_down = down;
    WithCard([&](card::Card& card) { card.MixerSwitchCD(down); });
  });
}

void MixerController::SGainUpClick() { StepGain(GainUp(values_.gain)); }
void MixerController::SGainDownClick() { StepGain(GainDown(values_.gain)); }

void MixerController::StepGain(std::optional<int> next) {
  // An empty step means there is no gain to go to, so neither the page nor the card is touched.
  if (!next) return;
  Run([&] {
    values_.gain = *next;
    ShowGain();
    WithCard([&](card::Card& card) { card.MixerSetGain(*next); });
  });
}

void MixerController::cmbMixerChange() {
  const int index = parts_.view.PresetIndex();
  if (index < 0) return;
  const std::optional<store::Record> record = store_.ReadRecord(kMixerFile, index);
  if (!record) return;
  // The whole record is decoded before the first slider moves, so a bad one cannot leave the page
  // half recalled.
  const std::optional<SavedSetting> setting = DecodeRecord(*record);
  if (!setting) {
    ShowError("The saved setting \"" + store::RecordName(*record, kMixerFile.name_capacity) + "\" in " +
              std::string(kMixerFile.name) + " holds values the mixer cannot take; nothing was changed.");
    return;
  }
  // One outer Run joins the nested ones of all nine sliders and the gain, so a missing card gives
  // one message instead of ten.
  Run([&] {
    for (const MixerSlider slider : kOutputsAsRecalled) AssignSlider(slider, setting->sliders[IndexOf(slider)]);
    AssignGain(setting->gain);
    for (const MixerSlider slider : kInputs) AssignSlider(slider, setting->sliders[IndexOf(slider)]);
  });
}

// ---- MixerMenu -----------------------------------------------------------------------

PresetMenuRules MixerController::MixerMenuPopup() {
  // Renaming and deleting need an entry to act on; saving and the SysEx export work from the
  // page's current values and need none.
  const bool selected = parts_.view.PresetIndex() >= 0;
  return {.sysex = true, .rename = selected, .remove = selected};
}

void MixerController::SaveNewClick() {
  MixerView& view = parts_.view;
  const std::vector<std::string> names = view.PresetNames();
  const int selected = view.PresetIndex();
  const bool has_selection = selected >= 0 && selected < int(names.size());
  const std::string default_name = has_selection ? names[std::size_t(selected)] : std::string(kDefaultName);
  const std::string name =
      parts_.names.AskName("Save mixer settings", "Name for this setting:", default_name, kNameLength);
  if (name.empty()) return;
  // A negative index means the name is new, and WriteRecord is given it as such; otherwise it is
  // the record to overwrite, once the user agrees.
  int index = FindStoredName(names, name);
  if (index >= 0 && parts_.dialogs.MessageBoxNoCapture("This name already exists. Overwrite existing data?",
                                                       dialogs::MessageKind::Confirmation,
                                                       dialogs::Buttons::YesNo) != dialogs::Answer::Yes) {
    return;
  }
  if (!store_.WriteRecord(kMixerFile, index, EncodeRecord(name, values_))) return;
  if (index < 0) {
    view.AddPreset(name);
    // `names` was read before AddPreset, so its size is the new entry's index: with three names
    // before, the new one is entry 3.
    index = int(names.size());
  } else {
    // The record now carries the name as typed this time.
    view.SetPresetText(index, name);
  }
  view.SetPresetIndex(index);
}

void MixerController::RenameClick() {
  MixerView& view = parts_.view;
  const std::vector<std::string> names = view.PresetNames();
  const int index = view.PresetIndex();
  // The menu enables this item only with a selection, but the index is tested again before it is
  // used on `names`.
  if (index < 0 || index >= int(names.size())) return;
  const std::string name = parts_.names.AskName("Rename settings", "New name:", names[std::size_t(index)], kNameLength);
  if (name.empty()) return;
  // The entry itself is no other setting: its name may change its case.
  if (FindStoredName(names, name, index) >= 0) {
    ShowError(kAlreadyExists);
    return;
  }
  if (!store_.RenameRecord(kMixerFile, index, name)) return;
  view.SetPresetText(index, name);
  view.SetPresetIndex(index);
}

void MixerController::DeleteClick() {
  MixerView& view = parts_.view;
  const std::vector<std::string> names = view.PresetNames();
  const int index = view.PresetIndex();
  if (index < 0 || index >= int(names.size())) return;
  const std::string question = "\"" + names[std::size_t(index)] + "\" settings will be lost. Are you sure ?";
  if (parts_.dialogs.MessageBoxNoCapture(question, dialogs::MessageKind::Confirmation, dialogs::Buttons::YesNo) !=
      dialogs::Answer::Yes) {
    return;
  }
  // The name leaves the list only after its record is deleted; otherwise the indexes below it
  // would no longer match the file.
  if (!store_.DeleteRecord(kMixerFile, index)) return;
  view.RemovePreset(index);
  // The next entry was never recalled: showing it selected would claim so.
  view.SetPresetIndex(-1);
}

void MixerController::SysexClick() {
  // The message is built before a file is asked for, so values that cannot be sent never lead to a
  // file dialog.
  const sysex::BuildResult built = sysex::BuildMixerSysEx(SysExSettingsOf(values_));
  if (!built) {
    ShowError("The mixer settings cannot be written as a SysEx message: a value is out of range.");
    return;
  }
  dialogs::FileRequest request;
  request.mode = dialogs::FileDialogMode::Save;
  request.title = "Save SysEx for mixer output settings";
  request.filter = std::string(kSysExFilter);
  request.default_extension = std::string(kSysExExtension);
  request.overwrite_prompt = true;
  const std::optional<std::string> target = parts_.dialogs.ChooseFile(request);
  if (!target) return;
  // A returned string is the error text; an empty optional means the file was written.
  if (const std::optional<std::string> error = parts_.files.WriteSyx(*target, built.message)) {
    ShowError("Cannot write " + *target + ": " + *error);
  }
}

// ---- The card and messages -----------------------------------------------------------

void MixerController::Run(const std::function<void()>& action) {
  {
    // The inner block ends the nesting before the depth is tested; inside it the depth would never
    // be 0 and no failure would be told.
    const Nesting nesting(depth_);
    action();
  }
  if (depth_ == 0) TellCardFailure();
}

bool MixerController::WithCard(const std::function<void(card::Card&)>& access) {
  // After one failure the rest of the action skips the card, so the first reason is kept and a
  // dead card is not tried for every slider.
  if (card_failure_) return false;
  if (!parts_.card) {
    card_failure_ = parts_.card_error.empty() ? std::string("the card's ports are not open") : parts_.card_error;
    return false;
  }
  try {
    access(*parts_.card);
    return true;
  } catch (const io::PortIoError& error) {
    card_failure_ = error.what();
    return false;
  }
}

void MixerController::TellCardFailure() {
  if (!card_failure_) return;
  // The failure is cleared before the box opens, so the next action tries the card afresh and
  // events handled while the box is up do not tell it twice.
  const std::string why = *std::exchange(card_failure_, std::nullopt);
  ShowError("The card's mixer cannot be reached: " + text::Utf8ToCp1252Lossy(why));
}

void MixerController::ShowGain() { parts_.view.ShowGain(GainText(values_.gain)); }

void MixerController::ShowError(std::string_view text) {
  parts_.dialogs.MessageBoxNoCapture(text, dialogs::MessageKind::Error);
}

}  // namespace vantel::mixer
