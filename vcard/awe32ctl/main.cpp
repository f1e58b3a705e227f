// awe32ctl: shows what the virtual AWE32 (awe32d) holds and sends it short
// MIDI messages. Plain, stable text, one item per line (see Usage()).

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/emu8000_tables.hpp"
#include "card/mixer_registers.hpp"
#include "vcard/protocol/client.hpp"
#include "vcard/protocol/socket_path.hpp"

namespace {

namespace protocol = vantel::vcard::protocol;
namespace card = vantel::card;

// The command line is split into an optional socket path and a list of words; Run() picks the
// command from the first word and checks the rest. The status, presets, regs and send commands
// open a connection as a controlling client, make one call and print the typed answer, while
// monitor keeps its connection open and prints events as they arrive. Wrong arguments are reported
// through UsageError() with exit status 2. Connection failures surface as exceptions that main()
// turns into exit status 1. Printing is kept in functions that take a finished snapshot and do not
// talk to the card.
const char* Usage() {
  return R"(Usage: awe32ctl [--socket PATH] COMMAND
Shows what the virtual AWE32 (awe32d) holds, and sends it MIDI.

Commands:
  status                       the card, its audio and MIDI port, memory,
                               the emulations with the SoundFont each
                               plays, user banks, single instruments and
                               waves, what each MIDI channel plays
  presets BANK                 the programs of bank 0..128 (0: the active
                               emulation with the single instruments loaded
                               for it; 128: those single instruments)
  regs                         the EMU8000 reverb, chorus and equaliser
                               registers and the SB16 mixer registers, raw
                               and decoded
  send STATUS DATA1 [DATA2]    sends one short MIDI message to the card
                               (numbers decimal or 0x hexadecimal; STATUS
                               0x80..0xFF, data 0..127)
  monitor                      prints every MIDI message the card receives,
                               from its port or a socket, until interrupted:
                               seconds since the card started, "port" or
                               "socket", the bytes in hexadecimal, what they
                               mean

Options:
  --socket PATH   the card's socket (default: $AWE32_SOCKET, else
                  $XDG_RUNTIME_DIR/awe32/card.sock, else
                  /tmp/awe32-UID/card.sock)
  -h, --help      show this help and exit

Output lines have the form "name: value"; list items repeat their name with
a number ("bank 1: ...", "channel 10: ..."). Memory is counted in the
card's 16-bit words and in kilobytes (512 words).

Exit status: 0 success, 1 the card cannot be reached or refused,
2 a wrong command line.
)";
}

// These values are promised in the help text, so scripts may depend on them.
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// Returns the exit status so that a caller can report and leave in one statement.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "awe32ctl: %s\nTry 'awe32ctl --help'.\n", message.c_str());
  return ExitUsage;
}

// Accepts a whole text or nothing: "0x90" gives 144, "010" gives decimal 10, and "12a", "-1", "+1"
// and " 1" give no value.
std::optional<unsigned> Number(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    // std::from_chars does not understand the prefix, even in base 16, so it has to be removed
    // first.
    text.remove_prefix(2);
    base = 16;
  }
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // A bare "0x" leaves an empty text, a value too large for unsigned sets the error, and trailing
  // characters leave the end pointer short of the text's end.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string Quote(const std::string& text) { return "\"" + text + "\""; }
std::string OrNone(const std::string& text) { return text.empty() ? "(none)" : text; }

// The number of digits is a minimum, filled with zeros: 5 with two digits gives "0x05". The
// longest 32-bit result, "0xFFFFFFFF", takes 11 bytes with its zero and fits the buffer.
std::string Hex(unsigned value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
  return buffer;
}

std::string Fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// --- status -------------------------------------------------------------------

std::string Memory(std::uint32_t words) { return std::to_string(words) + " words (" + std::to_string(words / 512) + " KB)"; }

// The switch has no default; a value outside the listed ones reaches the "?" after it.
const char* SourceName(protocol::ChannelSource source) {
  switch (source) {
    case protocol::ChannelSource::None: return "nothing";
    case protocol::ChannelSource::Emulation: return "emulation";
    case protocol::ChannelSource::EmulationDrums: return "emulation drums";
    case protocol::ChannelSource::UserBank: return "user bank";
    case protocol::ChannelSource::Single: return "single instrument";
    case protocol::ChannelSource::Wave: return "wave";
  }
  return "?";
}

