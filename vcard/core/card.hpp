#pragma once
// The virtual AWE32 as a library: the EMU8000's register file behind its
// pointer and data ports (with the sample counter), the SB16 mixer registers,
// the sample memory and its banks, the card's manager operations (one method
// per manager message), MIDI in and stereo audio out. No process, socket or
// audio device here: whoever owns a Card feeds it port accesses, manager
// requests and MIDI, and pulls rendered audio from it.
//
// Thread-safe: port I/O, MIDI and rendering may come from different threads
// at once. Manager operations run one at a time; the long part of a load
// (reading the file, handing it to the synthesizer) does not hold up MIDI or
// rendering.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "card/emu8000_tables.hpp"
#include "card/mixer_registers.hpp"
#include "platform/io/register_files.hpp"
#include "vcard/core/card_state.hpp"
#include "vcard/core/effects.hpp"
#include "vcard/core/midi_sysex.hpp"
#include "vcard/core/output_stage.hpp"
#include "vcard/core/sound_banks.hpp"
#include "vcard/core/synthesizer.hpp"
#include "vcard/core/wave_voice.hpp"

namespace vantel::vcard {

inline constexpr double CardSampleRate = 44100.0;
inline constexpr unsigned DefaultDramMegabytes = 28;
inline constexpr unsigned MaxDramMegabytes = 2047;  // word counts stay below 2^31
inline constexpr std::uint32_t WordsPerMegabyte = 1024 * 512;

// The card's time base (the sample counter follows it); tests supply their own.
using Clock = std::function<std::chrono::steady_clock::time_point()>;
// Turns a file name as a request gives it into a native path; nullopt when it
// names nothing. Without one, names are native paths already.
using PathResolver = std::function<std::optional<std::filesystem::path>(std::string_view name)>;

// Debian's General MIDI SoundFont (fluid-soundfont-gm) and its GS companion.
inline constexpr const char* FluidR3GmPath = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
inline constexpr const char* FluidR3GsPath = "/usr/share/sounds/sf2/FluidR3_GS.sf2";

// The emulation bank files the card starts with: FluidR3_GM for GM and
// FluidR3_GS for GS where they are installed, nothing else.
std::array<std::string, EmulationCount> InstalledEmulationPaths();

struct CardConfig {
  std::uint16_t emu_base = card::DefaultEmuBase;
  std::uint16_t sb_port = card::DefaultSbPort;
  unsigned dram_megabytes = DefaultDramMegabytes;
  // Bank files of the GM, GS, MT32 and User emulations (empty: none).
  std::array<std::string, EmulationCount> emulation_paths{};
  int active_emulation = 0;
  int polyphony = 128;
  Clock clock = &std::chrono::steady_clock::now;
  PathResolver resolve_path;
};

// --- Manager answers ------------------------------------------------------

struct ManagerVersion {
  std::uint16_t major;
  std::uint16_t minor;
};
// The version this card's manager reports: 1.43, the first with SoundFont 2
// banks and the combined effect/equaliser message.
inline constexpr ManagerVersion CardManagerVersion{1, 43};

struct MemoryInfo {
  std::uint32_t total_words;
  std::uint32_t free_words;
};

struct TextAnswer {
  Result result;
  std::string text;  // empty on failure
};

// --- What the card shows ----------------------------------------------------

struct EffectsState {
  bool initialising = false;  // the engine's initialisation sequence is under way
  card::ReverbBlock reverb_block{};
  std::optional<int> reverb_preset;  // the built-in variation the registers hold
  ReverbSettings reverb;
  card::ChorusBlock chorus_block{};
  std::optional<int> chorus_preset;
  ChorusSettings chorus;
  EqualizerSettings equalizer;
  // What the synthesizer and the output use now (differs from the decoded
  // settings while the engine initialises).
  ReverbSettings applied_reverb;
  ChorusSettings applied_chorus;
  EqualizerSettings applied_equalizer;
};

struct MixerState {
  // Left and right levels: master, voice, MIDI, CD, line 0..31; treble, bass 0..15.
  std::array<std::array<int, 2>, card::MixerChannelCount> levels{};
  std::array<int, 2> output_gain{1, 1};  // 1, 2, 4 or 8
  bool line_on = false;
  bool cd_on = false;
};

struct EmulationInfo {
  int index;
  std::string name;  // "GM", "GS", "MT32", "User"
  std::string path;
  bool active;
  bool loaded;  // its bank file is loaded (the active one only)
  std::string description;
};

struct UserBankInfo {
  int bank;
  std::string path;
  std::string description;
  int preset_count;
  std::uint32_t words;
};

struct InstrumentInfo {
  int bank;
  int program;
  PresetSource kind;  // Single or Wave
  std::string name;
  std::string path;
  std::uint32_t words;
};

struct ProgramInfo {
  int program;
  std::string name;
};

struct ChannelInfo {
  int bank_select = 0;  // the last bank select, used by the next program change
  int bank = 0;
  int program = 0;
  std::optional<PresetSource> source;  // what plays; nullopt: nothing (silent)
  std::string preset_name;
  std::array<std::optional<int>, AweNrpnCount> nrpn{};  // the card NRPN values set (value - 8192)
};

class Card {
 public:
  // Throws std::runtime_error when the synthesizer cannot be started. An
  // emulation bank that cannot be loaded leaves bank 0 silent (LastError
  // says why).
  explicit Card(CardConfig config = {});
  ~Card();
  Card(const Card&) = delete;
  Card& operator=(const Card&) = delete;

