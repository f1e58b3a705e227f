/*
 * Turns the bytes of a wave file into interleaved float points, and such a clip into 16-bit mono.
 * A file and a memory block share one path: each entry point supplies a total size and a
 * read(offset, size) callable, FindChunks locates format and sound from the chunk headers, and
 * ReadClip checks the frame limit, then converts the sound block by block. The chunk walk keeps
 * each range asked of the callable inside the total.
 */
#include "vcard/core/wave_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "vcard/core/regular_file.hpp"

namespace vantel::vcard {

namespace {

constexpr std::uint16_t FormatPcm = 1;
constexpr std::uint16_t FormatFloat = 3;
constexpr std::uint16_t FormatExtensible = 0xFFFE;
// A wave the card accepts has at most this many channels; more is no wave
// file any program of the card's era would make.
constexpr std::uint16_t MaxChannels = 8;

// Reads a little-endian number of 1 to 4 bytes: 44 AC gives 0x44 + (0xAC << 8) = 44100. The caller
// must make sure that b holds at + width bytes.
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

// Settles what later arithmetic relies on: a Format that comes back has 1 to 8 channels, a known
// sample width and a block of at least one byte, so dividing by block_align never divides by zero.
Format ReadFormat(std::span<const std::byte> fmt) {
  if (fmt.size() < 16) throw WaveError("wave file has a broken format chunk");
  Format f;
  f.tag = static_cast<std::uint16_t>(Le(fmt, 0, 2));
  f.channels = static_cast<std::uint16_t>(Le(fmt, 2, 2));
  f.sample_rate = Le(fmt, 4, 4);
  f.block_align = static_cast<std::uint16_t>(Le(fmt, 12, 2));
  f.bits = static_cast<std::uint16_t>(Le(fmt, 14, 2));
  // An extensible chunk shorter than 26 bytes keeps its tag and is refused by the check below.
  if (f.tag == FormatExtensible && fmt.size() >= 26) {
    f.tag = static_cast<std::uint16_t>(Le(fmt, 24, 2));  // first word of the sub-format GUID
  }
  const bool pcm = f.tag == FormatPcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
  const bool flt = f.tag == FormatFloat && f.bits == 32;
  if (!pcm && !flt) throw WaveError("wave file is not PCM or float");
  if (f.channels == 0 || f.channels > MaxChannels) throw WaveError("wave file has an unsupported channel count");
  if (f.sample_rate < 1000 || f.sample_rate > 192000) throw WaveError("wave file has an unsupported sample rate");
  // A block larger than the points need is accepted, as ReadClip steps by block_align and so
  // passes over the padding; 16-bit stereo needs at least 2 * 2 = 4.
  if (f.block_align < f.channels * (f.bits / 8)) throw WaveError("wave file has a broken block size");
  return f;
}

float Point(std::span<const std::byte> b, std::size_t at, const Format& f) {
  switch (f.bits) {
    // 8-bit points are unsigned with silence at 128: 0 becomes -1 and 255 becomes 127 / 128.
    case 8: return (static_cast<float>(Le(b, at, 1)) - 128.0f) / 128.0f;
    case 16: return static_cast<float>(static_cast<std::int16_t>(Le(b, at, 2))) / 32768.0f;
    case 24: {
      // Shifting up puts the 24-bit sign in the top bit, and the signed shift back copies it down:
      // FF FF FF becomes 0xFFFFFF00, then -1.
      const std::int32_t v = static_cast<std::int32_t>(Le(b, at, 3) << 8) >> 8;
      return static_cast<float>(v) / 8388608.0f;
    }
    default: {
      const std::uint32_t raw = Le(b, at, 4);
      if (f.tag == FormatFloat) {
        float v;
        std::memcpy(&v, &raw, sizeof v);
        // A NaN or infinity becomes silence; clamp alone would let a NaN through.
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
    // Not reached with zero channels, as FrameCount is then 0. Stereo 0.5 and -0.25 average to
    // 0.125, which becomes 4095.875 and rounds to 4096; the lowest result is -32767.
    const float v = std::clamp(sum / static_cast<float>(channels), -1.0f, 1.0f);
    mono[i] = static_cast<std::int16_t>(std::lround(v * 32767.0f));
  }
  return mono;
}

namespace {

// Where a wave's format and sound are, found from the chunk headers alone.
struct WaveLayout {
  Format format;
  std::uint64_t data_offset = 0;
  std::uint64_t data_size = 0;
};

// More chunks than any wave file holds: a file of nothing but empty chunk
// headers is not walked to its end.
constexpr int MaxChunks = 4096;
// A format chunk is 16 to 40 bytes; more is never looked at.
constexpr std::uint64_t MaxFormatBytes = 64;
// Sound is read and converted a block of about this many bytes at a time.
constexpr std::uint64_t BlockBytes = 1 << 18;

// `read(offset, size)` gives `size` bytes of the source from `offset`.
template <typename Read>
WaveLayout FindChunks(std::uint64_t total, const Read& read) {
  if (total < 12) throw WaveError("not a wave file");
  const std::vector<std::byte> riff = read(0, 12);
  if (!IsId(riff, 0, "RIFF") || !IsId(riff, 8, "WAVE")) throw WaveError("not a wave file");
  std::optional<Format> format;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> data;
  std::uint64_t at = 12;
  // Stops as soon as both chunks are known, in either order; until then a repeated chunk replaces
  // the earlier one of its kind.
  for (int chunk = 0; at + 8 <= total && !(format && data); ++chunk) {
    if (chunk == MaxChunks) throw WaveError("wave file has too many chunks");
    const std::vector<std::byte> header = read(at, 8);
    // The stated size is cut to what the source holds, so a truncated file still yields the sound
    // that is there. The loop condition keeps the subtraction from wrapping.
    const std::uint64_t size = std::min<std::uint64_t>(Le(header, 4, 4), total - (at + 8));
    if (IsId(header, 0, "fmt ")) {
      const std::vector<std::byte> body = read(at + 8, std::min(size, MaxFormatBytes));
      format = ReadFormat(body);
    }
    if (IsId(header, 0, "data")) data.emplace(at + 8, size);
    // Chunks are padded to an even length that the size field leaves out: after one at 12 with 5
    // bytes, the next is at 12 + 8 + 5 + 1 = 26.
    at += 8 + size + (size % 2);
  }
  if (!format) throw WaveError("wave file has no format chunk");
  if (!data) throw WaveError("wave file has no data");
  return {*format, data->first, data->second};
}

template <typename Read>
WaveClip ReadClip(std::uint64_t total, const Read& read, std::uint64_t max_frames) {
  const WaveLayout layout = FindChunks(total, read);
  const Format& format = layout.format;
  // Rounds down, so an incomplete last frame is dropped: 10 bytes of 4-byte frames give 2.
  const std::uint64_t frame_count = layout.data_size / format.block_align;
  if (frame_count > max_frames) {
    throw WaveError("the wave holds " + std::to_string(frame_count) + " sample frames, more than the " +
                        std::to_string(max_frames) + " the card can take",
                    WaveError::Kind::TooLarge, frame_count);
  }
  WaveClip clip;
  clip.sample_rate = format.sample_rate;
  clip.channels = format.channels;
  clip.frames.resize(static_cast<std::size_t>(frame_count) * format.channels);
  const std::size_t point_bytes = format.bits / 8;
  // Blocks hold whole frames, so no point straddles two reads; at 4 bytes a frame that is 262144 /
  // 4 = 65536 frames.
  const std::uint64_t frames_per_block = std::max<std::uint64_t>(1, BlockBytes / format.block_align);
  for (std::uint64_t first = 0; first < frame_count; first += frames_per_block) {
    const std::uint64_t frames = std::min<std::uint64_t>(frames_per_block, frame_count - first);
    const std::vector<std::byte> block = read(layout.data_offset + first * format.block_align, frames * format.block_align);
    for (std::size_t i = 0; i < frames; ++i) {
      float* out = clip.frames.data() + (first + i) * format.channels;
      for (std::size_t c = 0; c < format.channels; ++c) {
        out[c] = Point(block, i * format.block_align + c * point_bytes, format);
      }
    }
  }
  return clip;
}

WaveError::Kind KindOf(InputFileError::Kind kind) {
  return kind == InputFileError::Kind::NotRegular ? WaveError::Kind::NotRegular : WaveError::Kind::Unreadable;
}

}  // namespace

WaveClip ParseWave(std::span<const std::byte> bytes) {
  const auto read = [bytes](std::uint64_t offset, std::uint64_t size) {
    const auto part = bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    return std::vector<std::byte>(part.begin(), part.end());
  };
  return ReadClip(bytes.size(), read, AnyFrameCount);
}

WaveClip ReadWaveFile(const std::filesystem::path& path, std::uint64_t max_frames) {
  try {
    const RegularFile file(path);
    const auto read = [&file](std::uint64_t offset, std::uint64_t size) {
      std::vector<std::byte> bytes(static_cast<std::size_t>(size));
      file.ReadAt(offset, bytes);
      return bytes;
    };
    return ReadClip(file.Size(), read, max_frames);
  } catch (const InputFileError& e) {
    // Only file errors are translated; a WaveError from ReadClip passes through with its own kind
    // and frame count.
    throw WaveError(e.what(), KindOf(e.kind()));
  }
}

}  // namespace vantel::vcard
