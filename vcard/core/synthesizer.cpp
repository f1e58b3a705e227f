#include "vcard/core/synthesizer.hpp"

#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace vantel::vcard {

namespace {

// --- SoundFonts from memory --------------------------------------------------
//
// FluidSynth's loader callbacks carry no user data, so the bytes of a font
// built in memory (a converted SoundFont 1 bank, a single preset, a wave
// instrument) are found by name in a process-wide registry for the length of
// one load. With dynamic sample loading off, FluidSynth has read everything
// it needs when the load returns.

constexpr std::string_view MemoryPrefix = "vcard-memory:";

struct MemoryRegistry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const std::vector<std::byte>>> fonts;
  std::atomic<unsigned> next{0};
};

MemoryRegistry& Registry() {
  static MemoryRegistry registry;
  return registry;
}

class MemoryFontName {
 public:
  explicit MemoryFontName(std::vector<std::byte> bytes)
      : name_(std::string(MemoryPrefix) + std::to_string(Registry().next++)) {
    const std::lock_guard lock(Registry().mutex);
    Registry().fonts[name_] = std::make_shared<const std::vector<std::byte>>(std::move(bytes));
  }
  ~MemoryFontName() {
    const std::lock_guard lock(Registry().mutex);
    Registry().fonts.erase(name_);
  }
  MemoryFontName(const MemoryFontName&) = delete;
  MemoryFontName& operator=(const MemoryFontName&) = delete;
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// An open font: bytes in memory, or a file.
struct LoaderHandle {
  std::shared_ptr<const std::vector<std::byte>> memory;
  std::FILE* file = nullptr;
  std::int64_t position = 0;
};

void* LoaderOpen(const char* filename) {
  auto handle = std::make_unique<LoaderHandle>();
  const std::string_view name(filename);
  if (name.starts_with(MemoryPrefix)) {
    const std::lock_guard lock(Registry().mutex);
    const auto found = Registry().fonts.find(std::string(name));
    if (found == Registry().fonts.end()) return nullptr;
    handle->memory = found->second;
  } else {
    handle->file = std::fopen(filename, "rb");
    if (handle->file == nullptr) return nullptr;
  }
  return handle.release();  // owned by FluidSynth until LoaderClose
}

int LoaderRead(void* buffer, fluid_long_long_t count, void* opaque) {
  auto* handle = static_cast<LoaderHandle*>(opaque);
  if (count < 0) return FLUID_FAILED;
  if (handle->file != nullptr) {
    return std::fread(buffer, 1, static_cast<std::size_t>(count), handle->file) == static_cast<std::size_t>(count)
               ? FLUID_OK
               : FLUID_FAILED;
  }
  const auto size = static_cast<std::int64_t>(handle->memory->size());
  if (handle->position + count > size) return FLUID_FAILED;
  std::memcpy(buffer, handle->memory->data() + handle->position, static_cast<std::size_t>(count));
  handle->position += count;
  return FLUID_OK;
}

int LoaderSeek(void* opaque, fluid_long_long_t offset, int origin) {
  auto* handle = static_cast<LoaderHandle*>(opaque);
  if (handle->file != nullptr) {
    return fseeko(handle->file, static_cast<off_t>(offset), origin) == 0 ? FLUID_OK : FLUID_FAILED;
  }
  const auto size = static_cast<std::int64_t>(handle->memory->size());
  std::int64_t target = offset;
  if (origin == SEEK_CUR) target += handle->position;
  if (origin == SEEK_END) target += size;
  if (target < 0 || target > size) return FLUID_FAILED;
  handle->position = target;
  return FLUID_OK;
}

fluid_long_long_t LoaderTell(void* opaque) {
  auto* handle = static_cast<LoaderHandle*>(opaque);
  if (handle->file != nullptr) return static_cast<fluid_long_long_t>(ftello(handle->file));
  return handle->position;
}

int LoaderClose(void* opaque) {
  const std::unique_ptr<LoaderHandle> handle(static_cast<LoaderHandle*>(opaque));
  if (handle->file != nullptr) std::fclose(handle->file);
  return FLUID_OK;
}

// FluidSynth's messages go to standard error, except its chatter.
void LogToStderr(int level, const char* message, void*) {
  if (level <= FLUID_WARN) std::fprintf(stderr, "fluidsynth: %s\n", message);
}

void SetUpLogging() {
  static std::once_flag once;
  std::call_once(once, [] {
    fluid_set_log_function(FLUID_PANIC, LogToStderr, nullptr);
    fluid_set_log_function(FLUID_ERR, LogToStderr, nullptr);
    fluid_set_log_function(FLUID_WARN, LogToStderr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
  });
}

bool ValidChannel(int channel) { return channel >= 0 && channel < MidiChannelCount; }

constexpr int ControllerCount = 128;
constexpr int CcResetAllControllers = 121;

// Controllers that hold a value of their own. Data entry and increment act
// on the selected parameter, the parameter numbers are put back by reset all
// controllers, and 120..127 are channel mode messages: none of them is ever
// sent again to restore it.
bool HoldsPlainValue(int controller) {
  return controller != 6 && controller != 38 && (controller < 96 || controller > 101) && controller < 120;
}

struct SettingsDeleter {
  void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};
struct SynthDeleter {
  void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); }
};

}  // namespace

