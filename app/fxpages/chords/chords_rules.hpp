#pragma once

// The Chords/Patterns page's fixed facts: control ranges, the texts it
// shows, the delay and tempo conversion, which pattern names can be kept as
// keys of VANTEL.INI, and the layout of a PATT.DAT record's payload.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::fxpages::chords {

// ---- Ranges and start values of the controls --------------------------------------

inline constexpr int kMinDelay = 0;  // SCDelay
inline constexpr int kMaxDelay = 500;
inline constexpr int kStartDelay = 120;
// PTempo: below 120 notes per minute the delay would pass SCDelay's 500 ms.
inline constexpr int kMinTempo = 120;
inline constexpr int kMaxTempo = 999;
inline constexpr int kStartTempo = 500;
inline constexpr int kMinNotes = 1;  // sCHeight
inline constexpr int kMaxNotes = 200;
inline constexpr int kStartNotes = 8;
inline constexpr int kMinLength = 30;  // SPLength, shared with the Arpegg page
inline constexpr int kMaxLength = 1000;
inline constexpr int kStartLength = 80;
// Looping, and every play type but Normal, need at least this delay.
inline constexpr int kShortestLoopDelay = 20;

// TfrmRec's sliders.
inline constexpr int kRecorderMaxDelay = 1000;
inline constexpr int kRecorderStartDelay = 120;
inline constexpr int kRecorderStartNotes = 8;

inline constexpr int kTypeNormal = 0;
inline constexpr std::array<std::string_view, 4> kTypeTexts{"Normal", "Forth&Back", "Progression1", "Progression2"};
inline constexpr std::array<std::string_view, 12> kKeyTexts{
    "C,Am",        "C#,A#m (Db,Bbm)", "D,Bm",        "D#,Cm (Eb)",  "E,C#m (Dbm)", "F,Dm",
    "F#,D#m (Gb,Ebm)", "G,Em",        "G#,Fm (Ab)", "A,F#m (Gbm)", "A#,Gm (Bb)",  "B, G#m (Abm)"};

// The engine keeps this many characters of a pattern name; the name dialog
// takes no more, so the list and the engine's table always hold the same name.
inline constexpr int kPatternNameLength = 18;

// ---- Texts ---------------------------------------------------------------------------

std::string SourceLabel(int channel);            // "Source channel:  " + 1..16
std::string DelayLabel(int delay);               // "Delay between notes: 120ms"
std::string NotesLabel(int notes);               // "Notes to add: 8"
std::string LengthLabel(int length);             // "(ms): 80"
std::string PatternLabel(std::string_view name, int intervals);  // "Major (3 intervals)"
std::string DeletePatternQuestion(std::string_view name);

inline constexpr std::string_view kRecorderCaption = "Save recorder pattern";
inline constexpr std::string_view kRecorderPrompt = "Pattern name:";
inline constexpr std::string_view kRecorderDefaultName = "new";
inline constexpr std::string_view kOverwriteQuestion = "This name already exists. Overwrite existing data?";

// The pattern a settings file without any gets, so that the effect has
// something to play.
inline constexpr std::string_view kFirstPatternName = "Major";
inline constexpr std::string_view kFirstPatternText = "4,3,5";

// ---- Delay and tempo -----------------------------------------------------------------

// What PTempo shows for a delay: 60000 div delay, 999 for no delay (and for
// delays too short for the field).
int TempoForDelay(int delay);
// The delay for a tempo, the tempo first kept within PTempo's range.
int DelayForTempo(int tempo);

// ---- Pattern names --------------------------------------------------------------------

// Why a name cannot become a key of [Patterns] and be read back the same,
// or nothing when it can: empty, blanks at either end, a leading ";" or "[",
// an "=" anywhere, a control character, or more than kPatternNameLength
// characters.
std::optional<std::string> PatternNameProblem(std::string_view name);
// The pattern the name stands for, compared as the engine keeps names (their
// first kPatternNameLength characters) and as the settings file compares
// keys (the letters A to Z without regard to case); -1 for none.
int FindPatternName(const std::vector<std::string>& names, std::string_view name);

// ---- PATT.DAT ----------------------------------------------------------------------

// The payload of a record: offsets 16.. of the 23 bytes.
inline constexpr std::size_t kPayloadSize = 7;

struct SavedChords {
  bool stop_on_new = false;  // CkCStop
  int delay = kStartDelay;   // SCDelay
  int notes = kStartNotes;   // sCHeight
  int type = kTypeNormal;    // rcType
  bool inverted = false;     // ckDown
  friend bool operator==(const SavedChords&, const SavedChords&) = default;
};

void EncodePayload(const SavedChords& saved, std::span<std::uint8_t> payload);
// Each value kept within its control's range; nothing when the payload is
// too short to hold them.
std::optional<SavedChords> DecodePayload(std::span<const std::uint8_t> payload);

}  // namespace vantel::fxpages::chords
