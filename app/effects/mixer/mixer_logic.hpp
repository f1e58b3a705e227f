#pragma once

// The Mixer page's decisions: the card's SB16 mixer (output levels, the
// analogue tone, the output gain, the line and CD inputs), the effects
// engine's digital bass and treble (sent by the FX Manager's
// ApplyEqAndEffects), the saved settings of MIXER.DAT behind cmbMixer and
// MixerMenu, and the output settings as a .syx file. The Qt page forwards
// its controls' events here; nothing in this file knows a widget.
//
// The page keeps what it shows (MixerValues): the values last written to,
// or read from, the card. Mixer writes need no synthesizer bracket. A write
// that cannot reach the card (no port-I/O backend, or the card gone) is
// reported once per user action, after the action (a slide of a slider is
// one action), and the page keeps showing what the user chose.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/effects/effects_links.hpp"
#include "app/effects/mixer/mixer_ports.hpp"
#include "app/effects/mixer/mixer_rules.hpp"
#include "app/effects/mixer/preset_menu.hpp"
#include "app/shell/store/record_store.hpp"
#include "card/card.hpp"

namespace vantel::mixer {

// Everything the page works with; all of it outlives the controller.
struct MixerParts {
  MixerView& view;
  MixerDialogs& dialogs;
  SyxFiles& files;
  // AskName, the name dialog of every save and rename.
  effects::NameAsker& names;
  // ApplyEqAndEffects, run when a digital tone slider changes.
  effects::EqualizerLink& equalizer;
  // The card's chips; null when the port-I/O backend could not be opened,
  // and `card_error` says why. Read on every use (the card is opened after
  // the page is made).
  const std::unique_ptr<card::Card>& card;
  const std::string& card_error;
  // ProgramDir in native form: where MIXER.DAT lives.
  std::filesystem::path program_folder;
};

class MixerController final : public effects::DigitalTone, public PresetMenuTarget {
 public:
  explicit MixerController(MixerParts parts);
  MixerController(const MixerController&) = delete;
  MixerController& operator=(const MixerController&) = delete;

  // Name dialog texts and length.
  static constexpr int kNameLength = 20;
  static constexpr std::string_view kDefaultName = "newname";

  // -- Start-up and activation --

  // cmbMixer: the names of MIXER.DAT's records in file order, none selected.
  void FillPresetList();
  // [General] Treble and Bass onto the digital tone sliders and their labels
  // (kept within 0..11); the equaliser is not sent.
  void RestoreDigitalTone(int treble, int bass);
  // The card's mixer onto the page: the input buttons from register 0x3C
  // (shown only), then master, voice, MIDI, treble and bass, the gain
  // (shown only) and the line and CD levels, each slider assigned with its
  // handler. A channel whose left and right registers differed ends with
  // both at the left value, and a non-zero line or CD level switches its
  // input on. Without a card nothing is read and nothing is said: the user
  // hears of it at the first change.
  void ReadMixerIntoPage();
  // On activation: what the card's mixer holds now, read the same way.
  void RefreshMixerPage() { ReadMixerIntoPage(); }

  // -- What the page shows, and operations other parts use (PlayScript
  // MIXER) --

  const MixerValues& Values() const { return values_; }
  // Assigns a slider as the program does: kept within its range, and when
  // the value changes, the slider's change handler runs.
  void AssignSlider(MixerSlider slider, int value);
  // LGain and MixerSetGain, always written; the factor reduced to what the
  // card applies (1, 2, 4, 8). False (nothing changed) for a factor outside
  // 0..9.
  bool AssignGain(int factor);

  // effects::DigitalTone: the digital tone sliders, 0..11.
  int DigitalBass() const override { return values_[MixerSlider::DigitalBass]; }
  int DigitalTreble() const override { return values_[MixerSlider::DigitalTreble]; }

  // -- Handlers of the page's controls --

  // The user moved a slider to `value`.
  void SliderValueChange(MixerSlider slider, int value);
  void SldMasterValueChange(int value) { SliderValueChange(MixerSlider::Master, value); }
  void sldTrebleValueChange(int value) { SliderValueChange(MixerSlider::Treble, value); }
  void sldBassValueChange(int value) { SliderValueChange(MixerSlider::Bass, value); }
  void sldDACValueChange(int value) { SliderValueChange(MixerSlider::Dac, value); }
  void SldMidiValueChange(int value) { SliderValueChange(MixerSlider::Midi, value); }
  void STrebleValueChange(int value) { SliderValueChange(MixerSlider::DigitalTreble, value); }
  void SBassValueChange(int value) { SliderValueChange(MixerSlider::DigitalBass, value); }
  void SLineInValueChange(int value) { SliderValueChange(MixerSlider::LineIn, value); }
  void SCDValueChange(int value) { SliderValueChange(MixerSlider::CD, value); }
  // A slide of any slider begins and ends: what could not reach the card
  // meanwhile is told once, at the end.
  void SlideBegin();
  void SlideEnd();
  void sldTrebleThumbDblClick();
  void sldBassThumbDblClick();
  void STrebleThumbDblClick();
  void SBassThumbDblClick();
  // The toggle buttons, with their new state.
  void kLineInClick(bool down);
  void kCDClick(bool down);
  void SGainUpClick();
  void SGainDownClick();
  // A saved setting chosen in cmbMixer: recalled through the handlers, so
  // only what differs is written (the gain always).
  void cmbMixerChange();

  // PresetMenuTarget: MixerMenu opened from cmbMixer.
  PresetMenuRules MixerMenuPopup() override;
  void SaveNewClick() override;
  void RenameClick() override;
  void SysexClick() override;
  void DeleteClick() override;

 private:
  // The record store's messages, shown as the page's own.
  class StoreMessages final : public dialogs::MessageBoxService {
   public:
    explicit StoreMessages(MixerDialogs& dialogs) : dialogs_(dialogs) {}
    dialogs::Answer Show(const dialogs::Message& message) override;

   private:
    MixerDialogs& dialogs_;
  };

  // One user action (or program operation); nested ones join the outer one.
  // A card failure met inside is told when the outermost one ends.
  void Run(const std::function<void()>& action);
  // Reaches the card unless it is missing or failed already in this action;
  // false when the access did not happen or failed.
  bool WithCard(const std::function<void(card::Card&)>& access);
  void TellCardFailure();
  void ValueChange(MixerSlider slider, int value);
  void FollowInputLevel(MixerSlider slider, int value);
  void StepGain(std::optional<int> next);
  void ShowGain();
  void ShowError(std::string_view text);

  MixerParts parts_;
  StoreMessages store_messages_;
  store::RecordStore store_;
  MixerValues values_;
  int depth_ = 0;
  std::optional<std::string> card_failure_;
};

}  // namespace vantel::mixer
