/*
 * Turns the values of the chord controls into label texts, tempos and stored bytes, and back
 * again. The functions keep no state and never call the engine, so they can be used in any order.
 * Name lookup folds both sides through one helper, and encoding and decoding clamp to the same
 * limits, so settings already in range read back unchanged.
 */
#include "app/fxpages/chords/chords_rules.hpp"

#include <algorithm>

#include "app/fxpages/shared/fx_links.hpp"

namespace vantel::fxpages::chords {
namespace {

// Only a to z change, whatever the locale; other bytes, such as those of UTF-8 letters, pass
// through as they are.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Serves comparison only. A name shorter than the limit stays whole, because substr stops at its
// end.
std::string StoredPatternName(std::string_view name) {
  std::string stored(name.substr(0, kPatternNameLength));
  std::transform(stored.begin(), stored.end(), stored.begin(), AsciiUpper);
  return stored;
}

// Low byte first: F4 01 gives 244 + 256 = 500. The span does not check its bounds, so callers test
// the payload size beforehand.
int ReadWord(std::span<const std::uint8_t> bytes, std::size_t at) { return bytes[at] | (bytes[at + 1] << 8); }

void WriteWord(std::span<std::uint8_t> bytes, std::size_t at, int value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

std::string SourceLabel(int channel) { return std::string(fxpages::kSourceChannelLabel) + std::to_string(channel); }
std::string DelayLabel(int delay) { return "Delay between notes: " + std::to_string(delay) + "ms"; }
std::string NotesLabel(int notes) { return "Notes to add: " + std::to_string(notes); }
std::string LengthLabel(int length) { return "(ms): " + std::to_string(length); }

std::string PatternLabel(std::string_view name, int intervals) {
  return std::string(name) + " (" + std::to_string(intervals) + " intervals)";
}

std::string DeletePatternQuestion(std::string_view name) {
  return "\"" + std::string(name) + "\" pattern will be lost. Are you sure ?";
}

int TempoForDelay(int delay) {
  // Catches zero before the division below.
  if (delay <= 0) return kMaxTempo;
  // 120 ms gives 500; 60 ms gives 1000, which is cut to 999.
  return std::min(kMaxTempo, 60000 / delay);
}

// The clamp also keeps zero out of the divisor. Remainders are dropped, so a round trip can shift
// a value: 499 ms shows as 120, which gives 500 ms.
int DelayForTempo(int tempo) { return 60000 / std::clamp(tempo, kMinTempo, kMaxTempo); }

std::optional<std::string> PatternNameProblem(std::string_view name) {
  const auto quoted = "The pattern name \"" + std::string(name) + "\" ";
  // Has to come before the front() and back() tests, which are undefined on an empty name.
  if (name.empty()) return std::string("A pattern needs a name.");
  if (name.size() > static_cast<std::size_t>(kPatternNameLength))
    return quoted + "is too long: a pattern name has at most " + std::to_string(kPatternNameLength) +
           " characters.";
  if (name.front() == ' ' || name.back() == ' ')
    return quoted + "begins or ends with a blank, which the settings file would not keep.";
  if (name.front() == ';' || name.front() == '[')
    return quoted + "begins with \"" + name.front() +
           "\", which the settings file would read as a comment or a section.";
  if (name.find('=') != std::string_view::npos)
    return quoted + "holds \"=\", which the settings file would read as the end of the name.";
  // Without the cast, bytes above 127 would be negative where char is signed and would count as
  // control characters.
  if (std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32; }))
    return quoted + "holds a control character.";
  return std::nullopt;
}

int FindPatternName(const std::vector<std::string>& names, std::string_view name) {
  const std::string wanted = StoredPatternName(name);
  // The first match wins, so names that differ only after the 18th character share one index.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (StoredPatternName(names[i]) == wanted) return static_cast<int>(i);
  return -1;
}

void EncodePayload(const SavedChords& saved, std::span<std::uint8_t> payload) {
  // A short payload is left untouched, and the caller is not told.
  if (payload.size() < kPayloadSize) return;
  payload[0] = saved.stop_on_new ? 1 : 0;
  WriteWord(payload, 1, std::clamp(saved.delay, kMinDelay, kMaxDelay));
  WriteWord(payload, 3, std::clamp(saved.notes, kMinNotes, kMaxNotes));
  payload[5] = static_cast<std::uint8_t>(std::clamp(saved.type, 0, static_cast<int>(kTypeTexts.size()) - 1));
  payload[6] = saved.inverted ? 1 : 0;
}

std::optional<SavedChords> DecodePayload(std::span<const std::uint8_t> payload) {
  if (payload.size() < kPayloadSize) return std::nullopt;
  SavedChords saved;
  saved.stop_on_new = payload[0] != 0;
  // ReadWord never yields a negative number, so a stored 600 becomes 500, while a notes count of 0
  // below becomes 1.
  saved.delay = std::clamp(ReadWord(payload, 1), kMinDelay, kMaxDelay);
  saved.notes = std::clamp(ReadWord(payload, 3), kMinNotes, kMaxNotes);
  saved.type = std::clamp(static_cast<int>(payload[5]), 0, static_cast<int>(kTypeTexts.size()) - 1);
  saved.inverted = payload[6] != 0;
  return saved;
}

}  // namespace vantel::fxpages::chords