void PrintStatus(const protocol::StatusSnapshot& s) {
  std::printf("card: %s\n", s.card.c_str());
  std::printf("pid: %u\n", s.pid);
  std::printf("audio: %s\n", OrNone(s.audio).c_str());
  std::printf("midi port: %s\n", OrNone(s.midi_port).c_str());
  std::printf("clients: %u\n", s.clients);
  std::printf("memory total: %s\n", Memory(s.total_words).c_str());
  std::printf("memory free: %s\n", Memory(s.free_words).c_str());
  // The active emulation gets a line without a number, so that a script can find it without
  // searching the numbered list that follows.
  for (const protocol::EmulationEntry& e : s.emulations) {
    if (e.active) std::printf("emulation: %u %s %s\n", e.index, e.name.c_str(), OrNone(e.path).c_str());
  }
  for (const protocol::EmulationEntry& e : s.emulations) {
    std::printf("emulation %u: %s, %s, %s, %s, %s\n", e.index, e.name.c_str(), e.active ? "active" : "inactive",
                e.loaded ? "loaded" : "not loaded", Quote(e.description).c_str(), OrNone(e.path).c_str());
  }
  std::printf("emulation files: the system's SoundFonts, outside the sample memory; start the card with "
              "--gm FILE or --gs FILE to play others (awe32d --help)\n");
  std::printf("banks: %zu\n", s.banks.size());
  for (const protocol::UserBankEntry& b : s.banks) {
    std::printf("bank %u: %u presets, %u words, %s, %s\n", b.bank, b.preset_count, b.words,
                Quote(b.description).c_str(), OrNone(b.path).c_str());
  }
  // The count comes from the card and can exceed the number of entries listed. With a count of 300
  // and 256 entries, the line after the loop reports 44 not listed; the comparison before that
  // subtraction keeps it from wrapping below zero.
  std::printf("instruments: %u\n", s.instrument_count);
  for (const protocol::InstrumentEntry& i : s.instruments) {
    std::printf("instrument %u:%03u: %s, %u words, %s, %s\n", i.bank, i.program,
                i.kind == protocol::InstrumentKind::Wave ? "wave" : "single", i.words, Quote(i.name).c_str(),
                OrNone(i.path).c_str());
  }
  if (s.instruments.size() < s.instrument_count) {
    std::printf("instruments not listed: %zu\n", static_cast<std::size_t>(s.instrument_count) - s.instruments.size());
  }
  for (std::size_t c = 0; c < s.channels.size(); ++c) {
    const protocol::ChannelEntry& ch = s.channels[c];
    // Channels are indexed from 0 but shown from 1, so index 9 prints as channel 10. Meaning()
    // adds one in the same way, which keeps both outputs consistent.
    std::printf("channel %zu: bank %u, program %u, %s, %s\n", c + 1, ch.bank, ch.program, SourceName(ch.source),
                Quote(ch.preset).c_str());
  }
  std::printf("voices: %u\n", s.active_voices);
  std::printf("midi messages: %u\n", s.midi_messages);
}

// --- regs -----------------------------------------------------------------------

std::string Where(std::uint16_t pointer, std::uint16_t table_port) {
  // A port that is neither of the two known data ports prints as "data?" instead of being given a
  // wrong name.
  const char* port = table_port == card::EmuData1 ? "data1" : table_port == card::EmuData2 ? "data2" : "data?";
  return Hex(pointer, 2) + "/" + port;
}

// A negative number or one beyond the names means that the registers match no named preset and
// gives "custom". Otherwise the name is followed by its index, as in "(type 4)".
std::string PresetName(std::int8_t preset, const std::array<std::string_view, card::PresetCount>& names) {
  if (preset < 0 || static_cast<std::size_t>(preset) >= names.size()) return "custom";
  return std::string(names[static_cast<std::size_t>(preset)]) + " (type " + std::to_string(preset) + ")";
}

// Negative numbers bring their own sign, so only zero and above get a plus: 12 gives "+12 dB", 0
// gives "+0 dB" and -12 gives "-12 dB".
std::string Db(double db) { return (db >= 0 ? "+" : "") + Fixed(db, 0) + " dB"; }

