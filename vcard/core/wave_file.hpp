#pragma once
// Wave (.WAV) files as the card plays them: PCM (8, 16, 24 or 32 bit) or
// 32-bit float, any sample rate, one or more channels.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <vector>

namespace vantel::vcard {

class WaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct WaveClip {
  std::uint32_t sample_rate = 44100;
  std::uint16_t channels = 1;
  std::vector<float> frames;  // interleaved, -1..1

  std::size_t FrameCount() const { return channels == 0 ? 0 : frames.size() / channels; }
  // The clip as one 16-bit channel (channels averaged).
  std::vector<std::int16_t> MonoPcm16() const;
};

// Throws WaveError for a file that cannot be read or is no wave file the card
// can play.
WaveClip ReadWaveFile(const std::filesystem::path& path);
WaveClip ParseWave(std::span<const std::byte> bytes);

}  // namespace vantel::vcard
