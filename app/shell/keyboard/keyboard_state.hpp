#pragma once

// The two keyboards the program plays (upper and lower), which of them the
// Keyboard page shows, and the record of what was last sent on each MIDI
// channel. Plain values: the application state object owns one
// KeyboardState, the Keyboard page's logic changes it, other pages read it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantel::keyboard {

inline constexpr int kChannelCount = 16;
inline constexpr int kControllerCount = 7;
inline constexpr int kNrpnCount = 27;

// An NRPN value the keyboard has no setting for; such values are never sent.
inline constexpr std::int16_t kNrpnNotSet = 32767;

inline constexpr int kPitchBendCentre = 8192;
inline constexpr int kPitchBendMax = 16383;
inline constexpr int kStartNoteVelocity = 127;
inline constexpr int kStartBendSensitivity = 2;
inline constexpr int kMinBendSensitivity = 1;
inline constexpr int kMaxBendSensitivity = 12;
inline constexpr int kMaxOctave = 10;
// The velocity the note-velocity slider takes on a double-click.
inline constexpr int kNoteVelocityReset = 100;

// Controller numbers the page sends besides the seven of the table below.
inline constexpr std::uint8_t kBankSelect = 0;
inline constexpr std::uint8_t kDataEntry = 6;
inline constexpr std::uint8_t kRpnLsb = 100;
inline constexpr std::uint8_t kRpnMsb = 101;
inline constexpr std::uint8_t kResetAllControllers = 121;
inline constexpr std::uint8_t kAllNotesOff = 123;

// The Keyboard page's controllers, in index order. The index is also the
// position in a keyboard's controller memory and in a channel record. The
// knobs Tuner_0..Tuner_6 carry tag 1000 + index; index 4, the sustain pedal,
// is the check box CPedal and has no knob.
struct PageController {
  int index;
  std::uint8_t controller;
  std::uint8_t default_value;
  std::optional<int> tag;         // the knob's tag; none for the pedal
  std::string_view control;       // the control showing it
  std::string_view value_label;   // the knob's value label; empty for the pedal
};

inline constexpr int kPedalIndex = 4;
inline constexpr std::uint8_t kPedalDown = 100;  // what a checked CPedal sends
inline constexpr int kKnobTagBase = 1000;

inline constexpr std::array<PageController, kControllerCount> kPageControllers{{
    {0, 1, 0, 1000, "Tuner_0", "Lb3"},     // modulation
    {1, 7, 100, 1001, "Tuner_1", "Lb1"},   // volume
    {2, 10, 64, 1002, "Tuner_2", "Lb0"},   // panning
    {3, 11, 127, 1003, "Tuner_3", "Lb2"},  // expression
    {4, 64, 0, std::nullopt, "CPedal", ""},  // sustain pedal
    {5, 91, 0, 1005, "Tuner_5", "Lb4"},    // reverb depth
    {6, 93, 0, 1006, "Tuner_6", "Lb5"},    // chorus depth
}};

using ControllerValues = std::array<std::uint8_t, kControllerCount>;
inline constexpr ControllerValues kDefaultControllerValues{0, 100, 64, 127, 0, 0, 0};

// The controller index of a knob's tag; nothing for a tag no knob carries
// (1004 included, as the pedal has no knob).
constexpr std::optional<int> ControllerIndexOfTag(int tag) noexcept {
  const int index = tag - kKnobTagBase;
  if (index < 0 || index >= kControllerCount || index == kPedalIndex) return std::nullopt;
  return index;
}
constexpr bool HasKnob(int index) noexcept {
  return index >= 0 && index < kControllerCount && index != kPedalIndex;
}

using NrpnValues = std::array<std::int16_t, kNrpnCount>;
constexpr NrpnValues AllNrpnsNotSet() noexcept {
  NrpnValues values{};
  values.fill(kNrpnNotSet);
  return values;
}

// What an NRPN slider's value label shows for a keyboard's value: "-" for
// a value not set, else the value in decimal.
std::string NrpnValueLabel(std::int16_t value);

enum class KeyboardId : std::uint8_t { Upper = 0, Lower = 1 };

