/*
 * Runs the virtual card: it takes port accesses, MIDI messages and manager requests, keeps them as
 * register, bank and channel state, and turns that state into audio one block at a time. Register
 * writes change cells and mark the effects as dirty; the next render decodes the registers, passes
 * the result to the synthesizer and output stage, and then mixes. state_mutex_ covers what
 * rendering reads. manager_mutex_ is taken before it and keeps one manager change from overlapping
 * another. Loads read and prepare their files while state_mutex_ is free, then take it to put the
 * result in place and select every channel's program again.
 */
#include "vcard/core/card.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "card/mixer_registers.hpp"

namespace vantel::vcard {

namespace {

constexpr int ProgramCount = 128;
constexpr int UserBankLast = 127;

// Bank 0 and SingleBank both fail this test, so a method that accepts either of them has to check
// for it separately.
bool IsUserBank(int bank) { return bank >= 1 && bank <= UserBankLast; }
bool IsProgram(int program) { return program >= 0 && program < ProgramCount; }
// The preset writers index their tables without a check of their own, so a type from a caller has
// to pass here first. The same holds for IsEqualizerSetting and WriteEqualizer.
bool IsPresetType(int type) { return type >= 0 && type < static_cast<int>(card::PresetCount); }
bool IsEqualizerSetting(int value) { return value >= 0 && value < card::EqualizerSettingCount; }
bool IsEmulation(int index) { return index >= 0 && index < EmulationCount; }

// MIDI controllers the card looks at itself.
constexpr int CcBankSelect = 0;
// Controllers 6, 38 and 98 to 101 work as a group: 98 to 101 choose which parameter is meant, and
// 6 and 38 then carry the high and low seven bits of its value.
constexpr int CcDataEntry = 6;
constexpr int CcDataEntryLsb = 38;
constexpr int CcNrpnLsb = 98;
constexpr int CcNrpnMsb = 99;
constexpr int CcRpnLsb = 100;
constexpr int CcRpnMsb = 101;
constexpr int CcResetAllControllers = 121;

// Register numbers 1..3 on data ports 1 and 2 hold the effects engine (its
// reverb, chorus and equaliser cells and the chorus doublewords).
bool IsEffectCell(std::uint8_t pointer, io::EmuPort port) {
  // The register number is in the pointer's upper three bits and the channel in the lower five, so
  // 0x20 is register 1, channel 0 and 0x7F is register 3, channel 31.
  return pointer >= 0x20 && pointer <= 0x7F && (port == io::EmuPort::Data1 || port == io::EmuPort::Data2);
}

// SB16 level 0..31: 2 dB steps down from 0 dB at 31; 0 is silence.
float LevelGain(int level) {
  // The formula would give -62 dB for level 0, which is still faintly audible, so silence is a
  // case of its own. Level 31 gives 1.0, level 21 gives -20 dB or 0.1, and level 1 gives -60 dB or
  // 0.001.
  if (level <= 0) return 0.0f;
  return static_cast<float>(std::pow(10.0, (level - 31) * 2.0 / 20.0));
}

// SB16 tone 0..15: 2 dB steps around 0 dB at 8.
double ToneDb(int level) { return (level - 8) * 2.0; }

// The gain is in the top two bits, so the factor is 1, 2, 4 or 8. For example 0x80 >> 6 is 2,
// which gives 4.
int GainFactor(std::uint8_t reg) { return 1 << (reg >> 6); }

// Sample points elapsed since `start`, without overflow for any uptime.
std::uint64_t SamplesSince(std::chrono::steady_clock::duration elapsed) {
  // Whole seconds and the remainder are scaled separately, because nanoseconds times the rate
  // would outgrow 64 bits on a long uptime. 2.5 s gives 2 * rate from the whole part and
  // 500,000,000 * rate / 1,000,000,000, half the rate, from the rest.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
  // A clock that has not advanced, or has gone back, counts as zero; a negative value would become
  // a huge number in the unsigned casts below.
  if (ns <= 0) return 0;
  const auto whole = static_cast<std::uint64_t>(ns / 1'000'000'000);
  const auto part = static_cast<std::uint64_t>(ns % 1'000'000'000);
  const auto rate = static_cast<std::uint64_t>(CardSampleRate);
  return whole * rate + part * rate / 1'000'000'000;
}

// --- Why a load does not fit ---

constexpr double BytesPerMegabyte = 1024.0 * 1024.0;

// The direction matters when two figures are shown side by side: NeedAndFree rounds the free
// amount down, so that a message does not promise more room than there is.
enum class Rounding { Nearest, Up, Down };

// Sample memory in megabytes as users count it: to a tenth below 10 MB,
// whole above.
std::string Megabytes(std::uint64_t words, Rounding rounding) {
  // A word is two bytes. 5,000,000 words are 10,000,000 bytes or 9.54 MB, shown as "9.5 MB".
  const double mb = static_cast<double>(words) * 2.0 / BytesPerMegabyte;
  // The step is chosen before rounding, so 9.96 MB rounded to the nearest tenth prints as "10.0
  // MB", while exactly 10 MB prints as "10 MB".
  const double step = mb < 10.0 ? 10.0 : 1.0;
  const double scaled = mb * step;
  const double rounded =
      (rounding == Rounding::Up ? std::ceil(scaled) : rounding == Rounding::Down ? std::floor(scaled) : std::round(scaled)) /
      step;
  char text[32];
  std::snprintf(text, sizeof text, step > 1.0 ? "%.1f" : "%.0f", rounded);
  return std::string(text) + " MB";
}

// What a load needs and what is free, so that the two never read alike:
// rounded to the nearest figure where that tells them apart, else the need
// rounded up and the free memory down.
std::pair<std::string, std::string> NeedAndFree(std::uint64_t needed, std::uint64_t available) {
  // With 9.53 MB needed and 9.51 MB free both figures first read "9.5 MB"; the need is then
  // rounded up to "9.6 MB". As long as the need is the larger amount, its rounded-up figure lies
  // above the rounded-down free one.
  std::pair<std::string, std::string> figures{Megabytes(needed, Rounding::Nearest), Megabytes(available, Rounding::Down)};
  if (figures.first == figures.second) figures.first = Megabytes(needed, Rounding::Up);
  return figures;
}

// The sample memory to start the card with so that `words` fit: the next
// power of two in megabytes, as sample memory comes; nullopt beyond the most
// the card can have.
std::optional<unsigned> DramFor(std::uint64_t words) {
  // Part of a megabyte counts as a whole one before the power of two is sought: 2,600,000 words
  // are 4.96 MB, which becomes 5 and then 8.
  const auto megabytes = static_cast<std::uint64_t>(std::ceil(static_cast<double>(words) * 2.0 / BytesPerMegabyte));
  if (megabytes > MaxDramMegabytes) return std::nullopt;
  std::uint64_t size = 1;
  while (size < megabytes) size *= 2;
  // The doubling may step past the limit if that is no power of two; the limit itself is then the
  // answer, and it is large enough because of the test above.
  return static_cast<unsigned>(std::min<std::uint64_t>(size, MaxDramMegabytes));
}

// Takes everything the card would have to hold at once, not just the new load, since a restart
// with more memory has to fit the rest as well.
std::string DramAdvice(std::uint64_t words_in_all) {
  const std::optional<unsigned> dram = DramFor(words_in_all);
  if (!dram) return "more than the card can have (" + std::to_string(MaxDramMegabytes) + " MB)";
  return "start the card with --dram " + std::to_string(*dram);
}

// `needed` words do not fit into the `available` ones of a memory of `total`.
std::string NotEnoughMemory(std::uint64_t needed, std::uint64_t available, std::uint64_t total) {
  // What stays loaded is the total less what the load could use. With 8 MB in all, 3 MB available
  // and 4 MB needed, 5 MB stay, so the advice is worked out for 9 MB and not for 4. The min keeps
  // the unsigned subtraction from wrapping should more be available than the total.
  const std::uint64_t staying = total - std::min(total, available);
  const auto [needs, spare] = NeedAndFree(needed, available);
  return "not enough sample memory: needs " + needs + ", " + spare + " free \u2014 " + DramAdvice(staying + needed);
}

// The reason for the last failure on each thread, with the card it was
// about.
struct ThreadReason {
  // Card ids start at 1, so the 0 of a thread that has seen no failure matches no card.
  std::uint64_t card = 0;
  std::string text;
};
// Each thread has a single slot shared by all cards. A failure on a second card replaces the
// reason of the first, whose LastError on that thread is then empty.
thread_local ThreadReason thread_reason;
// Atomic because cards may be constructed on several threads at once. Uniqueness is all that is
// needed, hence the relaxed increment in the constructor.
std::atomic<std::uint64_t> next_card_id{1};

}  // namespace

std::array<std::string, EmulationCount> InstalledEmulationPaths() {
  std::array<std::string, EmulationCount> paths{};
  // The overload with an error code is used so that an unreadable directory does not throw. A file
  // that cannot be confirmed leaves its path empty, and SelectSynthBank later answers an empty
  // path with "no bank file".
  std::error_code error;
  if (std::filesystem::is_regular_file(FluidR3GmPath, error)) paths[0] = FluidR3GmPath;
  if (std::filesystem::is_regular_file(FluidR3GsPath, error)) paths[1] = FluidR3GsPath;
  return paths;
}

// What MIDI has set on one channel. The wanted bank and program are kept apart from the selection
// they led to, so the channel can be resolved again whenever the banks change.
struct Card::ChannelState {
  enum class Parameter { None, Rpn, Nrpn };
  // Holds the last bank select value; it moves to bank at the next program change. Until then the
  // two may differ, and Channels reports both.
  int bank_select = 0;
  int bank = 0;
  int program = 0;
  Parameter parameter = Parameter::None;
  // 127/127 is the MIDI null parameter: nothing is selected until both halves have been sent.
  int nrpn_msb = 127;
  int nrpn_lsb = 127;
  int data_msb = 0;
  int data_lsb = 0;
  // Empty when the wanted bank and program led to no preset the synthesizer could select.
  std::optional<Selection> selection;
  // The last value accepted for each of the card's parameters, kept for Channels to report. An
  // empty entry means the parameter has not been set since the last reset.
  std::array<std::optional<int>, AweNrpnCount> nrpn{};

  // The card's own NRPN is selected: data entry goes to it, not on.
  bool AweNrpnSelected() const {
    // The comparison with AweNrpnCount is also the bounds check for the nrpn array, which
    // ApplyDataEntry indexes with nrpn_lsb.
    return parameter == Parameter::Nrpn && nrpn_msb == AweNrpnMsb && nrpn_lsb < AweNrpnCount;
  }
};

// --- Set-up ---------------------------------------------------------------------

Card::Card(CardConfig config)
    : config_(std::move(config)),
      id_(next_card_id.fetch_add(1, std::memory_order_relaxed)),
      synth_(std::make_unique<Synthesizer>(Synthesizer::Config{CardSampleRate, config_.polyphony, 0.2})),
      banks_(static_cast<std::uint64_t>(std::clamp(config_.dram_megabytes, 0u, MaxDramMegabytes)) * WordsPerMegabyte),
      started_(config_.clock()),
      manager_effects_{4, 2, 5, 5},
      output_(std::make_unique<OutputStage>(CardSampleRate)),
      wave_(CardSampleRate),
      channels_(std::make_unique<std::array<ChannelState, MidiChannelCount>>()) {
  // The buffers get their full size here, and both render loops work in pieces of at most MaxBlock
  // frames, so they need no resizing while audio runs.
  for (auto& bus : buses_) bus.assign(OutputStage::MaxBlock, 0.0f);
  voice_left_.assign(OutputStage::MaxBlock, 0.0f);
  voice_right_.assign(OutputStage::MaxBlock, 0.0f);
  interleave_left_.assign(OutputStage::MaxBlock, 0.0f);
  interleave_right_.assign(OutputStage::MaxBlock, 0.0f);
  ResetMixer();
  PowerOnEffects();
  // The registers are filled first and decoded here, so the synthesizer and output stage have
  // their power-on effects before the first block.
  SyncEffects();
  for (int i = 0; i < EmulationCount; ++i) banks_.SetEmulationPath(i, config_.emulation_paths[static_cast<std::size_t>(i)]);
  // An index out of range falls back to emulation 0, because the value is used below without a
  // further check.
  const int active = IsEmulation(config_.active_emulation) ? config_.active_emulation : 0;
  // Makes the emulation the active one with no bank loaded yet. If its file then fails to load,
  // the card still comes up, with that emulation active and empty.
  banks_.ActivateEmulation(active, std::nullopt);
  // SelectSynthBank ends by selecting the channels' programs, but not when it fails; that step is
  // then made up for here. The reason for the failure stays readable through LastError on the
  // constructing thread.
  if (SelectSynthBank(active) != Result::Ok) {
    const std::lock_guard lock(state_mutex_);
    ReselectChannels();
  }
}

Card::~Card() = default;

// The card comes up with its effects engine initialised the way the card's
// driver leaves it: the engine image (Hall 2, Chorus 3, flat equaliser) and
// the chorus doublewords of the reset sequence.
void Card::PowerOnEffects() {
  for (std::size_t i = 0; i < card::EngineWordCount; ++i) {
    const card::EmuRegister reg = card::EngineRegister(i);
    emu_.SetCell(static_cast<std::uint8_t>(reg.pointer), EmuPortOf(reg.port), card::InitialEngineImage[i]);
  }
  for (const card::EmuDoublewordWrite& w : card::ResetChorusDoublewords) {
    // The low half goes to Data1 and the high half to Data2: 0x12345678 is stored as 0x5678 and
    // 0x1234.
    emu_.SetCell(static_cast<std::uint8_t>(w.reg.pointer), io::EmuPort::Data1, static_cast<std::uint16_t>(w.value));
    emu_.SetCell(static_cast<std::uint8_t>(w.reg.pointer), io::EmuPort::Data2, static_cast<std::uint16_t>(w.value >> 16));
  }
  effects_dirty_ = true;
}

// The mixer's power-on state. The SB16 itself resets its output levels to
// -14 dB and leaves them to the driver; the virtual card has no driver that
// sets them at boot, so they start at full level (31).
void Card::ResetMixer() {
  // Everything is cleared first, so a register not named below reads 0 after a reset.
  for (int r = 0; r < 256; ++r) mixer_.SetRegister(static_cast<std::uint8_t>(r), 0);
  for (card::MixerChannel ch : {card::MixerChannel::Master, card::MixerChannel::Voice, card::MixerChannel::Midi}) {
    const auto& regs = card::MixerRegistersOf(ch);
    // Levels occupy the upper five bits: 31 << 3 is 0xF8, which MixerLocked shifts back to 31 and
    // LevelGain turns into a factor of 1.0.
    mixer_.SetRegister(regs.left, 31 << 3);
    mixer_.SetRegister(regs.right, 31 << 3);
  }
  for (card::MixerChannel ch : {card::MixerChannel::Treble, card::MixerChannel::Bass}) {
    const auto& regs = card::MixerRegistersOf(ch);
    // Tone settings occupy the upper four bits: 8 << 4 is 0x80, read back as 8, which ToneDb makes
    // 0 dB.
    mixer_.SetRegister(regs.left, 8 << 4);
    mixer_.SetRegister(regs.right, 8 << 4);
  }
  mixer_.SetRegister(card::MixerOutputSwitches, 0x1F);
  mixer_.SetRegister(0x3D, 0x15);  // input switches, left
  mixer_.SetRegister(0x3E, 0x0B);  // input switches, right
}

// --- Results ---------------------------------------------------------------------

Result Card::Fail(Result result, std::string message) const {
  // Storing the id with the text lets LastError tell this card's reason from another's. The result
  // is handed back so that callers can fail and return in one statement.
  thread_reason.card = id_;
  thread_reason.text = std::move(message);
  return result;
}

// Clears the reason only if it belongs to this card. Getters such as GetSynthPath end here too, so
// LastError has to be read before the next successful call on the same card and thread.
Result Card::Succeed() const {
  if (thread_reason.card == id_) thread_reason.text.clear();
  return Result::Ok;
}

std::string Card::LastError() const { return thread_reason.card == id_ ? thread_reason.text : std::string(); }

Result Card::FailLoad(const Failure& failure, std::uint64_t available) const {
  // Other failures carry their own message, and a shortage without a word count gives no figures
  // to build one from.
  if (failure.result != Result::NoMemory || failure.needed_words == 0) return Fail(failure);
  std::uint64_t total = 0;
  {
    // Takes the lock itself, so FailLoad is called with state_mutex_ free. The loads that use it
    // hold manager_mutex_, as does SetDramMegabytes, so the total has not changed since they
    // measured their room.
    const std::lock_guard lock(state_mutex_);
    total = banks_.TotalWords();
  }
  return Fail(Result::NoMemory, NotEnoughMemory(failure.needed_words, available, total));
}

// Takes the lock just long enough to read one figure. LoadInstrument passes it on as a limit while
// the file is read, then asks again under the lock before placing the result.
std::uint64_t Card::AvailableForSingle(int bank, int program) const {
  const std::lock_guard lock(state_mutex_);
  return banks_.AvailableForSingle(bank, program);
}

std::uint64_t Card::AvailableForWave(int bank, int program) const {
  const std::lock_guard lock(state_mutex_);
  return banks_.AvailableForWave(bank, program);
}

// An empty name yields no path, which callers report as a file error. Without a resolver in the
// configuration the name is used as it stands.
std::optional<std::filesystem::path> Card::ResolvePath(std::string_view name) const {
  if (name.empty()) return std::nullopt;
  if (config_.resolve_path) return config_.resolve_path(name);
  return std::filesystem::path(name);
}

// --- Port I/O ----------------------------------------------------------------------

std::uint16_t Card::SampleCounterLocked() const {
  // The count wraps every 65,536 samples: 65,540 elapsed samples read as 4. Callers hold
  // state_mutex_.
  return static_cast<std::uint16_t>(SamplesSince(config_.clock() - started_) & 0xFFFF);
}

std::uint16_t Card::ReadEmu(io::EmuPort port) const {
  // The counter is worked out from the clock at the moment of reading; the stored cell behind this
  // pointer is not consulted.
  if (port == io::EmuPort::Data2 && emu_.Selected() == io::EmuSampleCounterPointer) return SampleCounterLocked();
  return emu_.Read(port);
}

void Card::WriteEmu(io::EmuPort port, std::uint16_t value) {
  if (port == io::EmuPort::Data2 && emu_.Selected() == io::EmuSampleCounterPointer) return;  // the counter runs on
  emu_.Write(port, value);
  // Choosing a register alters no cell, so it neither counts as a change of the kept state nor
  // marks the effects.
  if (port == io::EmuPort::Pointer) return;
  NoteKeptStateChange();
  // Rendering does the decoding, so a long run of register writes costs one decode at the next
  // block instead of one per write.
  if (IsEffectCell(emu_.Selected(), port)) effects_dirty_ = true;
}

void Card::WriteMixer(std::uint8_t value) {
  NoteKeptStateChange();
  // Any write to register 0 resets the mixer.
  if (mixer_.Selected() == 0x00) {
    // The value written plays no part in a reset. The index is put back afterwards so that the
    // program finds the same register selected as before.
    const std::uint8_t index = mixer_.Selected();
    ResetMixer();
    mixer_.Select(index);
    return;
  }
  mixer_.Write(value);
}

std::uint8_t Card::In8(std::uint16_t port) {
  const std::lock_guard lock(state_mutex_);
  // A byte read gives the low half of the 16-bit register; the high half takes a word read.
  if (const auto emu = io::DecodeEmuPort(port, config_.emu_base)) return static_cast<std::uint8_t>(ReadEmu(*emu) & 0xFF);
  if (port == config_.sb_port + io::MixerIndexPortOffset) return mixer_.Selected();
  if (port == config_.sb_port + io::MixerDataPortOffset) return mixer_.Read();
  // A port that belongs to neither chip reads as all ones, as on an empty bus.
  return 0xFF;
}

std::uint16_t Card::In16(std::uint16_t port) {
  const std::lock_guard lock(state_mutex_);
  if (const auto emu = io::DecodeEmuPort(port, config_.emu_base)) return ReadEmu(*emu);
  // A word read at the index port takes the data port as its high byte.
  if (port == config_.sb_port + io::MixerIndexPortOffset) {
    return static_cast<std::uint16_t>(mixer_.Selected() | (mixer_.Read() << 8));
  }
  // There is no register above the data port, so the high byte of a word read there is all ones.
  if (port == config_.sb_port + io::MixerDataPortOffset) return static_cast<std::uint16_t>(0xFF00 | mixer_.Read());
  return 0xFFFF;
}

void Card::Out8(std::uint16_t port, std::uint8_t value) {
  const std::lock_guard lock(state_mutex_);
  if (const auto emu = io::DecodeEmuPort(port, config_.emu_base)) {
    // A byte reaches the low half of the 16-bit port only.
    const std::uint16_t old = *emu == io::EmuPort::Pointer ? emu_.Pointer() : emu_.Read(*emu);
    // The port is written as a whole word, so the high byte is taken from the old value: 0x56
    // written over 0x1234 leaves 0x1256.
    WriteEmu(*emu, static_cast<std::uint16_t>((old & 0xFF00) | value));
  } else if (port == config_.sb_port + io::MixerIndexPortOffset) {
    mixer_.Select(value);
  } else if (port == config_.sb_port + io::MixerDataPortOffset) {
    WriteMixer(value);
  }
}

void Card::Out16(std::uint16_t port, std::uint16_t value) {
  const std::lock_guard lock(state_mutex_);
  if (const auto emu = io::DecodeEmuPort(port, config_.emu_base)) {
    WriteEmu(*emu, value);
  } else if (port == config_.sb_port + io::MixerIndexPortOffset) {
    // A word written at the index port selects with its low byte and writes
    // its high byte to the data port.
    mixer_.Select(static_cast<std::uint8_t>(value & 0xFF));
    // Selection has to come first, since WriteMixer acts on the selected register. The word 0xF822
    // selects 0x22 and writes 0xF8; a word with low byte 0 resets the mixer.
    WriteMixer(static_cast<std::uint8_t>(value >> 8));
  } else if (port == config_.sb_port + io::MixerDataPortOffset) {
    WriteMixer(static_cast<std::uint8_t>(value & 0xFF));
  }
}

// --- Effects ---------------------------------------------------------------------------

void Card::WriteReverbPreset(int type) {
  // The type must already be in range, and the caller holds state_mutex_. The cells are set
  // directly by pointer, and the sound follows at the next render through SyncEffects.
  const card::ReverbBlock& block = card::ReverbPresets[static_cast<std::size_t>(type)];
  for (std::size_t i = 0; i < card::ReverbWordCount; ++i) {
    const card::EmuRegister reg = card::ReverbRegisters[i];
    emu_.SetCell(static_cast<std::uint8_t>(reg.pointer), EmuPortOf(reg.port), block[i]);
  }
  effects_dirty_ = true;
}

void Card::WriteChorusPreset(int type) {
  const card::ChorusBlock& block = card::ChorusPresets[static_cast<std::size_t>(type)];
  for (std::size_t i = 0; i < card::ChorusWordCount; ++i) {
    const card::EmuRegister reg = card::ChorusRegisters.words[i];
    emu_.SetCell(static_cast<std::uint8_t>(reg.pointer), EmuPortOf(reg.port), block.words[i]);
  }
  // The chorus has doubleword registers besides its word cells. Both belong to the preset, and
  // each doubleword is split into its low half on Data1 and its high half on Data2.
  for (std::size_t i = 0; i < card::ChorusDoublewordCount; ++i) {
    const auto pointer = static_cast<std::uint8_t>(card::ChorusRegisters.doublewords[i].pointer);
    emu_.SetCell(pointer, io::EmuPort::Data1, static_cast<std::uint16_t>(block.doublewords[i] & 0xFFFF));
    emu_.SetCell(pointer, io::EmuPort::Data2, static_cast<std::uint16_t>(block.doublewords[i] >> 16));
  }
  effects_dirty_ = true;
}

// The equaliser's twelve cells as the program's equaliser routine patches
// them into the engine image.
void Card::WriteEqualizer(int bass, int treble) {
  const auto& bass_row = card::BassTable[static_cast<std::size_t>(bass)];
  const auto& treble_row = card::TrebleTable[static_cast<std::size_t>(treble)];
  // Turns a position in the engine image into its register, so the tables can speak in image
  // positions as PowerOnEffects does.
  const auto set = [this](std::size_t position, std::uint16_t value) {
    const card::EmuRegister reg = card::EngineRegister(position);
    emu_.SetCell(static_cast<std::uint8_t>(reg.pointer), EmuPortOf(reg.port), value);
  };
  for (std::size_t i = 0; i < card::TreblePositions.size(); ++i) set(card::TreblePositions[i], treble_row[i]);
  for (std::size_t i = 0; i < card::BassPositions.size(); ++i) set(card::BassPositions[i], bass_row[i]);
  // One sum from the two rows feeds several cells, each with its own offset, so a change to bass
  // or treble alone still rewrites all of them. The casts keep 16 bits: 0x9000 + 0x8000 is stored
  // as 0x1000.
  const auto s = static_cast<std::uint16_t>(treble_row[8] + bass_row[2]);
  for (const card::EqualizerSumPosition& p : card::EqualizerSumPositions) {
    set(p.position, static_cast<std::uint16_t>(s + p.offset));
  }
  effects_dirty_ = true;
}

EffectsState Card::DecodeEffects() const {
  // Works from the registers alone, so it shows direct port writes as well as manager settings. A
  // preset number is present only if the block matches a built-in one. The applied values are left
  // for Effects to fill in.
  EffectsState state;
  state.initialising = EngineInitialising(emu_);
  state.reverb_block = ReverbBlockOf(emu_);
  state.reverb_preset = MatchReverbPreset(state.reverb_block);
  state.reverb = DecodeReverb(state.reverb_block);
  state.chorus_block = ChorusBlockOf(emu_);
  state.chorus_preset = MatchChorusPreset(state.chorus_block);
  state.chorus = DecodeChorus(state.chorus_block);
  state.equalizer = DecodeEqualizer(emu_);
  return state;
}

// Register writes made while the engine initialises are left alone: the
// synthesizer keeps the effects it had until the sequence has finished.
void Card::SyncEffects() {
  if (!effects_dirty_) return;
  // Cleared even if the engine turns out to be initialising: the next write to an effect cell sets
  // it again, so the sequence is decoded anew as it proceeds.
  effects_dirty_ = false;
  const EffectsState state = DecodeEffects();
  if (state.initialising) return;
  synth_->SetReverb(state.reverb);
  output_->SetEffects(state.reverb, state.chorus, state.equalizer);
  // Remembers what the synthesizer and output stage were last given. The registers can move ahead
  // of this during initialisation, and Effects shows both.
  applied_.applied_reverb = state.reverb;
  applied_.applied_chorus = state.chorus;
  applied_.applied_equalizer = state.equalizer;
}

MixerState Card::MixerLocked() const {
  MixerState state;
  for (std::size_t c = 0; c < card::MixerChannelCount; ++c) {
    const card::MixerChannelRegisters& regs = card::MixerChannels[c];
    // Each channel's level sits in the upper bits of its register, and the shift brings it down:
    // with a shift of 3, 0xF8 gives 31.
    state.levels[c] = {mixer_.Register(regs.left) >> regs.shift, mixer_.Register(regs.right) >> regs.shift};
  }
  state.output_gain = {GainFactor(mixer_.Register(card::MixerGainLeft)), GainFactor(mixer_.Register(card::MixerGainRight))};
  const std::uint8_t switches = mixer_.Register(card::MixerOutputSwitches);
  state.line_on = (switches & card::MixerLineBits) != 0;
  state.cd_on = (switches & card::MixerCDBits) != 0;
  return state;
}

void Card::SyncMixer() {
  const MixerState m = MixerLocked();
  const auto level = [&](card::MixerChannel c) { return m.levels[static_cast<std::size_t>(c)]; };
  MixerGains g;
  for (std::size_t side = 0; side < 2; ++side) {
    g.master[side] = LevelGain(level(card::MixerChannel::Master)[side]);
    g.voice[side] = LevelGain(level(card::MixerChannel::Voice)[side]);
    g.midi[side] = LevelGain(level(card::MixerChannel::Midi)[side]);
    g.output[side] = static_cast<float>(m.output_gain[side]);
    g.treble_db[side] = ToneDb(level(card::MixerChannel::Treble)[side]);
    g.bass_db[side] = ToneDb(level(card::MixerChannel::Bass)[side]);
  }
  // The mixer is compared at every render instead of being marked dirty on writes, so the output
  // stage hears of it only when a gain really differs.
  if (!(g == gains_)) {
    gains_ = g;
    output_->SetMixer(g);
  }
}

// --- Audio -----------------------------------------------------------------------------------

void Card::Render(std::span<float> left, std::span<float> right) {
  // The lock is held for the whole request, so MIDI, port writes and bank changes from other
  // threads take effect between calls and not within one.
  const std::lock_guard lock(state_mutex_);
  RenderLocked(left, right);
}

void Card::RenderLocked(std::span<float> left, std::span<float> right) {
  // Both are brought up to date once, ahead of the loop; since the caller holds the lock, nothing
  // can change them during it.
  SyncEffects();
  SyncMixer();
  // The shorter span decides. With no frames the loop does not run, which also keeps
  // ApplyMasterVolume from dividing by zero.
  const std::size_t frames = std::min(left.size(), right.size());
  const std::array<float*, 6> buses{buses_[0].data(), buses_[1].data(), buses_[2].data(),
                                    buses_[3].data(), buses_[4].data(), buses_[5].data()};
  for (std::size_t done = 0; done < frames;) {
    const std::size_t n = std::min(OutputStage::MaxBlock, frames - done);
    synth_->Render(n, buses);
    // Comes after the synthesizer and before the output stage, and does not touch the voice
    // buffers, so wave playback is independent of the MIDI master volume.
    ApplyMasterVolume(n, buses);
    // The wave player adds to what is in the buffers, so the previous block has to be cleared out
    // first.
    std::fill_n(voice_left_.data(), n, 0.0f);
    std::fill_n(voice_right_.data(), n, 0.0f);
    wave_.MixInto(voice_left_.data(), voice_right_.data(), n);
    output_->Process(n, buses, voice_left_.data(), voice_right_.data(), left.data() + done, right.data() + done);
    done += n;
  }
}

// The master volume scales all the synthesizer gives, dry and effect sends
// alike, ahead of the mixer. A new level is reached over one block, so a
// change does not click.
void Card::ApplyMasterVolume(std::size_t frames, const std::array<float*, 6>& buses) {
  const float target = static_cast<float>(master_volume_) / FullMasterVolume;
  const float from = master_gain_;
  master_gain_ = target;
  // At full volume with no change pending every factor would be 1, so the multiplication is
  // skipped.
  if (from == 1.0f && target == 1.0f) return;
  const float step = (target - from) / static_cast<float>(frames);
  for (float* bus : buses) {
    // Counting from i + 1 makes the last frame land exactly on the target. From 1.0 to 0.5 over
    // four frames the factors are 0.875, 0.75, 0.625 and 0.5, and the next block starts from 0.5.
    for (std::size_t i = 0; i < frames; ++i) bus[i] *= from + step * static_cast<float>(i + 1);
  }
}

void Card::RenderInterleaved(std::span<float> stereo_frames) {
  const std::lock_guard lock(state_mutex_);
  // A frame is two samples, so an odd last sample in the span is left as it was.
  const std::size_t frames = stereo_frames.size() / 2;
  for (std::size_t done = 0; done < frames;) {
    const std::size_t n = std::min(OutputStage::MaxBlock, frames - done);
    // Uses RenderLocked because the lock is already held here; Render would try to take it again.
    // The pieces match the size of the interleave buffers.
    RenderLocked(std::span(interleave_left_.data(), n), std::span(interleave_right_.data(), n));
    for (std::size_t i = 0; i < n; ++i) {
      stereo_frames[2 * (done + i)] = interleave_left_[i];
      stereo_frames[2 * (done + i) + 1] = interleave_right_[i];
    }
    done += n;
  }
}

// --- Wave output ---------------------------------------------------------------------------------

Result Card::PlayWave(std::string_view file) {
  const auto path = ResolvePath(file);
  if (!path) return Fail(Result::File, "cannot find " + std::string(file));
  // The limit is the card's total memory and not what is free, since a played clip does not take
  // room from the banks.
  std::uint64_t memory = 0;
  {
    const std::lock_guard lock(state_mutex_);
    memory = banks_.TotalWords();
  }
  std::shared_ptr<const WaveClip> clip;
  try {
    // The file is read with no lock held, so audio and MIDI go on during a long read.
    clip = std::make_shared<const WaveClip>(ReadWaveFile(*path, memory));
  } catch (const WaveError& e) {
    switch (e.kind()) {
      case WaveError::Kind::TooLarge: {
        const auto [needs, has] = NeedAndFree(e.frames(), memory);
        return Fail(Result::NoMemory, "not enough sample memory to play it: needs " + needs + ", the card has " + has +
                                          " \u2014 " + DramAdvice(e.frames()));
      }
      case WaveError::Kind::Unreadable:
      case WaveError::Kind::NotRegular: return Fail(Result::File, e.what());
      // A format error leaves the switch and gets the general message below, which puts the
      // caller's file name in front.
      case WaveError::Kind::Format: break;
    }
    return Fail(Result::Failed, std::string(file) + ": " + e.what());
  }
  PlayWave(std::move(clip));
  return Succeed();
}

// Plays a clip that is already in memory. It cannot fail and leaves the thread's error text alone;
// the file version above ends with it.
void Card::PlayWave(std::shared_ptr<const WaveClip> clip) {
  const std::lock_guard lock(state_mutex_);
  wave_.Play(std::move(clip));
}

void Card::StopWave() {
  const std::lock_guard lock(state_mutex_);
  wave_.Stop();
}

void Card::PauseWave(bool paused) {
  const std::lock_guard lock(state_mutex_);
  wave_.Pause(paused);
}

bool Card::WavePlaying() const {
  const std::lock_guard lock(state_mutex_);
  return wave_.Playing();
}

double Card::WavePosition() const {
  const std::lock_guard lock(state_mutex_);
  return wave_.Position();
}

double Card::WaveLength() const {
  const std::lock_guard lock(state_mutex_);
  return wave_.Length();
}

void Card::SeekWave(double seconds) {
  const std::lock_guard lock(state_mutex_);
  wave_.Seek(seconds);
}

// --- MIDI ------------------------------------------------------------------------------------------

void Card::SetMidiMonitor(std::function<void(std::uint32_t)> monitor) {
  // The monitor is called by SendMidi with state_mutex_ held. It has to be brief, since rendering
  // waits for the same lock, and it should not call methods of the card that take that lock.
  const std::lock_guard lock(state_mutex_);
  monitor_ = std::move(monitor);
}

void Card::SendMidi(std::uint32_t message) {
  const std::lock_guard lock(state_mutex_);
  // The monitor runs afterwards, so it is told of a message the card has already acted on. System
  // exclusive messages take another way in and do not reach it.
  HandleMidi(message);
  if (monitor_) monitor_(message);
}

void Card::SendSysEx(std::span<const std::uint8_t> message) {
  // Decoding needs nothing from the card, so it happens before the lock; a message that is not
  // recognised is dropped without holding up rendering.
  const std::optional<SynthSysEx> decoded = DecodeSynthSysEx(message);
  if (!decoded) return;
  const std::lock_guard lock(state_mutex_);
  switch (decoded->kind) {
    case SynthSysEx::Kind::GeneralMidiOn:
    case SynthSysEx::Kind::GsReset: ResetForGeneralMidi(); break;
    // Only the target is set here; ApplyMasterVolume moves the actual gain to it over the next
    // block.
    case SynthSysEx::Kind::MasterVolume: master_volume_ = decoded->master_volume; break;
  }
}

void Card::HandleMidi(std::uint32_t message) {
  // The status is the lowest byte, followed by the two data bytes. 0x00643C90 is status 0x90, key
  // 60, velocity 100: a note on channel 0. The masks keep data within 0..127 whatever the upper
  // bits hold.
  const int status = static_cast<int>(message & 0xFF);
  const int d1 = static_cast<int>((message >> 8) & 0x7F);
  const int d2 = static_cast<int>((message >> 16) & 0x7F);
  if (status < 0x80) return;  // a packed message carries its status; no running status
  const int channel = status & 0x0F;
  switch (status & 0xF0) {
    case 0x80: synth_->NoteOff(channel, d1); break;
    // By MIDI convention a note-on with velocity 0 is a note-off.
    case 0x90: d2 == 0 ? synth_->NoteOff(channel, d1) : synth_->NoteOn(channel, d1, d2); break;
    case 0xA0: synth_->KeyPressure(channel, d1, d2); break;
    case 0xB0: HandleController(channel, d1, d2); break;
    case 0xC0: {
      ChannelState& c = (*channels_)[static_cast<std::size_t>(channel)];
      // The pending bank is taken over here, and then both are resolved together. Program and bank
      // are kept even when nothing answers to them.
      c.bank = c.bank_select;
      c.program = d1;
      SelectProgram(channel);
      break;
    }
    case 0xD0: synth_->ChannelPressure(channel, d1); break;
    // The two halves form a 14-bit value whose middle, 8192, means no bend: low 0 and high 64 give
    // exactly that.
    case 0xE0: synth_->PitchBend(channel, d1 | (d2 << 7)); break;
    default:
      if (status == 0xFF) ResetChannels();  // system reset
      break;
  }
}

void Card::HandleController(int channel, int controller, int value) {
  ChannelState& c = (*channels_)[static_cast<std::size_t>(channel)];
  switch (controller) {
    case CcBankSelect:
      // Takes effect with the next program change, as on the card.
      c.bank_select = value;
      // The synthesizer is not told of the bank: SelectProgram gives it the font, bank and program
      // that the card's own lookup found.
      return;
    case CcNrpnMsb:
    case CcNrpnLsb:
      (controller == CcNrpnMsb ? c.nrpn_msb : c.nrpn_lsb) = value;
      // The selection is recorded here and still passed on below, so the synthesizer keeps track
      // of the same parameter for data entries that are not the card's.
      c.parameter = ChannelState::Parameter::Nrpn;
      break;
    case CcRpnMsb:
    case CcRpnLsb:
      // The NRPN numbers stay stored, but data entry now belongs to the RPN and goes to the
      // synthesizer. It takes a new NRPN controller to bring it back to the card.
      c.parameter = ChannelState::Parameter::Rpn;
      break;
    case CcDataEntry:
    case CcDataEntryLsb:
      if (c.AweNrpnSelected()) {
        if (controller == CcDataEntry) {
          c.data_msb = value;
          // A high byte starts a new value, so a low byte left from the previous one must not leak
          // into it. A sender that uses only controller 6 thus gets a complete value; a following
          // controller 38 refines it and applies it again.
          c.data_lsb = 0;
        } else {
          c.data_lsb = value;
        }
        ApplyDataEntry(channel);
        return;  // the card's own parameter: FluidSynth does not see it
      }
      break;
    case CcResetAllControllers:
      // Resets the card's sound parameters to the preset's as well.
      synth_->ClearChannelGenerators(channel);
      // The record of set parameters goes together with the generators just cleared, so that
      // Channels does not report values that no longer sound. The controller is then passed on as
      // well.
      c.nrpn = {};
      c.parameter = ChannelState::Parameter::None;
      c.nrpn_msb = c.nrpn_lsb = 127;
      break;
    default:
      break;
  }
  synth_->ControlChange(channel, controller, value);
}

void Card::ApplyDataEntry(int channel) {
  ChannelState& c = (*channels_)[static_cast<std::size_t>(channel)];
  // Centres the 14-bit value on zero: 64/0 gives 0, 0/0 gives -8192 and 127/127 gives 8191.
  const int value = c.data_msb * 128 + c.data_lsb - 8192;
  // A parameter without a translation changes nothing and is not recorded. The index is in range
  // because HandleController calls this only after AweNrpnSelected.
  if (const auto generator = TranslateAweNrpn(c.nrpn_lsb, value)) {
    c.nrpn[static_cast<std::size_t>(c.nrpn_lsb)] = value;
    synth_->SetChannelGenerator(channel, *generator);
  }
}

void Card::SelectProgram(int channel) {
  ChannelState& c = (*channels_)[static_cast<std::size_t>(channel)];
  // The lookup goes by what the channel asked for, so the same request can lead to another preset
  // after a bank has been loaded or cleared.
  c.selection = banks_.Resolve(channel, c.bank, c.program);
  // If nothing is found or the synthesizer refuses, both sides drop the preset, so Channels does
  // not name one that is not selected. The wanted program stays and is tried again at the next
  // reselection.
  if (!c.selection || !synth_->Select(channel, c.selection->font_id, c.selection->bank, c.selection->program)) {
    c.selection.reset();
    synth_->Unselect(channel);
  }
}

void Card::ReselectChannels() {
  // Follows each change to the banks, under the same lock, so that no block is rendered with
  // channels still pointing at the earlier arrangement.
  for (int channel = 0; channel < MidiChannelCount; ++channel) SelectProgram(channel);
}

void Card::ResetChannels() {
  synth_->SystemReset();
  *channels_ = {};
  // Has to follow the clearing of the channel states, as it selects from their bank and program,
  // both now 0.
  ReselectChannels();
  master_volume_ = FullMasterVolume;
  effects_dirty_ = true;  // the synthesizer's reset also resets its effects
}

// Only what MIDI set is reset: the effects engine's registers, and the
// reverb and chorus the synthesizer has from them, stay as they are (no
// re-decoding, and a tail rings on), as do the mixer and the banks. Bank 0
// program 0 everywhere, which the drum channel resolves to the emulation's
// first kit.
void Card::ResetForGeneralMidi() {
  synth_->ResetChannels();
  *channels_ = {};
  // The synthesizer's reset does not know the card's bank layout, so the presets are chosen again
  // from the cleared channel states.
  ReselectChannels();
  master_volume_ = FullMasterVolume;
}

// --- Manager: version, memory, MIDI, effects ------------------------------------------------------

ManagerVersion Card::GetVersion() const { return CardManagerVersion; }

MemoryInfo Card::GetDramInfo() const {
  const std::lock_guard lock(state_mutex_);
  // Larger amounts are held at INT32_MAX, so the figures also fit a signed 32-bit field.
  const auto clamp = [](std::uint64_t v) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, INT32_MAX)); };
  return {clamp(banks_.TotalWords()), clamp(banks_.FreeWords())};
}

