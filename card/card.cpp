/*
 * Turns effect, equaliser and mixer requests into port accesses. The preset loaders only copy a
 * table into the current block, and nothing reaches the chip until ApplyReverb or ApplyChorus
 * sends it. ApplyEqualizer patches the engine image and sends it, and ResetEffectsEngine ends by
 * sending that same image, so an equaliser setting outlives a reset. Both also overwrite reverb
 * and chorus registers, so the current blocks must be applied again afterwards. Mixer calls use
 * separate ports and share only the mixer's index register.
 */
#include "card/card.hpp"

#include <cstddef>

namespace vantel::card {

namespace {

bool IsPresetType(int type) { return type >= 0 && type < static_cast<int>(PresetCount); }
bool IsEqualizerSetting(int value) { return value >= 0 && value < EqualizerSettingCount; }

// Converts a sample count to clock time: 4410 samples at 44100 a second give 100 ms.
std::chrono::steady_clock::duration SamplesDuration(std::uint16_t n) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(static_cast<double>(n) / SampleRate));
}

}  // namespace

Card::Card(io::PortIo& ports, Clock clock) : ports_(&ports), clock_(std::move(clock)) {}

// --- Primitives -------------------------------------------------------------

void Card::EmuWrite16(std::uint16_t pointer, std::uint16_t port, std::uint16_t value) {
  // The pointer register selects what the data port reaches, so both writes stay under one guard.
  // Callers such as ApplyReverb already hold a guard of their own, so guards must nest.
  const io::InterruptsDisabled masked(*ports_);
  ports_->Out16(Relocated(EmuPointer), pointer);
  ports_->Out16(Relocated(port), value);
}

void Card::EmuWrite32(std::uint16_t pointer, std::uint16_t port, std::uint32_t value) {
  const io::InterruptsDisabled masked(*ports_);
  const std::uint16_t low_port = Relocated(port);
  ports_->Out16(Relocated(EmuPointer), pointer);
  // The low word goes to the port itself and the high word to port + 2: 0x12345678 is sent as
  // 0x5678, then 0x1234.
  ports_->Out16(low_port, static_cast<std::uint16_t>(value & 0xFFFF));
  ports_->Out16(static_cast<std::uint16_t>(low_port + 2), static_cast<std::uint16_t>(value >> 16));
}

std::uint16_t Card::EmuRead16(std::uint16_t pointer, std::uint16_t port) {
  const io::InterruptsDisabled masked(*ports_);
  ports_->Out16(Relocated(EmuPointer), pointer);
  return ports_->In16(Relocated(port));
}

// With no chip at EmuBase the counter reads the same forever, so the wait is
// bounded twice: by how long the counter may stand still, and by how long n
// samples take plus the same margin (a counter that creeps is no better).
WaitResult Card::EmuWaitSamples(std::uint16_t n) {
  const auto read_counter = [this] { return EmuRead16(SampleCounterRegister.pointer, SampleCounterRegister.port); };
  const std::uint16_t t0 = read_counter();
  const auto start = clock_();
  const auto give_up = start + SamplesDuration(n) + SampleWaitLimit;
  auto last_move = start;
  std::uint16_t last = t0;
  for (;;) {
    const std::uint16_t t = read_counter();
    // The 16-bit difference survives a counter wrap: from t0 = 65530 to t = 4 it is 10. This test
    // precedes the time checks, so a count reached late is still Reached, and n = 0 succeeds on
    // the first pass.
    if (static_cast<std::uint16_t>(t - t0) >= n) return WaitResult::Reached;
    const auto now = clock_();
    if (t != last) {
      last = t;
      last_move = now;
    }
    if (now - last_move >= SampleWaitLimit || now >= give_up) return WaitResult::TimedOut;
  }
}

// --- Effects ----------------------------------------------------------------

