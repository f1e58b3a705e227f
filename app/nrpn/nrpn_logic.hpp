#pragma once

// The NRPN page's decisions: twelve sliders, each carrying one of the
// card's 27 parameters and changing it on the current keyboard's channel;
// the saved sets of NRPN.DAT behind CNRPNS and MixerMenu; the pitch-bend
// conversion (cbConvert, cbNRPN, LDErange); and the CC-to-NRPN table
// (CkCCTable, BConv). The Qt page forwards its controls' events here;
// nothing in this file knows a widget.
//
// The values live in the current keyboard's NRPN memory (KeyboardRecord::
// nrpn); the page shows them and changes them. Showing never sends.
// Every value sent is kept within its parameter's range and the data-entry
// range -8192..8191, and so is every value kept in the memory.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/effects/effects_links.hpp"
#include "app/effects/mixer/preset_menu.hpp"
#include "app/nrpn/cc_table_controller.hpp"
#include "app/nrpn/nrpn_ports.hpp"
#include "app/nrpn/nrpn_rules.hpp"
#include "app/nrpn/nrpn_sender.hpp"
#include "app/shell/keyboard/keyboard_state.hpp"
#include "app/shell/settings/settings_file.hpp"
#include "app/shell/store/record_store.hpp"

namespace vantel::nrpn {

// Everything the page works with; all of it outlives the controller.
struct NrpnParts {
  NrpnView& view;
  NrpnOutput& output;
  NrpnDialogs& dialogs;
  // AskName, the name dialog of every save and rename.
  effects::NameAsker& names;
  // "Reset all": the Keyboard page's reset.
  KeyboardReset& keyboard_reset;
  // The two keyboards (the application state's); the page changes the
  // current one's NRPN memory.
  keyboard::KeyboardState& keyboards;
  // VANTEL.INI once it is open (the CC-to-NRPN table reads and writes it).
  std::optional<settings::SettingsFile>& settings;
  // ProgramDir in native form: where NRPN.DAT lives.
  std::filesystem::path program_folder;
};

class NrpnController final : public mixer::PresetMenuTarget {
 public:
  explicit NrpnController(NrpnParts parts);
  NrpnController(const NrpnController&) = delete;
  NrpnController& operator=(const NrpnController&) = delete;

  static constexpr int kNameLength = 20;
  static constexpr std::string_view kDefaultName = "newname";
  static constexpr std::string_view kInitialRange = "(0,0)";

  // -- Start-up (manager mode) --

  // CNRPNS: the names of NRPN.DAT's records in file order, none selected.
  void FillSetList();
  // The twelve sliders from [NRPNs] "NRPN0".."NRPN11" (default: slider i
  // carries parameter i), each showing the current keyboard's value; cbNRPN
  // filled with nothing selected, LDErange "(0,0)". A stored number that is
  // no parameter, or one an earlier slider carries already, gives that
  // slider the lowest-numbered parameter no slider carries.
  void SetupSliders(const settings::SettingsFile& file);
  // CkCCTable from [MIDI IN] "LoadCCTable" (true loads the table).
  void RestoreCcTable(bool load_cc_table) { cc_table_.RestoreCcTable(load_cc_table); }

  // -- The current keyboard --

  // The Keyboard page's ShowNrpnSliders (keyboard switch, reset): each
  // slider shows this keyboard's value of the parameter it carries.
  void ShowNrpnSliders(const keyboard::NrpnValues& values);
  // The Keyboard page's reset: CNRPNS loses its selection.
  void ClearCNRPNSSelection();

  // -- Shutdown --

  // [NRPNs] "NRPN" + i: the parameter slider i carries.
  std::array<int, kSliderCount> SliderParameters() const { return parameters_; }
  // [MIDI IN] "LoadCCTable".
  bool CcTableActive() const { return cc_table_.Active(); }

  // -- MIDI IN (what midi_in::NrpnConversions asks) --

  bool PitchBendConversionOn() const { return convert_on_; }
  // An incoming bend 0..16383 as data entry of the parameter chosen in
  // cbNRPN, on the current keyboard's channel; the parameter is selected
  // again first, as other pages select RPN 0 on the same channel. Nothing
  // without a chosen parameter.
  void ConvertPitchBend(int value);
  bool ConvertController(int channel, int controller, int value) {
    return cc_table_.ConvertController(channel, controller, value);
  }
  // cbConvert, cbNRPN and CkCCTable are usable only while "Use MIDI IN" is
  // checked.
  void EnableMidiInControls(bool enabled);

  // -- What the page holds --

  int SliderParameter(int slider) const { return parameters_.at(std::size_t(slider)); }
  std::optional<int> ConversionParameter() const { return conversion_; }
  const CcTable& ConversionTable() const { return cc_table_.Table(); }

  // -- Handlers of the page's controls (slider: 0..11, its tag - 2000) --

  void Slider0SlideBegin(int slider);
  void Slider0SlideEnd(int slider);
  void Slider0ValueChange(int slider, int value);
  void Slider0ThumbDblClick(int slider);
  // Any button pressed on a slider; the right one opens the chooser.
  void Slider0MouseDown(int slider, bool right_button);
  void CNRPNSChange();
  void SpeedButton6Click();  // "Reapply"
  void BResetNRPNClick();    // "Reset all"
  void cbNRPNChange(int index);
  void cbConvertClick(bool checked);
  void CkCCTableClick(bool checked) { cc_table_.CkCCTableClick(checked); }
  void BConvClick() { cc_table_.BConvClick(); }

  // The slider a tag stands for; nothing for another tag.
  static std::optional<int> SliderOfTag(int tag);

  // PresetMenuTarget: MixerMenu opened from CNRPNS.
  mixer::PresetMenuRules MixerMenuPopup() override;
  void SaveNewClick() override;
  void RenameClick() override;
  void SysexClick() override {}  // disabled for CNRPNS
  void DeleteClick() override;

 private:
  // The record store's messages, shown as the page's own.
  class StoreMessages final : public dialogs::MessageBoxService {
   public:
    explicit StoreMessages(NrpnDialogs& dialogs) : dialogs_(dialogs) {}
    dialogs::Answer Show(const dialogs::Message& message) override;

   private:
    NrpnDialogs& dialogs_;
  };

  static bool IsSlider(int slider) { return slider >= 0 && slider < kSliderCount; }
  int Channel() const { return keyboards_.Current().channel; }
  std::int16_t& Memory(int number);
  // Slider i takes parameter n: its name, its range, the current
  // keyboard's value.
  void Carry(int slider, int number);
  void ShowValueOn(int slider, std::int16_t value);
  std::optional<int> SliderCarrying(int number) const;
  void ApplySet(const Values& values);
  void ShowError(std::string_view text);

  NrpnParts parts_;
  keyboard::KeyboardState& keyboards_;
  StoreMessages store_messages_;
  store::RecordStore store_;
  NrpnSender sender_;
  CcTableController cc_table_;
  std::array<int, kSliderCount> parameters_{};
  std::optional<int> conversion_;  // the parameter chosen in cbNRPN
  bool convert_on_ = false;        // cbConvert
};

}  // namespace vantel::nrpn