void PrintRegisters(const protocol::RegisterSnapshot& r) {
  if (r.initialising) std::printf("effects engine: initialising\n");
  std::printf("reverb: %s\n", PresetName(r.reverb_preset, card::ReverbPresetNames).c_str());
  const protocol::ReverbDecoded& rv = r.reverb_decoded;
  std::printf("reverb decoded: room size %s, damping %s, width %s, level %s", Fixed(rv.room_size, 2).c_str(),
              Fixed(rv.damping, 2).c_str(), Fixed(rv.width, 2).c_str(), Fixed(rv.level, 2).c_str());
  // The echo part continues the line begun above, which is why the newline is printed separately
  // after it.
  if (rv.echo) {
    std::printf(", echo %s s, feedback %s%s", Fixed(rv.echo_seconds, 3).c_str(), Fixed(rv.echo_feedback, 2).c_str(),
                rv.ping_pong ? ", ping-pong" : "");
  }
  std::printf("\n");
  // The snapshot holds values without addresses; the address comes from the table entry with the
  // same index. The order of card::ReverbRegisters must therefore match the order in which the
  // card fills the snapshot. The chorus loops below rely on the same pairing.
  for (std::size_t i = 0; i < r.reverb.size(); ++i) {
    const card::EmuRegister reg = card::ReverbRegisters[i];
    std::printf("reverb %02zu: %s = %s\n", i, Where(reg.pointer, reg.port).c_str(), Hex(r.reverb[i], 4).c_str());
  }

  std::printf("chorus: %s\n", PresetName(r.chorus_preset, card::ChorusPresetNames).c_str());
  const protocol::ChorusDecoded& ch = r.chorus_decoded;
  std::printf("chorus decoded: voices %u, level %s, speed %s Hz, depth %s ms", ch.voices, Fixed(ch.level, 2).c_str(),
              Fixed(ch.speed_hz, 2).c_str(), Fixed(ch.depth_ms, 2).c_str());
  if (ch.echo) {
    std::printf(", echo %s s (right +%s s), feedback %s", Fixed(ch.echo_seconds, 3).c_str(),
                Fixed(ch.echo_right_extra_seconds, 3).c_str(), Fixed(ch.echo_feedback, 2).c_str());
  }
  std::printf("\n");
  for (std::size_t i = 0; i < r.chorus_words.size(); ++i) {
    const card::EmuRegister reg = card::ChorusRegisters.words[i];
    std::printf("chorus word %zu: %s = %s\n", i, Where(reg.pointer, reg.port).c_str(),
                Hex(r.chorus_words[i], 4).c_str());
  }
  // Doublewords are 32 bits wide and print with eight digits, where the words above take four.
  for (std::size_t i = 0; i < r.chorus_doublewords.size(); ++i) {
    const card::EmuRegister reg = card::ChorusRegisters.doublewords[i];
    std::printf("chorus doubleword %zu: %s = %s\n", i, Where(reg.pointer, reg.port).c_str(),
                Hex(r.chorus_doublewords[i], 8).c_str());
  }

  std::printf("equaliser: bass %u (%s), treble %u (%s)\n", r.bass, Db(r.bass_db).c_str(), r.treble, Db(r.treble_db).c_str());
  // Rebuilds the order in which the snapshot stores the equaliser words: treble positions, then
  // bass, then the sums. Changing this order would print values beside the wrong registers.
  std::vector<std::size_t> positions(card::TreblePositions.begin(), card::TreblePositions.end());
  positions.insert(positions.end(), card::BassPositions.begin(), card::BassPositions.end());
  for (const card::EqualizerSumPosition& sum : card::EqualizerSumPositions) positions.push_back(sum.position);
  // Stops at the shorter of the two lists. The number printed is the position in the engine, not
  // the index i into the snapshot.
  for (std::size_t i = 0; i < positions.size() && i < r.equalizer_words.size(); ++i) {
    const card::EmuRegister reg = card::EngineRegister(positions[i]);
    std::printf("equaliser word %zu: %s = %s\n", positions[i], Where(reg.pointer, reg.port).c_str(),
                Hex(r.equalizer_words[i], 4).c_str());
  }

  // Looks up a raw mixer register by its number. A number below the first stored register gives a
  // negative difference, which becomes a huge std::size_t and fails the same test as one past the
  // end; both print as 0.
  const auto mixer_byte = [&](std::uint8_t index) {
    const std::size_t at = static_cast<std::size_t>(index - protocol::FirstMixerRegister);
    return at < r.mixer.size() ? r.mixer[at] : 0;
  };
  // The names follow the order of card::MixerChannels. The loop is not bounded by this list, so a
  // channel added to that table needs a name at the same place here.
  static constexpr const char* names[] = {"master", "voice", "midi", "cd", "line", "treble", "bass"};
  for (std::size_t i = 0; i < card::MixerChannels.size() && i < r.levels.size(); ++i) {
    const card::MixerChannelRegisters& regs = card::MixerChannels[i];
    std::printf("mixer %s: left %u, right %u (%s = %s, %s = %s)\n", names[i], r.levels[i][0], r.levels[i][1],
                Hex(regs.left, 2).c_str(), Hex(mixer_byte(regs.left), 2).c_str(), Hex(regs.right, 2).c_str(),
                Hex(mixer_byte(regs.right), 2).c_str());
  }
  // Shows the decoded factor beside the raw bytes it belongs to, so that the two can be compared;
  // the switches below follow the same pattern.
  std::printf("mixer output gain: left x%u, right x%u (%s = %s, %s = %s)\n", r.output_gain[0], r.output_gain[1],
              Hex(card::MixerGainLeft, 2).c_str(), Hex(mixer_byte(card::MixerGainLeft), 2).c_str(),
              Hex(card::MixerGainRight, 2).c_str(), Hex(mixer_byte(card::MixerGainRight), 2).c_str());
  std::printf("mixer output switches: line %s, cd %s (%s = %s)\n", r.line_on ? "on" : "off", r.cd_on ? "on" : "off",
              Hex(card::MixerOutputSwitches, 2).c_str(), Hex(mixer_byte(card::MixerOutputSwitches), 2).c_str());
}

