#pragma once

// The Chords/Patterns page's decisions: the chord effect's settings in the
// engine, the named patterns of [Patterns] in the engine's pattern table,
// the target channel's sound, the pattern recorder's outcome, and the
// payload of the page's saved settings (PATT.DAT). The Qt page shows
// ChordsControls and forwards its controls' events to the handlers here;
// nothing in this file knows a widget.
//
// The shown state lives here: a handler changes it, tells the engine, and
// the view shows the result. Showing never runs a handler; where one
// handler runs another (a check box set in code, a slider assigned), it is
// called here explicitly.

#include <string>
#include <vector>

#include "app/effects/effects_links.hpp"
#include "app/fxpages/chords/chords_ports.hpp"
#include "app/fxpages/chords/chords_rules.hpp"
#include "app/fxpages/shared/fx_links.hpp"
#include "app/fxpages/shared/saved_settings.hpp"
#include "app/shell/keyboard/keyboard_state.hpp"
#include "app/shell/settings/settings_file.hpp"

namespace vantel::fxpages::chords {

// What the page's controls show.
struct ChordsControls {
  bool chords_checked = false;  // ckChords
  bool chords_enabled = true;
  std::string source_label = SourceLabel(1);  // LCsrc
  bool target_checked = false;                // cktarget
  bool target_enabled = true;
  std::string target_label = "1";  // LTgChan
  bool target_visible = false;     // LTgChan and BTarget
  bool btarget_enabled = true;
  int delay = kStartDelay;  // SCDelay
  std::string delay_label = DelayLabel(kStartDelay);
  int tempo = kStartTempo;  // PTempo
  int notes = kStartNotes;  // sCHeight
  std::string notes_label = NotesLabel(kStartNotes);
  int type = kTypeNormal;  // rcType
  bool fix_checked = true;  // PFix; SPLength and LPLength visible with it
  bool fix_enabled = true;
  int length = kStartLength;  // SPLength
  std::string length_label = LengthLabel(kStartLength);
  bool stop_checked = false;  // CkCStop
  bool stop_enabled = true;
  bool looped_down = false;  // CkLooped
  bool looped_enabled = true;
  bool inverted_down = false;         // ckDown
  std::vector<std::string> patterns;  // CList
  int pattern_index = -1;
  std::string pattern_label;  // LPattern
  bool delete_enabled = false;  // BMDelete
  bool tonal_checked = false;   // ckTonal; CmbTonal enabled with it
  int key = 0;                  // CmbTonal
  bool rec_enabled = false;     // BMRec
  friend bool operator==(const ChordsControls&, const ChordsControls&) = default;
};

class ChordsView {
 public:
  virtual ~ChordsView() = default;
  // Shows only: nothing shown runs a handler.
  virtual void Show(const ChordsControls& controls) = 0;
};

// Everything the page works with; all of it outlives the controller.
struct ChordsParts {
  ChordsEngine& engine;
  // The application state's keyboards and channel records; the page changes
  // only the target channel's bank and program.
  keyboard::KeyboardState& keyboards;
  fxpages::FxDialogs& dialogs;
  effects::NameAsker& names;
  // TfrmCTarget, capture suspended while it is open.
  fxpages::ChannelTargetDialog& target_dialog;
  // TfrmRec, capture kept.
  RecorderRunner& recorder;
};

class ChordsController final : public fxpages::ChordLink,
                               public fxpages::NoteLengthLink,
                               public fxpages::SavedSettingsPage {
 public:
  explicit ChordsController(ChordsParts parts);
  ChordsController(const ChordsController&) = delete;
  ChordsController& operator=(const ChordsController&) = delete;

  // The other pages, once they exist; until then their parts are skipped.
  void ConnectEcho(fxpages::EchoLink* echo) { echo_ = echo; }
  void ConnectNoteLength(fxpages::NoteLengthLink* arpegg) { arpegg_length_ = arpegg; }

  void SetView(ChordsView* view);
  const ChordsControls& Controls() const { return controls_; }
  int SourceChannel() const { return source_; }  // 1..16
  int TargetChannel() const { return target_; }  // 1..16
  int TargetBank() const { return target_bank_; }
  int TargetProgram() const { return target_program_; }
  const std::vector<std::string>& PatternNames() const { return controls_.patterns; }

  // -- Start-up, keyboard changes, shutdown (the main window) --

  // Source and target follow the upper keyboard's channel; target sound 0/0.
  void FollowUpperKeyboard();
  // The patterns of [Patterns] in file order into the engine's table; the
  // first one set up. A file without any gets one major triad.
  void LoadPatterns(const settings::SettingsFile& file);
  // A keyboard moved from old_channel to new_channel (0..15): the source,
  // and the target with it unless cktarget is checked, follows when it was
  // on old_channel.
  void FollowKeyboardChannel(int old_channel, int new_channel);
  // [Patterns] rewritten from the list, each pattern's text from the
  // engine. False after a message when the file cannot be written.
  bool SavePatterns(settings::SettingsFile& file);
  void FreePatterns();

  // -- Handlers of the page's controls --

  void ckChordsClick(bool checked);
  void SpeedButton1Click();  // source := upper keyboard
  void SpeedButton2Click();  // source := lower keyboard
  void cktargetClick(bool checked);
  void BTargetClick();
  void SCDelayValueChange(int value);
  void PTempoValueChange(int value);
  void sCHeightValueChange(int value);
  void rCTypeClick(int index);
  void PFixClick(bool checked);
  void SPLengthValueChange(int value);
  void CkCStopClick(bool checked);
  void CkLoopedClick(bool down);
  void ckDownClick(bool down);
  void CListClick(int index);
  void ckTonalClick(bool checked);
  void CmbTonalChange(int index);
  void BMDeleteClick();
  void BMRecClick();

  // -- ChordLink (the Pseudo-Echo and Arpegg pages) --
  int ChordTargetChannel() const override { return target_; }
  void StopLooping() override;
  void UncheckChords() override;
  void SetChordsEnabled(bool enabled) override;

  // -- NoteLengthLink: the Arpegg page's SLength moved --
  void ShowNoteLength(int milliseconds) override;

  // -- SavedSettingsPage (CmbCSaved, PATT.DAT) --
  void BuildPayload(std::span<std::uint8_t> payload) const override;
  void ApplyPayload(std::span<const std::uint8_t> payload) override;

 private:
  void SetSource(int channel);  // 0..15, from a keyboard
  void SetCkCStop(bool checked);
  void DelayRules();
  void ShowPatternSelection(int index);
  void ShowDelayAndTempo(int delay);
  // The recorder's pattern stored under a name; false when it was not.
  bool StoreRecording();
  std::string AskPatternName();
  void Refresh();

  ChordsParts parts_;
  ChordsEngine& engine_;
  fxpages::EchoLink* echo_ = nullptr;
  fxpages::NoteLengthLink* arpegg_length_ = nullptr;
  ChordsView* view_ = nullptr;
  ChordsControls controls_;
  int source_ = 1;  // 1..16
  int target_ = 1;
  int target_bank_ = 0;
  int target_program_ = 0;
};

}  // namespace vantel::fxpages::chords
