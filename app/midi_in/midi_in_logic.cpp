/*
 * Handles MIDI input: it opens and closes the chosen port, keeps the saved setup current and
 * passes settings and incoming messages to the engine. Control events arrive in the handlers,
 * which update parts_.setup and send the engine the changed parameters. The private Set helpers
 * change a control and then run its handler, so restoring at start-up follows the same path as a
 * click. current_input_ is the index of the port in use, or -1, and the same index counts in
 * inputs_ and in the device list.
 */
#include "app/midi_in/midi_in_logic.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "platform/mm/midi_devices.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::midi_in {

namespace {

using engine::MessageKind;
using keyboard::InputParams;
using keyboard::KeyboardId;

constexpr std::array<std::string_view, 12> kNoteNames{"C",  "C#", "D",  "D#", "E",  "F",
                                                      "F#", "G",  "G#", "A",  "A#", "B"};
constexpr int kHighestNote = 127;
constexpr int kHighestChannel = 15;

// These helpers clamp before they narrow, so the cast cannot change the number: channel 16 becomes
// 15 and -3 becomes 0.
std::int16_t Channel(int channel) { return static_cast<std::int16_t>(std::clamp(channel, 0, kHighestChannel)); }
std::int16_t Note(int note) { return static_cast<std::int16_t>(std::clamp(note, 0, kHighestNote)); }
std::int16_t Shift(int octaves) {
  return static_cast<std::int16_t>(std::clamp(octaves, kMinOctaveShift, kMaxOctaveShift));
}
// A negative level means no split, whatever its size; a level of 200 becomes 127.
std::int16_t SplitPoint(int level) {
  return static_cast<std::int16_t>(level < 0 ? kNoSplit : std::min(level, kHighestNote));
}

// What the callback forces a keyboard's note-ons to: its note velocity
// while its override is on, else -1 (the played velocity).
std::int16_t OverrideVelocity(const keyboard::KeyboardRecord& keyboard) {
  // Note keeps the velocity within 0..127, so an override that is on can never be mistaken for -1.
  return static_cast<std::int16_t>(keyboard.velocity_override ? Note(keyboard.note_velocity) : -1);
}

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

}  // namespace

// Octaves count from 0 at note 0: note 60 is C5 (60 / 12 is 5, remainder 0) and 127 is G10. A note
// out of range gives an empty name.
std::string NoteName(int note) {
  if (note < 0 || note > kHighestNote) return {};
  return std::string(kNoteNames[static_cast<std::size_t>(note % 12)]) + std::to_string(note / 12);
}

MidiInController::MidiInController(MidiInParts parts) : parts_(std::move(parts)) {}

MidiInController::~MidiInController() = default;

// Destroys the ports and forgets the one in use, but leaves parts_.setup as it is, so the saved
// driver name and use flag survive.
void MidiInController::CloseInputs() noexcept {
  inputs_.clear();
  current_input_ = -1;
}

// ---- Start-up and first show ----------------------------------------------------

void MidiInController::ShowMidiInSetup() {
  keyboard::KeyboardState& keyboards = parts_.keyboards;
  const lifecycle::MidiInSetup& setup = parts_.setup;
  // The records are set before the box is shown, since the box displays the current keyboard's
  // flag. The view is set directly, so no handler runs and nothing is sent to the engine.
  keyboards[KeyboardId::Upper].velocity_override = setup.force_upper_velocity;
  keyboards[KeyboardId::Lower].velocity_override = setup.force_lower_velocity;
  parts_.view.SetCkNoteVel(keyboards.Current().velocity_override);
  parts_.view.SetUpOct(Shift(setup.upper_shift));
  parts_.view.SetLoOct(Shift(setup.lower_shift));
}

// Sends channels, split, velocities and shifts together; the later handlers send one field each.
// The shifts are read back from the spins, so ShowMidiInSetup has to come first.
void MidiInController::ApplyMidiInSetup() {
  const keyboard::KeyboardState& keyboards = parts_.keyboards;
  InputParams params;
  params.output_channel = Channel(keyboards.Current().channel);
  params.upper_channel = Channel(keyboards[KeyboardId::Upper].channel);
  params.lower_channel = Channel(keyboards[KeyboardId::Lower].channel);
  params.split_point = SplitPoint(split_level_);
  params.upper_velocity = OverrideVelocity(keyboards[KeyboardId::Upper]);
  params.lower_velocity = OverrideVelocity(keyboards[KeyboardId::Lower]);
  params.upper_shift = Shift(parts_.view.UpOctValue());
  params.lower_shift = Shift(parts_.view.LoOctValue());
  parts_.engine.SetMidiInParams(params);
}