// --- monitor ------------------------------------------------------------------------

int DataBytes(unsigned status) {
  // Masking with 0xF0 drops the channel: 0xC5 becomes 0xC0, a program change with one data byte.
  // Program change and channel pressure take one byte, the other channel messages two.
  if (status < 0xF0) return (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
  if (status == 0xF1 || status == 0xF3) return 1;
  if (status == 0xF2) return 2;
  // The system messages that remain carry no data bytes in a short message.
  return 0;
}

// The message is packed with the status in the low byte and the data above it. 0x00643C90 gives
// status 0x90, key 0x3C and velocity 0x64, so the text is "note on, channel 1, key 60, velocity
// 100".
std::string Meaning(std::uint32_t message) {
  const unsigned status = message & 0xFF;
  const unsigned d1 = (message >> 8) & 0x7F;
  const unsigned d2 = (message >> 16) & 0x7F;
  const std::string channel = "channel " + std::to_string((status & 0x0F) + 1);
  switch (status & 0xF0) {
    case 0x80: return "note off, " + channel + ", key " + std::to_string(d1) + ", velocity " + std::to_string(d2);
    case 0x90: return "note on, " + channel + ", key " + std::to_string(d1) + ", velocity " + std::to_string(d2);
    case 0xA0: return "key pressure, " + channel + ", key " + std::to_string(d1) + ", pressure " + std::to_string(d2);
    case 0xB0: return "controller, " + channel + ", controller " + std::to_string(d1) + ", value " + std::to_string(d2);
    case 0xC0: return "program change, " + channel + ", program " + std::to_string(d1);
    case 0xD0: return "channel pressure, " + channel + ", pressure " + std::to_string(d1);
    // The first data byte holds the low seven bits and the second the high seven. Data 0 and 64
    // give 8192, shown as 0, the centre; the range is -8192 to 8191. The cast to int comes before
    // the subtraction, as an unsigned result would wrap for downward bends.
    case 0xE0: return "pitch bend, " + channel + ", value " + std::to_string(static_cast<int>(d1 | (d2 << 7)) - 8192);
    default: break;
  }
  // What reaches this point has a high digit of 0 to 7 or of F, so one comparison separates data
  // without a status from system messages.
  if (status < 0x80) return "running status";
  return "system message";
}

// Shows just the bytes that the status calls for: 0x00643C90 gives "90 3C 64" and 0x000005C0 gives
// "C0 05". Each substr(2) drops the "0x" that Hex() puts in front.
std::string Bytes(std::uint32_t message) {
  const unsigned status = message & 0xFF;
  std::string text = Hex(status, 2).substr(2);
  // Without a status byte the length is unknown, so all three low bytes are shown.
  const int count = status < 0x80 ? 2 : DataBytes(status);
  for (int i = 1; i <= count; ++i) text += " " + Hex((message >> (8 * i)) & 0xFF, 2).substr(2);
  return text;
}

// The loop has no normal end: it runs until the process is interrupted or an exception from the
// connection reaches main().
int Monitor(const std::filesystem::path& socket) {
  protocol::CardConnection connection = protocol::CardConnection::Open(socket, protocol::Role::Monitor, "awe32ctl");
  // The card closes connections that say nothing for its idle limit; a
  // monitor watching a quiet card says KeepAlive in time.
  const bool keep_alive = connection.Card().idle_limit_ms > 0;
  // The -1 stands for no deadline. It and the time computed from it go unused when the card sets
  // no idle limit, as Receive() then does the waiting by itself.
  const int wait_ms = keep_alive ? static_cast<int>(protocol::KeepAliveInterval(connection.Card()).count()) : -1;
  auto next_keep_alive = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    if (keep_alive) {
      // Several events often come in one read: those already read are shown
      // at once, not when the socket next has something.
      int ready = 1;
      // With frames already buffered, ready keeps its 1 and the poll is skipped; the socket might
      // stay silent although there are events to show.
      if (!connection.HasBufferedFrames()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next_keep_alive -
                                                                                  std::chrono::steady_clock::now());
        pollfd readable{connection.fd(), POLLIN, 0};
        // A deadline already passed would give a negative timeout, which poll() takes as waiting
        // without end. Raising it to 0 makes the call return at once.
        ready = ::poll(&readable, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        // An interrupting signal is no failure: ready stays negative, and the loop comes round
        // again with the time that is left.
        if (ready < 0 && errno != EINTR) throw protocol::CardError(protocol::CardError::Reason::Lost, "cannot wait for the card");
      }
      // Checked after the wait and before receiving, on each pass, so a steady stream of events
      // cannot postpone the KeepAlive.
      if (std::chrono::steady_clock::now() >= next_keep_alive) {
        connection.SendKeepAlive();
        next_keep_alive = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
      }
      // After a timeout or a signal there is nothing known to read, and waiting in Receive() could
      // overrun the next deadline.
      if (ready <= 0) continue;
    }
    const protocol::Answer answer = connection.Receive();
    const auto* event = std::get_if<protocol::MonitorEvent>(&answer);
    // Other kinds of answer are skipped without ending the monitor.
    if (event == nullptr) continue;
    // The gap lies before this event, so its note is printed first.
    if (event->dropped_before > 0) {
      std::printf("(%u messages not shown: the monitor fell behind)\n", event->dropped_before);
    }
    // Milliseconds are split into seconds and a three-digit remainder: 123456 prints as 123.456.
    std::printf("%6u.%03u %-6s %-8s %s\n", event->time_ms / 1000, event->time_ms % 1000,
                event->source == protocol::MidiSource::Port ? "port" : "socket", Bytes(event->message).c_str(),
                Meaning(event->message).c_str());
    // Output to a pipe or a file is buffered in blocks; without the flush a reader there would see
    // events late.
    std::fflush(stdout);
  }
}

