#pragma once

// Where wave files play: the virtual card's voice channel. The platform
// only needs these few operations; the program gives it the card's client.

#include <filesystem>
#include <string>

namespace vantel::media {

struct WaveStatus {
  bool ok = false;        // the operation was carried out
  bool playing = false;   // a wave is playing (not paused, not at its end)
  double position = 0.0;  // seconds
  double length = 0.0;    // seconds; 0 when nothing is loaded
  std::string reason;     // on failure: why, in words
};

// Calls come from the window thread and from the media layer's own worker
// (end-of-wave polling); an implementation serialises them itself. Each may
// wait for the card, briefly.
class WaveSink {
 public:
  virtual ~WaveSink() = default;
  virtual WaveStatus Play(const std::filesystem::path& native_file) = 0;  // from the start
  virtual WaveStatus Stop() = 0;
  virtual WaveStatus Pause() = 0;
  virtual WaveStatus Resume() = 0;
  virtual WaveStatus Seek(double seconds) = 0;
  virtual WaveStatus Query() = 0;
};

}  // namespace vantel::media
