#pragma once

// MixerMenu, the pop-up menu of saved settings, is one menu shared by two
// lists: the Mixer page's cmbMixer and the NRPN page's CNRPNS. Each list
// brings its own behaviour for the menu's items; the menu asks the list
// that opened it. A list's behaviour is a PresetMenuTarget.

namespace vantel::mixer {

// Which items the menu offers, decided when it opens.
struct PresetMenuRules {
  bool sysex = false;   // "Save  this values to SysEx"
  bool rename = false;  // "Rename item"
  bool remove = false;  // "Delete item"
  friend bool operator==(const PresetMenuRules&, const PresetMenuRules&) = default;
};

class PresetMenuTarget {
 public:
  virtual ~PresetMenuTarget() = default;
  virtual PresetMenuRules MixerMenuPopup() = 0;  // the menu opens
  virtual void SaveNewClick() = 0;               // "Save new item with this values"
  virtual void RenameClick() = 0;                // "Rename item"
  virtual void SysexClick() = 0;                 // "Save  this values to SysEx"
  virtual void DeleteClick() = 0;                // "Delete item"
};

}  // namespace vantel::mixer
