#pragma once
// Small SoundFont-shaped and wave-shaped files with exactly the chunk sizes a
// test asks for, forged ones included.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::test::riff {

using Bytes = std::vector<std::byte>;

// A chunk; `forged_size` replaces the size field when given. Odd data gets
// its pad byte.
Bytes Chunk(std::string_view id, const Bytes& data, std::optional<std::uint32_t> forged_size = std::nullopt);
Bytes List(std::string_view id, std::string_view type, const std::vector<Bytes>& children,
           std::optional<std::uint32_t> forged_size = std::nullopt);

struct Preset {
  std::string name;  // up to 20 bytes
  std::uint16_t preset = 0;
  std::uint16_t bank = 0;
};
// 38-byte records, the terminal record "EOP" appended.
Bytes PresetRecords(const std::vector<Preset>& presets);
// RIFF sfbk { LIST INFO {ifil}, LIST pdta { phdr } } with the given phdr data.
Bytes Bank(const Bytes& phdr_data, std::optional<std::uint32_t> phdr_forged_size = std::nullopt,
           std::optional<std::uint32_t> pdta_forged_size = std::nullopt);
// RIFF WAVE { "fmt " (first `fmt_size` bytes of a PCM format), data }.
Bytes Wave(std::uint16_t channels, std::uint32_t rate, std::size_t fmt_size = 16);

Bytes FromText(std::string_view text);

}  // namespace vantel::test::riff