// --- LFO 1 -> volume ------------------------------------------------------------------
//
// FluidSynth turns a voice down on one half of its modulation LFO's cycle
// and leaves it alone on the other (it never lets a voice rise above the
// level its attenuation and envelope give), where the chip's LFO 1 swings
// the level as far up as down, as it swings the pitch and the filter. So
// every voice starts the deepest swing quieter than its bank asks, the
// synthesizer's gain makes that up, and the card moves the level itself:
// FluidSynth's own LFO 1 -> volume stays at zero, and every 64 frames the
// voice's attenuation follows a triangle in step with FluidSynth's
// modulation LFO (still until its delay is over, then rising first, one
// cycle per period of its frequency, which may change as it runs).

namespace {

constexpr float VolumeHeadroomCb = DeepestLfoToVolumeCb;
constexpr std::size_t TremoloFrames = 64;
constexpr int LfoToVolumeGenerator = 13;  // cB at the LFO's peaks; positive: up first
constexpr int AttenuationGenerator = 48;

double HeadroomGain() { return std::pow(10.0, VolumeHeadroomCb / 200.0); }

class Tremolos {
 public:
  explicit Tremolos(std::size_t polyphony) { voices_.reserve(polyphony); }

  // As the voice starts (after the card's own values are in it): gives it
  // the headroom and takes its LFO 1 -> volume depth over.
  void Start(fluid_voice_t* voice) {
    const float attenuation = fluid_voice_gen_get(voice, AttenuationGenerator);
    Set(voice, AttenuationGenerator, attenuation + VolumeHeadroomCb);
    const float depth = fluid_voice_gen_get(voice, LfoToVolumeGenerator);
    voices_.erase(voice);
    if (depth == 0.0f) return;
    Set(voice, LfoToVolumeGenerator, 0.0f);
    voices_[voice] = {fluid_voice_get_id(voice), depth, attenuation, 0.0};
  }

  // A new depth for a sounding voice.
  void SetDepth(fluid_voice_t* voice, float depth) {
    const auto found = voices_.find(voice);
    if (found != voices_.end() && found->second.id == fluid_voice_get_id(voice)) {
      found->second.depth = depth;
      return;
    }
    const float attenuation = fluid_voice_gen_get(voice, AttenuationGenerator) - VolumeHeadroomCb;
    voices_[voice] = {fluid_voice_get_id(voice), depth, attenuation, 0.0};
  }

  struct Taken {
    float depth;
    float attenuation;  // the voice's own, without the headroom
  };
  // Where the card moves the voice's level.
  std::optional<Taken> Of(fluid_voice_t* voice) const {
    const auto found = voices_.find(voice);
    if (found == voices_.end() || found->second.id != fluid_voice_get_id(voice)) return std::nullopt;
    return Taken{found->second.depth, found->second.attenuation};
  }

  bool Empty() const { return voices_.empty(); }

