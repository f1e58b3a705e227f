#pragma once
// What the card's sample memory and synthesizer banks hold, and how a
// channel's bank and program find the preset that sounds:
//
// - bank 0 is the active emulation (GM, GS, MT32 or User, each a SoundFont
//   file; only the active one is loaded; it stands in for the card's ROM and
//   takes no sample memory);
// - user banks 1..127 each hold one whole SoundFont;
// - single presets (cut out of a SoundFont) sit at any bank 1..128 and
//   program; those at bank 128 take the place of the emulation's program of
//   the same number on bank 0;
// - wave files are one-sample instruments, one per program, each at a bank
//   (a wave at bank 0 also takes the emulation program's place).
//
// Preparing a load (reading, converting and handing the SoundFont to the
// synthesizer) touches no state here and may run while the card plays; only
// committing it does.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vcard/core/soundfont.hpp"
#include "vcard/core/synthesizer.hpp"

namespace vantel::vcard {

// Results as the card's manager reports them (0 success, anything else a
// failure; the numbers are the manager interface's).
enum class Result : std::int32_t {
  Ok = 0,
  Failed = 1,        // the file is no bank the card can use, or the synthesizer refused it
  BadParameter = 4,  // bank, program or index out of range
  File = 5,          // the file cannot be found, opened or read
  NoMemory = 6,      // it does not fit into the free sample memory
};

inline constexpr int EmulationCount = 4;
inline constexpr std::array<const char*, EmulationCount> EmulationNames{"GM", "GS", "MT32", "User"};
inline constexpr int DrumChannel = 9;  // MIDI channel 10
inline constexpr int SingleBank = 128;

enum class PresetSource { Emulation, EmulationDrums, UserBank, Single, Wave };

// A SoundFont the card holds in the synthesizer.
struct LoadedBank {
  Synthesizer::Font font;
  std::string path;         // as it was named in the request
  std::string description;  // the SoundFont's name (INAM), else its file name
  std::uint32_t words = 0;  // sample memory it takes
  std::map<std::pair<int, int>, std::string> presets;  // (bank, program) in the font -> name

  const std::string* Find(int bank, int program) const;
  // The preset a user bank plays for a program: the one of that number in
  // the font's lowest bank.
  std::optional<std::pair<int, std::string>> ForProgram(int program) const;
};

// What a channel plays.
struct Selection {
  int font_id;
  int bank;     // within the font
  int program;  // within the font
  PresetSource source;
  std::string name;
};

// A failure with its reason, for the caller's LastError.
struct Failure {
  Result result;
  std::string message;
  // NoMemory: the sample words the load would have taken.
  std::uint64_t needed_words = 0;
};

template <typename T>
struct Prepared {
  std::optional<T> value;
  Failure failure{Result::Ok, {}};
  explicit operator bool() const { return value.has_value(); }
};

struct PreparedInstrument {
  LoadedBank bank;  // its font holds the instrument at bank 0 program 0
  std::string name;
};

// Reading, converting and loading into the synthesizer. `path` is the
// native file; `given` the name as the request had it. Only regular files
// are read. A preset or wave that would take more than `max_words` of
// sample memory fails with NoMemory before its sound is read.
Prepared<LoadedBank> PrepareBank(Synthesizer& synth, const std::filesystem::path& path, std::string given);
Prepared<PreparedInstrument> PreparePreset(Synthesizer& synth, const std::filesystem::path& path, std::string given,
                                           int source_bank, int source_preset, std::uint64_t max_words);
Prepared<PreparedInstrument> PrepareWave(Synthesizer& synth, const std::filesystem::path& path, std::string given,
                                         std::uint64_t max_words);

// The sample words a bank would take, read without loading it, so that a
// load that cannot fit fails before the synthesizer reads anything; fails
// like PrepareBank for a file that is no bank the card can play.
Prepared<std::uint32_t> BankWords(const std::filesystem::path& path);

class SoundBanks {
 public:
  explicit SoundBanks(std::uint64_t dram_words) : total_words_(dram_words) {}

  // --- Memory (16-bit words) ---
  std::uint64_t TotalWords() const { return total_words_; }
  std::uint64_t UsedWords() const;
  std::uint64_t FreeWords() const { return total_words_ - std::min(total_words_, UsedWords()); }
  // False when more is in use than the new size holds.
  bool SetTotalWords(std::uint64_t words);

  // Words a new load may take when it replaces what is at its place.
  std::uint64_t AvailableForUserBank(int bank) const;
  std::uint64_t AvailableForSingle(int bank, int program) const;
  std::uint64_t AvailableForWave(int bank, int program) const;

  // --- Commits (ranges checked by the caller) ---
  // Each replaces what sat at its place: a single and a wave at the same bank
  // and program replace each other; a program holds one wave.
  void PutUserBank(int bank, LoadedBank loaded);
  void PutSingle(int bank, int program, PreparedInstrument instrument);
  void PutWave(int bank, int program, PreparedInstrument instrument);
  // Removes the user bank and every single and wave at that bank.
  void ClearUserBank(int bank);
  // Removes the single and the wave at bank/program (nothing there is fine).
  void ClearInstrument(int bank, int program);

  // --- Emulations ---
  const std::string& EmulationPath(int index) const { return emulation_paths_[static_cast<std::size_t>(index)]; }
  void SetEmulationPath(int index, std::string path) { emulation_paths_[static_cast<std::size_t>(index)] = std::move(path); }
  int ActiveEmulation() const { return active_emulation_; }
  const std::optional<LoadedBank>& EmulationBank() const { return emulation_; }
  // Makes `index` the active emulation, with its loaded bank (or none when
  // its file could not be loaded).
  void ActivateEmulation(int index, std::optional<LoadedBank> loaded);
  // True when the active emulation already plays the file now named for it.
  bool EmulationCurrent(int index) const;

  // --- Questions ---
  const std::optional<LoadedBank>& UserBank(int bank) const { return user_banks_[static_cast<std::size_t>(bank)]; }
  const PreparedInstrument* Single(int bank, int program) const;
  // The wave loaded for a program, with the bank it was loaded at.
  const std::pair<int, PreparedInstrument>* Wave(int program) const;
  const std::map<std::pair<int, int>, PreparedInstrument>& Singles() const { return singles_; }

  // The preset name the manager reports for bank (0..128) and program; empty
  // when there is none.
  std::string InstrumentName(int bank, int program) const;

  // What channel plays for its bank and program; nullopt when nothing does.
  std::optional<Selection> Resolve(int channel, int bank, int program) const;

 private:
  std::optional<Selection> FromInstrumentSlot(int bank, int program) const;
  std::optional<Selection> FromEmulation(int bank, int program, PresetSource source) const;

  std::uint64_t total_words_;
  std::array<std::string, EmulationCount> emulation_paths_;
  int active_emulation_ = 0;
  std::optional<LoadedBank> emulation_;
  std::array<std::optional<LoadedBank>, 128> user_banks_;  // 1..127 used
  std::map<std::pair<int, int>, PreparedInstrument> singles_;
  std::array<std::optional<std::pair<int, PreparedInstrument>>, 128> waves_;
};

}  // namespace vantel::vcard
