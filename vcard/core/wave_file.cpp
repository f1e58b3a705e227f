#include "vcard/core/wave_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace vantel::vcard {

namespace {

constexpr std::uint16_t FormatPcm = 1;
constexpr std::uint16_t FormatFloat = 3;
constexpr std::uint16_t FormatExtensible = 0xFFFE;
// A wave the card accepts has at most this many channels; more is no wave
// file any program of the card's era would make.
constexpr std::uint16_t MaxChannels = 8;

std::uint32_t Le(std::span<const std::byte> b, std::size_t at, std::size_t width) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < width; ++i) v |= std::to_integer<std::uint32_t>(b[at + i]) << (8 * i);
  return v;
}

bool IsId(std::span<const std::byte> b, std::size_t at, const char* id) {
  for (std::size_t i = 0; i < 4; ++i) {
    if (static_cast<char>(b[at + i]) != id[i]) return false;
  }
  return true;
}

struct Format {
  std::uint16_t tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t sample_rate = 0;
  std::uint16_t block_align = 0;
  std::uint16_t bits = 0;
};

Format ReadFormat(std::span<const std::byte> fmt) {
  if (fmt.size() < 16) throw WaveError("wave file has a broken format chunk");
  Format f;
  f.tag = static_cast<std::uint16_t>(Le(fmt, 0, 2));
  f.channels = static_cast<std::uint16_t>(Le(fmt, 2, 2));
  f.sample_rate = Le(fmt, 4, 4);
  f.block_align = static_cast<std::uint16_t>(Le(fmt, 12, 2));
  f.bits = static_cast<std::uint16_t>(Le(fmt, 14, 2));
  if (f.tag == FormatExtensible && fmt.size() >= 26) {
    f.tag = static_cast<std::uint16_t>(Le(fmt, 24, 2));  // first word of the sub-format GUID
  }
  const bool pcm = f.tag == FormatPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
  const bool flt = f.tag == FormatFloat && f.bits == 32;
  if (!pcm && !flt) throw WaveError("wave file is not PCM or float");
  if (f.channels == 0 || f.channels > MaxChannels) throw WaveError("wave file has an unsupported channel count");
  if (f.sample_rate < 1000 || f.sample_rate > 192000) throw WaveError("wave file has an unsupported sample rate");
  if (f.block_align < f.channels * (f.bits / 8)) throw WaveError("wave file has a broken block size");
  return f;
}

float Point(std::span<const std::byte> b, std::size_t at, const Format& f) {
  switch (f.bits) {
    case 8: return (static_cast<float>(Le(b, at, 1)) - 128.0f) / 128.0f;
    case 16: return static_cast<float>(static_cast<std::int16_t>(Le(b, at, 2))) / 32768.0f;
    case 24: {
      const std::int32_t v = static_cast<std::int32_t>(Le(b, at, 3) << 8) >> 8;
      return static_cast<float>(v) / 8388608.0f;
    }
    default: {
      const std::uint32_t raw = Le(b, at, 4);
      if (f.tag == FormatFloat) {
        float v;
        std::memcpy(&v, &raw, sizeof v);
        return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
      }
      return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(raw)) / 2147483648.0);
    }
  }
}

}  // namespace

std::vector<std::int16_t> WaveClip::MonoPcm16() const {
  std::vector<std::int16_t> mono(FrameCount());
  for (std::size_t i = 0; i < mono.size(); ++i) {
    float sum = 0;
    for (std::size_t c = 0; c < channels; ++c) sum += frames[i * channels + c];
    const float v = std::clamp(sum / static_cast<float>(channels), -1.0f, 1.0f);
    mono[i] = static_cast<std::int16_t>(std::lround(v * 32767.0f));
  }
  return mono;
}

WaveClip ParseWave(std::span<const std::byte> bytes) {
  if (bytes.size() < 12 || !IsId(bytes, 0, "RIFF") || !IsId(bytes, 8, "WAVE")) throw WaveError("not a wave file");
  std::optional<Format> format;
  std::optional<std::span<const std::byte>> data;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::size_t size = std::min<std::size_t>(Le(bytes, at + 4, 4), bytes.size() - (at + 8));
    const auto body = bytes.subspan(at + 8, size);
    if (IsId(bytes, at, "fmt ")) format = ReadFormat(body);
    if (IsId(bytes, at, "data")) data = body;
    at += 8 + size + (size % 2);
  }
  if (!format) throw WaveError("wave file has no format chunk");
  if (!data) throw WaveError("wave file has no data");

  WaveClip clip;
  clip.sample_rate = format->sample_rate;
  clip.channels = format->channels;
  const std::size_t frame_count = data->size() / format->block_align;
  const std::size_t point_bytes = format->bits / 8;
  clip.frames.resize(frame_count * format->channels);
  for (std::size_t i = 0; i < frame_count; ++i) {
    for (std::size_t c = 0; c < format->channels; ++c) {
      clip.frames[i * format->channels + c] = Point(*data, i * format->block_align + c * point_bytes, *format);
    }
  }
  return clip;
}

WaveClip ReadWaveFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw WaveError("cannot open " + path.string());
  std::vector<char> raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) throw WaveError("cannot read " + path.string());
  return ParseWave(std::as_bytes(std::span<const char>(raw)));
}

}  // namespace vantel::vcard
