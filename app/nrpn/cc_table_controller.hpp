#pragma once

// The CC-to-NRPN table on the NRPN page: CkCCTable switches it on (loading
// [CC Conversion]) and off (keeping the entries), BConv edits it in
// TCCForm, and while it is active the MIDI IN handling asks it to convert
// incoming controllers. NrpnController owns one and forwards to it.

#include <optional>

#include "app/nrpn/cc_table.hpp"
#include "app/nrpn/nrpn_ports.hpp"
#include "app/nrpn/nrpn_sender.hpp"
#include "app/shell/settings/settings_file.hpp"

namespace vantel::nrpn {

class CcTableController {
 public:
  // All outlive the controller; `settings` is VANTEL.INI once it is open.
  CcTableController(NrpnView& view, NrpnDialogs& dialogs, NrpnSender& sender,
                    std::optional<settings::SettingsFile>& settings);

  // Start-up: CkCCTable from [MIDI IN] "LoadCCTable"; when set, its click
  // handler loads the table.
  void RestoreCcTable(bool load_cc_table);

  // CkCCTable clicked, with its new state: checked loads [CC Conversion]
  // (telling the user once about keys it had to leave out); either way the
  // table becomes active or not, and BConv follows.
  void CkCCTableClick(bool checked);
  // BConv: TCCForm over the table. On Ok the table takes the form's lines,
  // an empty list unchecks CkCCTable, and [MIDI IN] "LoadCCTable" and the
  // whole [CC Conversion] section are written.
  void BConvClick();

  // While the table is active: controller `controller` on `channel`
  // (0..15) with `value` (0..127) sent as its NRPN, scaled to the NRPN's
  // range; true when the table converted it. False, sending nothing, when
  // the table is off or does not map the controller.
  bool ConvertController(int channel, int controller, int value);

  // "Use MIDI IN" checked or not: CkCCTable usable only while it is.
  void EnableMidiInControls(bool enabled);

  bool Active() const { return active_; }
  const CcTable& Table() const { return table_; }

 private:
  void Store();
  void ShowError(std::string_view text);

  NrpnView& view_;
  NrpnDialogs& dialogs_;
  NrpnSender& sender_;
  std::optional<settings::SettingsFile>& settings_;
  CcTable table_;
  bool active_ = false;
};

}  // namespace vantel::nrpn