  // --- Port I/O on the card's addresses (EMU8000 at emu_base, mixer at
  // sb_port + 4/5); other ports read all ones and ignore writes ---
  std::uint8_t In8(std::uint16_t port);
  std::uint16_t In16(std::uint16_t port);
  void Out8(std::uint16_t port, std::uint8_t value);
  void Out16(std::uint16_t port, std::uint16_t value);

  // --- MIDI in: a short message, status in bits 0-7, data 1 in 8-15, data 2
  // in 16-23 ---
  void SendMidi(std::uint32_t message);
  // Called with every MIDI message the card takes, on the sender's thread,
  // while the card is held: it must not call back into the card.
  void SetMidiMonitor(std::function<void(std::uint32_t)> monitor);
  // A whole System Exclusive message, F0 to F7. GM System On and the GS
  // reset put every channel back as a General MIDI synthesizer starts
  // (programs, controllers, pitch bend, NRPNs, notes off, master volume
  // full), leaving the effects engine, the mixer and the banks as they are;
  // the universal master volume sets the synthesizer's output level. Any
  // other message (the special "AWE32" ones are the driver's), and anything
  // malformed or cut short, changes nothing. The monitor does not see it.
  void SendSysEx(std::span<const std::uint8_t> message);

  // --- Audio out: the next frames at 44 100 Hz, -1..1 ---
  void Render(std::span<float> left, std::span<float> right);
  void RenderInterleaved(std::span<float> stereo_frames);

  // --- Wave output (the mixer's voice channel) ---
  // Plays a wave file; only a regular file is read, and only a wave that the
  // sample memory could hold (one point per frame) is (LastError says why
  // not).
  Result PlayWave(std::string_view file);
  void PlayWave(std::shared_ptr<const WaveClip> clip);
  void StopWave();
  void PauseWave(bool paused);
  bool WavePlaying() const;
  double WavePosition() const;  // seconds
  double WaveLength() const;
  void SeekWave(double seconds);

  // --- Manager operations, one per message ---
  ManagerVersion GetVersion() const;                                     // 309
  MemoryInfo GetDramInfo() const;                                        // 308
  Result SendMidiMessage(std::uint32_t message);                         // 401
  EffectTypes GetEffects() const;                                        // 904
  Result SetEffects(int reverb, int chorus);                             // 905
  Result SetEffectsAndEqualizer(int reverb, int chorus, int bass, int treble);  // 922
  // The active emulation and its name.
  int GetSynthBank() const;                                              // 906
  std::string SynthBankName() const;
  Result SelectSynthBank(int index);                                     // 907
  TextAnswer GetSynthPath(int index) const;                              // 924
  Result SetSynthPath(int index, std::string_view path);                 // 926
  Result LoadSbk(int bank, std::string_view file);                       // 908
  TextAnswer GetSbkInfo(int bank) const;                                 // 909
  Result ClearSbk(int bank);                                             // 910
  // Destination bank 0 means 128.
  Result LoadInstrument(int bank, int program, std::string_view file, int source_bank,
                        int source_preset);                              // 911
  TextAnswer GetInstrumentInfo(int bank, int program) const;             // 912
  Result ClearInstrument(int bank, int program);                         // 913
  Result LoadWave(int bank, int program, std::string_view file);         // 929
  TextAnswer GetWaveInfo(int program) const;                             // 930
  // Why the last manager operation (or wave play) that the calling thread
  // made on this card failed; empty after a success. Kept per thread, so a
  // server thread reads the reason of its own request, whatever other
  // threads asked of the card in between.
  std::string LastError() const;

  // --- Settings ---
  // Fails (NoMemory) when more sample memory is in use than the new size.
  Result SetDramMegabytes(unsigned megabytes);