Result Card::SendMidiMessage(std::uint32_t message) {
  SendMidi(message);
  return Result::Ok;
}

// The types the registers hold when they match a built-in variation, else
// the last ones set through the manager; the equaliser as its words decode.
EffectTypes Card::GetEffects() const {
  const std::lock_guard lock(state_mutex_);
  const EffectsState state = DecodeEffects();
  // Starts from the manager's own values and replaces those the registers can confirm. While the
  // engine initialises the registers are in between states, so the manager's values are returned
  // unchanged.
  EffectTypes types = manager_effects_;
  if (!state.initialising) {
    if (state.reverb_preset) types.reverb = static_cast<std::uint16_t>(*state.reverb_preset);
    if (state.chorus_preset) types.chorus = static_cast<std::uint16_t>(*state.chorus_preset);
    types.bass = static_cast<std::uint16_t>(state.equalizer.bass);
    types.treble = static_cast<std::uint16_t>(state.equalizer.treble);
  }
  return types;
}

Result Card::SetEffects(int reverb, int chorus) {
  const std::lock_guard manager(manager_mutex_);
  // Both types are checked before either is written, so a refused call leaves the effects as they
  // were.
  if (!IsPresetType(reverb) || !IsPresetType(chorus)) return Fail(Result::BadParameter, "effect type out of range");
  const std::lock_guard lock(state_mutex_);
  WriteReverbPreset(reverb);
  WriteChorusPreset(chorus);
  NoteKeptStateChange();
  // Kept besides the registers, because later port writes may leave these matching no built-in
  // variation; GetEffects then falls back on this record.
  manager_effects_.reverb = static_cast<std::uint16_t>(reverb);
  manager_effects_.chorus = static_cast<std::uint16_t>(chorus);
  return Succeed();
}

