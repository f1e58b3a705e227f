#pragma once
// Where the card's sound goes. The card renders on demand (pull): an output
// asks it for the next frames at the card's rate of 44 100 Hz.
//
//   a FluidSynth audio driver (jack, pulseaudio, alsa, sdl2): the driver's
//     callback pulls the frames, resampled when the device runs at another
//     rate (a JACK server at 48 kHz);
//   null: a thread pulls the frames in real time and drops them, so voices
//     start, sound and end just as they would be heard;
//   file:PATH.wav: the same thread writes the frames to a 16-bit stereo
//     44 100 Hz wave file, in real time, so the file holds exactly what
//     would have been heard, with the MIDI at the moments it arrived. The
//     file's header is brought up to date every second and on stop, so the
//     file is always a valid wave file.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vantel::vcard::daemon {

inline constexpr double CardRate = 44100.0;

// Fills both spans (the same length) with the card's next frames.
using RenderFunction = std::function<void(std::span<float> left, std::span<float> right)>;

struct AudioChoice {
  enum class Kind { Desktop, Driver, Null, File };
  Kind kind = Kind::Desktop;
  std::string driver;          // Driver
  std::filesystem::path file;  // File
};

// "jack", "pulseaudio", "alsa", "sdl2", "null", "file:PATH"; nullopt for
// anything else (and for "file:" without a path).
std::optional<AudioChoice> ParseAudioChoice(std::string_view text);

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // "null", "jack 48000 Hz", "file /tmp/out.wav".
  virtual std::string Description() const = 0;
};

// Starts the output; it pulls frames until destroyed. Desktop tries
// FluidSynth's own default driver, then pulseaudio, jack, alsa and sdl2, and
// falls back to null, saying so in `notice`. An explicit driver or file that
// cannot be opened throws std::runtime_error.
std::unique_ptr<AudioOutput> OpenAudioOutput(const AudioChoice& choice, RenderFunction render, std::string& notice);

}  // namespace vantel::vcard::daemon
