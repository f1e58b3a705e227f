/*
 * Keeps one CC-to-NRPN table between the settings file, the editing form and the incoming MIDI
 * path. Switching the table on reloads the entries from the file, editing replaces them and writes
 * them back, and an incoming controller is looked up in those same entries and handed to the
 * sender. The active flag alone decides whether a lookup happens, so the entries outlive a
 * switch-off until the next load replaces them.
 */
#include "app/nrpn/cc_table_controller.hpp"

#include <string>

#include "app/nrpn/cc_form.hpp"
#include "app/nrpn/nrpn_rules.hpp"
#include "app/shell/settings/settings_keys.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::nrpn {
namespace {

constexpr int kChannels = 16;
constexpr std::string_view kSettingsNotOpen = "VANTEL.INI is not open: the conversion table cannot be read or stored.";

}  // namespace

CcTableController::CcTableController(NrpnView& view, NrpnDialogs& dialogs, NrpnSender& sender,
                                     std::optional<settings::SettingsFile>& settings)
    : view_(view), dialogs_(dialogs), sender_(sender), settings_(settings) {}

void CcTableController::RestoreCcTable(bool load_cc_table) {
  if (!load_cc_table) return;
  view_.SetCkCCTableChecked(true);
  CkCCTableClick(true);
}

void CcTableController::CkCCTableClick(bool checked) {
  if (checked) {
    // Without an open file the old entries stay, and the table still becomes active with them
    // after the error is shown.
    if (settings_) {
      CcLoad load = LoadCcTable(*settings_);
      table_ = std::move(load.table);
      if (const std::string message = SkippedLinesMessage(load); !message.empty()) {
        dialogs_.MessageBoxNoCapture(message, dialogs::MessageKind::Warning);
      }
    } else {
      ShowError(kSettingsNotOpen);
    }
  }
  active_ = checked;
  view_.SetBConvEnabled(checked);
}

void CcTableController::BConvClick() {
  CcForm form(table_, dialogs_);
  form.FormShow();
  if (!dialogs_.EditConversions(form)) return;
  table_ = form.Table();
  if (table_.Entries().empty() && active_) {
    view_.SetCkCCTableChecked(false);
    // With false the handler loads nothing: it clears active_ and disables BConv, which Store then
    // relies on.
    CkCCTableClick(false);
  }
  Store();
}

// The flag is written after an empty list has switched the table off, so
// the file says what the page shows.
void CcTableController::Store() {
  if (!settings_) {
    ShowError(kSettingsNotOpen);
    return;
  }
  namespace keys = settings::midi_in;
  try {
    settings::SettingsFile& file = *settings_;
    // A failed write is reported only; the edited table stays in use in memory.
    file.WriteBoolean(keys::kSection, keys::kLoadCCTable.name, active_);
    StoreCcTable(file, table_);
  } catch (const settings::SettingsError& error) {
    ShowError("The conversion table could not be stored in VANTEL.INI: " + text::Utf8ToCp1252Lossy(error.what()));
  }
}

bool CcTableController::ConvertController(int channel, int controller, int value) {
  // Channel 16 or -1 ends here, before any lookup.
  if (!active_ || channel < 0 || channel >= kChannels) return false;
  const std::optional<int> number = table_.NrpnFor(controller);
  if (!number) return false;
  sender_.Nrpn(channel, *number, ControllerToValue(*number, value));
  return true;
}

void CcTableController::EnableMidiInControls(bool enabled) { view_.SetCkCCTableEnabled(enabled); }

void CcTableController::ShowError(std::string_view text) {
  dialogs_.MessageBoxNoCapture(text, dialogs::MessageKind::Error);
}

}  // namespace vantel::nrpn