Result Card::SetEffectsAndEqualizer(int reverb, int chorus, int bass, int treble) {
  const std::lock_guard manager(manager_mutex_);
  if (!IsPresetType(reverb) || !IsPresetType(chorus) || !IsEqualizerSetting(bass) || !IsEqualizerSetting(treble)) {
    return Fail(Result::BadParameter, "effect or equaliser setting out of range");
  }
  const std::lock_guard lock(state_mutex_);
  WriteReverbPreset(reverb);
  WriteChorusPreset(chorus);
  // The equaliser patches cells of its own in the engine image; SetEffects leaves that step out
  // and so keeps the current bass and treble.
  WriteEqualizer(bass, treble);
  NoteKeptStateChange();
  manager_effects_ = {static_cast<std::uint16_t>(reverb), static_cast<std::uint16_t>(chorus),
                      static_cast<std::uint16_t>(bass), static_cast<std::uint16_t>(treble)};
  return Succeed();
}

// --- Manager: emulations ------------------------------------------------------------------------------

int Card::GetSynthBank() const {
  const std::lock_guard lock(state_mutex_);
  return banks_.ActiveEmulation();
}

std::string Card::SynthBankName() const { return EmulationNames[static_cast<std::size_t>(GetSynthBank())]; }

Result Card::SelectSynthBank(int index) {
  const std::lock_guard manager(manager_mutex_);
  if (!IsEmulation(index)) return Fail(Result::BadParameter, "emulation out of range");
  std::string given;
  {
    const std::lock_guard lock(state_mutex_);
    // Nothing is reloaded when this emulation is already in place, so channels are not disturbed.
    // The path is copied under the lock because it is used after the lock is released.
    if (banks_.EmulationCurrent(index)) return Succeed();
    given = banks_.EmulationPath(index);
  }
  if (given.empty()) return Fail(Result::Failed, std::string("no bank file for the ") + EmulationNames[index] + " emulation");
  const auto path = ResolvePath(given);
  if (!path) return Fail(Result::File, "cannot find " + given);
  // The slow part runs with state_mutex_ free, so audio continues. Until it has succeeded nothing
  // of the card is changed, and a failure leaves the previous emulation playing.
  Prepared<LoadedBank> prepared = PrepareBank(*synth_, *path, given);
  if (!prepared) return Fail(prepared.failure);
  const std::lock_guard lock(state_mutex_);
  banks_.ActivateEmulation(index, std::move(prepared.value));
  ReselectChannels();
  return Succeed();
}

