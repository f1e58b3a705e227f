/*
 * Loads banks, single presets and wave files into the synthesizer, keeps account of the sample
 * memory they take, and works out which loaded preset a channel's bank and program sound. The
 * Prepare functions read and load without touching SoundBanks, and turn file and format errors
 * into a failure in their result. The AvailableFor methods give the word limit that suits the
 * matching Put, since they count what that Put would replace as free. Resolve and InstrumentName
 * then search the filled slots and the active emulation.
 */
#include "vcard/core/sound_banks.hpp"

#include <algorithm>

#include "vcard/core/wave_file.hpp"

namespace vantel::vcard {

namespace {

// Leaves the value empty and fills in the failure; Ok does the reverse.
template <typename T>
Prepared<T> Fail(Result result, std::string message) {
  Prepared<T> p;
  p.failure = {result, std::move(message)};
  return p;
}

// Besides the message, the failure carries how many words the load would have taken.
template <typename T>
Prepared<T> NoMemory(std::uint64_t needed_words, std::string message) {
  Prepared<T> p;
  p.failure = {Result::NoMemory, std::move(message), needed_words};
  return p;
}

template <typename T>
Prepared<T> Ok(T value) {
  Prepared<T> p;
  p.value.emplace(std::move(value));
  return p;
}

// The file name of a path as the request named it (DOS or native form).
std::string FileNameOf(const std::string& given) {
  // The colon counts as a separator too, so that "C:KICK.WAV" gives "KICK.WAV". A name without any
  // separator is returned whole.
  const auto slash = given.find_last_of("\\/:");
  return slash == std::string::npos ? given : given.substr(slash + 1);
}

// Keyed by bank, then program, an order ForProgram relies on. emplace keeps the first of two
// presets that share a key.
std::map<std::pair<int, int>, std::string> PresetsOf(const sf::SoundFont& font) {
  std::map<std::pair<int, int>, std::string> presets;
  for (const sf::Preset& p : font.presets) presets.emplace(std::pair<int, int>(p.bank, p.program), p.name);
  return presets;
}

std::string DescriptionOf(const sf::SoundFont& font, const std::string& given) {
  return font.name.empty() ? FileNameOf(given) : font.name;
}

// Completes a sentence that begins with the file's name.
const char* const RomMessage = "plays samples of the card's ROM, which are not in the file";

}  // namespace

// --- LoadedBank ------------------------------------------------------------------

const std::string* LoadedBank::Find(int bank, int program) const {
  const auto found = presets.find({bank, program});
  return found == presets.end() ? nullptr : &found->second;
}

// The map is sorted by bank first, so the match in the lowest bank wins: with presets at (0, 5)
// and (8, 5), program 5 gives the one in bank 0. The bank is returned as well, because the
// synthesizer needs it to select the preset.
std::optional<std::pair<int, std::string>> LoadedBank::ForProgram(int program) const {
  for (const auto& [key, name] : presets) {
    if (key.second == program) return std::pair<int, std::string>(key.first, name);
  }
  return std::nullopt;
}

// --- Preparing loads -----------------------------------------------------------------

Prepared<std::uint32_t> BankWords(const std::filesystem::path& path) {
  try {
    // The sample data is skipped: the word count and the check for missing samples need only the
    // rest of the file.
    const sf::SoundFont font = sf::ReadSoundFont(path, sf::SampleData::Skip);
    if (sf::UsesMissingSamples(font)) return Fail<std::uint32_t>(Result::Failed, path.string() + " " + RomMessage);
    return Ok(font.sample_words);
  } catch (const sf::FileError& e) {
    return Fail<std::uint32_t>(Result::File, e.what());
  } catch (const sf::FormatError& e) {
    return Fail<std::uint32_t>(Result::Failed, e.what());
  }
}

Prepared<LoadedBank> PrepareBank(Synthesizer& synth, const std::filesystem::path& path, std::string given) {
  try {
    sf::SoundFont font = sf::ReadSoundFont(path, sf::SampleData::Skip);
    if (sf::UsesMissingSamples(font)) return Fail<LoadedBank>(Result::Failed, given + " " + RomMessage);
    std::optional<Synthesizer::Font> loaded;
    if (font.format == sf::Format::SoundFont1) {
      // FluidSynth reads SoundFont 2 only: the bank goes over in memory.
      font = sf::AsSoundFont2(sf::ReadSoundFont(path, sf::SampleData::Load));
      loaded = synth.LoadBytes(sf::WriteSoundFont(font));
    } else {
      loaded = synth.LoadFile(path);
    }
    if (!loaded) return Fail<LoadedBank>(Result::Failed, "the synthesizer cannot load " + given);
    // Worked out before given is moved into the bank, as it may fall back on the file name.
    std::string description = DescriptionOf(font, given);
    return Ok(LoadedBank{std::move(*loaded), std::move(given), std::move(description), font.sample_words,
                         PresetsOf(font)});
  } catch (const sf::FileError& e) {
    return Fail<LoadedBank>(Result::File, e.what());
  } catch (const sf::FormatError& e) {
    return Fail<LoadedBank>(Result::Failed, given + ": " + e.what());
  }
}

Prepared<PreparedInstrument> PreparePreset(Synthesizer& synth, const std::filesystem::path& path, std::string given,
                                           int source_bank, int source_preset, std::uint64_t max_words) {
  try {
    sf::SoundFont font = sf::ReadSoundFont(path, sf::SampleData::Skip);
    const int index = font.FindPreset(source_bank, source_preset);
    if (index < 0) {
      return Fail<PreparedInstrument>(Result::Failed, given + " has no preset " + std::to_string(source_preset) +
                                                          " in bank " + std::to_string(source_bank));
    }
    const auto preset = static_cast<std::size_t>(index);
    // Only the samples this preset uses are checked, so a bank that leans on the ROM elsewhere can
    // still give up this preset. A sample that ends past the file's own data counts as missing
    // too: with 1000 words in the file, an end of 1200 is refused.
    for (std::uint16_t s : sf::SamplesOfPreset(font, preset)) {
      const sf::SampleHeader& h = font.samples[s];
      if (h.InRom() || h.end > font.sample_words) {
        return Fail<PreparedInstrument>(Result::Failed, given + " " + RomMessage);
      }
    }
    const std::uint32_t words = sf::PresetSampleWords(font, preset);
    // Decided before any sample data is read. A preset that takes exactly max_words still fits.
    if (words > max_words) {
      return NoMemory<PreparedInstrument>(words, given + " does not fit into the sample memory");
    }
    // Only the preset's own samples are read, from SoundFont 1 and 2 alike.
    const sf::SoundFont single = sf::ExtractPreset(font, preset, sf::FileSampleReader(path, font));
    auto loaded = synth.LoadBytes(sf::WriteSoundFont(single));
    if (!loaded) return Fail<PreparedInstrument>(Result::Failed, "the synthesizer cannot load " + given);
    std::string name = font.presets[preset].name;
    // In its font of one preset the instrument stands at bank 0, program 0, whatever its place in
    // the source bank; FromInstrumentSlot selects it there. The words counted are those of this
    // preset, not of the whole file.
    LoadedBank bank{std::move(*loaded), std::move(given), name, words, {{{0, 0}, name}}};
    return Ok(PreparedInstrument{std::move(bank), std::move(name)});
  } catch (const sf::FileError& e) {
    return Fail<PreparedInstrument>(Result::File, e.what());
  } catch (const sf::FormatError& e) {
    return Fail<PreparedInstrument>(Result::Failed, given + ": " + e.what());
  }
}

Prepared<PreparedInstrument> PrepareWave(Synthesizer& synth, const std::filesystem::path& path, std::string given,
                                         std::uint64_t max_words) {
  try {
    // One sample point per frame: the frames are the words it takes.
    const WaveClip clip = ReadWaveFile(path, max_words);
    // The memory is charged by the length of this mono clip, so a stereo file costs one word per
    // frame, not two.
    const std::vector<std::int16_t> mono = clip.MonoPcm16();
    if (mono.empty()) return Fail<PreparedInstrument>(Result::Failed, given + " holds no sound");
    std::string name = FileNameOf(given);
    auto loaded = synth.LoadBytes(sf::WriteSoundFont(sf::OneSampleFont(name, mono, clip.sample_rate)));
    if (!loaded) return Fail<PreparedInstrument>(Result::Failed, "the synthesizer cannot load " + given);
    LoadedBank bank{std::move(*loaded), std::move(given), name, static_cast<std::uint32_t>(mono.size()),
                    {{{0, 0}, name}}};
    return Ok(PreparedInstrument{std::move(bank), std::move(name)});
  } catch (const WaveError& e) {
    // Only a Format error leaves the switch; it is reported below with the request's name for the
    // file in front. The other kinds return from here, TooLarge with the frame count as the words
    // needed.
    switch (e.kind()) {
      case WaveError::Kind::TooLarge:
        return NoMemory<PreparedInstrument>(e.frames(), given + " does not fit into the sample memory");
      case WaveError::Kind::Unreadable:
      case WaveError::Kind::NotRegular: return Fail<PreparedInstrument>(Result::File, e.what());
      case WaveError::Kind::Format: break;
    }
    return Fail<PreparedInstrument>(Result::Failed, given + ": " + e.what());
  } catch (const sf::FormatError& e) {
    return Fail<PreparedInstrument>(Result::Failed, given + ": " + e.what());
  }
}

// --- Memory --------------------------------------------------------------------------

std::uint64_t SoundBanks::UsedWords() const {
  // Counts user banks, single presets and waves. The emulation's bank is left out, so switching
  // emulations does not change the memory in use.
  std::uint64_t used = 0;
  for (const auto& bank : user_banks_) {
    if (bank) used += bank->words;
  }
  for (const auto& [key, single] : singles_) used += single.bank.words;
  for (const auto& wave : waves_) {
    if (wave) used += wave->second.bank.words;
  }
  return used;
}

bool SoundBanks::SetTotalWords(std::uint64_t words) {
  // The size cannot drop below what is loaded, and a refusal changes nothing. A total equal to the
  // words in use is accepted and leaves no room.
  if (UsedWords() > words) return false;
  total_words_ = words;
  return true;
}

// The bank that a new load would replace counts as free. Singles and waves with the same bank
// number do not, because PutUserBank leaves them in place.
std::uint64_t SoundBanks::AvailableForUserBank(int bank) const {
  const auto& current = UserBank(bank);
  return FreeWords() + (current ? current->words : 0);
}

// Mirrors PutSingle: the single in the slot gives way, and so does the program's wave, but only if
// it sits in the same bank.
std::uint64_t SoundBanks::AvailableForSingle(int bank, int program) const {
  std::uint64_t freed = 0;
  if (const auto* single = Single(bank, program)) freed += single->bank.words;
  if (const auto* wave = Wave(program); wave && wave->first == bank) freed += wave->second.bank.words;
  return FreeWords() + freed;
}

// Mirrors PutWave. A program has one wave at a time, so its present wave gives way whatever its
// bank: with 500 words free and a 300-word wave for program 5 in bank 2, a wave for program 5 in
// bank 3 may take 800.
std::uint64_t SoundBanks::AvailableForWave(int bank, int program) const {
  std::uint64_t freed = 0;
  if (const auto* wave = Wave(program)) freed += wave->second.bank.words;
  if (const auto* single = Single(bank, program)) freed += single->bank.words;
  return FreeWords() + freed;
}

// --- Commits ------------------------------------------------------------------------------

void SoundBanks::PutUserBank(int bank, LoadedBank loaded) { user_banks_[static_cast<std::size_t>(bank)] = std::move(loaded); }

void SoundBanks::PutSingle(int bank, int program, PreparedInstrument instrument) {
  auto& wave = waves_[static_cast<std::size_t>(program)];
  // A bank and program hold either a single or a wave. Dropping the wave here keeps that rule, and
  // without it FromInstrumentSlot would go on choosing the old wave over the new single. The
  // program must be a valid index into waves_, as it is not checked.
  if (wave && wave->first == bank) wave.reset();
  singles_.insert_or_assign({bank, program}, std::move(instrument));
}

void SoundBanks::PutWave(int bank, int program, PreparedInstrument instrument) {
  singles_.erase({bank, program});
  // Also drops the wave this program had in another bank, as there is one place per program.
  waves_[static_cast<std::size_t>(program)].emplace(bank, std::move(instrument));
}

void SoundBanks::ClearUserBank(int bank) {
  // Bank 0 and numbers past the end have no user bank to reset, but the singles and waves under
  // that number are still removed below.
  if (bank >= 1 && bank < static_cast<int>(user_banks_.size())) user_banks_[static_cast<std::size_t>(bank)].reset();
  std::erase_if(singles_, [bank](const auto& entry) { return entry.first.first == bank; });
  for (auto& wave : waves_) {
    if (wave && wave->first == bank) wave.reset();
  }
}

void SoundBanks::ClearInstrument(int bank, int program) {
  singles_.erase({bank, program});
  auto& wave = waves_[static_cast<std::size_t>(program)];
  // A wave that the same program has in another bank stays.
  if (wave && wave->first == bank) wave.reset();
}

// --- Emulations ----------------------------------------------------------------------------

void SoundBanks::ActivateEmulation(int index, std::optional<LoadedBank> loaded) {
  // The index is kept even when no bank was loaded. EmulationCurrent is then false for it, and
  // FromEmulation finds nothing.
  active_emulation_ = index;
  emulation_ = std::move(loaded);
}

bool SoundBanks::EmulationCurrent(int index) const {
  // The path is compared as well as the index, so a bank loaded from a path that has since been
  // changed for that emulation no longer counts as current.
  return index == active_emulation_ && emulation_ && emulation_->path == EmulationPath(index);
}

// --- Questions ------------------------------------------------------------------------------

const PreparedInstrument* SoundBanks::Single(int bank, int program) const {
  const auto found = singles_.find({bank, program});
  return found == singles_.end() ? nullptr : &found->second;
}

const std::pair<int, PreparedInstrument>* SoundBanks::Wave(int program) const {
  if (program < 0 || program >= static_cast<int>(waves_.size())) return nullptr;
  const auto& wave = waves_[static_cast<std::size_t>(program)];
  return wave ? &*wave : nullptr;
}

std::string SoundBanks::InstrumentName(int bank, int program) const {
  // Bank 0 is named from the emulation alone. An empty string means that no name was found.
  if (bank == 0) {
    const std::string* name = emulation_ ? emulation_->Find(0, program) : nullptr;
    return name ? *name : std::string();
  }
  if (const auto* single = Single(bank, program)) return single->name;
  if (bank == SingleBank) return {};
  if (const auto* wave = Wave(program); wave && wave->first == bank) return wave->second.name;
  if (const auto& user = UserBank(bank)) {
    if (const auto preset = user->ForProgram(program)) return preset->second;
  }
  return {};
}

std::optional<Selection> SoundBanks::FromInstrumentSlot(int bank, int program) const {
  if (const auto* wave = Wave(program); wave && wave->first == bank) {
    // Both kinds of instrument were loaded as fonts with their one preset at bank 0, program 0, so
    // that pair is selected and not the bank and program asked for.
    return Selection{wave->second.bank.font.id(), 0, 0, PresetSource::Wave, wave->second.name};
  }
  if (const auto* single = Single(bank, program)) {
    return Selection{single->bank.font.id(), 0, 0, PresetSource::Single, single->name};
  }
  return std::nullopt;
}

std::optional<Selection> SoundBanks::FromEmulation(int bank, int program, PresetSource source) const {
  if (!emulation_) return std::nullopt;
  const std::string* name = emulation_->Find(bank, program);
  if (!name) return std::nullopt;
  return Selection{emulation_->font.id(), bank, program, source, *name};
}

std::optional<Selection> SoundBanks::Resolve(int channel, int bank, int program) const {
  const auto from_user_bank = [&]() -> std::optional<Selection> {
    if (bank < 1 || bank >= static_cast<int>(user_banks_.size()) || !UserBank(bank)) return std::nullopt;
    const auto preset = UserBank(bank)->ForProgram(program);
    if (!preset) return std::nullopt;
    // The bank passed on is the preset's own within the file, not the number the user loaded it
    // under: a file in user bank 3 whose program 5 sits in its bank 0 is selected as (0, 5).
    return Selection{UserBank(bank)->font.id(), preset->first, program, PresetSource::UserBank, preset->second};
  };

  if (channel == DrumChannel) {
    // The drum channel plays the emulation's kits (SoundFont bank 128),
    // unless the channel's bank names something the user loaded.
    if (bank != 0) {
      if (auto s = FromInstrumentSlot(bank, program)) return s;
      if (auto s = from_user_bank()) return s;
    }
    if (auto s = FromEmulation(128, program, PresetSource::EmulationDrums)) return s;
    // A program without a kit of its own falls back to kit 0; the result is empty if the emulation
    // lacks that as well.
    return FromEmulation(128, 0, PresetSource::EmulationDrums);
  }
  if (bank == 0) {
    if (auto s = FromInstrumentSlot(0, program)) return s;
    // Instruments under SingleBank also sound on bank 0, ahead of the emulation's program but
    // behind one placed in bank 0 itself.
    if (auto s = FromInstrumentSlot(SingleBank, program)) return s;
    return FromEmulation(0, program, PresetSource::Emulation);
  }
  // For bank 8, program 4 the order is the single or wave at (8, 4), user bank 8, the emulation's
  // (8, 4) and last its (0, 4).
  if (auto s = FromInstrumentSlot(bank, program)) return s;
  if (auto s = from_user_bank()) return s;
  // A bank the user left empty sounds the emulation: its variation of the
  // program in that bank where it has one (GS), else its bank 0 program.
  if (auto s = FromEmulation(bank, program, PresetSource::Emulation)) return s;
  return FromEmulation(0, program, PresetSource::Emulation);
}

}  // namespace vantel::vcard