void MidiInController::CreateMidiInputs() {
  // A second run would list every device twice.
  if (inputs_created_) return;
  inputs_created_ = true;
  lifecycle::MidiInSetup& setup = parts_.setup;
  // Copied now because the lines below, and the handlers run while restoring, overwrite both
  // fields.
  const int saved_split = setup.split_level;
  const bool saved_use_it = setup.use_it;
  // What shutdown writes unless restoring below (or the user) turns it on.
  setup.split_level = split_level_;
  setup.use_it = parts_.view.CbMIDIINChecked();

  // The cap keeps the unsigned count within the range of int.
  const int count = static_cast<int>(std::min<std::uint32_t>(mm::MidiInGetNumDevs(), 0x7FFF));
  int saved_port = -1;
  for (int device = 0; device < count; ++device) {
    auto port = std::make_unique<TMidiInput>(parts_.ports);
    try {
      port->SetDeviceNumber(device);
    } catch (const EMidiInputError&) {
      continue;  // gone since it was counted
    }
    inputs_.push_back(std::move(port));
    // Taken from the list and not from the device number. If device 0 is skipped, device 1 gets
    // index 0, which is also its place in the combo box.
    const int index = static_cast<int>(inputs_.size()) - 1;
    const std::string name = PortName(index);
    parts_.view.AddCmbMidiINItem(name);
    // The first of several devices with the same name wins, and an empty saved name matches none.
    if (saved_port < 0 && !setup.driver.empty() && name == setup.driver) saved_port = index;
  }
  if (saved_port < 0) return;

  // Selected before the box is checked, because cbMIDIINClick opens whatever port is selected at
  // that moment.
  parts_.view.SetCmbMidiINIndex(saved_port);
  // If the port fails to open, GiveUpInput unchecks the box again. The test below therefore asks
  // the box and not the saved flag.
  SetCbMIDIIN(saved_use_it);
  // The split only with the input in use: unchecking "Use MIDI IN" turns it
  // off, so it cannot be on without it.
  if (!parts_.view.CbMIDIINChecked() || saved_split == kNoSplit) return;
  parts_.view.SetCbSplitEnabled(true);
  // The slider is set first because cbSplitClick takes the level from it. The split is still off
  // here, so moving the slider does not yet change split_level_.
  SetSSplit(Note(saved_split));
  SetCbSplit(true);
}

// ---- Operations of the Keyboard page ----------------------------------------------

bool MidiInController::MidiInUseIt() const { return parts_.view.CbMIDIINChecked(); }

// A changed box also runs ckNoteVelClick, which writes to the current keyboard's record, so the
// current keyboard must already be the one the flag belongs to.
void MidiInController::ShowVelocityOverride(bool override_on) { SetCkNoteVel(override_on); }

// ---- The main window ----------------------------------------------------------------

void MidiInController::MidiInNotify(std::uint32_t packed) {
  // The status byte is lowest, then the two data bytes. 0x403C90 gives channel 0, kind 9, data1 60
  // and data2 64.
  const unsigned channel = packed & 0x0Fu;
  const unsigned kind = (packed >> 4) & 0x0Fu;
  const unsigned data1 = (packed >> 8) & 0xFFu;
  const unsigned data2 = (packed >> 16) & 0xFFu;
  // System messages are never passed on: a system reset (0xFF) from a
  // keyboard would reset the whole card.
  if (kind < 8 || kind == 15) return;
  // MIDI data bytes have 7 bits; a message with a larger value is dropped whole.
  if (data1 > 127 || data2 > 127) return;

  switch (static_cast<MessageKind>(kind)) {
    case MessageKind::ProgramChange:
      // Not forwarded: the program list's change handler gives the program to the current
      // keyboard, whatever channel the message came on.
      parts_.programs.SelectProgramLine(static_cast<int>(data1));
      return;
    case MessageKind::PitchBend:
      if (parts_.flags.manager_present && parts_.nrpn.PitchBendConversionOn()) {
        // Joins two 7-bit halves: data1 0 and data2 64 give 8192, the middle of 0..16383.
        parts_.nrpn.ConvertPitchBend(static_cast<int>(data1 + 128 * data2));
        return;
      }
      break;
    case MessageKind::Controller:
      // True means the controller has already gone out as an NRPN, so forwarding it too would send
      // it twice.
      if (parts_.nrpn.ConvertController(static_cast<int>(channel), static_cast<int>(data1),
                                        static_cast<int>(data2))) {
        return;
      }
      break;
    case MessageKind::NoteOff:
    case MessageKind::NoteOn:
      // The callback has played it; the real-time effects only see it.
      parts_.engine.FxNoteIn(static_cast<MessageKind>(kind), static_cast<std::int16_t>(channel),
                             static_cast<std::int16_t>(data1), static_cast<std::int16_t>(data2));
      return;
    default:
      break;
  }
  // Reached by pitch bend and controllers that were not converted, and by kinds without a case of
  // their own.
  Forward(kind, channel, data1, data2);
}

