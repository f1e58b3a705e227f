#pragma once
// What travels between the card (awe32d) and its clients: one value type per
// request and per answer, and their encoding into frames.
//
// A connection begins with Hello, which names its role:
//   Control  request, answer, request, answer ... (everything but ShortMidi)
//   Midi     ShortMidi frames only, never answered, so a sender never waits
//            for the card; a malformed frame closes the connection
//   Monitor  nothing more from the client; the card sends a MonitorEvent for
//            every MIDI message it receives, from its port or from a socket
// Any frame that is malformed or not allowed at that point is answered with
// Error, and the card closes the connection.
//
// A connection that sends nothing for the idle limit the card's greeting
// reports (and holds no port section) is sent Error with code Idle and
// closed; the card reads nothing more from it, so a request that crosses
// that notice was never carried out and may be sent again on a new
// connection. KeepAlive, on any connection, says "still here" and nothing
// else: MIDI and monitor connections, which may be silent for long, send it
// to stay open.
//
// Manager messages cross as values: the request carries the numbers, the
// ManagerParams record and the ManagerText fields (with its input text) that
// the message uses; the answer carries what the manager gives back (result,
// output variables, the record, the returned text). Pointers never cross.
// File names cross as absolute native (UTF-8) paths, both ways: DOS paths
// mean something only through the drive map of the process that holds
// them, so the manager resolves them before they leave the caller.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bridge/aweman_abi.h"
#include "vcard/protocol/frame.hpp"