// --- commands ---------------------------------------------------------------------

protocol::CardConnection Control(const std::filesystem::path& socket) {
  // Callers use the result as a temporary, so each command has its own connection, closed at the
  // end of the statement that makes the call.
  return protocol::CardConnection::Open(socket, protocol::Role::Control, "awe32ctl");
}

int Presets(const std::filesystem::path& socket, std::string_view bank_text) {
  const std::optional<unsigned> bank = Number(bank_text);
  // The range is checked before the number is narrowed to 16 bits below, where 65536 would turn
  // into bank 0.
  if (!bank || *bank > 128) return UsageError("BANK is a number from 0 to 128, not \"" + std::string(bank_text) + "\"");
  const auto list = Control(socket).CallFor<protocol::PresetList>(protocol::PresetsRequest{static_cast<std::uint16_t>(*bank)});
  if (list.result != AWEMAN_OK) {
    std::fprintf(stderr, "awe32ctl: the card cannot list bank %u (result %d)\n", *bank, list.result);
    return ExitFailure;
  }
  std::printf("bank %u: %zu presets\n", list.bank, list.presets.size());
  for (const protocol::PresetEntry& p : list.presets) std::printf("preset %03u: %s\n", p.program, p.name.c_str());
  return 0;
}

// Builds the packed message from the words after "send" and validates them before any connection
// is opened.
int Send(const std::filesystem::path& socket, const std::vector<std::string_view>& words) {
  if (words.size() < 2 || words.size() > 3) return UsageError("send takes STATUS DATA1 [DATA2]");
  const std::optional<unsigned> status = Number(words[0]);
  if (!status || *status < 0x80 || *status > 0xFF) return UsageError("STATUS is a number from 0x80 to 0xFF");
  std::uint32_t message = *status;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::optional<unsigned> data = Number(words[i]);
    if (!data || *data > 127) return UsageError("MIDI data bytes are numbers from 0 to 127");
    // Data byte i lands i bytes above the status: "0x90 60 100" becomes 0x00643C90. A DATA2 that
    // is left out stays 0.
    message |= *data << (8 * i);
  }
  // Sent as a manager call because its answer carries a result, which tells whether the card
  // accepted the message.
  protocol::ManagerRequest request;
  request.message = AWEMAN_SEND_MIDI;
  request.number1 = message;
  const auto answer = Control(socket).CallFor<protocol::ManagerAnswer>(request);
  if (answer.result != AWEMAN_OK) {
    std::fprintf(stderr, "awe32ctl: the card refused the message (result %d)\n", answer.result);
    return ExitFailure;
  }
  // Bytes() prints as many data bytes as the status uses, which can be fewer than were typed.
  std::printf("sent: %s\n", Bytes(message).c_str());
  return 0;
}