bool Card::LoadReverbPreset(int type) {
  if (!IsPresetType(type)) return false;
  CurrentReverb = ReverbPresets[static_cast<std::size_t>(type)];
  return true;
}

bool Card::LoadChorusPreset(int type) {
  if (!IsPresetType(type)) return false;
  CurrentChorus = ChorusPresets[static_cast<std::size_t>(type)];
  return true;
}

void Card::ApplyReverb() {
  // Held over the whole block as well as each write, so the registers change as one group.
  const io::InterruptsDisabled masked(*ports_);
  for (std::size_t i = 0; i < ReverbWordCount; ++i) {
    EmuWrite16(ReverbRegisters[i].pointer, ReverbRegisters[i].port, CurrentReverb[i]);
  }
}

void Card::ApplyChorus() {
  const io::InterruptsDisabled masked(*ports_);
  for (std::size_t i = 0; i < ChorusWordCount; ++i) {
    EmuWrite16(ChorusRegisters.words[i].pointer, ChorusRegisters.words[i].port, CurrentChorus.words[i]);
  }
  for (std::size_t i = 0; i < ChorusDoublewordCount; ++i) {
    EmuWrite32(ChorusRegisters.doublewords[i].pointer, ChorusRegisters.doublewords[i].port,
               CurrentChorus.doublewords[i]);
  }
}

bool Card::ApplyEqualizer(int bass, int treble) {
  // Both settings are checked before anything is patched, so a refused call leaves the image as it
  // was.
  if (!IsEqualizerSetting(bass) || !IsEqualizerSetting(treble)) return false;
  const auto& bass_row = BassTable[static_cast<std::size_t>(bass)];
  const auto& treble_row = TrebleTable[static_cast<std::size_t>(treble)];

  const io::InterruptsDisabled masked(*ports_);
  // The image is complete before the first word goes out. If a port write throws, the image keeps
  // the new setting and the next full send carries it.
  for (std::size_t i = 0; i < TreblePositions.size(); ++i) engine_image_[TreblePositions[i]] = treble_row[i];
  for (std::size_t i = 0; i < BassPositions.size(); ++i) engine_image_[BassPositions[i]] = bass_row[i];
  // These registers depend on both controls at once: one treble and one bass entry are added, then
  // each position adds its own offset, all modulo 65536.
  const auto s = static_cast<std::uint16_t>(treble_row[8] + bass_row[2]);
  for (const EqualizerSumPosition& sum : EqualizerSumPositions) {
    engine_image_[sum.position] = static_cast<std::uint16_t>(s + sum.offset);
  }
  SendEngineWords(engine_image_, OddChannelBit::Keep);
  EmuWrite16(EqualizerCloseRegister.pointer, EqualizerCloseRegister.port, EqualizerCloseValue);
  return true;
}

WaitResult Card::ResetEffectsEngine() {
  const io::InterruptsDisabled masked(*ports_);
  SendEngineWords(EngineInitA, OddChannelBit::Keep);
  // The result is only remembered for the return value; a timeout does not cut the sequence short.
  const WaitResult settled = EmuWaitSamples(ResetSettleSamples);
  SendEngineWords(EngineInitA, OddChannelBit::Set);
  for (std::uint16_t k = 0; k < ResetClearCount; ++k) {
    EmuWrite32(static_cast<std::uint16_t>(ResetClearFirstPointer + k), EmuData1, 0);
  }
  // From here the patched image replaces the initial table, first with the odd-channel bit set
  // and, after the chorus doublewords, once more without it.
  SendEngineWords(engine_image_, OddChannelBit::Set);
  for (const EmuDoublewordWrite& write : ResetChorusDoublewords) {
    EmuWrite32(write.reg.pointer, write.reg.port, write.value);
  }
  SendEngineWords(engine_image_, OddChannelBit::Keep);
  return settled;
}

