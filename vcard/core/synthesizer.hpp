#pragma once
// The card's synthesizer: FluidSynth behind a small interface. Several
// SoundFonts are loaded at once (each by its own font id); the card picks the
// preset of each channel itself (Select), so FluidSynth's own bank handling
// is not used. Sound parameters the card sets per channel (its NRPNs) reach
// the channel's sounding voices at once and every note started afterwards.
//
// Not synchronised: the card serialises every call, rendering included.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vcard/core/effects.hpp"
#include "vcard/core/nrpn.hpp"

namespace vantel::vcard {

inline constexpr int MidiChannelCount = 16;
inline constexpr int GeneratorCount = 61;  // SoundFont 2 generators 0..60

// One sounding voice as FluidSynth holds it.
struct VoiceState {
  unsigned id = 0;  // the note it belongs to; later notes have larger ids
  int channel = 0;
  int key = 0;
  int velocity = 0;
  bool on = false;  // false once released
  // The voice's generator values with the card's channel values in them
  // (what its modulators add is not included).
  std::array<float, GeneratorCount> generators{};
};

class Synthesizer {
 public:
  struct Config {
    double sample_rate = 44100.0;
    int polyphony = 128;
    double gain = 0.2;
  };

  // A loaded SoundFont; unloaded when the last handle goes. Move-only.
  class Font {
   public:
    Font(Font&& other) noexcept;
    Font& operator=(Font&& other) noexcept;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font();
    int id() const { return id_; }

   private:
    friend class Synthesizer;
    Font(Synthesizer* owner, int id) : owner_(owner), id_(id) {}
    void Release();
    Synthesizer* owner_;
    int id_;
  };

  // Throws std::runtime_error when FluidSynth cannot be set up.
  explicit Synthesizer(const Config& config);
  ~Synthesizer();
  Synthesizer(const Synthesizer&) = delete;
  Synthesizer& operator=(const Synthesizer&) = delete;

  // nullopt when FluidSynth cannot load the file or bytes.
  std::optional<Font> LoadFile(const std::filesystem::path& path);
  std::optional<Font> LoadBytes(std::vector<std::byte> soundfont);

  // The channel plays preset bank/program of the font; false when the font
  // has no such preset (the channel is then silent).
  bool Select(int channel, int font_id, int bank, int program);
  void Unselect(int channel);

  // --- MIDI (the card has already taken bank select, program change and
  // its own NRPNs out) ---
  void NoteOn(int channel, int key, int velocity);
  void NoteOff(int channel, int key);
  void ControlChange(int channel, int controller, int value);
  void PitchBend(int channel, int value);
  void ChannelPressure(int channel, int value);
  void KeyPressure(int channel, int key, int value);
  void AllSoundsOff();
  // FluidSynth's own reset: channels, voices and the effect lines' contents.
  void SystemReset();
  // What a General MIDI reset asks of a synthesizer: every channel as at
  // power-on (controllers, pitch bend and its range, tuning, NRPN and channel
  // values, poly mode), its voices stopped at once. The reverb and chorus
  // keep their settings and what they hold, so a tail rings on.
  void ResetChannels();

  // --- Channel sound parameters ---
  // Sets the channel's value of one generator, for its sounding voices (as
  // far as a playing voice can still change) and the notes started from now
  // on.
  void SetChannelGenerator(int channel, const NrpnGenerator& value);
  void ClearChannelGenerators(int channel);
  // The values set on the channel, by generator number.
  std::array<std::optional<NrpnGenerator>, GeneratorCount> ChannelGenerators(int channel) const;

  // --- Effects ---
  // The chorus is the card's own (OutputStage): FluidSynth's chorus unit
  // only hands the voices' chorus send over, unchanged.
  void SetReverb(const ReverbSettings& settings);

  // Renders `frames` frames into dry, reverb and chorus buffers (buffers[0..5]:
  // dry L/R, reverb L/R, the chorus send and its inverse), overwriting them.
  void Render(std::size_t frames, const std::array<float*, 6>& buffers);

  std::vector<VoiceState> Voices() const;
  int ActiveVoiceCount() const;

 private:
  struct Impl;
  void Unload(int id);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantel::vcard