  // Moves every tremolo on by the next `frames` and sets the voices' levels
  // for the middle of them. age_of(voice): seconds since its note started.
  template <typename AgeOf>
  void Advance(std::size_t frames, double sample_rate, AgeOf age_of) {
    for (auto it = voices_.begin(); it != voices_.end();) {
      fluid_voice_t* voice = it->first;
      Voice& t = it->second;
      const std::optional<double> age = age_of(voice);
      if (t.id != fluid_voice_get_id(voice) || !fluid_voice_is_playing(voice) || !age) {
        it = voices_.erase(it);
        continue;
      }
      const double lfo = Move(t, voice, *age, static_cast<double>(frames) / sample_rate);
      Set(voice, AttenuationGenerator, t.attenuation + VolumeHeadroomCb - static_cast<float>(t.depth * lfo));
      ++it;
    }
  }

 private:
  static constexpr int DelayGenerator = 21;
  static constexpr int FrequencyGenerator = 22;

  struct Voice {
    unsigned id;          // the note the voice carries
    float depth;          // cB at the LFO's peaks; positive: up first
    float attenuation;    // the voice's own, without the headroom
    double phase;         // of the LFO, in cycles since its delay ended
  };

  // Moves the voice's LFO on over the `seconds` after `age` (it stands
  // still until its delay is over); its value halfway.
  static double Move(Voice& t, fluid_voice_t* voice, double age, double seconds) {
    const double delay = std::exp2(std::clamp(fluid_voice_gen_get(voice, DelayGenerator), -12000.0f, 5000.0f) / 1200.0);
    const double hertz =
        8.176 * std::exp2(std::clamp(fluid_voice_gen_get(voice, FrequencyGenerator), -16000.0f, 4500.0f) / 1200.0);
    const auto cycles = [&](double until) { return hertz * std::max(0.0, until - std::max(age, delay)); };
    const double halfway = t.phase + cycles(age + seconds / 2);
    t.phase += cycles(age + seconds);
    t.phase -= std::floor(t.phase);
    return Triangle(halfway - std::floor(halfway));
  }

  // 0 -> 1 -> 0 -> -1 -> 0 over one cycle.
  static double Triangle(double phase) {
    if (phase < 0.25) return 4.0 * phase;
    if (phase < 0.75) return 2.0 - 4.0 * phase;
    return 4.0 * phase - 4.0;
  }

  static void Set(fluid_voice_t* voice, int generator, float value) {
    fluid_voice_gen_set(voice, generator, value);
    fluid_voice_update_param(voice, generator);
  }

  std::unordered_map<fluid_voice_t*, Voice> voices_;
};

}  // namespace

struct Synthesizer::Impl {
  explicit Impl(std::size_t polyphony) : tremolos(polyphony) {}

  std::unique_ptr<fluid_settings_t, SettingsDeleter> settings;
  std::unique_ptr<fluid_synth_t, SynthDeleter> synth;
  std::array<std::array<std::optional<NrpnGenerator>, GeneratorCount>, MidiChannelCount> channel_generators{};
  std::vector<fluid_voice_t*> voice_buffer;  // made once: voice lists are taken on every note
  // Each channel's controllers and pitch-bend range as FluidSynth starts
  // them, for ResetChannels.
  std::array<std::array<int, ControllerCount>, MidiChannelCount> power_on_controllers{};
  std::array<int, MidiChannelCount> power_on_bend_range{};
  double sample_rate = 44100.0;
  std::uint64_t frames_rendered = 0;
  // When each voice's note started, in rendered frames. FluidSynth reuses
  // its voices; an entry counts while the voice still carries its note id.
  struct Start {
    unsigned id;
    std::uint64_t frame;
  };
  std::unordered_map<const fluid_voice_t*, Start> starts;
  Tremolos tremolos;

  // Seconds since the voice's note started; nullopt when not known.
  std::optional<double> Age(fluid_voice_t* voice) const {
    const auto found = starts.find(voice);
    if (found == starts.end() || found->second.id != fluid_voice_get_id(voice)) return std::nullopt;
    return static_cast<double>(frames_rendered - found->second.frame) / sample_rate;
  }

  // FluidSynth passes what is written straight into its voices
  // (fluid_voice_gen_set, fluid_voice_update_param) on to its renderer only
  // when one of its own API calls returns; until then the voices sound as
  // before. Any call does it, so a cheap one follows every batch of writes.
  void Commit() { fluid_synth_get_active_voice_count(synth.get()); }

  void MoveTremolos(std::size_t frames) {
    tremolos.Advance(frames, sample_rate, [this](fluid_voice_t* voice) { return Age(voice); });
  }

