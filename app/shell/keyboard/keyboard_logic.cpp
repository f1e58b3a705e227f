/*
 * Turns the page's control events and PC key messages into engine calls, and keeps two memories in
 * step with them. A keyboard's record holds what that keyboard should sound like, while a
 * channel's record holds what was last sent on that channel, so helpers named for recording touch
 * the channel and the handlers update the keyboard themselves. Most handlers work on the current
 * keyboard: they limit the value, store it and send it. Switching keyboards runs the other way,
 * from the record to the controls. Key presses are remembered by virtual key until released, so a
 * change of channel or octave in between cannot separate a note from its end.
 */
#include "app/shell/keyboard/keyboard_logic.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "app/shell/keyboard/pc_key_map.hpp"
#include "app/shell/settings/settings_keys.hpp"

namespace vantel::keyboard {
namespace {

namespace keys = settings::keyboard;

constexpr std::int16_t kUnchanged = InputParams::kUnchanged;
constexpr std::array<KeyboardId, 2> kBothKeyboards{KeyboardId::Upper, KeyboardId::Lower};
// The fourth character of a program list line marks a program the user
// loaded into the card (a left guillemet in Windows-1252).
constexpr char kUserLoadedMark = '\xAB';
// Counted from 0: in "000:Acoustic Grand Piano" this is the colon, so a line in that plain form
// never counts as loaded by the user.
constexpr std::size_t kMarkPosition = 3;
constexpr int kNotesPerOctave = 12;
constexpr int kMaxNote = 127;
constexpr int kMaxDataByte = 127;

int Clamp(int value, int low, int high) { return std::clamp(value, low, high); }

// Channels are stored from 0 and shown from 1, so stored channel 9 reads "10".
std::string ChannelNumber(int channel) { return std::to_string(channel + 1); }
std::string LCChanText(int channel) { return "for MIDI channel " + ChannelNumber(channel) + " -"; }
std::string LRedirText(int channel) { return "redirected to selected channel: " + ChannelNumber(channel); }
std::string_view KeysText(KeyboardId id) { return id == KeyboardId::Upper ? "Upper keys" : "Lower keys"; }
std::string GlyphName(KeyboardId id) { return "KEYB" + std::to_string(IndexOf(id)); }

std::string_view SectionOf(KeyboardId id) {
  return id == KeyboardId::Upper ? keys::kUpperSection : keys::kLowerSection;
}

// Windows leaves the message alone when Shift is the only modifier, so
// capital letters can still be typed into the controls.
bool ShiftOnly(const KeyModifiers& modifiers) { return modifiers.shift && !modifiers.ctrl && !modifiers.alt; }

// These casts do not check the range, and U8(256) would become 0. Values from controls or from the
// settings file are therefore limited before they get here.
std::int16_t I16(int value) { return static_cast<std::int16_t>(value); }
std::uint8_t U8(int value) { return static_cast<std::uint8_t>(value); }

}  // namespace

// ---- Settings ----------------------------------------------------------------

void ReadKeyboardStartValues(const settings::SettingsFile& file, KeyboardState& state) {
  for (KeyboardId id : kBothKeyboards) {
    const std::string_view section = SectionOf(id);
    const bool upper = id == KeyboardId::Upper;
    KeyboardRecord& keyboard = state[id];
    // The file counts channels from 1. A value of 0 is raised to 1 and stored as 0, so a bad entry
    // cannot index outside the channel records below.
    keyboard.channel = U8(Clamp(file.Read(section, upper ? keys::kUpperChan : keys::kLowerChan), 1, kChannelCount) - 1);
    keyboard.program = U8(Clamp(file.Read(section, keys::kInstr), 0, kMaxDataByte));
    keyboard.bank = U8(Clamp(file.Read(section, keys::kBank), 0, kMaxDataByte));
    keyboard.octave = U8(Clamp(file.Read(section, upper ? keys::kUpperOctave : keys::kLowerOctave), 0, kMaxOctave));
    // When both keyboards use the same channel, the lower one is read second and its bank and
    // program are what the channel's record keeps.
    ChannelRecord& record = state.channels[keyboard.channel];
    record.bank = keyboard.bank;
    record.program = keyboard.program;
  }
}

void WriteKeyboardShutdownValues(settings::SettingsFile& file, const KeyboardState& state) {
  for (KeyboardId id : kBothKeyboards) {
    const std::string_view section = SectionOf(id);
    const KeyboardRecord& keyboard = state[id];
    // Adding 1 undoes the subtraction made when the value is read, so the channel survives a round
    // trip through the file.
    file.WriteInteger(section, keys::kUpperChan.name, keyboard.channel + 1);
    file.WriteInteger(section, keys::kUpperOctave.name, keyboard.octave);
    file.WriteInteger(section, keys::kBank.name, keyboard.bank);
    file.WriteInteger(section, keys::kInstr.name, keyboard.program);
  }
}

// ---- Sending -------------------------------------------------------------------

KeyboardController::KeyboardController(KeyboardState& state, ApplicationFlags& flags, KeyboardEngine& engine,
                                       KeyboardView& view, KeyboardCollaborators& collaborators)
    : state_(state), flags_(flags), engine_(engine), view_(view), collaborators_(collaborators) {}

// Sends without recording. That suits messages that have no place in a channel record, such as the
// RPN steps, and resends that must leave the record as it was.
void KeyboardController::SendController(int channel, int controller, int value) {
  engine_.MidiMsg(MessageKind::Controller, I16(channel), I16(controller), I16(value));
}

// The index is a position in kPageControllers, not a MIDI controller number. Only the channel's
// record is updated here; a caller that also changes the keyboard's own memory must do so itself.
void KeyboardController::SendAndRecordController(int channel, int index, int value) {
  SendController(channel, kPageControllers[static_cast<std::size_t>(index)].controller, value);
  state_.channels[channel].controllers[static_cast<std::size_t>(index)] = U8(value);
}

// In MIDI a bank select takes effect with the next program change, so callers follow this with
// SendAndRecordProgram; alone it would not change the sound.
void KeyboardController::SendAndRecordBank(int channel, int bank) {
  SendController(channel, kBankSelect, bank);
  state_.channels[channel].bank = U8(bank);
}

void KeyboardController::SendAndRecordProgram(int channel, int program) {
  engine_.MidiSetPatch(I16(channel), I16(program));
  state_.channels[channel].program = U8(program);
}

// RPN 0, pitch-bend sensitivity, through data entry.
void KeyboardController::SendBendSensitivity(int channel, int semitones) {
  // Data entry applies to the parameter selected last, so both halves of the parameter number must
  // go out before the value.
  SendController(channel, kRpnMsb, 0);
  SendController(channel, kRpnLsb, 0);
  SendController(channel, kDataEntry, semitones);
}

// The position in the array is itself the NRPN number passed to the engine. Entries marked as not
// set are skipped, so the synthesizer keeps its own value for them.
void KeyboardController::SendSetNrpns(const KeyboardRecord& keyboard) {
  for (int n = 0; n < kNrpnCount; ++n) {
    const std::int16_t value = keyboard.nrpn[static_cast<std::size_t>(n)];
    if (value != kNrpnNotSet) engine_.Awe32Nrpn(I16(keyboard.channel), I16(n), value);
  }
}

// Only the output channel is filled in; the other places keep the defaults of InputParams.
void KeyboardController::SendInputOutputChannel() {
  InputParams params;
  params.output_channel = state_.Current().channel;
  engine_.SetMidiInParams(params);
}

// ---- Output device -------------------------------------------------------------

void KeyboardController::LMidiDevsChange() {
  // The old output is closed before anything else, so it is closed even when no entry is selected
  // or the new one fails to open.
  engine_.EndMidi();
  // No selection (an empty list) opens nothing: device -1 would be the
  // mapper, which is not what the user chose.
  const int entry = view_.SelectedOutputEntry();
  // With the manager present, entry 0 is its own route and shifts the devices by one: entry 3
  // opens device 2. Without it, entry 3 opens device 3. The manager route is switched off first,
  // so choosing a device never leaves it on.
  if (flags_.manager_present) {
    engine_.SetUseAweMan(false);
    if (entry == 0) {
      engine_.SetUseAweMan(true);
    } else if (entry < 0 || !engine_.StartMidi(I16(entry - 1))) {
      view_.ShowOutputDeviceError("Cannot open midi device");
      view_.ClearOutputSelection();
    }
    // This flag is looked at only in manager mode; in reduced mode the state below is sent
    // regardless.
    if (flags_.skip_state_resend) return;
  } else if (entry < 0 || !engine_.StartMidi(I16(entry))) {
    view_.ShowOutputDeviceError("Can't open this MIDI device. Choose another one.");
    view_.ClearOutputSelection();
  }

  SendKeyboardPrograms(true);
  if (flags_.manager_present) {
    for (KeyboardId id : kBothKeyboards) SendSetNrpns(state_[id]);
  }
  // Only what differs from the synthesizer's own reset state needs sending;
  // it is recorded so the channel records stay what the channels hold.
  for (KeyboardId id : kBothKeyboards) {
    const KeyboardRecord& keyboard = state_[id];
    for (int index = 0; index < kControllerCount; ++index) {
      const std::uint8_t value = keyboard.controllers[static_cast<std::size_t>(index)];
      // The comparison is with the default table, not with the channel's record, because after a
      // change of output the record describes what the previous output was sent.
      if (value != kDefaultControllerValues[static_cast<std::size_t>(index)]) {
        SendAndRecordController(keyboard.channel, index, value);
      }
    }
  }
  // The sensitivity sets how far a bend value reaches, so it goes out before the bend. Both are
  // sent even when they hold their usual values.
  for (KeyboardId id : kBothKeyboards) {
    const KeyboardRecord& keyboard = state_[id];
    SendBendSensitivity(keyboard.channel, keyboard.bend_sensitivity);
    engine_.MidiPitchBend(I16(keyboard.channel), I16(keyboard.pitch_bend));
  }
}

// The current keyboard goes last, so when both share a channel its bank and program are the ones
// that remain in force there.
void KeyboardController::SendKeyboardPrograms(bool with_bank_select) {
  SendKeyboardPrograms(OtherKeyboard(state_.current), with_bank_select);
  SendKeyboardPrograms(state_.current, with_bank_select);
}

void KeyboardController::SendKeyboardPrograms(KeyboardId id, bool with_bank_select) {
  const KeyboardRecord& keyboard = state_[id];
  // The bank must precede the program change, which is what makes it take effect. Without the bank
  // select, the program is taken from the bank the channel already has.
  if (with_bank_select) SendAndRecordBank(keyboard.channel, keyboard.bank);
  SendAndRecordProgram(keyboard.channel, keyboard.program);
}

void KeyboardController::SendStartState() {
  if (flags_.skip_state_resend) return;
  SendKeyboardPrograms(true);
  constexpr int kReverbIndex = 5;
  constexpr int kStartReverb = 64;
  // One call is enough for the display: both keyboards get the same reverb value below, so the
  // knob is right whichever of them is current.
  view_.SetKnob(kReverbIndex, kStartReverb);
  for (KeyboardId id : kBothKeyboards) {
    KeyboardRecord& keyboard = state_[id];
    SendAndRecordController(keyboard.channel, kReverbIndex, kStartReverb);
    // Without this the next switch of keyboards would put the old reverb value back on the knob,
    // and a reapply would send it.
    keyboard.controllers[kReverbIndex] = kStartReverb;
  }
}

// The keyboards go first because NRPNs, bend sensitivity and pitch bend are held only in their
// records; the channel records that follow carry just bank, program and controllers.
void KeyboardController::ResendAfterSynthBracket() {
  if (flags_.skip_state_resend) return;
  for (KeyboardId id : kBothKeyboards) ReapplyKeyboard(id);
  // The channels have the last word on controllers. If a keyboard remembers volume 100 but its
  // channel was last sent 80, the reapply sends 100 and this loop then sets 80. Channels that no
  // keyboard uses are restored here too.
  for (int channel = 0; channel < kChannelCount; ++channel) {
    const ChannelRecord& record = state_.channels[channel];
    SendController(channel, kBankSelect, record.bank);
    engine_.MidiSetPatch(I16(channel), record.program);
    for (int index = 0; index < kControllerCount; ++index) {
      SendController(channel, kPageControllers[static_cast<std::size_t>(index)].controller,
                     record.controllers[static_cast<std::size_t>(index)]);
    }
  }
}

// ---- Showing the current keyboard ----------------------------------------------

void KeyboardController::UpperKeybClick() {
  // A click anywhere on the switch toggles between the two keyboards; it does not select a
  // particular one. The state changes first because the glyph and ShowKeyboard both read it.
  state_.current = OtherKeyboard(state_.current);
  const std::string glyph = GlyphName(state_.current);
  view_.SetSeleKeybGlyph(glyph);
  if (flags_.manager_present) view_.SetSeleKeyb2Glyph(glyph);
  ShowKeyboard();
}

// Fills the controls from the record of the current keyboard, so the caller must have set
// state_.current beforehand. The MIDI input is redirected first, to the channel this keyboard
// plays on.
void KeyboardController::ShowKeyboard() {
  const KeyboardRecord& keyboard = state_.Current();
  SendInputOutputChannel();

  view_.SetSpinOctave(keyboard.octave);
  view_.SetSpinPbSenz(keyboard.bend_sensitivity);
  view_.SetSLBend(keyboard.pitch_bend);
  view_.SetSNVel(keyboard.note_velocity);
  view_.SetSpinChan(keyboard.channel + 1);
  view_.SetNVel(std::to_string(keyboard.note_velocity));

  if (flags_.manager_present) collaborators_.RefreshBankDisplay();
  view_.SetSUBank(keyboard.bank);
  view_.SetUInstrSelection(keyboard.program);
  const std::string line = view_.UInstrLine(keyboard.program);
  // The length test comes first because a line may be empty or short; four characters is the least
  // that has a mark position to read.
  view_.SetBInstClearEnabled(line.size() > kMarkPosition && line[kMarkPosition] == kUserLoadedMark);

  ShowChannelLabels();
  view_.SetLKeys(KeysText(state_.current));
  if (flags_.manager_present) view_.SetLKeys2(KeysText(state_.current));

  ShowKnobs();
  if (flags_.manager_present) view_.ShowNrpnSliders(keyboard.nrpn);
  ShowPedal();
  if (collaborators_.MidiInUseIt()) collaborators_.ShowVelocityOverride(state_.Current().velocity_override);
}

void KeyboardController::ShowChannelLabels() {
  const int channel = state_.Current().channel;
  view_.SetLCChan(LCChanText(channel));
  view_.SetLRedir(LRedirText(channel));
}

void KeyboardController::ShowKnobs() {
  for (int index = 0; index < kControllerCount; ++index) {
    // The pedal is one of the controllers but has a check box instead of a knob, so it is left to
    // ShowPedal.
    if (HasKnob(index)) view_.SetKnob(index, state_.Current().controllers[static_cast<std::size_t>(index)]);
  }
}

// The pedal has no display-only state of its own: when the check box must
// change to show this keyboard, its click handler runs and sends controller
// 64 on the current channel.
void KeyboardController::ShowPedal() {
  // Any value other than 0 counts as down. If the box already agrees, nothing is sent.
  const bool down = state_.Current().controllers[kPedalIndex] != 0;
  if (view_.CPedalChecked() == down) return;
  view_.SetCPedal(down);
  CPedalClick(down);
}

// ---- Program, bank, channel ----------------------------------------------------

void KeyboardController::UInstrChange(int line) {
  // A line outside 0..127, such as -1, is ignored and the keyboard keeps its program. Limiting it
  // instead would select a program nobody chose.
  if (line < 0 || line > kMaxDataByte) return;
  KeyboardRecord& keyboard = state_.Current();
  keyboard.program = U8(line);
  const std::string text = view_.UInstrLine(line);
  view_.SetBInstClearEnabled(text.size() > kMarkPosition && text[kMarkPosition] == kUserLoadedMark);
  // The bank is sent again although it has not changed here, since the channel may hold another
  // one: the keyboard may have moved to this channel, or the other keyboard may share it.
  SendAndRecordBank(keyboard.channel, keyboard.bank);
  SendAndRecordProgram(keyboard.channel, keyboard.program);
  collaborators_.RebuildEchoTableIfSource(keyboard.channel);
}

void KeyboardController::SUBankChange(int bank) {
  KeyboardRecord& keyboard = state_.Current();
  // The record takes the new bank before the display is refreshed and before anything is sent, so
  // later steps read the new value.
  keyboard.bank = U8(Clamp(bank, 0, kMaxDataByte));
  if (flags_.manager_present) collaborators_.RefreshBankDisplay();
  SendAndRecordBank(keyboard.channel, keyboard.bank);
  // The program has not changed, but sending it again is what makes the channel switch to the new
  // bank.
  SendAndRecordProgram(keyboard.channel, keyboard.program);
}

void KeyboardController::BInstClearClick() {
  if (!flags_.manager_present) return;
  const KeyboardRecord& keyboard = state_.Current();
  engine_.AweClearWav(keyboard.bank, keyboard.program);
  engine_.ClearInstr(keyboard.bank, keyboard.program);
  // Both keyboards select their programs again, since either may be using the place just cleared.
  // No bank has changed, so no bank select is needed.
  SendKeyboardPrograms(false);
  collaborators_.RefreshBankDisplay();
}

void KeyboardController::SpinChanValueChange(int channel_number) {
  KeyboardRecord& keyboard = state_.Current();
  // Kept before the record is overwritten, because the effects need both the channel they leave
  // and the one they move to.
  const int old_channel = keyboard.channel;
  // The control counts from 1, so 10 is stored as 9, and 0 is raised to 1 and stored as 0. This
  // method itself sends no program or controller: the keyboard's own values reach the new channel
  // only with a later send, such as a reapply.
  keyboard.channel = U8(Clamp(channel_number, 1, kChannelCount) - 1);
  ShowChannelLabels();
  collaborators_.EffectsFollowChannel(state_.current, old_channel, keyboard.channel);
  InputParams params;
  params.output_channel = keyboard.channel;
  // Both input channels are given, though only the current keyboard's has changed, so the engine
  // gets the pair as the records now hold it.
  params.upper_channel = state_[KeyboardId::Upper].channel;
  params.lower_channel = state_[KeyboardId::Lower].channel;
  engine_.SetMidiInParams(params);
}

// ---- Controllers, bend, velocity -----------------------------------------------

void KeyboardController::SpinOctaveChange(int octave) {
  // Nothing is sent, as the octave only enters into notes started later. Keys already held end
  // with the note number stored at their press.
  state_.Current().octave = U8(Clamp(octave, 0, kMaxOctave));
}

void KeyboardController::SpinPbsenzChange(int semitones) {
  KeyboardRecord& keyboard = state_.Current();
  keyboard.bend_sensitivity = U8(Clamp(semitones, kMinBendSensitivity, kMaxBendSensitivity));
  // Only the sensitivity goes out; the bend value itself stays as it was.
  SendBendSensitivity(keyboard.channel, keyboard.bend_sensitivity);
}

void KeyboardController::sLBendValueChange(int value) {
  KeyboardRecord& keyboard = state_.Current();
  keyboard.pitch_bend = static_cast<std::uint16_t>(Clamp(value, 0, kPitchBendMax));
  engine_.MidiPitchBend(I16(keyboard.channel), I16(keyboard.pitch_bend));
}

// Moves the slider and then calls the change handler directly, so the centre is stored and sent
// without relying on the slider to report its new position.
void KeyboardController::sLBendThumbDblClick() {
  view_.SetSLBend(kPitchBendCentre);
  sLBendValueChange(kPitchBendCentre);
}

void KeyboardController::SNVelValueChange(int velocity) {
  KeyboardRecord& keyboard = state_.Current();
  // The stored velocity is what PC keys play with, whether or not the override is on.
  keyboard.note_velocity = U8(Clamp(velocity, 0, kMaxDataByte));
  view_.SetNVel(std::to_string(keyboard.note_velocity));
  // The override concerns notes from MIDI input. While it is off, the engine is not told of the
  // new velocity.
  if (!keyboard.velocity_override) return;
  // Only the velocity of the current keyboard is filled in, so the other keyboard's setting is not
  // touched.
  InputParams params;
  (state_.current == KeyboardId::Upper ? params.upper_velocity : params.lower_velocity) = keyboard.note_velocity;
  engine_.SetMidiInParams(params);
}

void KeyboardController::SNVelThumbDblClick() {
  view_.SetSNVel(kNoteVelocityReset);
  SNVelValueChange(kNoteVelocityReset);
}

// One limited value goes to the synthesizer, the channel's record and the keyboard's memory, so
// the three agree even when the input was out of range: 200 becomes 127 in all of them.
void KeyboardController::Tuner_2ValueChange(int tag, int value) {
  const std::optional<int> index = ControllerIndexOfTag(tag);
  if (!index) return;
  KeyboardRecord& keyboard = state_.Current();
  const int clamped = Clamp(value, 0, kMaxDataByte);
  SendAndRecordController(keyboard.channel, *index, clamped);
  keyboard.controllers[static_cast<std::size_t>(*index)] = U8(clamped);
}

void KeyboardController::Tuner_2DblClick(int tag) {
  const std::optional<int> index = ControllerIndexOfTag(tag);
  if (!index) return;
  SetKnobWithHandler(*index, kDefaultControllerValues[static_cast<std::size_t>(*index)]);
}

// The tag is rebuilt from the index so the change goes through the same path as a user's: index 5
// becomes tag 1005, which the handler maps back to 5. The knob is moved separately because the
// handler does not touch the view.
void KeyboardController::SetKnobWithHandler(int index, int value) {
  view_.SetKnob(index, value);
  Tuner_2ValueChange(kKnobTagBase + index, value);
}

void KeyboardController::CPedalClick(bool checked) {
  KeyboardRecord& keyboard = state_.Current();
  const std::uint8_t value = checked ? kPedalDown : 0;
  SendAndRecordController(keyboard.channel, kPedalIndex, value);
  // The keyboard remembers the pedal as well as the channel, which is how ShowPedal can restore
  // the check box after a switch.
  keyboard.controllers[kPedalIndex] = value;
}

// ---- Reset and reapply ---------------------------------------------------------

void KeyboardController::ResetKeyboard() {
  KeyboardRecord& keyboard = state_.Current();
  // The channel, bank and program survive a reset; the bank and program are only sent again, while
  // the controllers return to their defaults.
  const int channel = keyboard.channel;
  SendAndRecordBank(channel, keyboard.bank);
  SendAndRecordProgram(channel, keyboard.program);
  for (int index = 0; index < kControllerCount; ++index) {
    SendAndRecordController(channel, index, kDefaultControllerValues[static_cast<std::size_t>(index)]);
  }
  SendController(channel, kAllNotesOff, 0);
  SendController(channel, kResetAllControllers, 0);

  // Sets the whole memory at once, including the pedal, whose entry the knob loop below skips.
  keyboard.controllers = kDefaultControllerValues;
  // The handlers send the defaults a second time. This is needed after the reset message, which
  // puts some controllers, such as modulation and expression, to values of the synthesizer's
  // choosing rather than this page's.
  for (int index = 0; index < kControllerCount; ++index) {
    if (HasKnob(index)) SetKnobWithHandler(index, kDefaultControllerValues[static_cast<std::size_t>(index)]);
  }
  if (view_.CPedalChecked()) {
    view_.SetCPedal(false);
    CPedalClick(false);
  }

  view_.SetSLBend(kPitchBendCentre);
  view_.SetSpinPbSenz(kStartBendSensitivity);
  keyboard.pitch_bend = kPitchBendCentre;
  keyboard.bend_sensitivity = kStartBendSensitivity;

  if (flags_.manager_present) {
    // Once marked as not set, the NRPNs are skipped by later reapplies until they are given values
    // again.
    keyboard.nrpn = AllNrpnsNotSet();
    view_.ShowNrpnSliders(keyboard.nrpn);
    view_.ClearCNRPNSSelection();
  }
}

void KeyboardController::ReapplyKeyboard() { ReapplyKeyboard(state_.current); }

// Takes the keyboard by name, so both can be reapplied without changing which one is current. Bank
// and program are recorded for the channel, while the controllers are sent in full, including
// those at their defaults.
void KeyboardController::ReapplyKeyboard(KeyboardId id) {
  const KeyboardRecord& keyboard = state_[id];
  const int channel = keyboard.channel;
  SendAndRecordBank(channel, keyboard.bank);
  SendAndRecordProgram(channel, keyboard.program);
  // The controllers go out as the keyboard remembers them; the channel
  // records are left as they are, so the synthesizer bracket's resend that
  // follows a reapply still restores what the channels last had.
  for (int index = 0; index < kControllerCount; ++index) {
    SendController(channel, kPageControllers[static_cast<std::size_t>(index)].controller,
                   keyboard.controllers[static_cast<std::size_t>(index)]);
  }
  SendSetNrpns(keyboard);
  SendBendSensitivity(channel, keyboard.bend_sensitivity);
  engine_.MidiPitchBend(I16(channel), I16(keyboard.pitch_bend));
}

// ---- Save and restore ----------------------------------------------------------

void KeyboardController::KSaveClick(settings::SettingsFile& file) {
  const KeyboardRecord& keyboard = state_.Current();
  const std::string_view section = SectionOf(state_.current);
  // The numbers below are positions in kPageControllers. KRestoreClick must use the same pairs of
  // position and key, or a saved value would return to the wrong knob. Position 4 has no key and
  // is neither saved nor restored.
  const auto& memory = keyboard.controllers;
  file.WriteInteger(section, keys::kPanning.name, memory[2]);
  file.WriteInteger(section, keys::kVolume.name, memory[1]);
  file.WriteInteger(section, keys::kModulation.name, memory[0]);
  file.WriteInteger(section, keys::kExpression.name, memory[3]);
  file.WriteInteger(section, keys::kReverb.name, memory[5]);
  file.WriteInteger(section, keys::kChorus.name, memory[6]);
  // Channel, octave, bank and program are not among the values saved here;
  // WriteKeyboardShutdownValues stores those.
  file.WriteInteger(section, keys::kNoteVel.name, keyboard.note_velocity);
  file.WriteInteger(section, keys::kBendSensitivity.name, keyboard.bend_sensitivity);
  file.WriteInteger(section, keys::kBend.name, keyboard.pitch_bend);
}

void KeyboardController::KRestoreClick(const settings::SettingsFile& file) {
  const std::string_view section = SectionOf(state_.current);
  // Each value is kept within its control's range, as the control would.
  const auto knob = [&](int index, settings::IntegerKey key) {
    SetKnobWithHandler(index, Clamp(file.Read(section, key), 0, kMaxDataByte));
  };
  // Each call moves the knob and runs its handler, so the value reaches the synthesizer and both
  // memories as if the user had turned it.
  knob(2, keys::kPanning);
  knob(1, keys::kVolume);
  knob(0, keys::kModulation);
  knob(3, keys::kExpression);
  knob(5, keys::kReverb);
  knob(6, keys::kChorus);

  const int velocity = Clamp(file.Read(section, keys::kNoteVel), 0, kMaxDataByte);
  // The control is set first and its handler called afterwards with the same limited value, a
  // pattern repeated for the sensitivity and the bend below.
  view_.SetSNVel(velocity);
  SNVelValueChange(velocity);

  // A missing "Bend Sensitivity" reads as 0, which the spin edit raises to 1.
  const int semitones = Clamp(file.Read(section, keys::kBendSensitivity), kMinBendSensitivity, kMaxBendSensitivity);
  view_.SetSpinPbSenz(semitones);
  SpinPbsenzChange(semitones);

  const int bend = Clamp(file.Read(section, keys::kBend), 0, kPitchBendMax);
  view_.SetSLBend(bend);
  sLBendValueChange(bend);
}

void KeyboardController::CheckBox1Click(bool checked) { flags_.capture_keys = checked; }

// ---- PC keys -------------------------------------------------------------------

bool KeyboardController::AppMessage(const KeyMessage& message) {
  // With Alt held the system delivers system-key messages, not key-down and
  // key-up, so Alt combinations (the controls' mnemonics) are never taken.
  if (!flags_.capture_keys || message.modifiers.alt) {
    // Capture may have been switched off, or Alt pressed, while a key was held. Its note is ended
    // here, yet the result stays false so that the release still reaches the controls.
    if (message.event == KeyEvent::Up) EndKeyNote(message.virtual_key);
    return false;
  }
  return CaptureKey(message.event, message);
}

void KeyboardController::HookedKeyDown(const KeyMessage& message, bool scroll_lock_on) {
  // Scroll Lock only updates the flag and is reported as not used, so it keeps its normal effect
  // in the other program. With capture off it is treated like the other keys.
  if (flags_.capture_keys && message.virtual_key == kVkScrollLock) {
    engine_.KeyWasUsed(false);
    background_play_ = scroll_lock_on;
    return;
  }
  // CaptureKey reports a key it takes as used, so only the remaining cases are reported here. Each
  // hooked key thus gets exactly one answer.
  const bool used = flags_.capture_keys && background_play_ && CaptureKey(KeyEvent::Down, message);
  if (!used) engine_.KeyWasUsed(false);
}

void KeyboardController::HookedKeyUp(const KeyMessage& message) {
  if (flags_.capture_keys && background_play_ && CaptureKey(KeyEvent::Up, message)) return;
  // Covers releases that arrive after capture or background play was switched off. If CaptureKey
  // ran and already ended the note, the slot is empty and this does nothing.
  EndKeyNote(message.virtual_key);
  engine_.KeyWasUsed(false);
}

bool KeyboardController::CaptureKey(KeyEvent event, const KeyMessage& message) {
  // A key that started a note always ends it when released, even when the
  // release itself is left alone (Shift pressed meanwhile): otherwise the
  // note would sound on until the channel is reset.
  const bool ended = event == KeyEvent::Up && EndKeyNote(message.virtual_key);
  if (ShiftOnly(message.modifiers)) return false;
  // The table of sounding notes has 256 places and StartKeyNote writes to it without a check of
  // its own, so larger key codes must stop here.
  if (message.virtual_key > 0xFF) return false;
  const std::optional<PcKey> key = FindPcKey(message.virtual_key);
  if (!key) return false;

  // A mapped key without an offset plays nothing but still reaches the end of this method, where
  // it is reported as used.
  if (key->offset) {
    // Auto-repeat sends further key-downs with the previous-state bit set. Without this test, a
    // held key would strike its note again and again.
    const bool first_press = event == KeyEvent::Down && (message.key_data & kKeyDataPreviousState) == 0;
    if (first_press) {
      StartKeyNote(message.virtual_key, key->keyboard, *key->offset);
    } else if (event == KeyEvent::Up && !ended) {
      // A release whose press we did not play (the key went down before
      // capture began): its note is ended all the same, in case it sounds.
      const KeyboardRecord& keyboard = state_[key->keyboard];
      // The press is unknown, so the note is worked out from the present octave and channel:
      // offset 4 in octave 5 gives 4 + 12 * 5 = 64.
      const int note = *key->offset + kNotesPerOctave * keyboard.octave;
      if (note >= 0 && note <= kMaxNote) {
        SendKeyNote(MessageKind::NoteOff, {keyboard.channel, U8(note), keyboard.note_velocity});
      }
    }
  }
  // Repeats and notes outside the range come here too: they are silent, but still kept from the
  // controls.
  engine_.KeyWasUsed(true);
  return true;
}

void KeyboardController::StartKeyNote(std::uint16_t virtual_key, KeyboardId id, int offset) {
  const KeyboardRecord& keyboard = state_[id];
  const int note = offset + kNotesPerOctave * keyboard.octave;
  // Octave 0 with the keys below its C, or octave 10 with offsets above 7,
  // gives a note outside 0..127. A data byte cannot carry it, and cutting it
  // to 7 bits would play an unrelated note, so such a key plays nothing.
  if (note < 0 || note > kMaxNote) return;
  EndKeyNote(virtual_key);  // a release we never saw
  // Copies channel, note and velocity as they are now, so later changes to the keyboard do not
  // affect how this note ends.
  const SoundingNote sounding{keyboard.channel, U8(note), keyboard.note_velocity};
  SendKeyNote(MessageKind::NoteOn, sounding);
  sounding_[virtual_key] = sounding;
}

// Can be called more than once for the same key: the first call sends the note-off and empties the
// slot, and later ones return false and send nothing.
bool KeyboardController::EndKeyNote(std::uint16_t virtual_key) {
  if (virtual_key >= sounding_.size() || !sounding_[virtual_key]) return false;
  // Copied before the slot is emptied, because the reset destroys the stored value that the
  // note-off still needs.
  const SoundingNote sounding = *sounding_[virtual_key];
  sounding_[virtual_key].reset();
  // The release uses the velocity of the press.
  SendKeyNote(MessageKind::NoteOff, sounding);
  return true;
}

// Played first, then handed to the effects, which only add to it.
void KeyboardController::SendKeyNote(MessageKind kind, const SoundingNote& note) {
  // Both calls get the same four values, so the effects see each note start and end exactly as the
  // synthesizer does.
  engine_.MidiMsg(kind, note.channel, note.note, note.velocity);
  engine_.FxNoteIn(kind, note.channel, note.note, note.velocity);
}

}  // namespace vantel::keyboard