TextAnswer Card::GetSynthPath(int index) const {
  if (!IsEmulation(index)) return {Fail(Result::BadParameter, "emulation out of range"), {}};
  const std::lock_guard lock(state_mutex_);
  // Gives back the name as it was set, not the resolved path.
  return {Succeed(), banks_.EmulationPath(index)};
}

// A new file for the active emulation is loaded at once (and refused, with
// nothing changed, when it cannot be); for another emulation it is checked
// now and loaded when that emulation is selected.
Result Card::SetSynthPath(int index, std::string_view file) {
  const std::lock_guard manager(manager_mutex_);
  if (!IsEmulation(index)) return Fail(Result::BadParameter, "emulation out of range");
  const auto path = ResolvePath(file);
  if (!path) return Fail(Result::File, "cannot find " + std::string(file));
  bool active = false;
  {
    const std::lock_guard lock(state_mutex_);
    // Still true after the lock is released: the active emulation is changed under manager_mutex_,
    // which this call holds to its end.
    active = banks_.ActiveEmulation() == index;
  }
  if (!active) {
    // Measures the file without loading it into the synthesizer, which is enough to refuse one
    // that cannot be read as a bank.
    const Prepared<std::uint32_t> check = BankWords(*path);
    if (!check) return Fail(check.failure);
    const std::lock_guard lock(state_mutex_);
    banks_.SetEmulationPath(index, std::string(file));
    return Succeed();
  }
  Prepared<LoadedBank> prepared = PrepareBank(*synth_, *path, std::string(file));
  if (!prepared) return Fail(prepared.failure);
  const std::lock_guard lock(state_mutex_);
  // Path and bank change under one lock, so Emulations cannot show the new name with the old bank.
  banks_.SetEmulationPath(index, std::string(file));
  banks_.ActivateEmulation(index, std::move(prepared.value));
  ReselectChannels();
  return Succeed();
}