  // The value of generator g the card adds on the channel, through
  // FluidSynth's own channel offsets (0 when none is set).
  float AddedOffset(int channel, int g) const {
    if (!ValidChannel(channel)) return 0.0f;
    const auto& value = channel_generators[static_cast<std::size_t>(channel)][static_cast<std::size_t>(g)];
    return value && value->apply == NrpnApply::Add ? value->value : 0.0f;
  }

  std::span<fluid_voice_t* const> PlayingVoices() {
    std::fill(voice_buffer.begin(), voice_buffer.end(), nullptr);
    fluid_synth_get_voicelist(synth.get(), voice_buffer.data(), static_cast<int>(voice_buffer.size()) - 1, -1);
    const auto end = std::find(voice_buffer.begin(), voice_buffer.end(), nullptr);
    return {voice_buffer.data(), static_cast<std::size_t>(end - voice_buffer.begin())};
  }
};

namespace {

// SoundFont 2 generators of the LFO delays.
constexpr int ModLfoDelay = 21;
constexpr int VibLfoDelay = 23;

// FluidSynth holds an LFO still while the voice is younger than its delay,
// even when the LFO has run already. A delay that is over stays over: a new
// one only reaches voices whose LFO is still waiting.
bool LfoDelayOver(fluid_voice_t* voice, int generator, std::optional<double> age) {
  if ((generator != ModLfoDelay && generator != VibLfoDelay) || !age) return false;
  const double timecents = std::clamp(static_cast<double>(fluid_voice_gen_get(voice, generator)), -12000.0, 5000.0);
  return *age >= std::exp2(timecents / 1200.0);
}

// Replaces the voice's own value of the generator; the synthesis
// parameters that depend on it follow (with the next Commit).
void ReplaceGenerator(fluid_voice_t* voice, const NrpnGenerator& g) {
  fluid_voice_gen_set(voice, g.generator, g.value);
  fluid_voice_update_param(voice, g.generator);
}

bool Replaces(const std::optional<NrpnGenerator>& value) {
  return value && value->apply == NrpnApply::Replace;
}

}  // namespace

// --- Fonts ------------------------------------------------------------------

Synthesizer::Font::Font(Font&& other) noexcept : owner_(other.owner_), id_(other.id_) { other.owner_ = nullptr; }

Synthesizer::Font& Synthesizer::Font::operator=(Font&& other) noexcept {
  if (this != &other) {
    Release();
    owner_ = other.owner_;
    id_ = other.id_;
    other.owner_ = nullptr;
  }
  return *this;
}

Synthesizer::Font::~Font() { Release(); }

void Synthesizer::Font::Release() {
  if (owner_ != nullptr) owner_->Unload(id_);
  owner_ = nullptr;
}

// --- Set-up -------------------------------------------------------------------

