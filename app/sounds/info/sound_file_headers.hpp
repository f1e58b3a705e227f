#pragma once

// The few records the information window reads from sound files: the
// preset headers of a SoundFont bank (.SBK and .SF2 alike: RIFF "sfbk",
// LIST "pdta", chunk "phdr") and the start of a wave file's "fmt " chunk.
// Only these chunks are read, so even a bank of a hundred megabytes shows
// at once.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantel::sounds::info {

inline constexpr std::size_t kPresetHeaderSize = 38;
inline constexpr std::size_t kPresetNameSize = 20;
inline constexpr std::size_t kWaveFormatSize = 14;

struct PresetHeader {
  std::string name;  // Windows-1252, up to the first NUL of its 20 bytes
  std::uint16_t preset = 0;
  std::uint16_t bank = 0;
  friend bool operator==(const PresetHeader&, const PresetHeader&) = default;
};

// One 38-byte record.
PresetHeader DecodePresetHeader(std::span<const std::byte, kPresetHeaderSize> record);

// Every record of the "phdr" chunk, the terminal record last; nullopt when
// the file is not a bank, the chunk overruns its list or the file, its size
// is not a multiple of 38, it holds fewer than two records, or the file
// gives fewer bytes than it says.
std::optional<std::vector<PresetHeader>> ReadPresetHeaders(const std::filesystem::path& native_path);

struct WaveFormat {
  std::uint16_t format_tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t samples_per_second = 0;
  std::uint32_t average_bytes_per_second = 0;
  std::uint16_t block_align = 0;
  friend bool operator==(const WaveFormat&, const WaveFormat&) = default;
};

// The first 14 bytes of RIFF "WAVE" / "fmt "; nullopt when there is no such
// chunk or it is shorter than 14 bytes.
std::optional<WaveFormat> ReadWaveFormat(const std::filesystem::path& native_path);

}  // namespace vantel::sounds::info