namespace vantel::vcard::protocol {

// --- Connection ---------------------------------------------------------

enum class Role : std::uint8_t { Control = 1, Midi = 2, Monitor = 3 };

struct Hello {
  std::uint16_t version = ProtocolVersion;
  Role role = Role::Control;
  std::string client;  // a name for the card's log and status ("vantel", "awe32ctl")
  friend bool operator==(const Hello&, const Hello&) = default;
};

struct HelloAnswer {
  std::uint16_t version = ProtocolVersion;
  std::uint32_t pid = 0;  // the card's process
  std::string card;       // "awe32d 0.1.0"
  // Where the card's ports are, as its jumpers would say: the sound card's
  // base (its mixer at +4/+5) and the EMU8000's.
  std::uint16_t sb_port = 0;
  std::uint16_t emu_base = 0;
  // A connection that sends nothing for this long is closed; 0: never.
  std::uint32_t idle_limit_ms = 0;
  friend bool operator==(const HelloAnswer&, const HelloAnswer&) = default;
};

struct KeepAlive {
  friend bool operator==(const KeepAlive&, const KeepAlive&) = default;
};

struct ErrorAnswer {
  ErrorCode code = ErrorCode::Internal;
  std::string message;
  friend bool operator==(const ErrorAnswer&, const ErrorAnswer&) = default;
};

// --- Port I/O --------------------------------------------------------------

enum class PortOpKind : std::uint8_t { In8 = 0, In16 = 1, Out8 = 2, Out16 = 3 };

struct PortOp {
  PortOpKind kind = PortOpKind::In8;
  std::uint16_t port = 0;
  std::uint16_t value = 0;  // what an Out writes (an Out8 takes the low byte); 0 for an In
  friend bool operator==(const PortOp&, const PortOp&) = default;
};

inline constexpr std::size_t MaxPortOps = 4096;

// Accesses the card makes in order, none of another client's in between.
// begin_section: from here on the card keeps this connection's accesses
// together until a batch with end_section (or until the connection has been
// silent for SectionHoldLimit, when others may go on). A batch that neither
// begins nor is inside a section is atomic by itself.
struct PortBatch {
  bool begin_section = false;
  bool end_section = false;
  std::vector<PortOp> ops;
  friend bool operator==(const PortBatch&, const PortBatch&) = default;
};

// The values the batch's In accesses read, in order.
struct PortAnswer {
  std::vector<std::uint16_t> values;
  friend bool operator==(const PortAnswer&, const PortAnswer&) = default;
};

// --- Manager messages ------------------------------------------------------

// The ManagerText fields the caller filled in.
struct ManagerTextIn {
  std::uint32_t size = 0;    // input: text length + 1, or the room in the caller's buffer
  std::uint32_t source = 0;  // AWEMAN_LOAD_INSTRUMENT: AWEMAN_SOURCE(preset, bank)
  std::uint16_t index = 0;
  std::string text;  // an input text, without its terminating zero; empty for output texts
  friend bool operator==(const ManagerTextIn&, const ManagerTextIn&) = default;
};

struct ManagerTextOut {
  std::uint16_t index = 0;
  std::string text;  // fits the caller's room with its terminating zero
  friend bool operator==(const ManagerTextOut&, const ManagerTextOut&) = default;
};

struct ManagerRequest {
  std::uint16_t message = 0;
  std::uint32_t number1 = 0;  // a parameter that carries a number
  std::uint32_t number2 = 0;
  std::optional<ManagerParams> params;
  std::optional<ManagerTextIn> text;
  friend bool operator==(const ManagerRequest& a, const ManagerRequest& b);
};

struct ManagerAnswer {
  AweManResult result = AWEMAN_OK;
  std::int32_t value1 = 0;  // output variables (version major/minor, memory total/free)
  std::int32_t value2 = 0;
  std::optional<ManagerParams> params;  // the record as the manager leaves it
  std::optional<ManagerTextOut> text;   // a returned text, on success
  std::string reason;                   // on failure: why, in words (may be empty)
  friend bool operator==(const ManagerAnswer& a, const ManagerAnswer& b);
};

// --- MIDI ------------------------------------------------------------------

struct ShortMidi {
  std::uint32_t message = 0;  // status in bits 0-7, data 1 in 8-15, data 2 in 16-23
  friend bool operator==(const ShortMidi&, const ShortMidi&) = default;
};

enum class MidiSource : std::uint8_t { Port = 1, Socket = 2 };

struct MonitorEvent {
  std::uint32_t time_ms = 0;  // since the card started
  MidiSource source = MidiSource::Port;
  std::uint32_t message = 0;
  std::uint32_t dropped_before = 0;  // events lost to a slow monitor just before this one
  friend bool operator==(const MonitorEvent&, const MonitorEvent&) = default;
};

// --- Status ----------------------------------------------------------------

struct StatusRequest {
  friend bool operator==(const StatusRequest&, const StatusRequest&) = default;
};

struct EmulationEntry {
  std::uint8_t index = 0;
  std::string name;  // "GM", "GS", "MT32", "User"
  std::string path;
  bool active = false;
  bool loaded = false;
  std::string description;
  friend bool operator==(const EmulationEntry&, const EmulationEntry&) = default;
};

struct UserBankEntry {
  std::uint8_t bank = 0;
  std::string path;
  std::string description;
  std::uint16_t preset_count = 0;
  std::uint32_t words = 0;
  friend bool operator==(const UserBankEntry&, const UserBankEntry&) = default;
};

enum class InstrumentKind : std::uint8_t { Single = 0, Wave = 1 };

struct InstrumentEntry {
  std::uint8_t bank = 0;
  std::uint8_t program = 0;
  InstrumentKind kind = InstrumentKind::Single;
  std::string name;
  std::string path;
  std::uint32_t words = 0;
  friend bool operator==(const InstrumentEntry&, const InstrumentEntry&) = default;
};

// What plays on a MIDI channel.
enum class ChannelSource : std::uint8_t { None = 0, Emulation, EmulationDrums, UserBank, Single, Wave };

struct ChannelEntry {
  std::uint8_t bank = 0;
  std::uint8_t program = 0;
  ChannelSource source = ChannelSource::None;
  std::string preset;
  friend bool operator==(const ChannelEntry&, const ChannelEntry&) = default;
};

inline constexpr std::size_t MaxListedInstruments = 2048;

struct StatusSnapshot {
  std::string card;   // "awe32d 0.1.0"
  std::uint32_t pid = 0;
  std::string audio;      // the audio output, e.g. "null", "jack 48000 Hz"
  std::string midi_port;  // the MIDI input port's name, empty when there is none
  std::uint32_t total_words = 0;
  std::uint32_t free_words = 0;
  std::vector<EmulationEntry> emulations;
  std::vector<UserBankEntry> banks;
  std::vector<InstrumentEntry> instruments;  // at most MaxListedInstruments
  std::uint32_t instrument_count = 0;        // all of them
  std::vector<ChannelEntry> channels;        // 16
  std::uint16_t active_voices = 0;
  std::uint32_t midi_messages = 0;  // received since start, port and sockets
  std::uint16_t clients = 0;        // connections now
  friend bool operator==(const StatusSnapshot&, const StatusSnapshot&) = default;
};

struct PresetsRequest {
  std::uint16_t bank = 0;
  friend bool operator==(const PresetsRequest&, const PresetsRequest&) = default;
};

struct PresetEntry {
  std::uint8_t program = 0;
  std::string name;
  friend bool operator==(const PresetEntry&, const PresetEntry&) = default;
};

struct PresetList {
  AweManResult result = AWEMAN_OK;
  std::uint16_t bank = 0;
  std::vector<PresetEntry> presets;
  friend bool operator==(const PresetList&, const PresetList&) = default;
};

// --- Registers ---------------------------------------------------------------

struct RegistersRequest {
  friend bool operator==(const RegistersRequest&, const RegistersRequest&) = default;
};

struct ReverbDecoded {
  double room_size = 0, damping = 0, width = 0, level = 0;
  bool echo = false;
  double echo_seconds = 0, echo_feedback = 0;
  bool ping_pong = false;
  friend bool operator==(const ReverbDecoded&, const ReverbDecoded&) = default;
};

struct ChorusDecoded {
  std::uint16_t voices = 0;
  double level = 0, speed_hz = 0, depth_ms = 0;
  bool echo = false;
  double echo_seconds = 0, echo_right_extra_seconds = 0, echo_feedback = 0;
  friend bool operator==(const ChorusDecoded&, const ChorusDecoded&) = default;
};

inline constexpr std::size_t EqualizerWordCount = 12;  // 8 treble, 2 bass, 2 sum positions
inline constexpr std::uint8_t FirstMixerRegister = 0x30;
inline constexpr std::size_t MixerRegisterCount = 0x48 - FirstMixerRegister;  // 0x30..0x47
inline constexpr std::size_t MixerLevelCount = 7;  // master, voice, MIDI, CD, line, treble, bass

struct RegisterSnapshot {
  bool initialising = false;
  std::array<std::uint16_t, 28> reverb{};
  std::int8_t reverb_preset = -1;  // the built-in variation the registers hold, -1 none
  ReverbDecoded reverb_decoded;
  std::array<std::uint16_t, 3> chorus_words{};
  std::array<std::uint32_t, 4> chorus_doublewords{};
  std::int8_t chorus_preset = -1;
  ChorusDecoded chorus_decoded;
  std::array<std::uint16_t, EqualizerWordCount> equalizer_words{};
  std::uint8_t bass = 5, treble = 5;  // 0..11
  double bass_db = 0, treble_db = 0;
  std::array<std::uint8_t, MixerRegisterCount> mixer{};  // registers 0x30..0x47
  std::array<std::array<std::uint8_t, 2>, MixerLevelCount> levels{};  // left, right
  std::array<std::uint8_t, 2> output_gain{1, 1};
  bool line_on = false, cd_on = false;
  friend bool operator==(const RegisterSnapshot&, const RegisterSnapshot&) = default;
};

// --- Wave output ---------------------------------------------------------------

enum class WaveOp : std::uint8_t { Play = 0, Stop, Pause, Resume, Seek, Query };

struct WaveRequest {
  WaveOp op = WaveOp::Query;
  std::string path;      // Play: an absolute native path
  double seconds = 0.0;  // Seek
  friend bool operator==(const WaveRequest&, const WaveRequest&) = default;
};

struct WaveAnswer {
  AweManResult result = AWEMAN_OK;
  bool playing = false;
  double position = 0.0;
  double length = 0.0;
  std::string reason;  // on failure: why, in words (may be empty)
  friend bool operator==(const WaveAnswer&, const WaveAnswer&) = default;
};

// --- Frames --------------------------------------------------------------------

using Request = std::variant<Hello, PortBatch, ManagerRequest, ShortMidi, StatusRequest, PresetsRequest,
                             RegistersRequest, WaveRequest, KeepAlive>;
using Answer = std::variant<HelloAnswer, PortAnswer, ManagerAnswer, StatusSnapshot, PresetList, RegisterSnapshot,
                            WaveAnswer, MonitorEvent, ErrorAnswer>;

FrameKind KindOf(const Request& request);
FrameKind KindOf(const Answer& answer);

// Whole frames, header included.
std::vector<std::uint8_t> EncodeRequest(const Request& request);
std::vector<std::uint8_t> EncodeAnswer(const Answer& answer);

// The ShortMidi frame, written into a buffer the caller owns, so sending a
// MIDI message allocates nothing.
inline constexpr std::size_t ShortMidiFrameBytes = HeaderBytes + 4;
void EncodeShortMidi(std::uint32_t message, std::span<std::uint8_t, ShortMidiFrameBytes> frame);
// The KeepAlive frame, likewise.
inline constexpr std::size_t KeepAliveFrameBytes = HeaderBytes;
void EncodeKeepAlive(std::span<std::uint8_t, KeepAliveFrameBytes> frame);

template <typename T>
using Decoded = std::variant<T, ProtocolError>;

// A frame of the other direction's kind is Malformed too.
Decoded<Request> DecodeRequest(const FrameView& frame);
Decoded<Answer> DecodeAnswer(const FrameView& frame);

}  // namespace vantel::vcard::protocol
