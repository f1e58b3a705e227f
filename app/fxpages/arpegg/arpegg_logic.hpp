#pragma once

// The "Arpegg" page of the "MIDI fx" notebook: what its controls decide and
// send to the engine's arpeggiator. The Qt page (TArpeggPage) builds the
// controls and forwards their user events here; this class shows its
// results through ArpeggView. The page's settings are not saved: every
// start begins from the form's values, which are also the engine's own
// start values.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/fxpages/arpegg/arpegg_engine.hpp"
#include "app/fxpages/shared/fx_links.hpp"
#include "app/shell/keyboard/keyboard_state.hpp"

namespace vantel::fxpages::arpegg {

struct SliderRange {
  int minimum;
  int maximum;
  int initial;
  constexpr int Clamp(int value) const noexcept { return value < minimum ? minimum : value > maximum ? maximum : value; }
};

inline constexpr SliderRange kSpeedRange{10, 850, 600};        // slSpeed, notes per minute
inline constexpr SliderRange kNoteLengthRange{30, 1000, 80};   // SLength, ms
inline constexpr SliderRange kExtraRange{0, 25, 0};            // slExtra, notes
inline constexpr SliderRange kShiftRange{-36, 36, 0};          // SlShift, semitones

// What the labels show. `channel` is 0..15 and shown as 1..16.
std::string SourceChannelLabel(int channel);  // LApgChan
std::string SpeedLabel(int tempo);            // LSpeed
std::string NoteLengthLabel(int milliseconds);  // LNLen
std::string ExtraLabel(int count);            // LExtra
std::string ShiftLabel(int semitones);        // LShift

// Milliseconds per note for a tempo in notes per minute (60000 div tempo),
// the tempo held to slSpeed's range so the division is always defined.
std::uint16_t StepInterval(int tempo);

// The controls as the logic sees them. "Show" sets a slider's position
// without running its change handler.
class ArpeggView {
 public:
  virtual ~ArpeggView() = default;
  virtual void SetBApgClearEnabled(bool enabled) = 0;
  virtual void SetLApgChanText(std::string_view text) = 0;
  virtual void SetLSpeedText(std::string_view text) = 0;
  virtual void SetLNLenText(std::string_view text) = 0;
  virtual void ShowSLength(int milliseconds) = 0;
  virtual void SetLExtraText(std::string_view text) = 0;
  virtual void ShowSlExtra(int count) = 0;
  virtual void SetLShiftText(std::string_view text) = 0;
  virtual void ShowSlShift(int semitones) = 0;
};

// The other pages as this one reaches them; null while a page is missing.
struct ArpeggLinks {
  ChordLink* chords = nullptr;                  // ckChords
  NoteLengthLink* chord_note_length = nullptr;  // SPLength and LPLength
};

class ArpeggController final : public ArpeggioLink, public NoteLengthLink {
 public:
  // All three must outlive the controller.
  ArpeggController(ArpeggEngine& engine, ArpeggView& view, const keyboard::KeyboardState& keyboards);

  void SetLinks(const ArpeggLinks& links) { links_ = links; }

  // ---- Called by the main window
  // Start-up: the arpeggiator takes the upper keyboard's channel
  // (SETARPEGGCHANNEL, LApgChan).
  void FollowUpperKeyboard();
  // A keyboard moved from `old_channel` to `new_channel` (0..15): the
  // arpeggiator follows when it was on the old channel.
  void FollowKeyboardChannel(int old_channel, int new_channel);

  // ---- The controls' user events
  void apgCkClick(bool checked);
  void apgtypeClick(int index);
  void bApgClearClick();
  void ckSortClick(bool checked);
  void ApgRevClick(bool checked);
  void CkBackClick(bool checked);
  void SBUpClick();
  void SBLowClick();
  void slSpeedValueChange(int tempo);
  void SLengthValueChange(int milliseconds);
  void slExtraValueChange(int count);
  void slExtraSlideEnd(int count);
  void slExtraThumbDblClick();
  void SlShiftClick(int semitones);  // SlShift's value change
  void SlShiftThumbDblClick();

  // ArpeggioLink
  bool ArpeggiatorChecked() const override { return checked_; }
  // NoteLengthLink: the chord page's SPLength moved; SLength and LNLen
  // show it, nothing is sent (that page sent it).
  void ShowNoteLength(int milliseconds) override;

  // What the page holds.
  int Channel() const { return channel_; }
  ArpeggioMode Mode() const { return mode_; }
  int Tempo() const { return tempo_; }
  int NoteLength() const { return note_length_; }
  int ExtraShown() const { return extra_shown_; }
  int Shift() const { return shift_; }

 private:
  void SetChannel(int channel);
  void SendExtra(int count);

  ArpeggEngine& engine_;
  ArpeggView& view_;
  const keyboard::KeyboardState& keyboards_;
  ArpeggLinks links_;

  bool checked_ = false;
  int channel_ = 0;
  ArpeggioMode mode_ = ArpeggioMode::AnyKey;
  int tempo_ = kSpeedRange.initial;
  int note_length_ = kNoteLengthRange.initial;
  int extra_shown_ = kExtraRange.initial;  // slExtra; the engine has it from the last slide's end
  int shift_ = kShiftRange.initial;
};

}  // namespace vantel::fxpages::arpegg