// --- Manager: user banks --------------------------------------------------------------------------------

Result Card::LoadSbk(int bank, std::string_view file) {
  const std::lock_guard manager(manager_mutex_);
  if (!IsUserBank(bank)) return Fail(Result::BadParameter, "user bank out of range");
  const auto path = ResolvePath(file);
  if (!path) return Fail(Result::File, "cannot find " + std::string(file));
  // Refuse a bank that cannot fit before the synthesizer reads it.
  const Prepared<std::uint32_t> words = BankWords(*path);
  if (!words) return Fail(words.failure);
  // Called with state_mutex_ held.
  const auto no_memory = [&](std::uint64_t needed) {
    return Fail(Result::NoMemory, NotEnoughMemory(needed, banks_.AvailableForUserBank(bank), banks_.TotalWords()));
  };
  {
    const std::lock_guard lock(state_mutex_);
    if (*words.value > banks_.AvailableForUserBank(bank)) return no_memory(*words.value);
  }
  Prepared<LoadedBank> prepared = PrepareBank(*synth_, *path, std::string(file));
  if (!prepared) return Fail(prepared.failure);
  // Declared after the prepared bank, so if the bank is refused here the lock is released before
  // the bank is destroyed.
  const std::lock_guard lock(state_mutex_);
  // The first check went by the size measured from the file; this one goes by the words the
  // prepared bank actually counts.
  if (prepared.value->words > banks_.AvailableForUserBank(bank)) return no_memory(prepared.value->words);
  banks_.PutUserBank(bank, std::move(*prepared.value));
  ReselectChannels();
  return Succeed();
}