constexpr int IndexOf(KeyboardId id) noexcept { return static_cast<int>(id); }
constexpr KeyboardId OtherKeyboard(KeyboardId id) noexcept {
  return id == KeyboardId::Upper ? KeyboardId::Lower : KeyboardId::Upper;
}

struct KeyboardRecord {
  std::uint8_t channel = 0;  // 0..15; shown and stored as 1..16
  std::uint8_t program = 0;  // 0..127
  std::uint8_t bank = 0;     // 0..127, sent as controller 0
  std::uint8_t octave = 5;   // 0..10, the octave of the PC-key notes
  // Velocity of PC-key notes; also what the MIDI IN path forces incoming
  // notes to while velocity_override is on.
  std::uint8_t note_velocity = kStartNoteVelocity;
  bool velocity_override = false;
  std::uint8_t bend_sensitivity = kStartBendSensitivity;  // semitones, 1..12 (RPN 0)
  std::uint16_t pitch_bend = kPitchBendCentre;            // 0..16383
  ControllerValues controllers = kDefaultControllerValues;
  NrpnValues nrpn = AllNrpnsNotSet();

  friend bool operator==(const KeyboardRecord&, const KeyboardRecord&) = default;
};

// The start values before VANTEL.INI is read: upper on channel 1, octave 5;
// lower on channel 2, octave 3.
KeyboardRecord StartRecord(KeyboardId id);

// What was last sent on one channel: nine bytes (bank, program, then the
// seven controllers in page order). The engine's effects take the sixteen
// records as one 144-byte table, so the layout is fixed.
struct ChannelRecord {
  std::uint8_t bank = 0;
  std::uint8_t program = 0;
  ControllerValues controllers = kDefaultControllerValues;

  friend bool operator==(const ChannelRecord&, const ChannelRecord&) = default;
};
static_assert(sizeof(ChannelRecord) == 9 && alignof(ChannelRecord) == 1);

inline constexpr std::size_t kChannelTableBytes = kChannelCount * sizeof(ChannelRecord);

class ChannelTable {
 public:
  ChannelRecord& operator[](int channel) { return records_.at(static_cast<std::size_t>(channel)); }
  const ChannelRecord& operator[](int channel) const { return records_.at(static_cast<std::size_t>(channel)); }

  // Back to bank 0, program 0 and the controller defaults everywhere.
  void Reset() { records_.fill(ChannelRecord{}); }

  // The table as the engine reads it (ECHOINIT and friends).
  std::span<std::uint8_t, kChannelTableBytes> bytes() noexcept {
    return std::span<std::uint8_t, kChannelTableBytes>(reinterpret_cast<std::uint8_t*>(records_.data()),
                                                       kChannelTableBytes);
  }
  std::span<const std::uint8_t, kChannelTableBytes> bytes() const noexcept {
    return std::span<const std::uint8_t, kChannelTableBytes>(
        reinterpret_cast<const std::uint8_t*>(records_.data()), kChannelTableBytes);
  }

 private:
  std::array<ChannelRecord, kChannelCount> records_{};
};

struct KeyboardState {
  std::array<KeyboardRecord, 2> keyboards{StartRecord(KeyboardId::Upper), StartRecord(KeyboardId::Lower)};
  KeyboardId current = KeyboardId::Upper;
  ChannelTable channels;

  KeyboardRecord& operator[](KeyboardId id) { return keyboards[static_cast<std::size_t>(IndexOf(id))]; }
  const KeyboardRecord& operator[](KeyboardId id) const {
    return keyboards[static_cast<std::size_t>(IndexOf(id))];
  }
  KeyboardRecord& Current() { return (*this)[current]; }
  const KeyboardRecord& Current() const { return (*this)[current]; }
};

// The application-wide flags the Keyboard page reads (the application state
// object owns them; the page's logic holds a reference, so it always sees
// their present values).
struct ApplicationFlags {
  bool manager_present = true;      // ManagerPresent: manager mode
  bool skip_state_resend = false;   // SkipStateResend: reopening the output sends no state
  bool capture_keys = false;        // CaptureKeys: PC keys play notes
  std::int16_t awe_out_device = -1; // AweOutDevice: the card's own output device, -1 none
};

}  // namespace vantel::keyboard
