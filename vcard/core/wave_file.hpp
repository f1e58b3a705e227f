#pragma once
// Wave (.WAV) files as the card plays them: PCM (8, 16, 24 or 32 bit) or
// 32-bit float, any sample rate, one or more channels.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantel::vcard {

class WaveError : public std::runtime_error {
 public:
  enum class Kind {
    Format,      // no wave file the card can play
    Unreadable,  // cannot be opened or read
    NotRegular,  // a device, FIFO, socket or folder: never read
    TooLarge,    // holds more than the reader was allowed to take
  };
  explicit WaveError(const std::string& message, Kind kind = Kind::Format, std::uint64_t frames = 0)
      : std::runtime_error(message), kind_(kind), frames_(frames) {}
  Kind kind() const { return kind_; }
  // TooLarge: the frames the wave holds.
  std::uint64_t frames() const { return frames_; }

 private:
  Kind kind_;
  std::uint64_t frames_;
};

// No limit on the frames a wave may hold.
inline constexpr std::uint64_t AnyFrameCount = UINT64_MAX;

struct WaveClip {
  std::uint32_t sample_rate = 44100;
  std::uint16_t channels = 1;
  std::vector<float> frames;  // interleaved, -1..1

  std::size_t FrameCount() const { return channels == 0 ? 0 : frames.size() / channels; }
  // The clip as one 16-bit channel (channels averaged).
  std::vector<std::int16_t> MonoPcm16() const;
};

// Throws WaveError for a file that cannot be read or is no wave file the card
// can play. Only a regular file is read, and a wave of more than
// `max_frames` frames (the card keeps one 16-bit point per frame) is
// refused from its header, before its sound is read.
WaveClip ReadWaveFile(const std::filesystem::path& path, std::uint64_t max_frames = AnyFrameCount);
WaveClip ParseWave(std::span<const std::byte> bytes);

}  // namespace vantel::vcard
