/*
 * Hands the card over when the program loses the focus or is minimised, takes it back afterwards,
 * and brackets writes to the effects chip with an opened device. Both classes share the flags, and
 * skip_state_resend carries a decision from one call to a later one: Activate or Open sets it, and
 * Close reads it.
 */
#include "app/shell/lifecycle/activation.hpp"

namespace vantel::lifecycle {

bool CardDeviceSelected(const keyboard::ApplicationFlags& flags, int selected_entry) {
  // Entry 0 is the manager, so device 2 is entry 3; without the first test, -1 would match entry
  // 0.
  return flags.awe_out_device >= 0 && selected_entry == flags.awe_out_device + 1;
}

void AppActivation::Deactivate() {
  if (!flags_.manager_present) return;
  if (CardDeviceSelected(flags_, window_.SelectedOutputEntry())) {
    keyboard_engine_.EndMidi();
    flags_.skip_state_resend = false;
    keyboard_engine_.SetUseAweMan(true);
  }
  if (release_.while_inactive) engine_.CloseAweMan();
  if (flags_.capture_keys) {
    window_.SetBackgroundPlay(window_.ScrollLockOn());
    engine_.HookKeyb();
  }
}

void AppActivation::Activate() {
  if (!flags_.manager_present) return;
  window_.RefreshMixerPage();
  engine_.UnhookKeyb();
  if (release_.while_inactive || release_.while_minimised) engine_.OpenAweMan();
  const int selected = window_.SelectedOutputEntry();
  if (CardDeviceSelected(flags_, selected)) {
    flags_.skip_state_resend = true;
    // A device that cannot be reopened falls back to entry 0; selecting does not run the handler,
    // hence the call below.
    if (!keyboard_engine_.StartMidi(flags_.awe_out_device)) window_.SelectOutputEntry(0);
    window_.RunOutputChange();
  } else if (selected != 0) {
    keyboard_engine_.SetUseAweMan(false);
  }
}

void AppActivation::Minimize() {
  if (flags_.manager_present && release_.while_minimised) engine_.CloseAweMan();
}

void AppActivation::Restore() {
  if (flags_.manager_present && release_.while_minimised) engine_.OpenAweMan();
}

void SynthBracket::Open() {
  output_acquired_ = false;
  if (keyboard_engine_.StartMidi(flags_.awe_out_device)) {
    output_acquired_ = true;
    flags_.skip_state_resend = false;
  } else if (!CardDeviceSelected(flags_, window_.SelectedOutputEntry())) {
    // If StartMidi fails while the card device is selected, the flag keeps its earlier value.
    flags_.skip_state_resend = true;
  }
}

void SynthBracket::Close() {
  if (output_acquired_) {
    keyboard_engine_.EndMidi();
    window_.RunOutputChange();
    output_acquired_ = false;
  }
  if (flags_.skip_state_resend) return;
  window_.ResendAfterSynthBracket();
}

}  // namespace vantel::lifecycle