void MidiInController::CheckInputPort() {
  // IsPort is tested first, so -1 never indexes inputs_.
  if (!IsPort(current_input_) || !inputs_[static_cast<std::size_t>(current_input_)]->PortVanished()) return;
  GiveUpInput("The MIDI input " + Quoted(PortName(current_input_)) +
              " is no longer present. \"Use MIDI IN\" has been turned off.");
}

// ---- Handlers ----------------------------------------------------------------------------

void MidiInController::cbMIDIINClick(bool checked) {
  MidiInView& view = parts_.view;
  parts_.setup.use_it = checked;
  view.SetCkNoteVelEnabled(checked);
  if (parts_.flags.manager_present) parts_.nrpn.EnableMidiInControls(checked);

  const int selected = view.CmbMidiINIndex();
  // With no port selected the box may stay checked: nothing is opened, the list is enabled below
  // and cmbMidiINChange opens the port once one is chosen.
  if (checked && IsPort(selected)) {
    if (const auto error = OpenAndStart(selected)) {
      // GiveUpInput unchecks the box, which runs this handler again with false and disables the
      // controls. Carrying on after it would enable them again.
      GiveUpInput(*error);
      return;
    }
    parts_.setup.driver = PortName(selected);
    current_input_ = selected;
  } else if (current_input_ >= 0) {
    StopAndClose(current_input_);
    parts_.setup.driver.clear();
    current_input_ = -1;
  }

  view.SetCmbMidiINEnabled(checked);
  // Done through the helper, so turning the input off also stores and sends the split as off.
  if (!checked) SetCbSplit(false);
  view.SetCbSplitEnabled(checked);
  // Brings the box in line with the current keyboard's record.
  if (checked) SetCkNoteVel(parts_.keyboards.Current().velocity_override);
}

void MidiInController::cmbMidiINChange(int index) {
  // The list is usable only while "Use MIDI IN" is checked.
  if (!parts_.view.CbMIDIINChecked()) return;
  const int previous = current_input_;
  if (previous >= 0 && previous != index) {
    StopAndClose(previous);
    // Cleared before the new port is opened; otherwise a failure there would make GiveUpInput
    // close the old port a second time.
    current_input_ = -1;
  }
  // Choosing the port already in use neither closes nor reopens it.
  if (index != previous && IsPort(index)) {
    if (const auto error = OpenAndStart(index)) {
      GiveUpInput(*error);
      return;
    }
    parts_.setup.driver = PortName(index);
  }
  current_input_ = IsPort(index) ? index : -1;
}

void MidiInController::cbSplitClick(bool checked) {
  // The slider counts only with the split on; off, its position stays but the level is kNoSplit.
  split_level_ = checked ? Note(parts_.view.SSplitValue()) : kNoSplit;
  parts_.setup.split_level = split_level_;
  SendSplitLevel();
  parts_.view.SetSplitControlsEnabled(checked);
}

void MidiInController::SSplitValueChange(int value) {
  // The slider is only moved with the split on; a value set while it is off
  // must not turn the split on in the callback.
  if (parts_.view.CbSplitChecked()) {
    split_level_ = Note(value);
    parts_.setup.split_level = split_level_;
  }
  SSplitDispValue(value);
}

// The label follows value, but what is sent is split_level_. With the split off, the name changes
// while the engine is still told there is no split.
void MidiInController::SSplitDispValue(int value) {
  parts_.view.SetLSplit(NoteName(Note(value)));
  SendSplitLevel();
}

void MidiInController::UpOctChangeValue(int octaves) {
  InputParams params;
  // Only this field is filled in, and the setup stores the clamped shift, so the saved and sent
  // values agree.
  params.upper_shift = Shift(octaves);
  parts_.setup.upper_shift = params.upper_shift;
  parts_.engine.SetMidiInParams(params);
}

void MidiInController::LoOctValueChange(int octaves) {
  InputParams params;
  params.lower_shift = Shift(octaves);
  parts_.setup.lower_shift = params.lower_shift;
  parts_.engine.SetMidiInParams(params);
}

