/*
 * Decodes little-endian records from RIFF sound files: a SoundFont bank's preset headers and a
 * wave file's format fields. Both readers go down the chunk tree one level at a time and give
 * nullopt at the first step that fails, so a caller gets a full result or none.
 */
#include "app/sounds/info/sound_file_headers.hpp"

#include <algorithm>

#include "platform/riff/riff_file.hpp"

namespace vantel::sounds::info {

namespace {

// Joins the bytes by shifting, so neither the host's byte order nor alignment matters: bytes 34 12
// (hex) give 0x1234.
std::uint16_t Le16(const std::byte* bytes) { return std::uint16_t(std::uint16_t(bytes[0]) | std::uint16_t(bytes[1]) << 8); }

std::uint32_t Le32(const std::byte* bytes) {
  return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
         std::uint32_t(bytes[3]) << 24;
}

}  // namespace

PresetHeader DecodePresetHeader(std::span<const std::byte, kPresetHeaderSize> record) {
  PresetHeader header;
  const auto* name = reinterpret_cast<const char*>(record.data());
  // A name that fills all 20 bytes has no NUL; the bounded search then ends at byte 20, before the
  // number fields.
  header.name.assign(name, std::find(name, name + kPresetNameSize, '\0'));
  header.preset = Le16(record.data() + 20);
  header.bank = Le16(record.data() + 22);
  return header;
}

std::optional<std::vector<PresetHeader>> ReadPresetHeaders(const std::filesystem::path& native_path) {
  auto file = riff::RiffFile::Open(native_path);
  if (!file) return std::nullopt;
  const auto bank = file->DescendList(file->Root(), riff::kRiff, riff::FourCC{"sfbk"});
  if (!bank) return std::nullopt;
  const auto pdta = file->DescendList(*bank, riff::kList, riff::FourCC{"pdta"});
  if (!pdta) return std::nullopt;
  const auto phdr = file->Descend(*pdta, riff::FourCC{"phdr"});
  if (!phdr) return std::nullopt;
  // 76 bytes pass as two records, 38 fail as a single one, and 80 fail because 4 are left over.
  // The loop below relies on whole records when it takes 38 bytes at each step.
  if (phdr->data_size % kPresetHeaderSize != 0 || phdr->data_size / kPresetHeaderSize < 2) return std::nullopt;
  const auto bytes = file->ReadAll(*phdr);
  if (!bytes) return std::nullopt;

  std::vector<PresetHeader> headers;
  headers.reserve(bytes->size() / kPresetHeaderSize);
  for (std::size_t at = 0; at < bytes->size(); at += kPresetHeaderSize)
    headers.push_back(DecodePresetHeader(std::span(*bytes).subspan(at).first<kPresetHeaderSize>()));
  return headers;
}

std::optional<WaveFormat> ReadWaveFormat(const std::filesystem::path& native_path) {
  auto file = riff::RiffFile::Open(native_path);
  if (!file) return std::nullopt;
  const auto wave = file->DescendList(file->Root(), riff::kRiff, riff::FourCC{"WAVE"});
  if (!wave) return std::nullopt;
  const auto fmt = file->Descend(*wave, riff::FourCC{"fmt "});
  if (!fmt) return std::nullopt;
  std::byte bytes[kWaveFormatSize];
  if (!file->Read(*fmt, 0, bytes)) return std::nullopt;
  WaveFormat format;
  format.format_tag = Le16(bytes);
  format.channels = Le16(bytes + 2);
  format.samples_per_second = Le32(bytes + 4);
  format.average_bytes_per_second = Le32(bytes + 8);
  format.block_align = Le16(bytes + 12);
  return format;
}

}  // namespace vantel::sounds::info
