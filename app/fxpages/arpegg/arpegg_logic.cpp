/*
 * Turns the page's user events into engine calls and label texts, and keeps the last value of each
 * setting it needs again. Values are clamped before they are stored, so the engine, the labels and
 * the getters work from the same number. Slider positions set through the view run no handler,
 * which is why the methods that move a slider themselves also send the value themselves. The links
 * to the chord page may be null and are tested before each use.
 */
#include "app/fxpages/arpegg/arpegg_logic.hpp"

#include <algorithm>

namespace vantel::fxpages::arpegg {

namespace {

constexpr int kLastChannel = keyboard::kChannelCount - 1;

int ClampChannel(int channel) { return std::clamp(channel, 0, kLastChannel); }

}  // namespace

std::string SourceChannelLabel(int channel) {
  return std::string(kSourceChannelLabel) + std::to_string(ClampChannel(channel) + 1);
}
std::string SpeedLabel(int tempo) { return "Tempo (notes per minute): " + std::to_string(tempo); }
std::string NoteLengthLabel(int milliseconds) { return "Note length(ms): " + std::to_string(milliseconds); }
std::string ExtraLabel(int count) { return "Extra notes to add: " + std::to_string(count); }
std::string ShiftLabel(int semitones) { return "Pitch shift: " + std::to_string(semitones); }

// The division drops the remainder: 600 notes per minute give 100 ms, 850 give 70. The slowest
// tempo, 10, gives 6000, so the result fits 16 bits.
std::uint16_t StepInterval(int tempo) { return static_cast<std::uint16_t>(60000 / kSpeedRange.Clamp(tempo)); }

ArpeggController::ArpeggController(ArpeggEngine& engine, ArpeggView& view, const keyboard::KeyboardState& keyboards)
    : engine_(engine), view_(view), keyboards_(keyboards) {}

// ---- Channels -------------------------------------------------------------------

void ArpeggController::SetChannel(int channel) {
  channel_ = ClampChannel(channel);
  engine_.SetArpeggChannel(static_cast<std::int16_t>(channel_));
  view_.SetLApgChanText(SourceChannelLabel(channel_));
}

void ArpeggController::FollowUpperKeyboard() { SetChannel(keyboards_[keyboard::KeyboardId::Upper].channel); }

void ArpeggController::FollowKeyboardChannel(int old_channel, int new_channel) {
  // Channels are compared by number, not by keyboard: with the arpeggiator on 3, a move from 3 to
  // 5 takes it to 5, while a move from 2 to 5 leaves it on 3.
  if (old_channel == new_channel || channel_ != old_channel) return;
  SetChannel(new_channel);
}

void ArpeggController::SBUpClick() { SetChannel(keyboards_[keyboard::KeyboardId::Upper].channel); }
void ArpeggController::SBLowClick() { SetChannel(keyboards_[keyboard::KeyboardId::Lower].channel); }

// ---- Switches -------------------------------------------------------------------

void ArpeggController::apgCkClick(bool checked) {
  // Stored before the chord page is called, so that ArpeggiatorChecked already answers with the
  // new state during those calls.
  checked_ = checked;
  // The chord effect goes off before the arpeggiator comes on: switched off
  // while it is still on, the engine also drops the echoes of its notes,
  // which it no longer would once the arpeggiator had switched it off.
  if (checked && links_.chords != nullptr) links_.chords->UncheckChords();
  engine_.SetFxArpegg(checked);
  if (links_.chords != nullptr) links_.chords->SetChordsEnabled(!checked);
  view_.SetBApgClearEnabled(checked);
}

void ArpeggController::apgtypeClick(int index) {
  // Every index but 1 maps to AnyKey here, so the range test below is what keeps -1 or 2 from
  // being taken as a choice of that mode.
  const auto mode = index == 1 ? ArpeggioMode::OnlyHeldKeys : ArpeggioMode::AnyKey;
  // A click on the item already chosen changes nothing; sending it would
  // stop a running arpeggio.
  if (index < 0 || index > 1 || mode == mode_) return;
  mode_ = mode;
  engine_.SetArpeggMode(mode_);
}

void ArpeggController::bApgClearClick() { engine_.ArpeggStop(); }
void ArpeggController::ckSortClick(bool checked) { engine_.SetArpeggSort(checked); }
void ArpeggController::ApgRevClick(bool checked) { engine_.SetArpeggReverse(checked); }
void ArpeggController::CkBackClick(bool checked) { engine_.SetArpeggBack(checked); }

// ---- Sliders --------------------------------------------------------------------

void ArpeggController::slSpeedValueChange(int tempo) {
  tempo_ = kSpeedRange.Clamp(tempo);
  view_.SetLSpeedText(SpeedLabel(tempo_));
  engine_.SetArpeggInterval(StepInterval(tempo_));
}

void ArpeggController::SLengthValueChange(int milliseconds) {
  note_length_ = kNoteLengthRange.Clamp(milliseconds);
  engine_.SetArpeggNoteLen(static_cast<std::uint16_t>(note_length_));
  view_.SetLNLenText(NoteLengthLabel(note_length_));
  // The chord page is only told to show the length, since the engine already has it from the call
  // above.
  if (links_.chord_note_length != nullptr) links_.chord_note_length->ShowNoteLength(note_length_);
}

// Neither the engine nor the link is called: passing the value on would hand it back to the page
// it came from.
void ArpeggController::ShowNoteLength(int milliseconds) {
  note_length_ = kNoteLengthRange.Clamp(milliseconds);
  view_.ShowSLength(note_length_);
  view_.SetLNLenText(NoteLengthLabel(note_length_));
}

// Runs while the slider moves and updates the label alone. The engine gets the count from
// SendExtra, when the slide ends or the thumb is double-clicked.
void ArpeggController::slExtraValueChange(int count) {
  extra_shown_ = kExtraRange.Clamp(count);
  view_.SetLExtraText(ExtraLabel(extra_shown_));
}

void ArpeggController::slExtraSlideEnd(int count) { SendExtra(count); }

void ArpeggController::slExtraThumbDblClick() {
  view_.ShowSlExtra(0);
  SendExtra(0);
}

void ArpeggController::SendExtra(int count) {
  extra_shown_ = kExtraRange.Clamp(count);
  view_.SetLExtraText(ExtraLabel(extra_shown_));
  engine_.SetArpeggExtra(static_cast<std::int16_t>(extra_shown_));
}

void ArpeggController::SlShiftClick(int semitones) {
  shift_ = kShiftRange.Clamp(semitones);
  engine_.SetArpeggShift(static_cast<std::int16_t>(shift_));
  view_.SetLShiftText(ShiftLabel(shift_));
}

void ArpeggController::SlShiftThumbDblClick() {
  // As assigning the slider: its change handler runs only when the value
  // changes.
  if (shift_ == 0) return;
  // The view moves the slider without its handler, so SlShiftClick has to follow to update shift_,
  // the engine and the label.
  view_.ShowSlShift(0);
  SlShiftClick(0);
}

}  // namespace vantel::fxpages::arpegg