Synthesizer::Synthesizer(const Config& config)
    : impl_(std::make_unique<Impl>(static_cast<std::size_t>(std::max(config.polyphony, 1)))) {
  SetUpLogging();
  impl_->settings.reset(new_fluid_settings());
  if (!impl_->settings) throw std::runtime_error("FluidSynth settings cannot be made");
  fluid_settings_t* s = impl_->settings.get();
  fluid_settings_setnum(s, "synth.sample-rate", config.sample_rate);
  fluid_settings_setint(s, "synth.polyphony", config.polyphony);
  fluid_settings_setnum(s, "synth.gain", config.gain * HeadroomGain());
  fluid_settings_setint(s, "synth.midi-channels", MidiChannelCount);
  fluid_settings_setint(s, "synth.audio-channels", 1);
  fluid_settings_setint(s, "synth.effects-groups", 1);
  fluid_settings_setint(s, "synth.reverb.active", 1);
  fluid_settings_setint(s, "synth.chorus.active", 1);
  // The chorus unit as a plain tap: one voice that does not sweep passes the
  // chorus send on at its own level (within 0.1 dB) on the left chorus
  // buffer, inverted on the right. Set as settings, it stays so through a
  // reset.
  fluid_settings_setint(s, "synth.chorus.nr", 1);
  fluid_settings_setnum(s, "synth.chorus.level", 1.0);
  fluid_settings_setnum(s, "synth.chorus.depth", 0.0);
  // The whole bank is read at load time, so loads from memory are complete
  // when the load returns; banks are not locked into RAM.
  fluid_settings_setint(s, "synth.dynamic-sample-loading", 0);
  fluid_settings_setint(s, "synth.lock-memory", 0);
  impl_->synth.reset(new_fluid_synth(s));
  if (!impl_->synth) throw std::runtime_error("FluidSynth cannot be started");

  fluid_sfloader_t* loader = new_fluid_defsfloader(s);
  if (loader == nullptr) throw std::runtime_error("FluidSynth SoundFont loader cannot be made");
  fluid_sfloader_set_callbacks(loader, LoaderOpen, LoaderRead, LoaderSeek, LoaderTell, LoaderClose);
  fluid_synth_add_sfloader(impl_->synth.get(), loader);  // the synth owns it from here

  for (int channel = 0; channel < MidiChannelCount; ++channel) {
    auto& controllers = impl_->power_on_controllers[static_cast<std::size_t>(channel)];
    for (int c = 0; c < ControllerCount; ++c) {
      fluid_synth_get_cc(impl_->synth.get(), channel, c, &controllers[static_cast<std::size_t>(c)]);
    }
    fluid_synth_get_pitch_wheel_sens(impl_->synth.get(), channel,
                                     &impl_->power_on_bend_range[static_cast<std::size_t>(channel)]);
  }

  impl_->voice_buffer.assign(static_cast<std::size_t>(config.polyphony) + 1, nullptr);
  impl_->sample_rate = config.sample_rate;
  impl_->starts.reserve(static_cast<std::size_t>(config.polyphony));
}

Synthesizer::~Synthesizer() = default;

std::optional<Synthesizer::Font> Synthesizer::LoadFile(const std::filesystem::path& path) {
  const int id = fluid_synth_sfload(impl_->synth.get(), path.c_str(), 0);
  if (id == FLUID_FAILED) return std::nullopt;
  return Font(this, id);
}

std::optional<Synthesizer::Font> Synthesizer::LoadBytes(std::vector<std::byte> soundfont) {
  const MemoryFontName name(std::move(soundfont));
  const int id = fluid_synth_sfload(impl_->synth.get(), name.name().c_str(), 0);
  if (id == FLUID_FAILED) return std::nullopt;
  return Font(this, id);
}

void Synthesizer::Unload(int id) { fluid_synth_sfunload(impl_->synth.get(), id, 0); }

bool Synthesizer::Select(int channel, int font_id, int bank, int program) {
  if (!ValidChannel(channel)) return false;
  if (fluid_synth_program_select(impl_->synth.get(), channel, font_id, bank, program) == FLUID_OK) return true;
  Unselect(channel);
  return false;
}

void Synthesizer::Unselect(int channel) {
  if (ValidChannel(channel)) fluid_synth_unset_program(impl_->synth.get(), channel);
}

// --- MIDI ---------------------------------------------------------------------

void Synthesizer::NoteOn(int channel, int key, int velocity) {
  if (!ValidChannel(channel)) return;
  // Note ids only grow, so the voices of this note are those newer than
  // every voice that was playing before it.
  std::optional<unsigned> newest_before;
  for (fluid_voice_t* v : impl_->PlayingVoices()) {
    const unsigned id = fluid_voice_get_id(v);
    if (!newest_before || id > *newest_before) newest_before = id;
  }
  if (fluid_synth_noteon(impl_->synth.get(), channel, key, velocity) != FLUID_OK || velocity == 0) return;

  // The added values are in the voices already: FluidSynth starts each voice
  // with its channel's offsets. The replacing ones are written in now, and
  // reach the renderer before it renders the note's first sample.
  const auto& values = impl_->channel_generators[static_cast<std::size_t>(channel)];
  const bool replacing = std::any_of(values.begin(), values.end(), Replaces);
  for (fluid_voice_t* v : impl_->PlayingVoices()) {
    if (fluid_voice_get_channel(v) != channel || fluid_voice_get_key(v) != key) continue;
    if (newest_before && fluid_voice_get_id(v) <= *newest_before) continue;
    impl_->starts[v] = {fluid_voice_get_id(v), impl_->frames_rendered};
    if (replacing) {
      for (const auto& value : values) {
        if (Replaces(value)) ReplaceGenerator(v, *value);
      }
    }
    impl_->tremolos.Start(v);
  }
  impl_->Commit();
}