TextAnswer Card::GetSbkInfo(int bank) const {
  // Bank 0 answers with the active emulation's description and SingleBank with an empty text. A
  // valid bank with nothing loaded is a success with an empty text, not an error.
  if (bank < 0 || bank > SingleBank) return {Fail(Result::BadParameter, "bank out of range"), {}};
  const std::lock_guard lock(state_mutex_);
  if (bank == 0) {
    const auto& emulation = banks_.EmulationBank();
    return {Succeed(), emulation ? emulation->description : std::string()};
  }
  if (bank == SingleBank) return {Succeed(), {}};
  const auto& user = banks_.UserBank(bank);
  return {Succeed(), user ? user->description : std::string()};
}

Result Card::ClearSbk(int bank) {
  const std::lock_guard manager(manager_mutex_);
  // SingleBank may be cleared here although LoadSbk does not accept it, since single instruments
  // are put there by LoadInstrument.
  if (!IsUserBank(bank) && bank != SingleBank) return Fail(Result::BadParameter, "user bank out of range");
  const std::lock_guard lock(state_mutex_);
  banks_.ClearUserBank(bank);
  ReselectChannels();
  return Succeed();
}

// --- Manager: single instruments and waves -----------------------------------------------------------------

Result Card::LoadInstrument(int bank, int program, std::string_view file, int source_bank, int source_preset) {
  const std::lock_guard manager(manager_mutex_);
  // Bank 0 belongs to the emulation, so an instrument meant for it is kept in SingleBank. The
  // range check comes after this and so sees the replaced number.
  if (bank == 0) bank = SingleBank;
  if (bank < 1 || bank > SingleBank || !IsProgram(program)) return Fail(Result::BadParameter, "bank or program out of range");
  const auto path = ResolvePath(file);
  if (!path) return Fail(Result::File, "cannot find " + std::string(file));
  // The room is passed along so that preparation can refuse an instrument too large for it;
  // FailLoad then quotes the same figure.
  const std::uint64_t room = AvailableForSingle(bank, program);
  Prepared<PreparedInstrument> prepared =
      PreparePreset(*synth_, *path, std::string(file), source_bank, source_preset, room);
  if (!prepared) return FailLoad(prepared.failure, room);
  const std::lock_guard lock(state_mutex_);
  // Asked again under the lock that also covers the placing, so the decision and the change cannot
  // come apart.
  const std::uint64_t available = banks_.AvailableForSingle(bank, program);
  if (prepared.value->bank.words > available) {
    return Fail(Result::NoMemory, NotEnoughMemory(prepared.value->bank.words, available, banks_.TotalWords()));
  }
  banks_.PutSingle(bank, program, std::move(*prepared.value));
  ReselectChannels();
  return Succeed();
}

