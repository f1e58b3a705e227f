/*
 * Decides what the echo controls do: a handler updates the settings, the source channel or the
 * channel table, passes the change to the engine and shows the outcome on the view.
 * AssignEchoChannels picks the channels of the repeats, and ApplyEchoTable then sends their
 * sounds, so a new source or count runs them in that order. Saved settings go through the Set
 * methods, which call the same handlers as the user's actions, but only when a value differs. The
 * source is kept as 1..16, while the engine and the table count channels from 0.
 */
#include "app/fxpages/echo/echo_logic.hpp"

#include <algorithm>
#include <utility>

namespace vantel::fxpages::echo {
namespace {

constexpr std::string_view kEchoSaveCaption = "Save Pseudo-Echo settings";
constexpr std::string_view kValuesLeftAlone =
    "Some values of this saved setting are out of range; the controls keep their own values there.";

// MIDI data bytes hold 7 bits. Clamping comes before the cast, so -1 becomes 0, not 255, and 200
// becomes 127.
std::uint8_t DataByte(int value) { return std::uint8_t(std::clamp(value, 0, 127)); }

}  // namespace

// saved_ receives this controller while it is still under construction. The links, settings_ and
// table_ are declared after saved_, so a call back from its constructor would find them
// uninitialised.
EchoController::EchoController(EchoParts parts)
    : view_(parts.view),
      engine_(parts.engine),
      keyboards_(parts.keyboards),
      programs_(parts.programs),
      target_dialog_(parts.target_dialog),
      dialogs_(parts.dialogs),
      saved_({kEchoFile, kEchoSaveCaption}, parts.saved_view, *this, std::move(parts.program_folder), parts.names,
             parts.dialogs) {}

// ---- Start-up and the keyboards ---------------------------------------------------------

void EchoController::FollowUpperKeyboard() {
  // Upper() counts from 0: a keyboard on channel 0 gives source 1. StartEchoTable reads source_,
  // so this has to run before it at start-up.
  source_ = Upper() + 1;
  engine_.SetEchoSrcChannel(Upper());
  view_.SetLEchoSrc(SourceLabel(source_));
}

void EchoController::StartEchoTable() {
  AssignEchoChannels(source_ - 1, settings_.echoes);
  const keyboard::KeyboardRecord& upper = keyboards_[keyboard::KeyboardId::Upper];
  // All entries are filled, not just those in use, so a later rise in the number of echoes finds a
  // sound and a centred pan in the added ones.
  for (EchoEntry& entry : table_) {
    entry.bank = DataByte(upper.bank);
    entry.program = DataByte(upper.program);
    entry.pan = 64;
  }
  // No bank or program goes out to the channels yet; that waits for ApplyEchoTable.
  ShowTable();
}

void EchoController::EffectsFollowChannel(int old_channel, int new_channel) {
  // With source 5, a keyboard moving from channel 4 to 7 takes the source to 8. If the chord
  // target is also 5, the source stays with the chords.
  if (source_ - 1 != old_channel) return;
  if (chords_ != nullptr && chords_->ChordTargetChannel() == source_) return;
  MoveSource(new_channel + 1);
}

void EchoController::KeyboardProgramChanged(int channel) {
  // Without the channel table the repeats take over the new sound; with it they keep their own,
  // which is sent again.
  if (echo_on_ && source_ - 1 == channel) ApplyEchoTable();
}

// ---- Handlers ------------------------------------------------------------------------------

void EchoController::ckEchoClick(bool checked) {
  echo_on_ = checked;
  engine_.SetFxEcho(checked);
  if (checked) {
    if (arpeggio_ != nullptr && arpeggio_->ArpeggiatorChecked()) engine_.ArpeggStop();
    EchoInit();
    AllNotesOff();
    ApplyEchoTable();
  }
  // Switching off leaves the settings, the source and the table as they are, so switching on again
  // resumes with them.
  view_.SetEchoOptionsEnabled(checked);
}

void EchoController::CbPannedClick(bool checked) {
  settings_.panned = checked;
  engine_.SetEchoPanned(checked);
  EchoInit();
}

int& EchoController::SliderValue(EchoSlider slider) {
  switch (slider) {
    case EchoSlider::Init:
      return settings_.init;
    case EchoSlider::Next:
      return settings_.next;
    case EchoSlider::Delay:
      break;
  }
  // Delay leaves the switch by break, so this return also gives the function a value on every
  // path. The result is a reference because SliderChanged writes through it.
  return settings_.delay;
}

void EchoController::SliderChanged(EchoSlider slider, int value) {
  const int kept = InfoOf(slider).range.Clamp(value);
  SliderValue(slider) = kept;
  switch (slider) {
    case EchoSlider::Init:
      engine_.SetEchoFirstDecay(kept);
      break;
    case EchoSlider::Next:
      engine_.SetEchoDecay(kept);
      break;
    case EchoSlider::Delay:
      engine_.SetEchoDelay(kept);
      break;
  }
  // The kept value is shown, not the one passed in, so a value outside the range appears as the
  // limit it was clamped to.
  view_.ShowSlider(slider, kept, SliderLabel(slider, kept));
}

void EchoController::kupperClick() { MoveSource(Upper() + 1); }
void EchoController::klowerClick() { MoveSource(Lower() + 1); }

void EchoController::SpeedButton3Click() {
  if (chords_ != nullptr) MoveSource(chords_->ChordTargetChannel());
}

void EchoController::EchochsValueChange(int value) {
  settings_.echoes = kEchoesRange.Clamp(value);
  // This replaces the channels of the repeats in use, including ones chosen in the list. Their
  // shifts and sounds survive only while the channel table is on.
  AssignEchoChannels(source_ - 1, settings_.echoes);
  ApplyEchoTable();
}

void EchoController::CkTableClick(bool checked) {
  settings_.use_table = checked;
  view_.SetChnListEnabled(checked);
  // Switching on needs no update, as the entries start from what they last held. Switching off
  // makes shifts and sounds follow the source again, while the channels stay.
  if (!checked) ApplyEchoTable();
}

void EchoController::ChnListMouseDown(bool right_button) {
  // ChnList is disabled without the table: its entries follow the source.
  if (!right_button || !settings_.use_table) return;
  const int index = view_.ChnListIndex();
  if (index < 0 || index >= settings_.echoes) return;
  EchoEntry& entry = table_[std::size_t(index)];
  // The dialog counts channels from 1, the table from 0: entry channel 9 is offered as 10 and
  // comes back less one.
  const std::optional<ChannelTarget> chosen = target_dialog_.AskChannelTarget(
      TargetRole::Settings,
      {.channel = entry.channel + 1, .bank = entry.bank, .program = entry.program, .note_shift = entry.note_shift});
  if (!chosen) return;
  // Clamped before the narrowing casts, which would otherwise wrap a value that does not fit the
  // entry.
  const ChannelTarget kept = ClampTarget(*chosen, TargetRole::Settings);
  entry.channel = std::uint8_t(kept.channel - 1);
  entry.bank = std::uint8_t(kept.bank);
  entry.program = std::uint8_t(kept.program);
  entry.note_shift = std::int8_t(kept.note_shift);
  ApplyEchoTable();
}

void EchoController::BRefreshClick() {
  // The chord loop and the arpeggiator stop first, since notes they started after the
  // all-notes-off would go on sounding.
  if (chords_ != nullptr) chords_->StopLooping();
  if (arpeggio_ != nullptr && arpeggio_->ArpeggiatorChecked()) engine_.ArpeggStop();
  EchoInit();
  AllNotesOff();
  ApplyEchoTable();
}

// ---- Controls set from code ----------------------------------------------------------------

void EchoController::SetSlider(EchoSlider slider, int value) {
  const int kept = InfoOf(slider).range.Clamp(value);
  // The clamped value is compared, so a request beyond the limit does nothing when the slider
  // already stands there.
  if (kept != SliderValue(slider)) SliderChanged(slider, kept);
}

void EchoController::SetCbPanned(bool checked) {
  if (checked == settings_.panned) return;
  view_.ShowCbPanned(checked);
  CbPannedClick(checked);
}

void EchoController::SetEchochs(int value) {
  const int kept = kEchoesRange.Clamp(value);
  if (kept == settings_.echoes) return;
  view_.ShowEchochs(kept);
  EchochsValueChange(kept);
}

void EchoController::SetCkTable(bool checked) {
  if (checked == settings_.use_table) return;
  view_.ShowCkTable(checked);
  CkTableClick(checked);
}

// ---- The echo channel table ----------------------------------------------------------------

void EchoController::AssignEchoChannels(int source, int count) {
  const int channel = std::clamp(source, 0, 15);
  const int repeats = kEchoesRange.Clamp(count);
  // Sets the engine's source but not source_; MoveSource keeps the two together.
  engine_.SetEchoSrcChannel(channel);
  engine_.SetEchoNrChannels(repeats);
  const std::array<int, kMaxEchoes> channels = FreeChannels(channel, Upper(), Lower(), repeats);
  // With a count of 3 only entries 0..2 get a channel; the later ones keep theirs, and no shift or
  // sound changes here.
  for (int i = 0; i < repeats; ++i) table_[std::size_t(i)].channel = std::uint8_t(channels[std::size_t(i)]);
  engine_.EchoChanTable(table_);
}

void EchoController::ApplyEchoTable() {
  // ShowTable rebuilds the list, so the selection is read first and put back at the end.
  const int selected = view_.ChnListIndex();
  const auto repeats = std::size_t(settings_.echoes);
  if (!settings_.use_table) {
    const keyboard::ChannelRecord& source = keyboards_.channels[source_ - 1];
    for (std::size_t i = 0; i < repeats; ++i) {
      table_[i].note_shift = 0;
      table_[i].bank = DataByte(source.bank);
      table_[i].program = DataByte(source.program);
    }
  }
  // The shifts are settled before the engine takes them, so that a table
  // switched off plays unshifted at once.
  engine_.EchoChanTable(table_);
  EchoInit();
  for (std::size_t i = 0; i < repeats; ++i) {
    const EchoEntry& entry = table_[i];
    // The mask keeps the channel within 0..15, as it also indexes the keyboard state's records.
    const int channel = entry.channel & 0x0F;
    // The bank goes out before the program because a MIDI bank select takes effect with the next
    // program change.
    engine_.Controller(channel, keyboard::kBankSelect, DataByte(entry.bank));
    engine_.SetPatch(channel, DataByte(entry.program));
    // The shared records follow what was sent, so later readers, including the next EchoInit, see
    // the repeats' new sounds.
    keyboards_.channels[channel].bank = DataByte(entry.bank);
    keyboards_.channels[channel].program = DataByte(entry.program);
  }
  ShowTable();
  view_.SetChnListIndex(selected);
}

void EchoController::ShowTable() {
  std::vector<std::string> lines;
  // Line i stands for table entry i, which ChnListMouseDown relies on when it turns the selected
  // index into an entry.
  for (std::size_t i = 0; i < std::size_t(settings_.echoes); ++i) {
    const EchoEntry& entry = table_[i];
    lines.push_back(EchoLine(entry, programs_.ProgramName(entry.bank, entry.program)));
  }
  view_.SetChnListLines(lines);
}

void EchoController::MoveSource(int source_channel) {
  // The clamp keeps source_ - 1 a valid channel index whatever the caller passes: 0 becomes 1 and
  // 17 becomes 16.
  source_ = std::clamp(source_channel, 1, 16);
  AssignEchoChannels(source_ - 1, settings_.echoes);
  ApplyEchoTable();
  view_.SetLEchoSrc(SourceLabel(source_));
}

void EchoController::EchoInit() { engine_.EchoInit(keyboards_.channels.bytes()); }

void EchoController::AllNotesOff() {
  engine_.Controller(Upper(), keyboard::kAllNotesOff, 0);
  engine_.Controller(Lower(), keyboard::kAllNotesOff, 0);
  // The chord target counts from 1, unlike Upper() and Lower(), hence the subtraction.
  if (chords_ != nullptr) engine_.Controller(chords_->ChordTargetChannel() - 1, keyboard::kAllNotesOff, 0);
}

// ---- The chord page ---------------------------------------------------------------------------

bool EchoController::FollowChordTarget(int previous_target, int new_target) {
  // Both targets count from 1, like source_. With the echo on and source 4, a target moving from 4
  // to 7 takes the source to 7 and returns true.
  if (!echo_on_ || source_ != previous_target) return false;
  EchoInit();
  MoveSource(new_target);
  return true;
}

void EchoController::ShowChordTargetButton(bool visible) { view_.SetSpeedButton3Visible(visible); }

// ---- PSECHO.DAT -----------------------------------------------------------------------------

void EchoController::BuildPayload(std::span<std::uint8_t> payload) const {
  EncodeEchoPayload(settings_, table_, payload);
}

void EchoController::ApplyPayload(std::span<const std::uint8_t> payload) {
  const StoredEcho stored = DecodeEchoPayload(payload);
  if (stored.init) SetSlider(EchoSlider::Init, *stored.init);
  if (stored.next) SetSlider(EchoSlider::Next, *stored.next);
  if (stored.delay) SetSlider(EchoSlider::Delay, *stored.delay);
  if (stored.panned) SetCbPanned(*stored.panned);
  if (stored.echoes) SetEchochs(*stored.echoes);
  if (stored.use_table) SetCkTable(*stored.use_table);
  // The entries are copied after SetEchochs, whose handler assigns channels anew and would
  // overwrite the stored ones. The test uses the setting now in force, so if the stored flag was
  // unusable, the current one decides.
  if (settings_.use_table) CopyStoredEntries(stored);
  // Needed even when no control changed, since the copied entries have not reached the engine yet.
  ApplyEchoTable();
  if (!AllValid(stored)) dialogs_.MessageBoxNoCapture(kValuesLeftAlone, dialogs::MessageKind::Warning);
}

void EchoController::CopyStoredEntries(const StoredEcho& stored) {
  for (std::size_t i = 0; i < stored.entries.size(); ++i) {
    // An entry without a usable stored value keeps what the table already holds.
    if (!stored.entries[i]) continue;
    const StoredEntry& entry = *stored.entries[i];
    table_[i].channel = std::uint8_t(entry.channel);
    table_[i].note_shift = std::int8_t(entry.note_shift);
    table_[i].bank = std::uint8_t(entry.bank);
    table_[i].program = std::uint8_t(entry.program);
  }
  // A setting saved with other keyboard channels or another source must not
  // echo onto the channel being played.
  ReassignReservedChannels(std::span(table_).first(kMaxEchoes), source_ - 1, Upper(), Lower());
}

}  // namespace vantel::fxpages::echo