int Run(const std::filesystem::path& socket, const std::vector<std::string_view>& words) {
  // Needs at least one word; main() refuses an empty list before calling.
  const std::string_view command = words.front();
  const std::vector<std::string_view> rest(words.begin() + 1, words.end());
  if (command == "status") {
    // Arguments are checked before connecting, here and in the other commands, so a wrong command
    // line gives exit status 2 even when no card is running.
    if (!rest.empty()) return UsageError("status takes no arguments");
    PrintStatus(Control(socket).CallFor<protocol::StatusSnapshot>(protocol::StatusRequest{}));
    return 0;
  }
  if (command == "presets") {
    if (rest.size() != 1) return UsageError("presets takes BANK");
    return Presets(socket, rest[0]);
  }
  if (command == "regs") {
    if (!rest.empty()) return UsageError("regs takes no arguments");
    PrintRegisters(Control(socket).CallFor<protocol::RegisterSnapshot>(protocol::RegistersRequest{}));
    return 0;
  }
  if (command == "send") return Send(socket, rest);
  if (command == "monitor") {
    if (!rest.empty()) return UsageError("monitor takes no arguments");
    return Monitor(socket);
  }
  return UsageError("unknown command \"" + std::string(command) + "\"");
}

}  // namespace

int main(int argc, char** argv) {
  // The views point into argv, which lasts as long as the process, so no copies are needed.
  std::vector<std::string_view> words;
  std::optional<std::filesystem::path> socket;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // Help ends the program as soon as it is reached, even after a command, and needs no card.
    if (argument == "--help" || argument == "-h") {
      std::fputs(Usage(), stdout);
      return 0;
    }
    if (argument == "--socket" || argument.starts_with("--socket=")) {
      if (argument == "--socket") {
        // Checked before the index moves on, as the path is taken from the next argument. If the
        // option is repeated, the last path counts.
        if (i + 1 == argc) return UsageError("--socket needs a path");
        socket = argv[++i];
      } else {
        // The prefix "--socket=" is nine characters long.
        socket = std::string(argument.substr(9));
      }
      continue;
    }
    // Once a command has been seen, words with a leading dash go to it as arguments. "presets -1"
    // is thus answered with the message about BANK, not with an unknown option.
    if (words.empty() && argument.starts_with("-")) return UsageError("unknown option \"" + std::string(argument) + "\"");
    words.push_back(argument);
  }
  if (words.empty()) return UsageError("no command given");
  try {
    // The default path is worked out only when no path was given, and inside the try block, so
    // that a failure there is reported like the others.
    return Run(socket ? *socket : protocol::DefaultSocketPath(), words);
  } catch (const protocol::CardError& error) {
    std::fprintf(stderr, "awe32ctl: %s\n", error.what());
    return ExitFailure;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "awe32ctl: %s\n", error.what());
    return ExitFailure;
  }
}
