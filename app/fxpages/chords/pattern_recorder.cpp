/*
 * Runs one recording session as a two-state switch between idle and recording. Button and slider
 * events change the engine and the stored control state, which Refresh then hands whole to the
 * view. Notes come back through the window opened at construction, which therefore has to go
 * before the rest of the object does.
 */
#include "app/fxpages/chords/pattern_recorder.hpp"

#include <algorithm>

namespace vantel::fxpages::chords {

PatternRecorder::PatternRecorder(ChordsEngine& engine, RecordNoteWindows& windows)
    : engine_(engine), window_(windows.OpenRecordWindow([this](int note) { RecordNoteNotify(note); })) {}

PatternRecorder::~PatternRecorder() {
  if (recording_) engine_.RecordStop();
  // The engine lets go of the handle before the window is destroyed. The explicit reset then ends
  // the callbacks while the members they use still exist.
  if (handle_given_) engine_.SetRecHandle(0);
  window_.reset();
}

void PatternRecorder::SetView(RecorderView* view) {
  // The pointer is not owned; null detaches the view, and Refresh then does nothing.
  view_ = view;
  Refresh();
}

void PatternRecorder::BRecClick() {
  if (recording_) {
    StopRecording();
  } else {
    StartRecording();
  }
  Refresh();
}

void PatternRecorder::StartRecording() {
  // Given before RecordStart so that the first note already has a window to go to; 0 stands for no
  // window.
  engine_.SetRecHandle(window_ ? window_->Handle() : 0);
  handle_given_ = true;
  engine_.RecordStart();
  recording_ = true;
  note_count_ = 0;
  controls_.count_text = "0 notes recorded";
  controls_.rec_caption = kStopRecordingCaption;
  controls_.test_text = kPlayNotesText;
  controls_.sliders_visible = false;
  controls_.accept_enabled = false;
  controls_.cancel_enabled = false;
}

void PatternRecorder::StopRecording() {
  engine_.RecordStop();
  recording_ = false;
  controls_.rec_caption = kRestartRecordingCaption;
  // Acceptance rests on the engine's interval count, not on note_count_.
  const int intervals = engine_.GetCurChordCount();
  const bool usable = intervals > 0;
  if (usable) {
    controls_.test_text = std::string(kTestItText) + std::string(kPushStartText);
    // Three intervals set four notes, within the slider's limits.
    SCNotesValueChange(intervals + 1);
  } else {
    controls_.test_text = kPushStartText;
  }
  controls_.sliders_visible = usable;
  controls_.accept_enabled = usable;
  controls_.cancel_enabled = true;
}

// Also after the stop: the engine posts while it records, and a note played
// just before "Stop recording" arrives after the click.
void PatternRecorder::RecordNoteNotify(int /*note*/) {
  ++note_count_;
  controls_.count_text = std::to_string(note_count_) + " notes recorded";
  Refresh();
}

void PatternRecorder::SCDelayValueChange(int value) {
  const int delay = std::clamp(value, 0, kRecorderMaxDelay);
  // An unchanged value, after clamping, reaches neither the engine nor the view.
  if (delay == controls_.delay) return;
  controls_.delay = delay;
  engine_.SetChordDelay(delay);
  controls_.delay_label = "Delay between notes: " + std::to_string(delay);
  Refresh();
}

void PatternRecorder::SCNotesValueChange(int value) {
  const int notes = std::clamp(value, kMinNotes, kMaxNotes);
  if (notes == controls_.notes) return;
  controls_.notes = notes;
  engine_.SetChordNotes(notes);
  controls_.notes_label = "Notes to add: " + std::to_string(notes);
  Refresh();
}

void PatternRecorder::CloseRequested() {
  // Taking the button's path also updates the view; when idle, nothing happens.
  if (recording_) BRecClick();
}

void PatternRecorder::Refresh() {
  if (view_ != nullptr) view_->Show(controls_);
}

}  // namespace vantel::fxpages::chords
