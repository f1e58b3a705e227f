#pragma once
// SoundFont banks as the card's sample memory sees them: the preset, instrument
// and sample structure of a SoundFont 2 (.SF2) or SoundFont 1 (.SBK) file,
// read without the sample data unless it is asked for, and written back as
// SoundFont 2. The card uses it to count sample memory, to list presets with
// their names, to cut single presets out of a bank, to turn SoundFont 1 banks
// (which FluidSynth cannot read) into SoundFont 2 and to build one-sample
// instruments from wave files.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantel::vcard::sf {

// The file is not a SoundFont, or its structure contradicts itself.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file cannot be opened or read.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Generator numbers the card refers to by name (SoundFont 2.01 numbering).
inline constexpr std::uint16_t GenInstrument = 41;
inline constexpr std::uint16_t GenKeyRange = 43;
inline constexpr std::uint16_t GenVelRange = 44;
inline constexpr std::uint16_t GenSampleId = 53;
inline constexpr std::uint16_t GenSampleModes = 54;
inline constexpr std::uint16_t GenOverridingRootKey = 58;
inline constexpr std::uint16_t GenCount = 61;  // generators 0..60

// Sample types; bit 15 marks a sample in the card's ROM.
inline constexpr std::uint16_t SampleMono = 1;
inline constexpr std::uint16_t SampleRomFlag = 0x8000;

struct Generator {
  std::uint16_t oper = 0;
  std::uint16_t amount = 0;  // signed, unsigned or a lo/hi byte range, by oper
  friend bool operator==(const Generator&, const Generator&) = default;
};

struct Modulator {
  std::uint16_t source = 0;
  std::uint16_t destination = 0;
  std::int16_t amount = 0;
  std::uint16_t amount_source = 0;
  std::uint16_t transform = 0;
  friend bool operator==(const Modulator&, const Modulator&) = default;
};

struct Zone {
  std::vector<Generator> generators;
  std::vector<Modulator> modulators;
  friend bool operator==(const Zone&, const Zone&) = default;
};

struct Preset {
  std::string name;
  std::uint16_t program = 0;
  std::uint16_t bank = 0;
  std::uint32_t library = 0;
  std::uint32_t genre = 0;
  std::uint32_t morphology = 0;
  std::vector<Zone> zones;  // a zone without an instrument generator is global
};

struct Instrument {
  std::string name;
  std::vector<Zone> zones;  // a zone without a sample generator is global
};

struct SampleHeader {
  std::string name;
  std::uint32_t start = 0;  // in sample points from the start of the sample data
  std::uint32_t end = 0;    // one past the last point
  std::uint32_t loop_start = 0;
  std::uint32_t loop_end = 0;
  std::uint32_t sample_rate = 44100;
  std::uint8_t original_pitch = 60;
  std::int8_t pitch_correction = 0;
  std::uint16_t link = 0;
  std::uint16_t type = SampleMono;

  bool InRom() const { return (type & SampleRomFlag) != 0; }
  std::uint32_t Length() const { return end > start ? end - start : 0; }
};

enum class Format { SoundFont1, SoundFont2 };

struct SoundFont {
  Format format = Format::SoundFont2;
  std::uint16_t version_major = 2;
  std::uint16_t version_minor = 1;
  std::string name;     // INAM, the bank's description
  std::string rom_name; // irom, when the bank was made for a ROM
  std::vector<Preset> presets;
  std::vector<Instrument> instruments;
  std::vector<SampleHeader> samples;
  // Sample points in the file's sample data (smpl chunk, 16-bit words).
  std::uint32_t sample_words = 0;
  // Where the sample data starts in the file it was read from.
  std::uint64_t sample_data_offset = 0;
  // The sample data itself, when it was read (SampleData::Load) or built.
  std::vector<std::int16_t> sample_data;

  // Preset index of bank/program, or -1.
  int FindPreset(int bank, int program) const;
};

enum class SampleData { Skip, Load };

// Reads a .SF2 or .SBK file. Throws FileError or FormatError.
SoundFont ReadSoundFont(const std::filesystem::path& path, SampleData samples);
// The same from bytes in memory (the sample data is always loaded).
SoundFont ParseSoundFont(std::span<const std::byte> bytes);

// A SoundFont 2.01 file of the structure and sample data (which must be
// loaded). Throws FormatError for a structure that cannot be written
// (indices out of range, more than 65535 records of a kind).
std::vector<std::byte> WriteSoundFont(const SoundFont& font);

// The samples a preset plays, by index, each once, in ascending order.
std::vector<std::uint16_t> SamplesOfPreset(const SoundFont& font, std::size_t preset);
// Sample points those samples occupy in the card's memory.
std::uint32_t PresetSampleWords(const SoundFont& font, std::size_t preset);
// True when any preset plays a sample that is not in the file (a ROM sample
// or one past the end of the sample data).
bool UsesMissingSamples(const SoundFont& font);

// Reads sample points [start, end) of the file's sample data.
using SampleReader = std::function<std::vector<std::int16_t>(std::uint32_t start, std::uint32_t end)>;
// A reader over the file a SoundFont was read from (SampleData::Skip).
SampleReader FileSampleReader(const std::filesystem::path& path, const SoundFont& font);

// A SoundFont holding only one preset of `font`, with its instruments and
// samples, renumbered as bank 0 program 0. Sample data comes from `read`.
SoundFont ExtractPreset(const SoundFont& font, std::size_t preset, const SampleReader& read);

// A SoundFont 1 bank (sample data loaded) as SoundFont 2. Samples that are
// not in the file and that no preset plays are left empty.
SoundFont AsSoundFont2(SoundFont font);

// A one-sample instrument: one preset "name" at bank 0 program 0 playing the
// mono sample over the whole keyboard, root key 60, no loop.
SoundFont OneSampleFont(std::string name, std::span<const std::int16_t> sample, std::uint32_t sample_rate);

}  // namespace vantel::vcard::sf