void Card::SendEngineWords(const EngineWords& words, OddChannelBit odd_channel_bit) {
  for (std::size_t position = 0; position < EngineWordCount; ++position) {
    const EmuRegister reg = EngineRegister(position);
    const std::uint16_t word =
        odd_channel_bit == OddChannelBit::Set ? WithOddChannelBit(words[position], position) : words[position];
    EmuWrite16(reg.pointer, reg.port, word);
  }
}

// --- Mixer --------------------------------------------------------------------
// The mixer is reached without masking, as on the card: within a deliverable
// the mixer calls come from its one window thread, so nothing can come
// between an index write and its data access.

void Card::MixerWrite(std::uint8_t reg, std::uint8_t value) {
  ports_->Out8(static_cast<std::uint16_t>(SbPort + MixerIndexOffset), reg);
  ports_->Out8(static_cast<std::uint16_t>(SbPort + MixerDataOffset), value);
}

std::uint8_t Card::MixerRead(std::uint8_t reg) {
  ports_->Out8(static_cast<std::uint16_t>(SbPort + MixerIndexOffset), reg);
  return ports_->In8(static_cast<std::uint16_t>(SbPort + MixerDataOffset));
}

bool Card::MixerSetLevel(MixerChannel channel, int level) {
  if (static_cast<std::size_t>(channel) >= MixerChannelCount) return false;
  const MixerChannelRegisters& regs = MixerRegistersOf(channel);
  if (level < 0 || level > regs.max_level) return false;
  // Moves the level to the register's upper bits, leaving zeros below. With a shift of 3, level 20
  // is written as 160, and MixerGetLevel shifts it back to 20.
  const auto byte = static_cast<std::uint8_t>(level << regs.shift);
  MixerWrite(regs.left, byte);
  MixerWrite(regs.right, byte);
  return true;
}

int Card::MixerGetLevel(MixerChannel channel) {
  // An unknown channel yields 0, which the caller cannot tell from a real level of 0.
  if (static_cast<std::size_t>(channel) >= MixerChannelCount) return 0;
  const MixerChannelRegisters& regs = MixerRegistersOf(channel);
  return MixerRead(regs.read_from) >> regs.shift;
}

bool Card::MixerSetGain(int factor) {
  if (factor < 0 || factor > 9) return false;
  // Factors 1, 2, 4 and 8 give 0, 1, 2 and 4, and the last is pulled back to 3. In between, 0 acts
  // as 1, 3 as 2, 5 as 4, and 6, 7 and 9 as 8.
  std::size_t index = static_cast<std::size_t>(factor / 2);
  if (index == 4) index = 3;
  MixerWrite(MixerGainLeft, MixerGainBytes[index]);
  MixerWrite(MixerGainRight, MixerGainBytes[index]);
  return true;
}

int Card::MixerGetGain() {
  // Codes 2 and 4 already equal their factors; only 0 and 6 need translating, to 1 and 8.
  const int code = MixerRead(MixerGainRight) >> 5;
  if (code == 0) return 1;
  if (code == 6) return 8;
  return code;
}

void Card::MixerSwitch(std::uint8_t bits, bool on) {
  const std::uint8_t now = MixerRead(MixerOutputSwitches);
  const auto next = static_cast<std::uint8_t>(on ? now | bits : now & ~bits);
  // MixerRead has left the index on the switch register, so the data byte alone is enough. Another
  // mixer access between the two would send this byte to the wrong register.
  ports_->Out8(static_cast<std::uint16_t>(SbPort + MixerDataOffset), next);
}

void Card::MixerSwitchLine(bool on) { MixerSwitch(MixerLineBits, on); }
void Card::MixerSwitchCD(bool on) { MixerSwitch(MixerCDBits, on); }

Card::MixerSwitches Card::MixerGetSwitches() {
  // A single read supplies both flags, so they describe the same register state.
  const std::uint8_t now = MixerRead(MixerOutputSwitches);
  return {(now & MixerLineBits) != 0, (now & MixerCDBits) != 0};
}

}  // namespace vantel::card
