#pragma once

// What the Arpegg page's tests put around its logic: an engine that records
// every call, a view that keeps what it was told to show, and the chord
// page's side of the links with a ckChords that behaves like the real one.

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/fxpages/arpegg/arpegg_logic.hpp"

namespace vantel::fxpages::arpegg::testing {

struct Call {
  std::string name;  // the NOTEVIA export
  int value = 0;     // its argument (0/1 for a boolean, 0 when it takes none)
  friend bool operator==(const Call&, const Call&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Call& call) {
    return out << call.name << '(' << call.value << ')';
  }
};
using Calls = std::vector<Call>;

class RecordingEngine final : public ArpeggEngine {
 public:
  Calls Take() { return std::exchange(calls_, {}); }
  const Calls& All() const { return calls_; }

  void SetFxArpegg(bool on) override { Add("SETFXARPEGG", on); }
  void ArpeggStop() override { Add("ARPEGGSTOP", 0); }
  void SetArpeggMode(ArpeggioMode mode) override { Add("SETARPEGGMODE", static_cast<int>(mode)); }
  void SetArpeggChannel(std::int16_t channel) override { Add("SETARPEGGCHANNEL", channel); }
  void SetArpeggInterval(std::uint16_t milliseconds) override { Add("SETARPEGGINTERVAL", milliseconds); }
  void SetArpeggNoteLen(std::uint16_t milliseconds) override { Add("SETARPEGGNOTELEN", milliseconds); }
  void SetArpeggExtra(std::int16_t count) override { Add("SETARPEGGEXTRA", count); }
  void SetArpeggSort(bool on) override { Add("SETARPEGGSORT", on); }
  void SetArpeggReverse(bool on) override { Add("SETARPEGGREVERSE", on); }
  void SetArpeggBack(bool on) override { Add("SETARPEGGBACK", on); }
  void SetArpeggShift(std::int16_t semitones) override { Add("SETARPEGGSHIFT", semitones); }

 private:
  void Add(const char* name, int value) { calls_.push_back({name, value}); }
  Calls calls_;
};

struct RecordingView final : ArpeggView {
  void SetBApgClearEnabled(bool enabled) override { clear_enabled = enabled; }
  void SetLApgChanText(std::string_view text) override { LApgChan = text; }
  void SetLSpeedText(std::string_view text) override { LSpeed = text; }
  void SetLNLenText(std::string_view text) override { LNLen = text; }
  void ShowSLength(int milliseconds) override { SLength = milliseconds; }
  void SetLExtraText(std::string_view text) override { LExtra = text; }
  void ShowSlExtra(int count) override { slExtra = count; }
  void SetLShiftText(std::string_view text) override { LShift = text; }
  void ShowSlShift(int semitones) override { SlShift = semitones; }

  bool clear_enabled = false;
  std::string LApgChan, LSpeed, LNLen, LExtra, LShift;
  std::optional<int> SLength, slExtra, SlShift;  // set only by Show…
};

// ckChords as the chord page keeps it: unchecking it in code runs its
// handler (SETFXCHORD(0)) only when it was checked.
class FakeChordPage final : public ChordLink, public NoteLengthLink {
 public:
  int ChordTargetChannel() const override { return 1; }
  void StopLooping() override {}
  void UncheckChords() override {
    ++uncheck_requests;
    if (!chords_checked) return;
    chords_checked = false;
    chord_effect_on = false;
  }
  void SetChordsEnabled(bool enabled) override { chords_enabled.push_back(enabled); }
  void ShowNoteLength(int milliseconds) override { shown_note_lengths.push_back(milliseconds); }

  bool chords_checked = false;
  bool chord_effect_on = false;
  int uncheck_requests = 0;
  std::vector<bool> chords_enabled;
  std::vector<int> shown_note_lengths;
};

}  // namespace vantel::fxpages::arpegg::testing