void MidiInController::ckNoteVelClick(bool checked) {
  // One box serves both keyboards; the current one decides which record, setup flag and engine
  // field change.
  const KeyboardId id = parts_.keyboards.current;
  parts_.keyboards[id].velocity_override = checked;
  (id == KeyboardId::Upper ? parts_.setup.force_upper_velocity : parts_.setup.force_lower_velocity) = checked;
  SendOverride(id);
}

// ---- Helpers --------------------------------------------------------------------------------

void MidiInController::SetCbMIDIIN(bool checked) {
  // An unchanged box runs nothing. The box is set before its handler because code reached from
  // there, GiveUpInput for one, compares against it.
  if (parts_.view.CbMIDIINChecked() == checked) return;
  parts_.view.SetCbMIDIIN(checked);
  cbMIDIINClick(checked);
}

void MidiInController::SetCbSplit(bool checked) {
  if (parts_.view.CbSplitChecked() == checked) return;
  parts_.view.SetCbSplit(checked);
  cbSplitClick(checked);
}

void MidiInController::SetCkNoteVel(bool checked) {
  if (parts_.view.CkNoteVelChecked() == checked) return;
  parts_.view.SetCkNoteVel(checked);
  ckNoteVelClick(checked);
}

// Setting the value the slider already has does not run the handler, so the level must not depend
// on this call alone.
void MidiInController::SetSSplit(int value) {
  if (parts_.view.SSplitValue() == value) return;
  parts_.view.SetSSplit(value);
  SSplitValueChange(value);
}

// Returns the error text, or nothing on success. The index must already have passed IsPort. Open
// reports failure by its result and Start by an exception, so each has its own path.
std::optional<std::string> MidiInController::OpenAndStart(int index) {
  TMidiInput& port = *inputs_[static_cast<std::size_t>(index)];
  const mm::MmResult result = port.Open();
  if (result != mm::MmResult::kNoError) {
    return "Cannot open the MIDI input " + Quoted(PortName(index)) + ": " + MidiInErrorText(result);
  }
  try {
    port.Start();
  } catch (const EMidiInputError& error) {
    try {
      // A port that opened but would not start is closed again; a failure to close is dropped so
      // that the start error is the one reported.
      port.Close();
    } catch (const EMidiInputError&) {
      // Still open: the port closes when it is destroyed.
    }
    return "Cannot start the MIDI input " + Quoted(PortName(index)) + ": " + error.what();
  }
  return std::nullopt;
}

// Input is stopped before the port is closed. Errors end here as a dialog, so callers go on and
// forget the port either way.
void MidiInController::StopAndClose(int index) {
  TMidiInput& port = *inputs_[static_cast<std::size_t>(index)];
  try {
    port.Stop();
    port.Close();
  } catch (const EMidiInputError& error) {
    parts_.dialogs.ShowError("Cannot close the MIDI input " + Quoted(PortName(index)) + ": " + error.what());
  }
}

void MidiInController::GiveUpInput(const std::string& message) {
  if (current_input_ >= 0) StopAndClose(current_input_);
  // Reset before the box is unchecked: cbMIDIINClick runs again with false and would otherwise
  // close the same port once more.
  current_input_ = -1;
  parts_.setup.driver.clear();
  SetCbMIDIIN(false);
  // Shown last, when the group already says what happened (and a timer
  // firing meanwhile finds no port in use).
  parts_.dialogs.ShowError(message);
}

// The list, the saved driver name and the match at start-up all use this conversion, so a device's
// name compares equal between runs.
std::string MidiInController::PortName(int index) const {
  return text::Utf8ToCp1252Lossy(inputs_[static_cast<std::size_t>(index)]->ProductName());
}

bool MidiInController::IsPort(int index) const {
  return index >= 0 && index < static_cast<int>(inputs_.size());
}

void MidiInController::SendSplitLevel() {
  InputParams params;
  params.split_point = SplitPoint(split_level_);
  parts_.engine.SetMidiInParams(params);
}

// Sends the velocity of one keyboard; the field of the other is left unset.
void MidiInController::SendOverride(KeyboardId id) {
  InputParams params;
  (id == KeyboardId::Upper ? params.upper_velocity : params.lower_velocity) = OverrideVelocity(parts_.keyboards[id]);
  parts_.engine.SetMidiInParams(params);
}

// After the checks in MidiInNotify the channel is at most 15 and the data at most 127, so the
// narrowing casts keep the values.
void MidiInController::Forward(unsigned kind, unsigned channel, unsigned data1, unsigned data2) {
  parts_.engine.MidiMsg(static_cast<MessageKind>(kind), static_cast<std::int16_t>(channel),
                        static_cast<std::int16_t>(data1), static_cast<std::int16_t>(data2));
}

}  // namespace vantel::midi_in
