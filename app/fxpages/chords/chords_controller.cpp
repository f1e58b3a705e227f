/*
 * Turns the page's events into engine calls and shown state. A typical handler clamps its value,
 * sends it to the engine, writes it to controls_ and ends in Refresh, which hands the complete
 * state to the view. Handlers also run one another: a new delay can end looping and reset the play
 * type. The engine takes channels counted from 0, while source_ and target_ count from 1. A
 * pattern's index has to mean the same pattern in controls_.patterns and in the engine's table, so
 * both are changed together.
 */
#include "app/fxpages/chords/chords_controller.hpp"

#include <algorithm>

#include "app/shell/settings/settings_keys.hpp"

namespace vantel::fxpages::chords {
namespace {

constexpr int kChannels = keyboard::kChannelCount;
// The last valid indexes come from the text tables, so a text added to a table widens the clamps
// below with it.
constexpr int kLastType = static_cast<int>(kTypeTexts.size()) - 1;
constexpr int kLastKey = static_cast<int>(kKeyTexts.size()) - 1;

// Takes a channel counted from 1. The clamp keeps target_ - 1 a valid index into the channel
// records: 0 becomes 1, and so index 0.
int ShownChannel(int channel) { return std::clamp(channel, 1, kChannels); }
// MIDI data bytes have seven bits: 200 becomes 127 and -5 becomes 0.
int DataByte(int value) { return std::clamp(value, 0, 127); }

}  // namespace

// Sends nothing to the engine; the first settings reach it through FollowUpperKeyboard,
// LoadPatterns or a handler.
ChordsController::ChordsController(ChordsParts parts) : parts_(parts), engine_(parts.engine) {}

// A new view is shown the current state at once. Null detaches the view, after which the handlers
// go on working without showing anything.
void ChordsController::SetView(ChordsView* view) {
  view_ = view;
  Refresh();
}

// A handler that runs others refreshes several times for one event, so the view may briefly get a
// state between two steps; the last Refresh shows the final one.
void ChordsController::Refresh() {
  if (view_ != nullptr) view_->Show(controls_);
}

// ---- Start-up, keyboard changes, shutdown ------------------------------------------------

void ChordsController::FollowUpperKeyboard() {
  // The keyboard's channel counts from 0: channel 3 gives source_ and target_ 4, while the engine
  // is told 3. Unlike SetSource, this moves the target whether or not cktarget is checked.
  const int channel = std::clamp<int>(parts_.keyboards[keyboard::KeyboardId::Upper].channel, 0, kChannels - 1);
  source_ = target_ = channel + 1;
  target_bank_ = target_program_ = 0;
  engine_.SetChordTargetChannel(channel);
  engine_.SetChordSrcChannel(channel);
  controls_.source_label = SourceLabel(source_);
  controls_.target_label = std::to_string(target_);
  Refresh();
}

void ChordsController::LoadPatterns(const settings::SettingsFile& file) {
  std::vector<std::string> names = file.ListKeys(settings::patterns::kSection);
  std::vector<std::string> texts;
  for (const std::string& name : names)
    texts.push_back(file.ReadText(settings::patterns::kSection, name, settings::patterns::kDefaultPattern));
  // Without this, an empty section would leave no pattern 0 for the set-up and selection below.
  if (names.empty()) {
    names.emplace_back(kFirstPatternName);
    texts.emplace_back(kFirstPatternText);
  }
  // The table gets its size before the patterns are parsed into it by index. That index is also
  // the row in the list, which SetChordIndex and ChordForSave depend on later.
  engine_.SetupChords(static_cast<int>(names.size()));
  for (std::size_t i = 0; i < names.size(); ++i) engine_.ParseChord(names[i], texts[i], static_cast<int>(i));
  // The names are moved only after ParseChord has read them, and before ShowPatternSelection,
  // which takes its count and label from controls_.patterns.
  controls_.patterns = std::move(names);
  engine_.ChordSetup(0);
  ShowPatternSelection(0);
  controls_.key = 0;
  controls_.type = kTypeNormal;
  Refresh();
}

void ChordsController::FollowKeyboardChannel(int old_channel, int new_channel) {
  // source_ counts from 1 and old_channel from 0, so source_ 5 matches old_channel 4. A new
  // channel outside the range changes nothing.
  if (source_ - 1 != old_channel || new_channel < 0 || new_channel >= kChannels) return;
  SetSource(new_channel);
  Refresh();
}

bool ChordsController::SavePatterns(settings::SettingsFile& file) {
  try {
    // The section is emptied first, since patterns deleted from the list would otherwise stay in
    // the file. The list holds just the names; each text is fetched from the engine by the same
    // index. The first SettingsError ends the loop, so the message appears once.
    file.EraseSection(settings::patterns::kSection);
    for (std::size_t i = 0; i < controls_.patterns.size(); ++i)
      file.WriteText(settings::patterns::kSection, controls_.patterns[i],
                     engine_.ChordForSave(static_cast<int>(i)));
  } catch (const settings::SettingsError& error) {
    parts_.dialogs.MessageBoxNoCapture(std::string("The patterns could not be saved: ") + error.what(),
                                       dialogs::MessageKind::Error);
    return false;
  }
  return true;
}

void ChordsController::FreePatterns() { engine_.FreeChords(); }

// ---- Effect and channels ---------------------------------------------------------------

void ChordsController::ckChordsClick(bool checked) {
  controls_.chords_checked = checked;
  // CkLoopedClick works out the same condition, so the record button ends up the same whichever of
  // the two switches is changed first.
  controls_.rec_enabled = checked && !controls_.looped_down;
  engine_.SetFxChord(checked);
  Refresh();
}

// Takes a channel counted from 0 and passes it on unchecked, so callers bring it into range. The
// target moves along unless cktarget is checked. Refreshing is left to the caller.
void ChordsController::SetSource(int channel) {
  engine_.SetChordSrcChannel(channel);
  source_ = channel + 1;
  if (!controls_.target_checked) {
    engine_.SetChordTargetChannel(channel);
    target_ = source_;
    controls_.target_label = std::to_string(target_);
  }
  controls_.source_label = SourceLabel(source_);
}

void ChordsController::SpeedButton1Click() {
  SetSource(std::clamp<int>(parts_.keyboards[keyboard::KeyboardId::Upper].channel, 0, kChannels - 1));
  Refresh();
}

void ChordsController::SpeedButton2Click() {
  SetSource(std::clamp<int>(parts_.keyboards[keyboard::KeyboardId::Lower].channel, 0, kChannels - 1));
  Refresh();
}

void ChordsController::cktargetClick(bool checked) {
  controls_.target_checked = checked;
  // Unchecking brings the target back to the source. Checking leaves it where it is, until
  // BTargetClick chooses another channel.
  if (!checked) {
    engine_.SetChordTargetChannel(source_ - 1);
    target_ = source_;
  }
  controls_.target_label = std::to_string(target_);
  controls_.target_visible = checked;
  // echo_ is null until ConnectEcho has been called.
  if (echo_ != nullptr) echo_->ShowChordTargetButton(checked);
  Refresh();
}

// The chosen sound is sent and recorded on the target channel also when the
// echo follows the target: the echo then takes its repeats' sound from that
// channel's record, which has to hold what the target plays.
void ChordsController::BTargetClick() {
  const fxpages::ChannelTarget start{target_, target_bank_, target_program_, 0};
  const auto chosen = parts_.target_dialog.AskChannelTarget(fxpages::TargetRole::TargetSettings, start);
  // Cancel leaves the engine, the channel record and the page untouched.
  if (!chosen) return;
  // Kept before target_ is overwritten, because the echo is told both the old and the new channel.
  const int previous_target = target_;
  target_ = ShownChannel(chosen->channel);
  engine_.SetChordTargetChannel(target_ - 1);
  target_bank_ = DataByte(chosen->bank);
  target_program_ = DataByte(chosen->program);
  controls_.target_label = std::to_string(target_);

  const int channel = target_ - 1;
  // Bank select goes out before the program, because in MIDI a bank takes effect with the next
  // program change.
  engine_.Controller(channel, keyboard::kBankSelect, target_bank_);
  engine_.SetPatch(channel, target_program_);
  keyboard::ChannelRecord& record = parts_.keyboards.channels[channel];
  // DataByte has limited both values to 0..127, so the casts lose nothing.
  record.bank = static_cast<std::uint8_t>(target_bank_);
  record.program = static_cast<std::uint8_t>(target_program_);
  // Told last, when the record already holds the new bank and program.
  if (echo_ != nullptr) echo_->FollowChordTarget(previous_target, target_);
  Refresh();
}

// ---- Delay, tempo and play type ----------------------------------------------------------

void ChordsController::ShowDelayAndTempo(int delay) {
  // Sets the delay and its label but not the tempo: the two callers write that themselves, one
  // from the delay, the other from what was typed.
  controls_.delay = delay;
  controls_.delay_label = DelayLabel(delay);
}

void ChordsController::SCDelayValueChange(int value) {
  const int delay = std::clamp(value, kMinDelay, kMaxDelay);
  engine_.SetChordDelay(delay);
  controls_.tempo = TempoForDelay(delay);
  ShowDelayAndTempo(delay);
  // DelayRules reads controls_.delay, so it has to run after the new delay is stored.
  DelayRules();
  Refresh();
}

// SCDelay only shows the new delay: its own handler would rewrite PTempo
// from the rounded delay and so change what the user typed.
void ChordsController::PTempoValueChange(int value) {
  const int tempo = std::clamp(value, kMinTempo, kMaxTempo);
  controls_.tempo = tempo;
  const int delay = DelayForTempo(tempo);
  engine_.SetChordDelay(delay);
  ShowDelayAndTempo(delay);
  DelayRules();
  Refresh();
}

// Below kShortestLoopDelay the loop button is disabled and released, and rCTypeClick, run again
// with the current type, falls back to kTypeNormal. A delay equal to the limit still allows both.
// A longer delay later enables the button again but brings back neither the loop nor the former
// type.
void ChordsController::DelayRules() {
  controls_.looped_enabled = controls_.delay >= kShortestLoopDelay;
  if (!controls_.looped_enabled) CkLoopedClick(false);
  rCTypeClick(controls_.type);
}

// The play type is judged against controls_.delay, so a caller changing both stores the delay
// first. The type is sent to the engine even when it is unchanged.
void ChordsController::rCTypeClick(int index) {
  int type = std::clamp(index, 0, kLastType);
  if (controls_.delay < kShortestLoopDelay && type != kTypeNormal) type = kTypeNormal;
  controls_.type = type;
  engine_.SetChordType(type);
  Refresh();
}

void ChordsController::sCHeightValueChange(int value) {
  const int notes = std::clamp(value, kMinNotes, kMaxNotes);
  controls_.notes = notes;
  engine_.SetChordNotes(notes);
  controls_.notes_label = NotesLabel(notes);
  Refresh();
}

// ---- Note length ---------------------------------------------------------------------

void ChordsController::PFixClick(bool checked) {
  controls_.fix_checked = checked;
  engine_.SetChordFixLen(checked);
  Refresh();
}

void ChordsController::SPLengthValueChange(int value) {
  const int length = std::clamp(value, kMinLength, kMaxLength);
  controls_.length = length;
  controls_.length_label = LengthLabel(length);
  // The note length goes through the arpeggiator's setting, which both pages share, so the Arpegg
  // page is told to show the new value too.
  engine_.SetArpeggNoteLen(length);
  if (arpegg_length_ != nullptr) arpegg_length_->ShowNoteLength(length);
  Refresh();
}

// The receiving side of that exchange: it shows the length but calls neither the engine nor the
// other page, so a change cannot bounce back from here.
void ChordsController::ShowNoteLength(int milliseconds) {
  controls_.length = std::clamp(milliseconds, kMinLength, kMaxLength);
  controls_.length_label = LengthLabel(controls_.length);
  Refresh();
}

// ---- Options ---------------------------------------------------------------------------

void ChordsController::CkCStopClick(bool checked) {
  controls_.stop_checked = checked;
  engine_.SetChordStopOnNew(checked);
  Refresh();
}

// Runs the handler on a real change only, so an equal value sends nothing to the engine.
void ChordsController::SetCkCStop(bool checked) {
  if (controls_.stop_checked != checked) CkCStopClick(checked);
}

void ChordsController::CkLoopedClick(bool down) {
  controls_.looped_down = down;
  engine_.SetChordLooping(down);
  // Looping needs a fresh start on new notes, so the box is checked here and locked below.
  // Releasing the loop unlocks it but leaves it checked.
  if (down) SetCkCStop(true);
  controls_.stop_enabled = !down;
  controls_.target_enabled = !down;
  controls_.btarget_enabled = !down;
  controls_.fix_enabled = !down;
  controls_.rec_enabled = controls_.chords_checked && !down;
  Refresh();
}

void ChordsController::ckDownClick(bool down) {
  controls_.inverted_down = down;
  engine_.SetChordInverted(down);
  // Runs after the inverted flag is sent, so that the set-up works with the new direction.
  engine_.ChordSetup(-1);
  Refresh();
}

void ChordsController::ckTonalClick(bool checked) {
  controls_.tonal_checked = checked;
  engine_.SetChordGuessing(checked);
  // Switching tonal transposing off sets the selected pattern up again. The index is -1 when the
  // list is empty, and then there is nothing to set up.
  if (!checked && controls_.pattern_index >= 0) engine_.ChordSetup(controls_.pattern_index);
  Refresh();
}

void ChordsController::CmbTonalChange(int index) {
  controls_.key = std::clamp(index, 0, kLastKey);
  engine_.SetChordGuessBase(controls_.key);
  Refresh();
}

// ---- Patterns ----------------------------------------------------------------------------

void ChordsController::ShowPatternSelection(int index) {
  // Changes what is shown, not what the engine has selected; callers see to that themselves. With
  // 5 patterns an index of 7 becomes 4, and an empty list gives -1 and an empty label. Row 0
  // cannot be deleted, so deleting does not empty the list. The label asks the engine for the
  // pattern's count, so list and table must already agree.
  const int count = static_cast<int>(controls_.patterns.size());
  controls_.pattern_index = count == 0 ? -1 : std::clamp(index, 0, count - 1);
  controls_.delete_enabled = controls_.pattern_index > 0;
  controls_.pattern_label =
      controls_.pattern_index < 0
          ? std::string()
          : PatternLabel(controls_.patterns[static_cast<std::size_t>(controls_.pattern_index)],
                         engine_.GetChordCount(controls_.pattern_index));
}

void ChordsController::CListClick(int index) {
  // A row such as -1, which Qt reports when no row is current, disables Delete but keeps the
  // engine's pattern and pattern_index.
  if (index < 0 || index >= static_cast<int>(controls_.patterns.size())) {
    controls_.delete_enabled = false;
    Refresh();
    return;
  }
  engine_.SetChordIndex(index);
  ShowPatternSelection(index);
  Refresh();
}

void ChordsController::BMDeleteClick() {
  const int index = controls_.pattern_index;
  if (index <= 0 || index >= static_cast<int>(controls_.patterns.size())) return;
  // A copy, because erase destroys the string in the list before DeleteChord needs the name.
  const std::string name = controls_.patterns[static_cast<std::size_t>(index)];
  const auto answer = parts_.dialogs.MessageBoxNoCapture(DeletePatternQuestion(name),
                                                         dialogs::MessageKind::Confirmation, dialogs::Buttons::YesNo);
  if (answer != dialogs::Answer::Yes) return;
  controls_.patterns.erase(controls_.patterns.begin() + index);
  engine_.DeleteChord(name);
  // index is at least 1 here, so the row before it exists: deleting row 3 selects row 2.
  engine_.ChordSetup(index - 1);
  ShowPatternSelection(index - 1);
  Refresh();
}

// ---- The recorder --------------------------------------------------------------------------

void ChordsController::BMRecClick() {
  if (controls_.tonal_checked) ckTonalClick(false);
  const RecorderOutcome outcome = parts_.recorder.RunRecorder();
  // The name is asked for only when the recorder's result was accepted. Once stored, the
  // recorder's delay and note count go through the sliders' handlers, so they are clamped, and a
  // short delay ends looping.
  if (outcome.accepted && StoreRecording()) {
    SCDelayValueChange(outcome.delay);
    sCHeightValueChange(outcome.notes);
  } else {
    // Nothing was stored, so the engine gets the page's own delay and note count again.
    engine_.SetChordDelay(controls_.delay);
    engine_.SetChordNotes(controls_.notes);
  }
  engine_.ChordSetup(-1);
  // The row comes from the engine, since a recording may have replaced an existing pattern or been
  // added at the end.
  ShowPatternSelection(engine_.GetChordIndex());
  Refresh();
}

bool ChordsController::StoreRecording() {
  const std::string name = AskPatternName();
  if (name.empty()) return false;
  const int existing = FindPatternName(controls_.patterns, name);
  // Replacing keeps the pattern's row and name, so the list needs no change. Answering no gives up
  // the recording without asking for another name.
  if (existing >= 0) {
    const auto answer = parts_.dialogs.MessageBoxNoCapture(kOverwriteQuestion, dialogs::MessageKind::Confirmation,
                                                           dialogs::Buttons::YesNo);
    if (answer != dialogs::Answer::Yes) return false;
    engine_.RecReplaceChord(existing);
    return true;
  }
  // The name goes to the end of the list as the engine adds the pattern, which keeps the indexes
  // in step.
  controls_.patterns.push_back(name);
  engine_.RecAddChord(name);
  return true;
}

// A refused name is offered again, so that the recording is not lost to a
// typing slip; Cancel gives up.
std::string ChordsController::AskPatternName() {
  std::string proposed(kRecorderDefaultName);
  for (;;) {
    std::string name = parts_.names.AskName(kRecorderCaption, kRecorderPrompt, proposed, kPatternNameLength);
    if (name.empty()) return name;
    const auto problem = PatternNameProblem(name);
    if (!problem) return name;
    parts_.dialogs.MessageBoxNoCapture(*problem, dialogs::MessageKind::Warning);
    // The refused text becomes the next proposal, ready to be corrected.
    proposed = std::move(name);
  }
}

// ---- ChordLink -------------------------------------------------------------------------------

void ChordsController::StopLooping() {
  // Does nothing unless the effect is on and looping.
  if (controls_.chords_checked && controls_.looped_down) CkLoopedClick(false);
}

void ChordsController::UncheckChords() {
  // Goes through the handler, so the engine's effect and the record button are switched off along
  // with the box.
  if (controls_.chords_checked) ckChordsClick(false);
}

void ChordsController::SetChordsEnabled(bool enabled) {
  controls_.chords_enabled = enabled;
  Refresh();
}

// ---- Saved settings ------------------------------------------------------------------------------

void ChordsController::BuildPayload(std::span<std::uint8_t> payload) const {
  // The tempo is not part of the payload: it is worked out anew when a different saved delay is
  // applied.
  EncodePayload({controls_.stop_checked, controls_.delay, controls_.notes, controls_.type, controls_.inverted_down},
                payload);
}

// The stored type is selected before the delay's rules run, so that they
// judge it against the stored delay. While looping, "Fresh start" stays
// checked, as looping requires.
void ChordsController::ApplyPayload(std::span<const std::uint8_t> payload) {
  const auto saved = DecodePayload(payload);
  // A payload that cannot be decoded leaves the page as it is.
  if (!saved) return;
  SetCkCStop(saved->stop_on_new || controls_.looped_down);
  if (saved->notes != controls_.notes) sCHeightValueChange(saved->notes);
  // Stored directly, because rCTypeClick would judge it against the old delay: with a short delay
  // still set, a saved looping-length delay and its type would end as kTypeNormal.
  controls_.type = saved->type;
  // Both branches reach rCTypeClick, the first through DelayRules, so the engine gets the type
  // either way. An equal delay skips the slider's handler, which would replace a typed tempo with
  // one worked out from the delay.
  if (saved->delay != controls_.delay) {
    SCDelayValueChange(saved->delay);
  } else {
    rCTypeClick(saved->type);
  }
  ckDownClick(saved->inverted);
  Refresh();
}

}  // namespace vantel::fxpages::chords
