/*
 * Translates the server's requests into calls on the virtual card and copies the replies into
 * protocol structures. A manager message goes through Manager to Carry, which makes the matching
 * card call, and Manager then adds the card's reason to a failure. Status, Presets, Registers and
 * Wave read the card's state through its query calls. The service keeps no state besides its
 * reference to the card, so thread safety rests on the card itself. Values are narrowed to the
 * protocol's field sizes on the way out, and numbers from clients get their sign back on the way
 * in.
 */
#include "vcard/awe32d/core_card_service.hpp"

#include <cmath>

#include "card/emu8000_tables.hpp"
#include "card/mixer_registers.hpp"
#include "vcard/protocol/manager_calls.hpp"

namespace vantel::vcard::daemon {
namespace {

using protocol::FitText;
using protocol::ManagerAnswer;
using protocol::ManagerRequest;

// The number is kept as it is, so both enums must give each outcome the same value.
AweManResult ResultOf(Result result) { return static_cast<AweManResult>(result); }

// Message parameters are 32-bit; a 16-bit argument arrives sign-extended, so
// -1 stays -1 and fails the card's range checks.
int Signed(std::uint32_t number) { return static_cast<std::int32_t>(number); }

ManagerAnswer Answer(Result result) {
  ManagerAnswer answer;
  answer.result = ResultOf(result);
  return answer;
}

// The text is filled in only on success, cut to the room the caller announced. The caller's own
// index goes back with it.
ManagerAnswer TextAnswerFor(const TextAnswer& text, const protocol::ManagerTextIn& room) {
  ManagerAnswer answer = Answer(text.result);
  if (text.result == Result::Ok) answer.text = FitText(text.text, room.size, room.index);
  return answer;
}

// A channel with no source reports None. The switch has no default, so a compiler can warn when
// PresetSource gains a value that is not mapped here.
protocol::ChannelSource SourceOf(const std::optional<PresetSource>& source) {
  if (!source) return protocol::ChannelSource::None;
  switch (*source) {
    case PresetSource::Emulation: return protocol::ChannelSource::Emulation;
    case PresetSource::EmulationDrums: return protocol::ChannelSource::EmulationDrums;
    case PresetSource::UserBank: return protocol::ChannelSource::UserBank;
    case PresetSource::Single: return protocol::ChannelSource::Single;
    case PresetSource::Wave: return protocol::ChannelSource::Wave;
  }
  return protocol::ChannelSource::None;
}

// Clamps instead of wrapping: -1 becomes 0 and 300 becomes 255, where a bare cast would give 255
// and 44.
std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// Engine-image positions the equaliser patches, in the order the snapshot
// lists their words: the treble ones, the bass ones, the two sums.
std::array<std::size_t, protocol::EqualizerWordCount> EqualizerPositions() {
  // The three tables together must hold exactly EqualizerWordCount entries. Fewer would leave
  // zeros that Registers reads as position 0; more would run past the array.
  std::array<std::size_t, protocol::EqualizerWordCount> positions{};
  std::size_t n = 0;
  for (const std::size_t p : card::TreblePositions) positions[n++] = p;
  for (const std::size_t p : card::BassPositions) positions[n++] = p;
  for (const card::EqualizerSumPosition& sum : card::EqualizerSumPositions) positions[n++] = sum.position;
  return positions;
}

}  // namespace

ManagerAnswer CoreCardService::Manager(const ManagerRequest& request) {
  // The reason is read straight afterwards on the same thread, before another card call of this
  // thread can replace it.
  ManagerAnswer answer = Carry(request);
  // The card keeps the reason per thread: this is this request's own.
  if (answer.result != AWEMAN_OK) answer.reason = card_.LastError();
  return answer;
}

ManagerAnswer CoreCardService::Carry(const ManagerRequest& request) {
  // CheckManagerRequest has made sure the record and text each message
  // uses are there.
  const auto& params = request.params;
  const auto& text = request.text;
  switch (request.message) {
    case AWEMAN_GET_VERSION: {
      const ManagerVersion version = card_.GetVersion();
      ManagerAnswer answer;
      answer.value1 = version.major;
      answer.value2 = version.minor;
      return answer;
    }
    case AWEMAN_GET_DRAM_INFO: {
      const MemoryInfo memory = card_.GetDramInfo();
      ManagerAnswer answer;
      answer.value1 = static_cast<std::int32_t>(memory.total_words);
      answer.value2 = static_cast<std::int32_t>(memory.free_words);
      return answer;
    }
    case AWEMAN_GET_EFFECTS: {
      const EffectTypes effects = card_.GetEffects();
      ManagerAnswer answer;
      // Starts from the caller's record, so fields other than the four set below go back as they
      // came.
      answer.params = *params;
      answer.params->reverb_type = effects.reverb;
      answer.params->chorus_type = effects.chorus;
      answer.params->bass = effects.bass;
      answer.params->treble = effects.treble;
      return answer;
    }
    // Passes on just the two effect types; the message below hands over bass and treble as well.
    case AWEMAN_SET_EFFECTS: return Answer(card_.SetEffects(params->reverb_type, params->chorus_type));
    case AWEMAN_SET_EFFECTS_EQ:
      return Answer(card_.SetEffectsAndEqualizer(params->reverb_type, params->chorus_type, params->bass, params->treble));
    case AWEMAN_GET_SYNTH_BANK: {
      ManagerAnswer answer;
      const int active = card_.GetSynthBank();
      // The index sent back is the active bank's number, not the caller's index as in
      // TextAnswerFor.
      answer.text = FitText(card_.SynthBankName(), text->size, static_cast<std::uint16_t>(active));
      return answer;
    }
    case AWEMAN_SELECT_SYNTH_BANK: return Answer(card_.SelectSynthBank(Signed(request.number1)));
    case AWEMAN_GET_SYNTH_PATH: return TextAnswerFor(card_.GetSynthPath(text->index), *text);
    case AWEMAN_SET_SYNTH_PATH: return Answer(card_.SetSynthPath(text->index, text->text));
    case AWEMAN_LOAD_SBK: return Answer(card_.LoadSbk(Signed(request.number1), text->text));
    case AWEMAN_GET_SBK_INFO: return TextAnswerFor(card_.GetSbkInfo(Signed(request.number1)), *text);
    case AWEMAN_CLEAR_SBK: return Answer(card_.ClearSbk(Signed(request.number1)));
    case AWEMAN_LOAD_INSTRUMENT: {
      // The source packs two numbers, the bank in the high 16 bits and the preset in the low ones:
      // 0x00080010 is bank 8, preset 16.
      const int source_preset = static_cast<int>(text->source & 0xFFFF);
      const int source_bank = static_cast<int>(text->source >> 16);
      // The casts restore the sign of 16-bit fields, as Signed does for the 32-bit numbers: 0xFFFF
      // reaches the card as -1, not as 65535.
      return Answer(card_.LoadInstrument(static_cast<std::int16_t>(params->bank), static_cast<std::int16_t>(params->program),
                                         text->text, source_bank, source_preset));
    }
    case AWEMAN_GET_INSTRUMENT_INFO:
      return TextAnswerFor(card_.GetInstrumentInfo(static_cast<std::int16_t>(params->bank),
                                                   static_cast<std::int16_t>(params->program)),
                           *text);
    case AWEMAN_CLEAR_INSTRUMENT:
      return Answer(card_.ClearInstrument(Signed(request.number1), Signed(request.number2)));
    case AWEMAN_LOAD_WAVE: {
      // Bank and program share one number here: 0x00020005 is bank 2, program 5, and a high half
      // of 0xFFFF is bank -1.
      const auto bank = static_cast<std::int16_t>(request.number1 >> 16);
      const auto program = static_cast<std::int16_t>(request.number1 & 0xFFFF);
      return Answer(card_.LoadWave(bank, program, text->text));
    }
    case AWEMAN_GET_WAVE_INFO: return TextAnswerFor(card_.GetWaveInfo(text->index), *text);
    default: break;
  }
  // Reached by any message without a case above; the card is not called for it.
  ManagerAnswer unknown;
  unknown.result = AWEMAN_ERR_UNKNOWN_MESSAGE;
  return unknown;
}

// Fills in the card's share of the snapshot; the server adds what it knows itself. Each group
// comes from its own card call, so on a playing card the groups can belong to slightly different
// moments.
protocol::StatusSnapshot CoreCardService::Status() {
  protocol::StatusSnapshot status;
  const MemoryInfo memory = card_.GetDramInfo();
  status.total_words = memory.total_words;
  status.free_words = memory.free_words;
  for (const EmulationInfo& e : card_.Emulations()) {
    // The entries here and below are filled by position, so the order must follow the fields of
    // the protocol structures.
    status.emulations.push_back({Byte(e.index), e.name, e.path, e.active, e.loaded, e.description});
  }
  for (const UserBankInfo& b : card_.UserBanks()) {
    status.banks.push_back({Byte(b.bank), b.path, b.description, static_cast<std::uint16_t>(b.preset_count), b.words});
  }
  const std::vector<InstrumentInfo> instruments = card_.Instruments();
  // Counts every instrument, while the list below stops at MaxListedInstruments; a larger count
  // tells the client that the list was cut.
  status.instrument_count = static_cast<std::uint32_t>(instruments.size());
  for (const InstrumentInfo& i : instruments) {
    if (status.instruments.size() == protocol::MaxListedInstruments) break;
    // Any kind other than Wave is reported as Single.
    status.instruments.push_back({Byte(i.bank), Byte(i.program),
                                  i.kind == PresetSource::Wave ? protocol::InstrumentKind::Wave
                                                               : protocol::InstrumentKind::Single,
                                  i.name, i.path, i.words});
  }
  for (const ChannelInfo& c : card_.Channels()) {
    // The entry carries no channel number; a channel is known by its place in the list, which
    // keeps the card's order.
    status.channels.push_back({Byte(c.bank), Byte(c.program), SourceOf(c.source), c.preset_name});
  }
  // Stops at 65535 instead of wrapping to a small count.
  status.active_voices = static_cast<std::uint16_t>(std::min<std::size_t>(card_.Voices().size(), UINT16_MAX));
  return status;
}

protocol::PresetList CoreCardService::Presets(std::uint16_t bank) {
  protocol::PresetList list;
  list.bank = bank;
  // SingleBank itself is still accepted. A higher number gets an error with an empty list, and the
  // bank asked for is returned either way.
  if (bank > SingleBank) {
    list.result = AWEMAN_ERR_BAD_PARAMETER;
    return list;
  }
  for (const ProgramInfo& p : card_.Presets(bank)) list.presets.push_back({Byte(p.program), p.name});
  return list;
}

// Pairs raw register contents with the settings the card decoded from them, so a client can show
// both side by side.
protocol::RegisterSnapshot CoreCardService::Registers() {
  protocol::RegisterSnapshot snapshot;
  const EffectsState effects = card_.Effects();
  snapshot.initialising = effects.initialising;
  snapshot.reverb = effects.reverb_block;
  // -1 stands for no preset; the field is signed so that it survives the cast.
  snapshot.reverb_preset = static_cast<std::int8_t>(effects.reverb_preset.value_or(-1));
  const ReverbSettings& rv = effects.reverb;
  snapshot.reverb_decoded = {rv.room_size, rv.damping, rv.width,        rv.level,
                             rv.echo,      rv.echo_seconds, rv.echo_feedback, rv.ping_pong};
  snapshot.chorus_words = effects.chorus_block.words;
  snapshot.chorus_doublewords = effects.chorus_block.doublewords;
  snapshot.chorus_preset = static_cast<std::int8_t>(effects.chorus_preset.value_or(-1));
  const ChorusSettings& ch = effects.chorus;
  // A negative voice count becomes 0; cast directly, -1 would read as 65535.
  snapshot.chorus_decoded = {static_cast<std::uint16_t>(std::max(ch.voices, 0)),
                             ch.level,
                             ch.speed_hz,
                             ch.depth_ms,
                             ch.echo,
                             ch.delay_seconds,
                             ch.right_extra_seconds,
                             ch.feedback};
  const auto positions = EqualizerPositions();
  for (std::size_t i = 0; i < positions.size(); ++i) {
    // An engine position is first turned into a pointer and port, the pair by which the card's
    // cells are addressed. Word i of the snapshot belongs to entry i of EqualizerPositions.
    const card::EmuRegister reg = card::EngineRegister(positions[i]);
    snapshot.equalizer_words[i] = card_.EmuCell(static_cast<std::uint8_t>(reg.pointer), EmuPortOf(reg.port));
  }
  snapshot.bass = Byte(effects.equalizer.bass);
  snapshot.treble = Byte(effects.equalizer.treble);
  snapshot.bass_db = effects.equalizer.bass_db;
  snapshot.treble_db = effects.equalizer.treble_db;

