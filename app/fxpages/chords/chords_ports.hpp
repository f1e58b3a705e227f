#pragma once

// What the Chords/Patterns page and its pattern recorder need of the rest of
// the program, each through a small interface: the engine's chord calls
// (ChordsEngine; NoteviaChordsEngine is the real one), the window the engine
// posts recorded notes to, the modal recorder, and the controls the logic
// shows its state on. Nothing here knows a widget.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vantel::fxpages::chords {

// The calls into NOTEVIA the page and the recorder make, named as the
// library names them. Channels are 0..15; callers keep every value within
// its setting's range.
class ChordsEngine {
 public:
  virtual ~ChordsEngine() = default;

  virtual void SetFxChord(bool on) = 0;
  virtual void SetChordSrcChannel(int channel) = 0;
  virtual void SetChordTargetChannel(int channel) = 0;
  virtual void SetChordDelay(int milliseconds) = 0;
  virtual void SetChordNotes(int count) = 0;
  virtual void SetChordType(int type) = 0;
  virtual void SetChordFixLen(bool on) = 0;
  virtual void SetArpeggNoteLen(int milliseconds) = 0;
  virtual void SetChordStopOnNew(bool on) = 0;
  virtual void SetChordLooping(bool on) = 0;
  virtual void SetChordInverted(bool on) = 0;
  virtual void SetChordGuessing(bool on) = 0;
  virtual void SetChordGuessBase(int key) = 0;

  virtual void SetupChords(int count) = 0;
  virtual void ParseChord(std::string_view name, std::string_view text, int index) = 0;
  virtual std::string ChordForSave(int index) = 0;
  virtual void FreeChords() = 0;
  virtual int GetChordCount(int index) = 0;
  virtual int GetCurChordCount() = 0;
  virtual void ChordSetup(int index) = 0;  // -1: the current pattern again
  virtual void SetChordIndex(int index) = 0;
  virtual int GetChordIndex() = 0;
  virtual void DeleteChord(std::string_view name) = 0;

  virtual void SetRecHandle(std::uint16_t window) = 0;
  virtual void RecordStart() = 0;
  virtual void RecordStop() = 0;
  virtual void RecAddChord(std::string_view name) = 0;
  virtual void RecReplaceChord(int index) = 0;

  // MIDIMSG(11, channel, controller, value) and MIDISETPATCH.
  virtual void Controller(int channel, int controller, int value) = 0;
  virtual void SetPatch(int channel, int program) = 0;
};

// The calls go to libnotevia.so's exports as they are.
class NoteviaChordsEngine final : public ChordsEngine {
 public:
  void SetFxChord(bool on) override;
  void SetChordSrcChannel(int channel) override;
  void SetChordTargetChannel(int channel) override;
  void SetChordDelay(int milliseconds) override;
  void SetChordNotes(int count) override;
  void SetChordType(int type) override;
  void SetChordFixLen(bool on) override;
  void SetArpeggNoteLen(int milliseconds) override;
  void SetChordStopOnNew(bool on) override;
  void SetChordLooping(bool on) override;
  void SetChordInverted(bool on) override;
  void SetChordGuessing(bool on) override;
  void SetChordGuessBase(int key) override;
  void SetupChords(int count) override;
  void ParseChord(std::string_view name, std::string_view text, int index) override;
  std::string ChordForSave(int index) override;
  void FreeChords() override;
  int GetChordCount(int index) override;
  int GetCurChordCount() override;
  void ChordSetup(int index) override;
  void SetChordIndex(int index) override;
  int GetChordIndex() override;
  void DeleteChord(std::string_view name) override;
  void SetRecHandle(std::uint16_t window) override;
  void RecordStart() override;
  void RecordStop() override;
  void RecAddChord(std::string_view name) override;
  void RecReplaceChord(int index) override;
  void Controller(int channel, int controller, int value) override;
  void SetPatch(int channel, int program) override;
};

// ---- The recorder's window ----------------------------------------------------

// A registered window of the program (its handle is what SETRECHANDLE
// takes). Destroying it unregisters the window, so the engine's later posts
// to the handle are lost rather than delivered to something gone.
class RecordNoteWindow {
 public:
  virtual ~RecordNoteWindow() = default;
  virtual std::uint16_t Handle() const = 0;  // 0: no window could be registered
};

// Opens such windows: each RecordNoteNotify (message 2026, the note in its
// first parameter) posted to the window's handle reaches `on_note` on the
// window thread while the window exists.
class RecordNoteWindows {
 public:
  virtual ~RecordNoteWindows() = default;
  virtual std::unique_ptr<RecordNoteWindow> OpenRecordWindow(std::function<void(int note)> on_note) = 0;
};

// ---- TfrmRec, run modally --------------------------------------------------------

struct RecorderOutcome {
  bool accepted = false;  // closed with "Accept this pattern"
  int delay = 0;          // the recorder's SCDelay
  int notes = 0;          // the recorder's SCNotes
  friend bool operator==(const RecorderOutcome&, const RecorderOutcome&) = default;
};

// Opens "Record new pattern" modally, PC-key capture left as it is, and
// tells how it closed.
class RecorderRunner {
 public:
  virtual ~RecorderRunner() = default;
  virtual RecorderOutcome RunRecorder() = 0;
};

}  // namespace vantel::fxpages::chords
