#pragma once

// The FX Manager page's decisions: which reverb and chorus variation the
// card's effects engine runs (eight built-in ones of each and the user's own
// from REVERB.DAT and CHORUS.DAT), the raw register values the user edits
// and tests, saving, renaming and deleting custom variations, importing
// FXWorkShop and special-SysEx files, saving and sending the settings as
// special SysEx, resetting the engine, and ApplyEqAndEffects for the Mixer
// page. The Qt page forwards its controls' events here; nothing in this
// file knows a widget.
//
// The chip is written through card::Card (the card's CurrentReverb and
// CurrentChorus are the blocks last loaded or tested), every write inside
// the synthesizer bracket. The card manager is asked only for the card's
// current variations at start-up and, with new drivers, to set the
// equaliser. The page keeps no state of its own beyond its controls.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/effects/effects_links.hpp"
#include "app/effects/fx_manager/fx_manager_ports.hpp"
#include "app/effects/fx_manager/fx_manager_rules.hpp"
#include "app/effects/fx_manager/fx_manager_view.hpp"
#include "app/shell/settings/settings_file.hpp"
#include "app/shell/store/record_store.hpp"
#include "sysex/syx_file.hpp"
#include "card/card.hpp"
#include "sysex/messages.hpp"

namespace vantel::fx_manager {

// Everything the page works with; all of it outlives the controller.
struct FxManagerParts {
  FxManagerView& view;
  FxBridge& bridge;
  SynthBracketLink& bracket;
  FxDialogs& dialogs;
  SysExOutput& output;
  FxFiles& files;
  effects::NameAsker& names;
  // The Mixer page's digital tone sliders SBass and STreble.
  const effects::DigitalTone& tone;
  // NewDrivers (manager 1.43 or later); read on every use.
  const bool& new_drivers;
  // The card's chips; null when the port-I/O backend could not be opened,
  // and then `card_error` says why. Read on every use.
  const std::unique_ptr<card::Card>& card;
  const std::string& card_error;
  // The native form of ProgramDir, where REVERB.DAT and CHORUS.DAT live.
  std::filesystem::path program_folder;
};

class FxManagerController final : public effects::EqualizerLink {
 public:
  explicit FxManagerController(FxManagerParts parts);

  // -- Start-up (manager mode) --

  // The whole start-up in order: the custom variations listed, the saved
  // selections ([General] Reverb and Chorus, else the card's through
  // GETEFX), the reverb rows from [Reverb parameters], then the chorus and
  // the reverb applied to the chip.
  void Start(const settings::SettingsFile& settings);
  // Appends the names of REVERB.DAT's and CHORUS.DAT's records to the lists.
  void LoadCustomVariations();
  // Selects the saved variations, asking the card for both when either is
  // not an entry of its list; one the card cannot name either is the first.
  void SelectStartVariations(int reverb, int chorus);
  // RList's 28 rows: the row names and CurrentReverb's values; row 0 selected.
  void FillReverbRows(const std::vector<std::string>& parameter_keys);

  // -- Operations other pages use --

  // Sends the digital equaliser (SETFXEQ with new drivers, else straight to
  // the chip) and then the custom chorus and reverb again, since both ways
  // leave the chip on built-in variations.
  void ApplyEqAndEffects() override;
  // The selected entries, for the settings written at shutdown.
  EffectTypes SelectedVariations() const;
  // The special-SysEx messages of what the page shows: the reverb from the
  // rows of RList, the chorus from the five editors.
  sysex::Message BuildReverbSysEx() const;
  sysex::Message BuildChorusSysEx() const;

  // -- Handlers of the page's controls --

  void CstReverbChange();
  void cstChorusChange();
  void RListChange();
  void SpinRValExit();  // both value events of SpinRVal
  void SlideRValValueChange();
  void SlideRValSlideEnd();
  void RTestClick();
  void BTestChorusClick();
  void EfxResetClick();
  void RImportClick();
  // A reverb or chorus setting stored in a .syx file (a PlayScript's
  // FXLOAD): shown as an import of the file shows it, then written to the
  // chip. Nothing changes unless the result is Reverb or Chorus.
  sysex::SyxReadStatus ApplyEffectFile(const std::filesystem::path& native_file);
  // PopFx opens over the list of `kind`; the fx… items work on that list.
  void PopFxPopup(EffectKind kind);
  void fxsaveClick(EffectKind kind) { SaveEffectVariation(kind); }
  void fxRenameClick(EffectKind kind);
  void fxsysexClick(EffectKind kind);
  void fxSyxSendClick(EffectKind kind);
  void fxDeleteClick(EffectKind kind);
  void RRenameClick() { RenameVariation(EffectKind::Reverb); }
  void CRenameClick() { RenameVariation(EffectKind::Chorus); }
  void RDeleteClick() { DeleteVariation(EffectKind::Reverb); }
  void CDeleteClick() { DeleteVariation(EffectKind::Chorus); }
  void RSysxClick() { SaveSysEx(EffectKind::Reverb); }
  void CSysXClick() { SaveSysEx(EffectKind::Chorus); }

  // Asks a name and stores what the page shows as a custom variation.
  void SaveEffectVariation(EffectKind kind);

  // How much of an imported file is read: more than any effect file needs.
  static constexpr std::size_t kImportReadLimit = 4096;

 private:
  card::ReverbBlock& Reverb();
  card::ChorusBlock& Chorus();
  ChorusValues EditedChorus() const;
  card::ReverbBlock RowWords() const;
  void ShowReverbRows();
  void ShowChorusEditors();
  void SelectFirstRow();
  bool CustomSelected(EffectKind kind) const { return parts_.view.VariationIndex(kind) >= kBuiltInCount; }

  void RenameVariation(EffectKind kind);
  void DeleteVariation(EffectKind kind);
  void SaveSysEx(EffectKind kind);
  void Import(std::span<const std::uint8_t> contents);
  void RunChangeHandler(EffectKind kind);

  // Runs `write` on the chip inside the synthesizer bracket. Without a card,
  // or when the card is lost on the way, the user is told and false comes
  // back; the blocks keep their values either way.
  template <typename Write>
  bool WriteChip(Write&& write);
  void ReportNoCard();
  void ReportLostCard(std::string_view why);
  void ShowError(std::string_view text);

  // The record store's messages go through MessageBoxNoCapture too.
  class StoreMessages final : public dialogs::MessageBoxService {
   public:
    explicit StoreMessages(FxDialogs& dialogs) : dialogs_(dialogs) {}
    dialogs::Answer Show(const dialogs::Message& message) override {
      return dialogs_.MessageBoxNoCapture(message.text, message.kind, message.buttons);
    }

   private:
    FxDialogs& dialogs_;
  };

  FxManagerParts parts_;
  StoreMessages store_messages_{parts_.dialogs};
  store::RecordStore records_;
  // The blocks the page works on while no card can be reached, so that it
  // still shows and edits values.
  card::ReverbBlock spare_reverb_{};
  card::ChorusBlock spare_chorus_{};
  // Start-up without a card says nothing: it is no action of the user's.
  bool quiet_card_failures_ = false;
};

}  // namespace vantel::fx_manager