TextAnswer Card::GetInstrumentInfo(int bank, int program) const {
  if (bank < 0 || bank > SingleBank || !IsProgram(program)) {
    return {Fail(Result::BadParameter, "bank or program out of range"), {}};
  }
  const std::lock_guard lock(state_mutex_);
  return {Succeed(), banks_.InstrumentName(bank, program)};
}

Result Card::ClearInstrument(int bank, int program) {
  const std::lock_guard manager(manager_mutex_);
  // Unlike LoadInstrument this hands bank 0 on as it is, without turning it into SingleBank.
  if (bank < 0 || bank > SingleBank || !IsProgram(program)) return Fail(Result::BadParameter, "bank or program out of range");
  const std::lock_guard lock(state_mutex_);
  banks_.ClearInstrument(bank, program);
  ReselectChannels();
  return Succeed();
}

Result Card::LoadWave(int bank, int program, std::string_view file) {
  const std::lock_guard manager(manager_mutex_);
  // Waves may go to bank 0 directly, so 0 is not replaced here, and SingleBank is refused.
  if (bank < 0 || bank > UserBankLast || !IsProgram(program)) return Fail(Result::BadParameter, "bank or program out of range");
  const auto path = ResolvePath(file);
  if (!path) return Fail(Result::File, "cannot find " + std::string(file));
  const std::uint64_t room = AvailableForWave(bank, program);
  Prepared<PreparedInstrument> prepared = PrepareWave(*synth_, *path, std::string(file), room);
  if (!prepared) return FailLoad(prepared.failure, room);
  const std::lock_guard lock(state_mutex_);
  const std::uint64_t available = banks_.AvailableForWave(bank, program);
  if (prepared.value->bank.words > available) {
    return Fail(Result::NoMemory, NotEnoughMemory(prepared.value->bank.words, available, banks_.TotalWords()));
  }
  banks_.PutWave(bank, program, std::move(*prepared.value));
  ReselectChannels();
  return Succeed();
}