  for (std::size_t i = 0; i < snapshot.mixer.size(); ++i) {
    // Entry i holds register FirstMixerRegister + i, so the snapshot covers one unbroken range.
    snapshot.mixer[i] = card_.MixerRegister(static_cast<std::uint8_t>(protocol::FirstMixerRegister + i));
  }
  const MixerState mixer = card_.Mixer();
  // Bounded by both arrays, so a difference in length leaves the surplus snapshot entries at their
  // defaults.
  for (std::size_t i = 0; i < snapshot.levels.size() && i < mixer.levels.size(); ++i) {
    snapshot.levels[i] = {Byte(mixer.levels[i][0]), Byte(mixer.levels[i][1])};
  }
  snapshot.output_gain = {Byte(mixer.output_gain[0]), Byte(mixer.output_gain[1])};
  snapshot.line_on = mixer.line_on;
  snapshot.cd_on = mixer.cd_on;
  return snapshot;
}

// Whatever the operation, and even when it fails, the answer ends with the playing state, position
// and length read after it. A client can therefore update its display from any reply.
protocol::WaveAnswer CoreCardService::Wave(const protocol::WaveRequest& request) {
  protocol::WaveAnswer answer;
  switch (request.op) {
    case protocol::WaveOp::Play:
      answer.result = ResultOf(card_.PlayWave(request.path));
      if (answer.result != AWEMAN_OK) answer.reason = card_.LastError();
      break;
    case protocol::WaveOp::Stop: card_.StopWave(); break;
    case protocol::WaveOp::Pause: card_.PauseWave(true); break;
    case protocol::WaveOp::Resume: card_.PauseWave(false); break;
    case protocol::WaveOp::Seek:
      // Infinity and NaN are refused here, since NaN compares false with every limit and could
      // slip through a range check.
      if (std::isfinite(request.seconds)) {
        card_.SeekWave(request.seconds);
      } else {
        answer.result = AWEMAN_ERR_BAD_PARAMETER;
      }
      break;
    // Nothing to do: the state read below is the whole answer.
    case protocol::WaveOp::Query: break;
  }
  answer.playing = card_.WavePlaying();
  answer.position = card_.WavePosition();
  answer.length = card_.WaveLength();
  return answer;
}

// Tests the first character and nothing else: "/banks/a.sbk" is accepted, "a.sbk" and "C:\a.sbk"
// are not. Whether the file exists is not looked at here.
std::optional<std::filesystem::path> ResolveRequestPath(std::string_view name) {
  // A relative name would be taken from the card's own working folder, a
  // DOS name through the card's own environment: neither is the file the
  // caller meant.
  if (name.empty() || name.front() != '/') return std::nullopt;
  return std::filesystem::path(name);
}

std::array<std::string, EmulationCount> DefaultEmulationPaths() { return InstalledEmulationPaths(); }

}  // namespace vantel::vcard::daemon
