#include "vcard/core/synthesizer.hpp"

#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>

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

struct SettingsDeleter {
  void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};
struct SynthDeleter {
  void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); }
};

}  // namespace

struct Synthesizer::Impl {
  std::unique_ptr<fluid_settings_t, SettingsDeleter> settings;
  std::unique_ptr<fluid_synth_t, SynthDeleter> synth;
  std::array<std::array<std::optional<NrpnGenerator>, GeneratorCount>, MidiChannelCount> channel_generators{};
  std::vector<fluid_voice_t*> voice_buffer;  // made once: voice lists are taken on every note

  std::span<fluid_voice_t* const> PlayingVoices() {
    std::fill(voice_buffer.begin(), voice_buffer.end(), nullptr);
    fluid_synth_get_voicelist(synth.get(), voice_buffer.data(), static_cast<int>(voice_buffer.size()) - 1, -1);
    const auto end = std::find(voice_buffer.begin(), voice_buffer.end(), nullptr);
    return {voice_buffer.data(), static_cast<std::size_t>(end - voice_buffer.begin())};
  }
};

namespace {

bool ValidChannel(int channel) { return channel >= 0 && channel < MidiChannelCount; }

void WriteGenerator(fluid_voice_t* voice, const NrpnGenerator& g) {
  if (g.apply == NrpnApply::Replace) {
    fluid_voice_gen_set(voice, g.generator, g.value);
  } else {
    fluid_voice_gen_incr(voice, g.generator, g.value);
  }
  fluid_voice_update_param(voice, g.generator);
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

Synthesizer::Synthesizer(const Config& config) : impl_(std::make_unique<Impl>()) {
  SetUpLogging();
  impl_->settings.reset(new_fluid_settings());
  if (!impl_->settings) throw std::runtime_error("FluidSynth settings cannot be made");
  fluid_settings_t* s = impl_->settings.get();
  fluid_settings_setnum(s, "synth.sample-rate", config.sample_rate);
  fluid_settings_setint(s, "synth.polyphony", config.polyphony);
  fluid_settings_setnum(s, "synth.gain", config.gain);
  fluid_settings_setint(s, "synth.midi-channels", MidiChannelCount);
  fluid_settings_setint(s, "synth.audio-channels", 1);
  fluid_settings_setint(s, "synth.effects-groups", 1);
  fluid_settings_setint(s, "synth.reverb.active", 1);
  fluid_settings_setint(s, "synth.chorus.active", 1);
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

  impl_->voice_buffer.assign(static_cast<std::size_t>(config.polyphony) + 1, nullptr);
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

  const auto& values = impl_->channel_generators[static_cast<std::size_t>(channel)];
  if (std::none_of(values.begin(), values.end(), [](const auto& v) { return v.has_value(); })) return;
  for (fluid_voice_t* v : impl_->PlayingVoices()) {
    if (fluid_voice_get_channel(v) != channel || fluid_voice_get_key(v) != key) continue;
    if (newest_before && fluid_voice_get_id(v) <= *newest_before) continue;
    for (const auto& value : values) {
      if (value) WriteGenerator(v, *value);
    }
  }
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

// --- Channel sound parameters ------------------------------------------------------
//
// FluidSynth's own channel generators (fluid_synth_set_gen) are offsets added
// to what each zone of the preset gives. The card's values replace the
// preset's generator instead, and one offset per channel cannot do that for
// a preset whose zones differ, so the values are written into each voice's
// generator as its note starts (NoteOn) and, for the real-time ones, into the
// channel's sounding voices. Modulators (velocity to cutoff, the wheels,
// controllers) keep adding to the value, as they add to the preset's.

void Synthesizer::SetChannelGenerator(int channel, const NrpnGenerator& value) {
  if (!ValidChannel(channel) || value.generator < 0 || value.generator >= GeneratorCount) return;
  impl_->channel_generators[static_cast<std::size_t>(channel)][static_cast<std::size_t>(value.generator)] = value;
  if (!value.real_time) return;
  for (fluid_voice_t* v : impl_->PlayingVoices()) {
    if (fluid_voice_get_channel(v) == channel) WriteGenerator(v, value);
  }
}

void Synthesizer::ClearChannelGenerators(int channel) {
  if (ValidChannel(channel)) impl_->channel_generators[static_cast<std::size_t>(channel)] = {};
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

void Synthesizer::SetChorus(const ChorusSettings& c) {
  fluid_synth_t* s = impl_->synth.get();
  fluid_synth_set_chorus_group_nr(s, -1, c.voices);
  fluid_synth_set_chorus_group_level(s, -1, c.level);
  fluid_synth_set_chorus_group_speed(s, -1, c.speed_hz);
  fluid_synth_set_chorus_group_depth(s, -1, c.depth_ms);
  fluid_synth_set_chorus_group_type(s, -1, FLUID_CHORUS_MOD_SINE);
}

// --- Rendering --------------------------------------------------------------------------

void Synthesizer::Render(std::size_t frames, const std::array<float*, 6>& buffers) {
  for (float* b : buffers) std::fill(b, b + frames, 0.0f);
  float* dry[2] = {buffers[0], buffers[1]};
  float* fx[4] = {buffers[2], buffers[3], buffers[4], buffers[5]};
  fluid_synth_process(impl_->synth.get(), static_cast<int>(frames), 4, fx, 2, dry);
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
    for (int g = 0; g < GeneratorCount; ++g) state.generators[static_cast<std::size_t>(g)] = fluid_voice_gen_get(v, g);
    voices.push_back(state);
  }
  return voices;
}

int Synthesizer::ActiveVoiceCount() const { return fluid_synth_get_active_voice_count(impl_->synth.get()); }

}  // namespace vantel::vcard
