#pragma once

// The player's and the PlayScript executor's small decisions, as plain
// functions: the texts they show, the gauge's rounding, the numbers of
// script lines and the values of a MIXER line.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vantel::player {

// ---- Texts -------------------------------------------------------------------------

inline constexpr std::string_view kNoFile = "(none)";
inline constexpr std::string_view kNoScript = "<none>";
inline constexpr std::string_view kScriptLoaded = "-playscript loaded-";
inline constexpr std::string_view kScriptStopped = "-playscript stopped-";
inline constexpr std::string_view kPausing = "Pause..";
inline constexpr std::string_view kLoadingPresets = "Loading presets..";
inline constexpr std::string_view kClearing = "..clear";
inline constexpr std::string_view kMciPlaying = "MCI play..";
inline constexpr std::string_view kScriptAborted = "Playscript aborted.";
inline constexpr std::string_view kCannotOpenManager = "Cannot open AWEMANAGER!?! Playscript aborted.";
inline constexpr std::string_view kConfirmPause =
    "Choose OK to continue playscript execution\ror Cancel to abort it.";
inline constexpr std::string_view kEditorNotSpecified = "Editor not specified in VANTEL.INI";
inline constexpr std::string_view kEditorLaunchError =
    "Error launching SoundFont Editor. Perhaps you should edit VANTEL.INI";

inline constexpr std::string_view kOpenTitle = "Open Midi File for playing";
inline constexpr std::string_view kOpenFilter = "MIDI file|*.mid|Midi PlayScript|*.mps";
inline constexpr std::string_view kScriptExtension = ".MPS";

// SBWIN.INI [General] "SBKEdit": the card software's SoundFont editor.
inline constexpr std::string_view kDriverGeneralSection = "General";
inline constexpr std::string_view kSBKEdit = "SBKEdit";

// "Cannot play the file" CR file CR "Playscript aborted." and the like: a
// first line, the line's value, and the abort.
std::string AbortText(std::string_view heading, std::string_view value);
// "Error at " first CR second CR "Playscript aborted."
std::string ErrorAtText(std::string_view first, std::string_view second);

// ---- The gauge and the timer ---------------------------------------------------

inline constexpr int kGaugeMaximum = 100;
inline constexpr int kTimerIntervalMs = 500;
inline constexpr int kTicksPerSecond = 1000 / kTimerIntervalMs;
// The run state's counters are 16-bit.
inline constexpr int kMaxTicks = 32767;

// To the nearest integer, a half to the even neighbour.
std::int64_t RoundHalfEven(double value);
// The gauge for a share of a whole: part / whole × 100 rounded; 0 for an
// empty whole.
int GaugePercent(std::uint64_t part, std::uint64_t whole);
// The position a drag to `gauge` (0..100) picks in a piece of `length` ms.
std::uint32_t SeekPosition(std::uint32_t length, int gauge);

// ---- Numbers of script lines ---------------------------------------------------

// A decimal integer, optionally signed, nothing else (blanks trimmed
// already). Values beyond the 32-bit range are kept at its ends.
std::optional<std::int32_t> ParseInteger(std::string_view text);

// PAUSE's argument as timer ticks: 0 for none or 0 (wait for the user),
// else seconds × 2 up to the counter's range; nullopt for a negative or
// non-numeric value.
std::optional<int> PauseTicks(std::string_view argument);

// ---- MIXER ---------------------------------------------------------------------

inline constexpr int kMixerValueCount = 10;  // the gain, then nine controls

// What a MIXER line sets: the gain factor and each control's value, or
// nothing where it leaves the setting unchanged.
struct MixerSettings {
  std::optional<int> gain;
  std::array<std::optional<int>, kMixerValueCount - 1> controls{};
  friend bool operator==(const MixerSettings&, const MixerSettings&) = default;
};
// The value of a MIXER line that cannot be set: its position (1..10) and
// text.
struct MixerValueError {
  int position = 0;
  std::string value;
  friend bool operator==(const MixerValueError&, const MixerValueError&) = default;
};
// The largest value of each control (the smallest is 0).
inline constexpr std::array<int, kMixerValueCount - 1> kMixerMaximum{31, 15, 15, 31, 31, 11, 11, 31, 31};

// Values separated by ","; each trimmed; one that is empty or starts with
// "-" leaves its setting unchanged; values after the tenth are ignored. The
// gain must be 1, 2, 4 or 8, a control's value within its range.
std::variant<MixerSettings, MixerValueError> ParseMixerLine(std::string_view arguments);

}  // namespace vantel::player
