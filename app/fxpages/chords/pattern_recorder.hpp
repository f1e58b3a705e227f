#pragma once

// TfrmRec's decisions ("Record new pattern"): the recording's start and stop
// in the engine, the count of notes the engine reports, and the sliders that
// let the recording be tried at once. The Qt dialog shows RecorderControls
// and forwards its buttons, sliders and title-bar close here.

#include <memory>
#include <string>

#include "app/fxpages/chords/chords_ports.hpp"
#include "app/fxpages/chords/chords_rules.hpp"

namespace vantel::fxpages::chords {

inline constexpr std::string_view kStartRecordingCaption = "Start recording";
inline constexpr std::string_view kStopRecordingCaption = "Stop recording";
inline constexpr std::string_view kRestartRecordingCaption = "Start Recording";
inline constexpr std::string_view kPushStartText = "push the 'Start Recording' button to record a new pattern";
inline constexpr std::string_view kPlayNotesText =
    "Press the notes you want in the pattern.Use the tonic as the last note!";
inline constexpr std::string_view kTestItText = "You can now test the recorded pattern or ";

// What TfrmRec shows.
struct RecorderControls {
  std::string rec_caption{kStartRecordingCaption};  // BRec
  std::string test_text{kPushStartText};             // LTest
  std::string count_text = "0 notes recorded";       // CLabel
  bool sliders_visible = false;  // SCDelay, LCDelay, SCNotes, LCNotes
  bool accept_enabled = false;   // BAccept
  bool cancel_enabled = true;    // BCancel
  int delay = kRecorderStartDelay;
  std::string delay_label = "Delay between notes: " + std::to_string(kRecorderStartDelay);
  int notes = kRecorderStartNotes;
  std::string notes_label = "Notes to add: " + std::to_string(kRecorderStartNotes);
  friend bool operator==(const RecorderControls&, const RecorderControls&) = default;
};

class RecorderView {
 public:
  virtual ~RecorderView() = default;
  // Shows only: nothing shown runs a handler.
  virtual void Show(const RecorderControls& controls) = 0;
};

class PatternRecorder {
 public:
  // Opens the window the engine reports recorded notes to; a recording that
  // is still running when the recorder goes is stopped, and the engine
  // forgets the window.
  PatternRecorder(ChordsEngine& engine, RecordNoteWindows& windows);
  ~PatternRecorder();
  PatternRecorder(const PatternRecorder&) = delete;
  PatternRecorder& operator=(const PatternRecorder&) = delete;

  void SetView(RecorderView* view);
  const RecorderControls& Controls() const { return controls_; }
  bool Recording() const { return recording_; }
  int NoteCount() const { return note_count_; }

  void BRecClick();
  // RecordNoteNotify: the engine recorded a note.
  void RecordNoteNotify(int note);
  void SCDelayValueChange(int value);
  void SCNotesValueChange(int value);
  // The title bar's close (or Escape): a running recording is stopped first,
  // as "Stop recording" would; the window then closes as with "Cancel".
  void CloseRequested();

  RecorderOutcome Outcome(bool accepted) const { return {accepted, controls_.delay, controls_.notes}; }

 private:
  void StartRecording();
  void StopRecording();
  void Refresh();

  ChordsEngine& engine_;
  std::unique_ptr<RecordNoteWindow> window_;
  RecorderView* view_ = nullptr;
  RecorderControls controls_;
  bool recording_ = false;
  bool handle_given_ = false;
  int note_count_ = 0;
};

}  // namespace vantel::fxpages::chords