void Synthesizer::NoteOff(int channel, int key) {
  if (ValidChannel(channel)) fluid_synth_noteoff(impl_->synth.get(), channel, key);
}

void Synthesizer::ControlChange(int channel, int controller, int value) {
  if (ValidChannel(channel)) fluid_synth_cc(impl_->synth.get(), channel, controller, value);
}

void Synthesizer::PitchBend(int channel, int value) {
  if (ValidChannel(channel)) fluid_synth_pitch_bend(impl_->synth.get(), channel, value);
}

void Synthesizer::ChannelPressure(int channel, int value) {
  if (ValidChannel(channel)) fluid_synth_channel_pressure(impl_->synth.get(), channel, value);
}

void Synthesizer::KeyPressure(int channel, int key, int value) {
  if (ValidChannel(channel)) fluid_synth_key_pressure(impl_->synth.get(), channel, key, value);
}

void Synthesizer::AllSoundsOff() { fluid_synth_all_sounds_off(impl_->synth.get(), -1); }

void Synthesizer::SystemReset() {
  fluid_synth_system_reset(impl_->synth.get());
  for (int c = 0; c < MidiChannelCount; ++c) ClearChannelGenerators(c);
}

// FluidSynth's system reset would do all this, but it also empties the
// reverb and chorus lines, which belong to the card's effects engine, not to
// MIDI. So the channels are put back one by one, through what a MIDI message
// can have changed.
void Synthesizer::ResetChannels() {
  fluid_synth_t* s = impl_->synth.get();
  // Omni and mono mode (controllers 124..127) live in the basic channels.
  fluid_synth_reset_basic_channel(s, -1);
  fluid_synth_set_basic_channel(s, 0, FLUID_CHANNEL_MODE_OMNION_POLY, MidiChannelCount);
  for (int channel = 0; channel < MidiChannelCount; ++channel) {
    const auto index = static_cast<std::size_t>(channel);
    fluid_synth_all_sounds_off(s, channel);
    ClearChannelGenerators(channel);
    // Pedals, pressures, pitch bend, the parameter numbers and FluidSynth's
    // channel offsets (fine and coarse tuning, its own NRPNs).
    fluid_synth_cc(s, channel, CcResetAllControllers, 0);
    // What reset all controllers leaves alone: volume, pan, bank, effect
    // sends, sound controllers.
    for (int c = 0; c < ControllerCount; ++c) {
      const int power_on = impl_->power_on_controllers[index][static_cast<std::size_t>(c)];
      int now = power_on;
      if (!HoldsPlainValue(c) || power_on > 127) continue;
      if (fluid_synth_get_cc(s, channel, c, &now) == FLUID_OK && now != power_on) fluid_synth_cc(s, channel, c, power_on);
    }
    fluid_synth_pitch_wheel_sens(s, channel, impl_->power_on_bend_range[index]);
    fluid_synth_deactivate_tuning(s, channel, 0);
  }
}

// --- Channel sound parameters ------------------------------------------------------
//
// FluidSynth's own channel generators (fluid_synth_set_gen) are offsets added
// to what each zone of the preset gives. Most of the card's values replace
// the preset's generator instead, and one offset per channel cannot do that
// for a preset whose zones differ, so those are written into each voice's
// generator: into the channel's sounding voices when the value arrives, and
// into every voice of a note as it starts (NoteOn). The initial pitch is
// added to each zone's tuning, which is exactly what FluidSynth's channel
// offset does, for sounding and later notes alike. Modulators (velocity to
// cutoff, the wheels, controllers) keep adding to the value, as they add to
// the preset's.
//
// Every value reaches the voices while they play. What a voice does with it
// is FluidSynth's: pitch, filter, LFO rates and depths and the sends change
// at once; an envelope or LFO takes a new delay, attack, hold, decay or
// sustain for the stages it has not finished (a shorter time than already
// passed ends the stage now), and a release time at note-off. A stage the
// voice has finished is not taken up again, so a sustain level changes
// nothing for a note that has reached its sustain, and a delay nothing for an
// LFO that is running.