TextAnswer Card::GetWaveInfo(int program) const {
  if (!IsProgram(program)) return {Fail(Result::BadParameter, "program out of range"), {}};
  const std::lock_guard lock(state_mutex_);
  // Waves are looked up by program alone; the entry carries its bank as its first member. A
  // program without a wave gives success with an empty path.
  const auto* wave = banks_.Wave(program);
  return {Succeed(), wave ? wave->second.bank.path : std::string()};
}

// --- Settings ---------------------------------------------------------------------------------------------------

Result Card::SetDramMegabytes(unsigned megabytes) {
  const std::lock_guard manager(manager_mutex_);
  if (megabytes > MaxDramMegabytes) return Fail(Result::BadParameter, "sample memory size out of range");
  const std::lock_guard lock(state_mutex_);
  // The bank store refuses a size below what is in use, and the call then fails without dropping
  // any loaded bank.
  if (!banks_.SetTotalWords(static_cast<std::uint64_t>(megabytes) * WordsPerMegabyte)) {
    return Fail(Result::NoMemory, "more sample memory is in use than that");
  }
  return Succeed();
}

// --- Inspection ----------------------------------------------------------------------------------------------------

std::uint16_t Card::EmuCell(std::uint8_t pointer, io::EmuPort port) const {
  const std::lock_guard lock(state_mutex_);
  // The counter has no stored value worth showing, so inspection computes it just as a port read
  // would.
  if (port == io::EmuPort::Data2 && pointer == io::EmuSampleCounterPointer) return SampleCounterLocked();
  return emu_.Cell(pointer, port);
}

std::uint32_t Card::EmuCell32(std::uint8_t pointer, io::EmuPort low_port) const {
  const std::lock_guard lock(state_mutex_);
  return emu_.Cell32(pointer, low_port);
}

std::uint16_t Card::SampleCounter() const {
  const std::lock_guard lock(state_mutex_);
  return SampleCounterLocked();
}

std::uint8_t Card::MixerRegister(std::uint8_t index) const {
  const std::lock_guard lock(state_mutex_);
  return mixer_.Register(index);
}

CardState Card::KeptState() const {
  const std::lock_guard lock(state_mutex_);
  CardState state;
  // The state holds register cells, mixer registers and the manager's effect types. Banks,
  // channels and the master volume are not part of it.
  for (std::size_t pointer = 0; pointer < state.emu.size(); ++pointer) {
    for (std::size_t i = 0; i < KeptEmuPorts.size(); ++i) {
      state.emu[pointer][i] = emu_.Cell(static_cast<std::uint8_t>(pointer), KeptEmuPorts[i]);
    }
  }
  for (std::size_t r = 0; r < state.mixer.size(); ++r) state.mixer[r] = mixer_.Register(static_cast<std::uint8_t>(r));
  state.manager_effects = manager_effects_;
  return state;
}

void Card::RestoreKeptState(const CardState& state) {
  const std::lock_guard lock(state_mutex_);
  for (std::size_t pointer = 0; pointer < state.emu.size(); ++pointer) {
    for (std::size_t i = 0; i < KeptEmuPorts.size(); ++i) {
      emu_.SetCell(static_cast<std::uint8_t>(pointer), KeptEmuPorts[i], state.emu[pointer][i]);
    }
  }
  // Goes straight to the registers and not through WriteMixer, where a write to register 0 would
  // reset the whole mixer.
  for (std::size_t r = 0; r < state.mixer.size(); ++r) mixer_.SetRegister(static_cast<std::uint8_t>(r), state.mixer[r]);
  const EffectTypes& types = state.manager_effects;
  // The four types are taken together or not at all, so one value out of range leaves the present
  // record standing.
  if (IsPresetType(types.reverb) && IsPresetType(types.chorus) && IsEqualizerSetting(types.bass) &&
      IsEqualizerSetting(types.treble)) {
    manager_effects_ = types;
  }
  // The restored cells reach the synthesizer and output stage at the next render or the next call
  // of Effects.
  effects_dirty_ = true;
}

EffectsState Card::Effects() {
  const std::lock_guard lock(state_mutex_);
  // Pending register changes are applied first, which is why this inspection is not const. Decoded
  // and applied values then differ only while the engine initialises.
  SyncEffects();
  EffectsState state = DecodeEffects();
  state.applied_reverb = applied_.applied_reverb;
  state.applied_chorus = applied_.applied_chorus;
  state.applied_equalizer = applied_.applied_equalizer;
  return state;
}

MixerState Card::Mixer() const {
  const std::lock_guard lock(state_mutex_);
  return MixerLocked();
}

std::vector<EmulationInfo> Card::Emulations() const {
  const std::lock_guard lock(state_mutex_);
  std::vector<EmulationInfo> list;
  for (int i = 0; i < EmulationCount; ++i) {
    // The store holds one emulation bank, that of the active emulation, so the others are listed
    // with their path but as not loaded.
    const bool active = banks_.ActiveEmulation() == i;
    const auto& loaded = banks_.EmulationBank();
    list.push_back({i, EmulationNames[static_cast<std::size_t>(i)], banks_.EmulationPath(i), active,
                    active && loaded.has_value(), active && loaded ? loaded->description : std::string()});
  }
  return list;
}

std::vector<UserBankInfo> Card::UserBanks() const {
  const std::lock_guard lock(state_mutex_);
  std::vector<UserBankInfo> list;
  for (int bank = 1; bank <= UserBankLast; ++bank) {
    const auto& user = banks_.UserBank(bank);
    if (!user) continue;
    int count = 0;
    // Counts the programs the bank has a preset for, which may be fewer than 128.
    for (int p = 0; p < ProgramCount; ++p) count += user->ForProgram(p) ? 1 : 0;
    list.push_back({bank, user->path, user->description, count, user->words});
  }
  return list;
}

std::vector<InstrumentInfo> Card::Instruments() const {
  const std::lock_guard lock(state_mutex_);
  std::vector<InstrumentInfo> list;
  for (const auto& [key, single] : banks_.Singles()) {
    list.push_back({key.first, key.second, PresetSource::Single, single.name, single.bank.path, single.bank.words});
  }
  for (int p = 0; p < ProgramCount; ++p) {
    // Waves are held apart from the single instruments, at most one per program, so they are
    // gathered in a second pass and follow the singles in the list.
    if (const auto* wave = banks_.Wave(p)) {
      list.push_back({wave->first, p, PresetSource::Wave, wave->second.name, wave->second.bank.path,
                      wave->second.bank.words});
    }
  }
  return list;
}

std::vector<ProgramInfo> Card::Presets(int bank) const {
  if (bank < 0 || bank > SingleBank) return {};
  const std::lock_guard lock(state_mutex_);
  std::vector<ProgramInfo> list;
  for (int p = 0; p < ProgramCount; ++p) {
    std::string name = banks_.InstrumentName(bank, p);
    // An empty name stands for a program with no preset, so such programs are left out.
    if (!name.empty()) list.push_back({p, std::move(name)});
  }
  return list;
}

std::array<ChannelInfo, MidiChannelCount> Card::Channels() const {
  const std::lock_guard lock(state_mutex_);
  std::array<ChannelInfo, MidiChannelCount> info{};
  for (std::size_t i = 0; i < info.size(); ++i) {
    const ChannelState& c = (*channels_)[i];
    info[i].bank_select = c.bank_select;
    info[i].bank = c.bank;
    info[i].program = c.program;
    // A channel without a selection keeps the default source and an empty name, while its bank and
    // program still show what was asked for.
    if (c.selection) {
      info[i].source = c.selection->source;
      info[i].preset_name = c.selection->name;
    }
    info[i].nrpn = c.nrpn;
  }
  return info;
}

std::vector<VoiceState> Card::Voices() const {
  const std::lock_guard lock(state_mutex_);
  return synth_->Voices();
}

std::uint16_t Card::MasterVolume() const {
  const std::lock_guard lock(state_mutex_);
  // The level last set through MIDI; the gain in use may still be on its way there until the next
  // block.
  return master_volume_;
}

}  // namespace vantel::vcard
