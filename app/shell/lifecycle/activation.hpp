#pragma once

// How the program shares the card with other programs while it runs: what
// happens when it loses or regains the focus or is minimised or restored,
// and the synthesizer bracket around every write to the effects chip.

#include "app/shell/keyboard/keyboard_engine.hpp"
#include "app/shell/keyboard/keyboard_state.hpp"
#include "app/shell/lifecycle/shell_engine.hpp"

namespace vantel::lifecycle {

// What these decisions need of the main window.
class ActivationWindow {
 public:
  virtual ~ActivationWindow() = default;
  // The output list's selected entry (-1 for none) and selecting one
  // without running its change handler.
  virtual int SelectedOutputEntry() const = 0;
  virtual void SelectOutputEntry(int entry) = 0;
  // The output list's change handler (LMidiDevsChange).
  virtual void RunOutputChange() = 0;
  // The Keyboard page's background-play flag and the Scroll Lock toggle.
  virtual void SetBackgroundPlay(bool on) = 0;
  virtual bool ScrollLockOn() const = 0;
  // The Mixer page shows what the card's mixer holds now.
  virtual void RefreshMixerPage() = 0;
  // Resends the keyboards and every channel's record after the bracket
  // (does nothing while SkipStateResend is set).
  virtual void ResendAfterSynthBracket() = 0;
};

// [General] "FreeAWEMan" and "FreeAWEManOnMinimize", read at start.
struct ManagerRelease {
  bool while_inactive = false;   // close the manager while another program has the focus
  bool while_minimised = false;  // close it while the program is minimised
};

// True when the output list's selection is the card's own synthesizer
// device. Only a card device that was found counts: with none found
// (AweOutDevice -1), entry 0 is the manager route, not a device.
bool CardDeviceSelected(const keyboard::ApplicationFlags& flags, int selected_entry);

class AppActivation {
 public:
  AppActivation(keyboard::ApplicationFlags& flags, keyboard::KeyboardEngine& keyboard_engine,
                ShellEngine& engine, ActivationWindow& window)
      : flags_(flags), keyboard_engine_(keyboard_engine), engine_(engine), window_(window) {}

  void SetManagerRelease(const ManagerRelease& release) { release_ = release; }
  const ManagerRelease& Release() const { return release_; }

  // All four do nothing in reduced mode.
  // Another program got the focus: a selected card device is handed back
  // (the program plays through the manager meanwhile), the manager is closed
  // when so configured, and with capture on the PC keys are hooked.
  void Deactivate();
  // The focus came back: the hook goes, the manager and a card device
  // selected before are opened again (without resending the keyboards).
  void Activate();
  void Minimize();
  void Restore();

 private:
  keyboard::ApplicationFlags& flags_;
  keyboard::KeyboardEngine& keyboard_engine_;
  ShellEngine& engine_;
  ActivationWindow& window_;
  ManagerRelease release_;
};

// SynthBracketOpen / SynthBracketClose.
class SynthBracket {
 public:
  SynthBracket(keyboard::ApplicationFlags& flags, keyboard::KeyboardEngine& keyboard_engine,
               ActivationWindow& window)
      : flags_(flags), keyboard_engine_(keyboard_engine), window_(window) {}

  // Opens the card's device unless the program holds the output already
  // (then the chip can be written at once).
  void Open();
  // Releases a device Open took, reopens the user's output and, unless
  // SkipStateResend, sends the keyboards and channel records again.
  void Close();

  bool OutputAcquired() const { return output_acquired_; }

 private:
  keyboard::ApplicationFlags& flags_;
  keyboard::KeyboardEngine& keyboard_engine_;
  ActivationWindow& window_;
  bool output_acquired_ = false;
};

}  // namespace vantel::lifecycle
