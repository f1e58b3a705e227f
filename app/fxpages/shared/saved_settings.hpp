#pragma once

// The saved settings of the Pseudo-Echo page (cmbESaved, PSECHO.DAT) and of
// the Chords/Patterns page (CmbCSaved, PATT.DAT): one list each, behind the
// one pop-up menu MtoysPop that both lists share. The menu acts on the list
// it was opened from; each list is a SavedSettings with its own file, its
// own captions and its own page, which lays out the record's payload.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/effects/effects_links.hpp"
#include "app/fxpages/shared/fx_links.hpp"
#include "app/shell/store/record_store.hpp"

namespace vantel::fxpages {

struct SavedSettingsKind {
  store::RecordFile file;         // store::kEchoFile or store::kPatternFile
  std::string_view save_caption;  // "Save Pseudo-Echo settings" / "Save Chord/Pattern settings"
};

// The list's control (cmbESaved or CmbCSaved); setters only show.
class SavedSettingsView {
 public:
  virtual ~SavedSettingsView() = default;
  virtual std::vector<std::string> SavedNames() const = 0;  // Windows-1252, list order
  virtual void SetSavedNames(const std::vector<std::string>& names) = 0;
  virtual int SavedIndex() const = 0;         // -1: none selected
  virtual void SetSavedIndex(int index) = 0;  // -1: none
  virtual void AddSaved(std::string_view name) = 0;
  virtual void SetSavedText(int index, std::string_view name) = 0;
  virtual void RemoveSaved(int index) = 0;
};

// The page whose controls a record holds.
class SavedSettingsPage {
 public:
  virtual ~SavedSettingsPage() = default;
  // The payload (the record after its name field) from the page's controls.
  virtual void BuildPayload(std::span<std::uint8_t> payload) const = 0;
  // A record read back: the page's controls take the payload's values
  // (each value checked first; what is out of range is kept within or
  // left alone, never used as it is).
  virtual void ApplyPayload(std::span<const std::uint8_t> payload) = 0;
};

// Which items MtoysPop offers for the list that opens it.
struct SavedMenuRules {
  bool rename = false;  // "Rename item"
  bool remove = false;  // "Delete item"
  friend bool operator==(const SavedMenuRules&, const SavedMenuRules&) = default;
};

class SavedSettings {
 public:
  // All but `kind` outlive this object. `program_folder`: ProgramDir in
  // native form, where the .DAT file lives.
  SavedSettings(SavedSettingsKind kind, SavedSettingsView& view, SavedSettingsPage& page,
                std::filesystem::path program_folder, effects::NameAsker& names, FxDialogs& dialogs);

  // Start-up: the list receives the names of the file's records.
  void Fill();
  // An item chosen in the list (CmbCSavedChange): its record read and
  // applied to the page; a record that cannot be read changes nothing.
  void Choose();

  // MtoysPop, opened from this list.
  SavedMenuRules MtoysPopPopup() const;
  void SaveNewClick();  // "Save new item with this values"
  void RenameClick();   // "Rename item"
  void DeleteClick();   // "Delete item"

 private:
  SavedSettingsKind kind_;
  SavedSettingsView& view_;
  SavedSettingsPage& page_;
  effects::NameAsker& names_;
  FxDialogs& dialogs_;
  class StoreMessages final : public dialogs::MessageBoxService {
   public:
    explicit StoreMessages(FxDialogs& dialogs) : dialogs_(dialogs) {}
    dialogs::Answer Show(const dialogs::Message& message) override;

   private:
    FxDialogs& dialogs_;
  };
  StoreMessages store_messages_;
  store::RecordStore store_;
};

}  // namespace vantel::fxpages