void Synthesizer::SetChannelGenerator(int channel, const NrpnGenerator& value) {
  if (!ValidChannel(channel) || value.generator < 0 || value.generator >= GeneratorCount) return;
  impl_->channel_generators[static_cast<std::size_t>(channel)][static_cast<std::size_t>(value.generator)] = value;
  if (value.apply == NrpnApply::Add) {
    fluid_synth_set_gen(impl_->synth.get(), channel, value.generator, value.value);
    return;
  }
  for (fluid_voice_t* v : impl_->PlayingVoices()) {
    if (fluid_voice_get_channel(v) != channel || LfoDelayOver(v, value.generator, impl_->Age(v))) continue;
    if (value.generator == LfoToVolumeGenerator) {
      impl_->tremolos.SetDepth(v, value.value);
      continue;
    }
    ReplaceGenerator(v, value);
  }
  impl_->Commit();
}

void Synthesizer::ClearChannelGenerators(int channel) {
  if (!ValidChannel(channel)) return;
  auto& values = impl_->channel_generators[static_cast<std::size_t>(channel)];
  for (const auto& value : values) {
    if (value && value->apply == NrpnApply::Add) {
      fluid_synth_set_gen(impl_->synth.get(), channel, value->generator, 0.0f);
    }
  }
  values = {};
}

std::array<std::optional<NrpnGenerator>, GeneratorCount> Synthesizer::ChannelGenerators(int channel) const {
  if (!ValidChannel(channel)) return {};
  return impl_->channel_generators[static_cast<std::size_t>(channel)];
}

// --- Effects --------------------------------------------------------------------------

void Synthesizer::SetReverb(const ReverbSettings& r) {
  fluid_synth_t* s = impl_->synth.get();
  fluid_synth_set_reverb_group_roomsize(s, -1, r.room_size);
  fluid_synth_set_reverb_group_damp(s, -1, r.damping);
  fluid_synth_set_reverb_group_width(s, -1, r.width);
  fluid_synth_set_reverb_group_level(s, -1, r.level);
}

// --- Rendering --------------------------------------------------------------------------

void Synthesizer::Render(std::size_t frames, const std::array<float*, 6>& buffers) {
  for (float* b : buffers) std::fill(b, b + frames, 0.0f);
  // While the card moves voices' levels, it renders in the steps it moves them.
  const std::size_t step = impl_->tremolos.Empty() ? frames : TremoloFrames;
  for (std::size_t done = 0; done < frames; done += step) {
    const auto n = std::min(step, frames - done);
    if (!impl_->tremolos.Empty()) {
      impl_->MoveTremolos(n);
      impl_->Commit();
    }
    float* dry[2] = {buffers[0] + done, buffers[1] + done};
    float* fx[4] = {buffers[2] + done, buffers[3] + done, buffers[4] + done, buffers[5] + done};
    fluid_synth_process(impl_->synth.get(), static_cast<int>(n), 4, fx, 2, dry);
    impl_->frames_rendered += n;
  }
}

std::vector<VoiceState> Synthesizer::Voices() const {
  std::vector<VoiceState> voices;
  for (fluid_voice_t* v : impl_->PlayingVoices()) {
    VoiceState state;
    state.id = fluid_voice_get_id(v);
    state.channel = fluid_voice_get_channel(v);
    state.key = fluid_voice_get_key(v);
    state.velocity = fluid_voice_get_velocity(v);
    state.on = fluid_voice_is_on(v) != 0;
    for (int g = 0; g < GeneratorCount; ++g) {
      state.generators[static_cast<std::size_t>(g)] = fluid_voice_gen_get(v, g) + impl_->AddedOffset(state.channel, g);
    }
    // The card's own share of the voice's level: the headroom, and the
    // tremolo it moves in place of FluidSynth's.
    state.generators[AttenuationGenerator] -= VolumeHeadroomCb;
    if (const auto taken = impl_->tremolos.Of(v)) {
      state.generators[LfoToVolumeGenerator] = taken->depth;
      state.generators[AttenuationGenerator] = taken->attenuation;
    }
    voices.push_back(state);
  }
  return voices;
}

int Synthesizer::ActiveVoiceCount() const { return fluid_synth_get_active_voice_count(impl_->synth.get()); }

}  // namespace vantel::vcard
