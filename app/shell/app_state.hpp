#pragma once

// The application state object: what the program's windows share for the
// whole run, created with the main window and alive until it is destroyed.

#include <memory>
#include <optional>
#include <string>

#include "card/card.hpp"
#include "platform/io/port_io.hpp"

#include "app/shell/keyboard/keyboard_state.hpp"
#include "app/shell/lifecycle/activation.hpp"
#include "app/shell/lifecycle/base_addresses.hpp"
#include "app/shell/lifecycle/shutdown_settings.hpp"
#include "app/shell/settings/settings_file.hpp"

namespace vantel::shell {

struct ApplicationState {
  // ManagerPresent, SkipStateResend, CaptureKeys, AweOutDevice.
  keyboard::ApplicationFlags flags;
  bool new_drivers = false;          // NewDrivers: manager 1.43 or later
  std::string manager_version_text;  // ManagerVersionText, for the about box
  std::string program_dir;           // ProgramDir, "C:\"
  lifecycle::BaseAddresses ports;    // SbPort, EmuBase
  bool windows_not_3 = false;        // WindowsNot3: SYSTEM.INI is left alone at shutdown
  bool first_show = true;            // FirstShow

  // The two keyboards, the current one and the per-channel record.
  keyboard::KeyboardState keyboards;
  // [MIDI IN], for the MIDI input set-up and written back at shutdown.
  lifecycle::MidiInSetup midi_in;
  // [General] "FreeAWEMan" and "FreeAWEManOnMinimize".
  lifecycle::ManagerRelease manager_release;
  bool show_hints = true;

  // The card's chips, reached through the port-I/O backend VANTEL_PORTIO
  // names (manager mode; opened once the base addresses are known). Both
  // null when the backend cannot be opened; port_io_error then says why.
  std::unique_ptr<io::PortIo> port_io;
  std::unique_ptr<card::Card> card;
  std::string port_io_error;

  // VANTEL.INI, open for the whole run; SBWIN.INI in manager mode.
  std::optional<settings::SettingsFile> settings_file;
  std::optional<settings::SettingsFile> driver_settings;
};

}  // namespace vantel::shell
