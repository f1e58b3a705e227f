#pragma once

// The "Pseudo-Echo" page of the "MIDI fx" notebook, without widgets: what
// each control's handler decides and sends, the echo channel table and its
// ChnList, the shared "Reset", and the echo settings saved in PSECHO.DAT.
// TEchoPage forwards the controls' user events here; the main window calls
// the start-up and keyboard methods and joins the links to the other pages.

#include <filesystem>
#include <span>

#include "app/effects/effects_links.hpp"
#include "app/fxpages/echo/echo_ports.hpp"
#include "app/fxpages/echo/echo_rules.hpp"
#include "app/fxpages/shared/fx_links.hpp"
#include "app/fxpages/shared/saved_settings.hpp"
#include "app/shell/keyboard/keyboard_state.hpp"

namespace vantel::fxpages::echo {

// Everything the page works with; all of it outlives the controller.
struct EchoParts {
  EchoView& view;
  SavedSettingsView& saved_view;  // cmbESaved
  EchoEngine& engine;
  keyboard::KeyboardState& keyboards;
  const ProgramNames& programs;
  ChannelTargetDialog& target_dialog;  // TfrmCTarget, capture suspended
  effects::NameAsker& names;
  FxDialogs& dialogs;
  std::filesystem::path program_folder;  // native; PSECHO.DAT lives there
};

class EchoController final : public EchoLink, public SavedSettingsPage {
 public:
  explicit EchoController(EchoParts parts);

  // The other pages, once they exist (null: that page is missing; its
  // effects then count as off and its channel as none).
  void SetChordLink(ChordLink* chords) { chords_ = chords; }
  void SetArpeggioLink(ArpeggioLink* arpeggio) { arpeggio_ = arpeggio; }

  // ---- Start-up, in the main window's order ------------------------------------
  // The saved list receives PSECHO.DAT's names.
  void FillSavedList() { saved_.Fill(); }
  // The echo source follows the upper keyboard (SETECHOSRCCHANNEL, LEchoSrc).
  void FollowUpperKeyboard();
  // The echo channel table's start values: the repeats' channels assigned,
  // every entry's sound the upper keyboard's, pan 64; ChnList shows them.
  void StartEchoTable();

  // ---- The keyboards ----------------------------------------------------------------
  // A keyboard moved from old_channel to new_channel (0..15): the echo
  // source follows when it was on old_channel, unless it is the chord
  // target channel.
  void EffectsFollowChannel(int old_channel, int new_channel);
  // A keyboard on `channel` changed its program or bank: with the echo on
  // and that channel its source, the table is applied again.
  void KeyboardProgramChanged(int channel);

  // ---- The controls' handlers --------------------------------------------------------
  void ckEchoClick(bool checked);
  void CbPannedClick(bool checked);
  void slInitValueChange(int value) { SliderChanged(EchoSlider::Init, value); }
  void slNextValueChange(int value) { SliderChanged(EchoSlider::Next, value); }
  void slDelayValueChange(int value) { SliderChanged(EchoSlider::Delay, value); }
  void slInitThumbDblClick() { SetSlider(EchoSlider::Init, InfoOf(EchoSlider::Init).double_click); }
  void slNextThumbDblClick() { SetSlider(EchoSlider::Next, InfoOf(EchoSlider::Next).double_click); }
  void slDelayThumbDblClick() { SetSlider(EchoSlider::Delay, InfoOf(EchoSlider::Delay).double_click); }
  void kupperClick();
  void klowerClick();
  void SpeedButton3Click();
  void EchochsValueChange(int value);
  void CkTableClick(bool checked);
  // A mouse button pressed on ChnList: the right one with a line selected
  // opens TfrmCTarget ("Settings") for that entry.
  void ChnListMouseDown(bool right_button);
  // The notebook's "Reset" (BERefresh).
  void BRefreshClick();
  // An item chosen in cmbESaved.
  void cmbESavedChange() { saved_.Choose(); }

  // MtoysPop acts on this for cmbESaved.
  SavedSettings& Saved() { return saved_; }

  // The routines the Chords/Patterns and Arpegg pages use too. `source`
  // 0..15; `count` 1..12.
  void AssignEchoChannels(int source, int count);
  void ApplyEchoTable();

  // EchoLink
  bool FollowChordTarget(int previous_target, int new_target) override;
  void ShowChordTargetButton(bool visible) override;

  // SavedSettingsPage
  void BuildPayload(std::span<std::uint8_t> payload) const override;
  void ApplyPayload(std::span<const std::uint8_t> payload) override;

  // What the controls hold.
  const EchoSettings& Settings() const { return settings_; }
  bool EchoOn() const { return echo_on_; }
  int SourceChannel() const { return source_; }  // 1..16
  const EchoTable& Table() const { return table_; }

 private:
  void SliderChanged(EchoSlider slider, int value);
  // Sets a control as code does: its handler runs when the value changes.
  void SetSlider(EchoSlider slider, int value);
  void SetCbPanned(bool checked);
  void SetEchochs(int value);
  void SetCkTable(bool checked);
  void CopyStoredEntries(const StoredEcho& stored);

  // Source := channel (1..16), the repeats' channels assigned anew, the
  // table applied, LEchoSrc shown.
  void MoveSource(int source_channel);
  void EchoInit();
  void AllNotesOff();
  void ShowTable();
  int Upper() const { return keyboards_[keyboard::KeyboardId::Upper].channel; }
  int Lower() const { return keyboards_[keyboard::KeyboardId::Lower].channel; }
  int& SliderValue(EchoSlider slider);

  EchoView& view_;
  EchoEngine& engine_;
  keyboard::KeyboardState& keyboards_;
  const ProgramNames& programs_;
  ChannelTargetDialog& target_dialog_;
  FxDialogs& dialogs_;
  SavedSettings saved_;
  ChordLink* chords_ = nullptr;
  ArpeggioLink* arpeggio_ = nullptr;

  bool echo_on_ = false;
  int source_ = 1;
  EchoSettings settings_;
  EchoTable table_{};
};

}  // namespace vantel::fxpages::echo