  // --- What a restart keeps (the daemon saves and restores it) ---
  CardState KeptState() const;
  // Puts the kept state in place as if the card had never stopped; the
  // synthesizer and the output follow with the next rendering.
  void RestoreKeptState(const CardState& state);
  // Moves on with every register write and effect change that may change
  // KeptState() (not with a restore).
  std::uint64_t KeptStateChanges() const { return kept_state_changes_.load(std::memory_order_relaxed); }

  // --- State for inspection ---
  std::uint16_t EmuCell(std::uint8_t pointer, io::EmuPort port) const;
  std::uint32_t EmuCell32(std::uint8_t pointer, io::EmuPort low_port) const;
  std::uint16_t SampleCounter() const;
  std::uint8_t MixerRegister(std::uint8_t index) const;
  // Brings the synthesizer up to the registers first.
  EffectsState Effects();
  MixerState Mixer() const;
  std::vector<EmulationInfo> Emulations() const;
  std::vector<UserBankInfo> UserBanks() const;
  std::vector<InstrumentInfo> Instruments() const;
  // The named programs of bank 0..128 as the manager reports them.
  std::vector<ProgramInfo> Presets(int bank) const;
  std::array<ChannelInfo, MidiChannelCount> Channels() const;
  std::vector<VoiceState> Voices() const;
  // 0..FullMasterVolume; full at power-on, not kept across a restart.
  std::uint16_t MasterVolume() const;

  const CardConfig& Config() const { return config_; }

 private:
  struct ChannelState;

  Result Fail(Result result, std::string message) const;
  Result Fail(const Failure& failure) const { return Fail(failure.result, failure.message); }
  // A load's failure; one for want of memory says how much it needs of the
  // `available` words.
  Result FailLoad(const Failure& failure, std::uint64_t available) const;
  Result Succeed() const;
  std::uint64_t AvailableForSingle(int bank, int program) const;
  std::uint64_t AvailableForWave(int bank, int program) const;
  std::optional<std::filesystem::path> ResolvePath(std::string_view name) const;

  // Everything below runs with state_mutex_ held.
  void NoteKeptStateChange() { kept_state_changes_.fetch_add(1, std::memory_order_relaxed); }
  std::uint16_t ReadEmu(io::EmuPort port) const;
  void WriteEmu(io::EmuPort port, std::uint16_t value);
  void WriteMixer(std::uint8_t value);
  void ResetMixer();
  void PowerOnEffects();
  void WriteReverbPreset(int type);
  void WriteChorusPreset(int type);
  void WriteEqualizer(int bass, int treble);
  void SyncEffects();
  void SyncMixer();
  void RenderLocked(std::span<float> left, std::span<float> right);
  std::uint16_t SampleCounterLocked() const;
  void HandleMidi(std::uint32_t message);
  void HandleController(int channel, int controller, int value);
  void ApplyDataEntry(int channel);
  void SelectProgram(int channel);
  void ReselectChannels();
  void ResetChannels();
  void ResetForGeneralMidi();
  void ApplyMasterVolume(std::size_t frames, const std::array<float*, 6>& buses);
  EffectsState DecodeEffects() const;
  MixerState MixerLocked() const;

  CardConfig config_;
  const std::uint64_t id_;            // tells this card's reasons apart on a thread
  mutable std::mutex manager_mutex_;  // one manager operation at a time
  mutable std::mutex state_mutex_;    // everything below
  // Declared before the banks: the banks' fonts unload from it.
  std::unique_ptr<Synthesizer> synth_;
  SoundBanks banks_;
  io::Emu8000Registers emu_;
  io::Sb16MixerRegisters mixer_;
  std::chrono::steady_clock::time_point started_;
  EffectTypes manager_effects_;
  std::atomic<std::uint64_t> kept_state_changes_{0};
  // The effect registers are decoded when audio is next rendered after a
  // write, so a block of writes is decoded once.
  bool effects_dirty_ = true;
  EffectsState applied_;
  MixerGains gains_;
  std::unique_ptr<OutputStage> output_;
  WaveVoice wave_;
  std::unique_ptr<std::array<ChannelState, MidiChannelCount>> channels_;
  std::uint16_t master_volume_ = FullMasterVolume;
  float master_gain_ = 1.0f;  // what the last rendered frame had
  std::function<void(std::uint32_t)> monitor_;
  std::array<std::vector<float>, 6> buses_;
  std::vector<float> voice_left_;
  std::vector<float> voice_right_;
  std::vector<float> interleave_left_;
  std::vector<float> interleave_right_;
};

}  // namespace vantel::vcard
