/*
 * Converts the protocol's requests and answers to complete frames and back. Encoding picks the
 * frame kind from the variant's index, lets the Put overload for the message type write the
 * payload, and puts the header in front; two fixed-size encoders write their frames straight into
 * the caller's buffer instead. Decoding switches on the kind, runs the matching Get function, and
 * passes the result through Finish, which turns a reader that did not end cleanly into a Malformed
 * error. Each Put and its Get must handle the same fields in the same order, since the bytes carry
 * no field names.
 */
#include "vcard/protocol/messages.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "vcard/protocol/wire.hpp"

namespace vantel::vcard::protocol {

bool operator==(const ManagerRequest& a, const ManagerRequest& b) {
  const auto same_params = [](const std::optional<ManagerParams>& x, const std::optional<ManagerParams>& y) {
    // Two absent records are equal, and the check of x keeps memcmp from touching an absent one.
    // The comparison is by bytes, so it would stop matching a field-by-field one if ManagerParams
    // ever gained padding.
    return x.has_value() == y.has_value() && (!x || std::memcmp(&*x, &*y, sizeof(ManagerParams)) == 0);
  };
  return a.message == b.message && a.number1 == b.number1 && a.number2 == b.number2 &&
         same_params(a.params, b.params) && a.text == b.text;
}

bool operator==(const ManagerAnswer& a, const ManagerAnswer& b) {
  const auto same_params = [](const std::optional<ManagerParams>& x, const std::optional<ManagerParams>& y) {
    return x.has_value() == y.has_value() && (!x || std::memcmp(&*x, &*y, sizeof(ManagerParams)) == 0);
  };
  // The reason counts too: two answers with the same result but different reasons are not equal.
  return a.result == b.result && a.value1 == b.value1 && a.value2 == b.value2 && same_params(a.params, b.params) &&
         a.text == b.text && a.reason == b.reason;
}

namespace {

// --- Field groups shared by several kinds ---------------------------------

// Flags saying which optional parts follow.
constexpr std::uint8_t HasParams = 0x01;
constexpr std::uint8_t HasText = 0x02;
constexpr std::uint8_t HasReason = 0x04;  // answers only

// Writes 11 words, 22 bytes. GetParams lists the fields in the same order; since they are the same
// size, a swap on one side would go unnoticed by Finish and simply exchange values.
void Put(ByteWriter& w, const ManagerParams& p) {
  for (const std::uint16_t word : {p.word0, p.bank, p.program, p.word3, p.word4, p.reverb_type, p.chorus_type, p.bass,
                                   p.treble, p.word9, p.word10}) {
    w.U16(word);
  }
}

ManagerParams GetParams(ByteReader& r) {
  ManagerParams p{};
  for (std::uint16_t* word : {&p.word0, &p.bank, &p.program, &p.word3, &p.word4, &p.reverb_type, &p.chorus_type,
                              &p.bass, &p.treble, &p.word9, &p.word10}) {
    *word = r.U16();
  }
  return p;
}

// An enumeration's byte, checked against its highest value.
template <typename Enum>
Enum GetEnum(ByteReader& r, std::uint8_t first, std::uint8_t last) {
  const std::uint8_t value = r.U8();
  // A value out of range marks the reader as failed, but the cast still happens, so the message
  // may hold an invalid enumerator until Finish throws it away. The bounds are written out at each
  // call and must be moved when an enumeration grows.
  if (value < first || value > last) r.Fail();
  return static_cast<Enum>(value);
}

template <std::size_t N>
void PutWords(ByteWriter& w, const std::array<std::uint16_t, N>& words) {
  // No count is written: N is part of the type, so both ends know it. Changing an array's length
  // therefore changes the wire layout.
  for (const std::uint16_t word : words) w.U16(word);
}

template <std::size_t N>
void GetWords(ByteReader& r, std::array<std::uint16_t, N>& words) {
  for (std::uint16_t& word : words) word = r.U16();
}

// --- Requests ----------------------------------------------------------------

void Put(ByteWriter& w, const Hello& m) {
  w.U16(m.version);
  w.U8(static_cast<std::uint8_t>(m.role));
  w.Text(m.client);
}

Hello GetHello(ByteReader& r) {
  Hello m;
  // The version is handed on as it came and is not compared with ProtocolVersion here.
  m.version = r.U16();
  // Roles run from 1 to 3, so a byte of 0 or 4 fails the reader.
  m.role = GetEnum<Role>(r, 1, 3);
  m.client = r.Text();
  return m;
}

// One op on the wire: kind 1 byte, port 2 and value 2. It must follow any change to the fields
// written per op.
constexpr std::size_t PortOpBytes = 5;

void Put(ByteWriter& w, const PortBatch& m) {
  w.Bool(m.begin_section);
  w.Bool(m.end_section);
  // The count travels in 16 bits and GetPortBatch reads it with the limit MaxPortOps, so whoever
  // builds the batch has to stay within that.
  w.U16(static_cast<std::uint16_t>(m.ops.size()));
  for (const PortOp& op : m.ops) {
    w.U8(static_cast<std::uint8_t>(op.kind));
    w.U16(op.port);
    w.U16(op.value);
  }
}

PortBatch GetPortBatch(ByteReader& r) {
  PortBatch m;
  m.begin_section = r.Bool();
  m.end_section = r.Bool();
  const std::size_t count = r.Count(MaxPortOps, PortOpBytes);
  m.ops.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    PortOp op;
    op.kind = GetEnum<PortOpKind>(r, 0, 3);
    op.port = r.U16();
    op.value = r.U16();
    // An In carries no value and an Out8 only a byte: anything else is not
    // something a client of this protocol writes.
    const bool in = op.kind == PortOpKind::In8 || op.kind == PortOpKind::In16;
    // Out8 with 0xFF passes and with 0x100 fails; In16 with 1 fails; Out16 may carry any value.
    // The loop goes on after a failure, because the whole batch is dropped in Finish anyway.
    if ((in && op.value != 0) || (op.kind == PortOpKind::Out8 && op.value > 0xFF)) r.Fail();
    m.ops.push_back(op);
  }
  return m;
}

void Put(ByteWriter& w, const ManagerRequest& m) {
  w.U16(m.message);
  w.U32(m.number1);
  w.U32(m.number2);
  // The flags go ahead of the optional parts because the reader learns from them what follows. A
  // request with just a text writes 0x02, one with both parts 0x03.
  w.U8(static_cast<std::uint8_t>((m.params ? HasParams : 0) | (m.text ? HasText : 0)));
  if (m.params) Put(w, *m.params);
  if (m.text) {
    // This is the size from the caller's record, not the length of the text sent below. For an Out
    // text it tells the card how much room there is while the text itself stays empty.
    w.U32(m.text->size);
    w.U32(m.text->source);
    w.U16(m.text->index);
    w.Text(m.text->text);
  }
}

ManagerRequest GetManagerRequest(ByteReader& r) {
  ManagerRequest m;
  m.message = r.U16();
  m.number1 = r.U32();
  m.number2 = r.U32();
  const std::uint8_t flags = r.U8();
  // An unknown bit would announce a part this reader cannot skip. HasReason, 0x04, is refused here
  // too, as it belongs to answers.
  if ((flags & ~(HasParams | HasText)) != 0) r.Fail();
  if ((flags & HasParams) != 0) m.params = GetParams(r);
  if ((flags & HasText) != 0) {
    ManagerTextIn text;
    text.size = r.U32();
    text.source = r.U32();
    text.index = r.U16();
    text.text = r.Text();
    m.text = std::move(text);
  }
  return m;
}

void Put(ByteWriter& w, const ShortMidi& m) { w.U32(m.message); }

// A keep-alive has no payload. Its Get function takes no bytes, which leaves it to Finish to
// notice any that were sent.
void Put(ByteWriter&, const KeepAlive&) {}
KeepAlive GetKeepAlive(ByteReader&) { return {}; }
ShortMidi GetShortMidi(ByteReader& r) { return {r.U32()}; }

void Put(ByteWriter&, const StatusRequest&) {}
StatusRequest GetStatusRequest(ByteReader&) { return {}; }

void Put(ByteWriter& w, const PresetsRequest& m) { w.U16(m.bank); }
PresetsRequest GetPresetsRequest(ByteReader& r) { return {r.U16()}; }

void Put(ByteWriter&, const RegistersRequest&) {}
RegistersRequest GetRegistersRequest(ByteReader&) { return {}; }

void Put(ByteWriter& w, const WaveRequest& m) {
  // Path and seconds follow for each op, whether or not it uses them, so the layout does not
  // depend on the op.
  w.U8(static_cast<std::uint8_t>(m.op));
  w.Text(m.path);
  w.F64(m.seconds);
}

WaveRequest GetWaveRequest(ByteReader& r) {
  WaveRequest m;
  m.op = GetEnum<WaveOp>(r, 0, 5);
  m.path = r.Text();
  m.seconds = r.F64();
  return m;
}

// --- Answers -------------------------------------------------------------------

void Put(ByteWriter& w, const HelloAnswer& m) {
  w.U16(m.version);
  w.U32(m.pid);
  w.Text(m.card);
  w.U16(m.sb_port);
  w.U16(m.emu_base);
  w.U32(m.idle_limit_ms);
}

HelloAnswer GetHelloAnswer(ByteReader& r) {
  HelloAnswer m;
  m.version = r.U16();
  m.pid = r.U32();
  m.card = r.Text();
  m.sb_port = r.U16();
  m.emu_base = r.U16();
  m.idle_limit_ms = r.U32();
  return m;
}

void Put(ByteWriter& w, const PortAnswer& m) {
  // The values go without port or kind, so their order alone can tie them to the ops of a batch.
  w.U16(static_cast<std::uint16_t>(m.values.size()));
  for (const std::uint16_t value : m.values) w.U16(value);
}

PortAnswer GetPortAnswer(ByteReader& r) {
  PortAnswer m;
  const std::size_t count = r.Count(MaxPortOps, 2);
  m.values.reserve(count);
  for (std::size_t i = 0; i < count; ++i) m.values.push_back(r.U16());
  return m;
}

void Put(ByteWriter& w, const ManagerAnswer& m) {
  w.I32(m.result);
  w.I32(m.value1);
  w.I32(m.value2);
  // An empty reason counts as absent and costs no bytes beyond its flag. An answer with params and
  // a reason but no text writes 0x05.
  w.U8(static_cast<std::uint8_t>((m.params ? HasParams : 0) | (m.text ? HasText : 0) |
                                  (m.reason.empty() ? 0 : HasReason)));
  if (m.params) Put(w, *m.params);
  if (m.text) {
    // Unlike in a request, only the index and the text go back; the caller still has its own size
    // and source.
    w.U16(m.text->index);
    w.Text(m.text->text);
  }
  if (!m.reason.empty()) w.Text(m.reason);
}

ManagerAnswer GetManagerAnswer(ByteReader& r) {
  ManagerAnswer m;
  m.result = r.I32();
  m.value1 = r.I32();
  m.value2 = r.I32();
  const std::uint8_t flags = r.U8();
  if ((flags & ~(HasParams | HasText | HasReason)) != 0) r.Fail();
  if ((flags & HasParams) != 0) m.params = GetParams(r);
  if ((flags & HasText) != 0) {
    ManagerTextOut text;
    text.index = r.U16();
    text.text = r.Text();
    m.text = std::move(text);
  }
  // The optional parts are read in the order params, text, reason, whatever the combination of
  // flags. Without the flag the reason stays empty, which is how the writer saw it.
  if ((flags & HasReason) != 0) m.reason = r.Text();
  return m;
}

void Put(ByteWriter& w, const StatusSnapshot& m) {
  w.Text(m.card);
  w.U32(m.pid);
  w.Text(m.audio);
  w.Text(m.midi_port);
  w.U32(m.total_words);
  w.U32(m.free_words);
  // Each list is preceded by its 16-bit count. The emulations, banks and channels are written in
  // full, so the snapshot must keep them within the limits GetStatusSnapshot reads with.
  w.U16(static_cast<std::uint16_t>(m.emulations.size()));
  for (const EmulationEntry& e : m.emulations) {
    w.U8(e.index);
    w.Text(e.name);
    w.Text(e.path);
    w.Bool(e.active);
    w.Bool(e.loaded);
    w.Text(e.description);
  }
  w.U16(static_cast<std::uint16_t>(m.banks.size()));
  for (const UserBankEntry& b : m.banks) {
    w.U8(b.bank);
    w.Text(b.path);
    w.Text(b.description);
    w.U16(b.preset_count);
    w.U32(b.words);
  }
  // The instrument list is cut to the reader's limit rather than refused. instrument_count is
  // written uncut after it, so the receiver can tell that entries were left out.
  const std::size_t listed = std::min(m.instruments.size(), MaxListedInstruments);
  w.U16(static_cast<std::uint16_t>(listed));
  for (std::size_t i = 0; i < listed; ++i) {
    const InstrumentEntry& e = m.instruments[i];
    w.U8(e.bank);
    w.U8(e.program);
    w.U8(static_cast<std::uint8_t>(e.kind));
    w.Text(e.name);
    w.Text(e.path);
    w.U32(e.words);
  }
  w.U32(m.instrument_count);
  w.U16(static_cast<std::uint16_t>(m.channels.size()));
  for (const ChannelEntry& c : m.channels) {
    w.U8(c.bank);
    w.U8(c.program);
    w.U8(static_cast<std::uint8_t>(c.source));
    w.Text(c.preset);
  }
  w.U16(m.active_voices);
  w.U32(m.midi_messages);
  w.U16(m.clients);
}

// Highest counts the reader accepts for the lists below. They are not applied when writing, so
// raising one matters first for the receiving end.
constexpr std::size_t MaxEmulations = 16;
constexpr std::size_t MaxBanks = 256;
constexpr std::size_t MaxChannels = 16;
constexpr std::size_t MaxPresets = 256;

StatusSnapshot GetStatusSnapshot(ByteReader& r) {
  StatusSnapshot m;
  m.card = r.Text();
  m.pid = r.U32();
  m.audio = r.Text();
  m.midi_port = r.Text();
  m.total_words = r.U32();
  m.free_words = r.U32();
  // 9 is the smallest size of an entry: index 1, two flags 2, and three empty texts of 2 bytes
  // each. The minimum has to follow the entry's fields; too large a number would refuse valid
  // short entries.
  const std::size_t emulations = r.Count(MaxEmulations, 9);
  for (std::size_t i = 0; i < emulations; ++i) {
    EmulationEntry e;
    e.index = r.U8();
    e.name = r.Text();
    e.path = r.Text();
    e.active = r.Bool();
    e.loaded = r.Bool();
    e.description = r.Text();
    m.emulations.push_back(std::move(e));
  }
  // The smallest bank entry is 11 bytes: bank 1, two empty texts 4, preset count 2, words 4.
  const std::size_t banks = r.Count(MaxBanks, 11);
  for (std::size_t i = 0; i < banks; ++i) {
    UserBankEntry b;
    b.bank = r.U8();
    b.path = r.Text();
    b.description = r.Text();
    b.preset_count = r.U16();
    b.words = r.U32();
    m.banks.push_back(std::move(b));
  }
  // Again 11, made up differently: bank, program and kind 3, two empty texts 4, words 4.
  const std::size_t instruments = r.Count(MaxListedInstruments, 11);
  for (std::size_t i = 0; i < instruments; ++i) {
    InstrumentEntry e;
    e.bank = r.U8();
    e.program = r.U8();
    e.kind = GetEnum<InstrumentKind>(r, 0, 1);
    e.name = r.Text();
    e.path = r.Text();
    e.words = r.U32();
    m.instruments.push_back(std::move(e));
  }
  m.instrument_count = r.U32();
  // The smallest channel entry is 5 bytes: bank, program and source 3, one empty text 2.
  const std::size_t channels = r.Count(MaxChannels, 5);
  for (std::size_t i = 0; i < channels; ++i) {
    ChannelEntry c;
    c.bank = r.U8();
    c.program = r.U8();
    c.source = GetEnum<ChannelSource>(r, 0, 5);
    c.preset = r.Text();
    m.channels.push_back(std::move(c));
  }
  m.active_voices = r.U16();
  m.midi_messages = r.U32();
  m.clients = r.U16();
  return m;
}

void Put(ByteWriter& w, const PresetList& m) {
  // Result and bank are written even when the list is empty, so a failure has the same layout as a
  // success.
  w.I32(m.result);
  w.U16(m.bank);
  w.U16(static_cast<std::uint16_t>(m.presets.size()));
  for (const PresetEntry& p : m.presets) {
    w.U8(p.program);
    w.Text(p.name);
  }
}

PresetList GetPresetList(ByteReader& r) {
  PresetList m;
  m.result = r.I32();
  m.bank = r.U16();
  // 256 is as many entries as the one-byte program can tell apart. The smallest entry is 3 bytes:
  // program 1, empty text 2.
  const std::size_t count = r.Count(MaxPresets, 3);
  for (std::size_t i = 0; i < count; ++i) {
    PresetEntry p;
    p.program = r.U8();
    p.name = r.Text();
    m.presets.push_back(std::move(p));
  }
  return m;
}

// There are no counts or optional parts in this payload, so its size is fixed by the array types
// and the order below. Many neighbours share a type, and a line moved here but not in
// GetRegisterSnapshot would mix up values without an error.
void Put(ByteWriter& w, const RegisterSnapshot& m) {
  w.Bool(m.initialising);
  PutWords(w, m.reverb);
  w.U8(static_cast<std::uint8_t>(m.reverb_preset));
  const ReverbDecoded& rv = m.reverb_decoded;
  // The list fixes the wire order of the four values; the reader walks a list of pointers in the
  // same order.
  for (const double v : {rv.room_size, rv.damping, rv.width, rv.level}) w.F64(v);
  w.Bool(rv.echo);
  w.F64(rv.echo_seconds);
  w.F64(rv.echo_feedback);
  w.Bool(rv.ping_pong);
  PutWords(w, m.chorus_words);
  for (const std::uint32_t dw : m.chorus_doublewords) w.U32(dw);
  w.U8(static_cast<std::uint8_t>(m.chorus_preset));
  const ChorusDecoded& ch = m.chorus_decoded;
  w.U16(ch.voices);
  for (const double v : {ch.level, ch.speed_hz, ch.depth_ms}) w.F64(v);
  w.Bool(ch.echo);
  for (const double v : {ch.echo_seconds, ch.echo_right_extra_seconds, ch.echo_feedback}) w.F64(v);
  PutWords(w, m.equalizer_words);
  w.U8(m.bass);
  w.U8(m.treble);
  w.F64(m.bass_db);
  w.F64(m.treble_db);
  for (const std::uint8_t reg : m.mixer) w.U8(reg);
  for (const auto& pair : m.levels) {
    w.U8(pair[0]);
    w.U8(pair[1]);
  }
  w.U8(m.output_gain[0]);
  w.U8(m.output_gain[1]);
  w.Bool(m.line_on);
  w.Bool(m.cd_on);
}

RegisterSnapshot GetRegisterSnapshot(ByteReader& r) {
  RegisterSnapshot m;
  m.initialising = r.Bool();
  GetWords(r, m.reverb);
  // The preset is signed but travels as an unsigned byte: -1 is sent as 0xFF and the cast makes it
  // -1 again.
  m.reverb_preset = static_cast<std::int8_t>(r.U8());
  ReverbDecoded& rv = m.reverb_decoded;
  for (double* v : {&rv.room_size, &rv.damping, &rv.width, &rv.level}) *v = r.F64();
  rv.echo = r.Bool();
  rv.echo_seconds = r.F64();
  rv.echo_feedback = r.F64();
  rv.ping_pong = r.Bool();
  GetWords(r, m.chorus_words);
  for (std::uint32_t& dw : m.chorus_doublewords) dw = r.U32();
  m.chorus_preset = static_cast<std::int8_t>(r.U8());
  ChorusDecoded& ch = m.chorus_decoded;
  ch.voices = r.U16();
  for (double* v : {&ch.level, &ch.speed_hz, &ch.depth_ms}) *v = r.F64();
  ch.echo = r.Bool();
  // The same order as in Put: delay, extra delay of the right side, feedback. All three are
  // doubles, so the reader could not notice an exchange.
  for (double* v : {&ch.echo_seconds, &ch.echo_right_extra_seconds, &ch.echo_feedback}) *v = r.F64();
  GetWords(r, m.equalizer_words);
  m.bass = r.U8();
  m.treble = r.U8();
  m.bass_db = r.F64();
  m.treble_db = r.F64();
  for (std::uint8_t& reg : m.mixer) reg = r.U8();
  for (auto& pair : m.levels) {
    pair[0] = r.U8();
    pair[1] = r.U8();
  }
  m.output_gain[0] = r.U8();
  m.output_gain[1] = r.U8();
  m.line_on = r.Bool();
  m.cd_on = r.Bool();
  return m;
}

void Put(ByteWriter& w, const WaveAnswer& m) {
  w.I32(m.result);
  w.Bool(m.playing);
  w.F64(m.position);
  w.F64(m.length);
  // The reason is written even when empty, with no flag as in ManagerAnswer.
  w.Text(m.reason);
}

WaveAnswer GetWaveAnswer(ByteReader& r) {
  WaveAnswer m;
  m.result = r.I32();
  m.playing = r.Bool();
  m.position = r.F64();
  m.length = r.F64();
  m.reason = r.Text();
  return m;
}

void Put(ByteWriter& w, const MonitorEvent& m) {
  // An event always takes 13 payload bytes: 4 for the time, 1 for the source, 4 for the message
  // and 4 for dropped_before.
  w.U32(m.time_ms);
  w.U8(static_cast<std::uint8_t>(m.source));
  w.U32(m.message);
  w.U32(m.dropped_before);
}

MonitorEvent GetMonitorEvent(ByteReader& r) {
  MonitorEvent m;
  m.time_ms = r.U32();
  m.source = GetEnum<MidiSource>(r, 1, 2);
  m.message = r.U32();
  m.dropped_before = r.U32();
  return m;
}

void Put(ByteWriter& w, const ErrorAnswer& m) {
  w.U16(static_cast<std::uint16_t>(m.code));
  w.Text(m.message);
}

ErrorAnswer GetErrorAnswer(ByteReader& r) {
  ErrorAnswer m;
  const std::uint16_t code = r.U16();
  // The code is 16 bits wide, so the one-byte GetEnum does not fit here. Accepted codes run from
  // 1, BadMagic, to 11, Idle; a code added after Idle needs this upper bound moved.
  if (code < static_cast<std::uint16_t>(ErrorCode::BadMagic) ||
      code > static_cast<std::uint16_t>(ErrorCode::Idle)) {
    r.Fail();
  }
  m.code = static_cast<ErrorCode>(code);
  m.message = r.Text();
  return m;
}

// --- Frames ----------------------------------------------------------------------

template <typename Message>
std::vector<std::uint8_t> Frame(FrameKind kind, const Message& message) {
  // The payload is built first because the header in front of it states its length. The message
  // type selects the Put overload at compile time.
  std::vector<std::uint8_t> payload;
  ByteWriter writer(payload);
  Put(writer, message);
  // Our own answers are built to fit; one that does not is a fault here,
  // not something to send and have the peer refuse.
  if (payload.size() > MaxPayloadBytes) throw std::length_error("card protocol frame too long");
  std::vector<std::uint8_t> frame;
  frame.reserve(HeaderBytes + payload.size());
  AppendHeader(frame, kind, payload.size());
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

template <typename Result, typename Message>
Decoded<Result> Finish(ByteReader& reader, Message message, FrameKind kind) {
  // The message is an argument, so it has been read completely before this body runs, and the
  // reader comes by reference, so its state here is the one after reading. A copy taken earlier
  // would not show what the Get function consumed or failed on.
  if (!reader.Finished()) {
    return ProtocolError{ErrorCode::Malformed,
                         "the payload of a frame of kind " + std::to_string(static_cast<int>(kind)) +
                             " does not match its layout"};
  }
  return Result(std::move(message));
}

}  // namespace

FrameKind KindOf(const Request& request) {
  // The entries must stand in the order of the alternatives in Request, because the variant's
  // index selects one. The assertion compares just the lengths: two swapped entries would compile
  // and send frames under the wrong kind.
  static constexpr FrameKind kinds[] = {FrameKind::Hello,   FrameKind::PortBatch, FrameKind::Manager,
                                        FrameKind::ShortMidi, FrameKind::Status,  FrameKind::Presets,
                                        FrameKind::Registers, FrameKind::Wave,    FrameKind::KeepAlive};
  static_assert(std::size(kinds) == std::variant_size_v<Request>);
  return kinds[request.index()];
}

FrameKind KindOf(const Answer& answer) {
  // Ordered like the alternatives in Answer, under the same rule. Events and errors are
  // alternatives here too, so they are encoded by the same path as answers.
  static constexpr FrameKind kinds[] = {FrameKind::HelloAnswer,   FrameKind::PortAnswer,
                                        FrameKind::ManagerAnswer, FrameKind::StatusAnswer,
                                        FrameKind::PresetsAnswer, FrameKind::RegistersAnswer,
                                        FrameKind::WaveAnswer,    FrameKind::MonitorEvent,
                                        FrameKind::Error};
  static_assert(std::size(kinds) == std::variant_size_v<Answer>);
  return kinds[answer.index()];
}

std::vector<std::uint8_t> EncodeRequest(const Request& request) {
  // The visit supplies the concrete message type for Put, while the kind comes from the variant
  // itself. A payload above MaxPayloadBytes leaves here as std::length_error.
  return std::visit([&](const auto& message) { return Frame(KindOf(request), message); }, request);
}

std::vector<std::uint8_t> EncodeAnswer(const Answer& answer) {
  return std::visit([&](const auto& message) { return Frame(KindOf(answer), message); }, answer);
}

// Writes bytes 0 to 15 in place, without the vectors that Frame allocates. It repeats the header
// and the ShortMidi layout by hand, so a change to either must be made here as well.
void EncodeShortMidi(std::uint32_t message, std::span<std::uint8_t, ShortMidiFrameBytes> frame) {
  std::memcpy(frame.data(), Magic, sizeof Magic);
  const auto put16 = [&](std::size_t at, std::uint16_t v) {
    frame[at] = static_cast<std::uint8_t>(v & 0xFF);
    frame[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  put16(4, ProtocolVersion);
  put16(6, static_cast<std::uint16_t>(FrameKind::ShortMidi));
  // The 32-bit payload length 4 is written as two halves, low half first, giving the bytes 04 00
  // 00 00.
  put16(8, 4);
  put16(10, 0);
  // The message goes out low byte first: 0x007F3C90 becomes 90 3C 7F 00 at offsets 12 to 15.
  put16(12, static_cast<std::uint16_t>(message & 0xFFFF));
  put16(14, static_cast<std::uint16_t>(message >> 16));
}

void EncodeKeepAlive(std::span<std::uint8_t, KeepAliveFrameBytes> frame) {
  std::memcpy(frame.data(), Magic, sizeof Magic);
  const auto put16 = [&](std::size_t at, std::uint16_t v) {
    frame[at] = static_cast<std::uint8_t>(v & 0xFF);
    frame[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  put16(4, ProtocolVersion);
  put16(6, static_cast<std::uint16_t>(FrameKind::KeepAlive));
  // Both halves of the payload length are zero, so the frame ends with its header at byte 11.
  put16(8, 0);
  put16(10, 0);
}

Decoded<Request> DecodeRequest(const FrameView& frame) {
  ByteReader r(frame.payload);
  switch (frame.kind) {
    case FrameKind::Hello: return Finish<Request>(r, GetHello(r), frame.kind);
    case FrameKind::PortBatch: return Finish<Request>(r, GetPortBatch(r), frame.kind);
    case FrameKind::Manager: return Finish<Request>(r, GetManagerRequest(r), frame.kind);
    case FrameKind::ShortMidi: return Finish<Request>(r, GetShortMidi(r), frame.kind);
    case FrameKind::Status: return Finish<Request>(r, GetStatusRequest(r), frame.kind);
    case FrameKind::Presets: return Finish<Request>(r, GetPresetsRequest(r), frame.kind);
    case FrameKind::Registers: return Finish<Request>(r, GetRegistersRequest(r), frame.kind);
    case FrameKind::Wave: return Finish<Request>(r, GetWaveRequest(r), frame.kind);
    case FrameKind::KeepAlive: return Finish<Request>(r, GetKeepAlive(r), frame.kind);
    // Answer kinds end up here and are reported as Unexpected, not Malformed, with their payload
    // unread. A new request kind needs its own case above as well as an entry in the kinds table
    // of KindOf.
    default: break;
  }
  return ProtocolError{ErrorCode::Unexpected,
                       "frame kind " + std::to_string(static_cast<int>(frame.kind)) + " is not a request"};
}

Decoded<Answer> DecodeAnswer(const FrameView& frame) {
  ByteReader r(frame.payload);
  switch (frame.kind) {
    case FrameKind::HelloAnswer: return Finish<Answer>(r, GetHelloAnswer(r), frame.kind);
    case FrameKind::PortAnswer: return Finish<Answer>(r, GetPortAnswer(r), frame.kind);
    case FrameKind::ManagerAnswer: return Finish<Answer>(r, GetManagerAnswer(r), frame.kind);
    case FrameKind::StatusAnswer: return Finish<Answer>(r, GetStatusSnapshot(r), frame.kind);
    case FrameKind::PresetsAnswer: return Finish<Answer>(r, GetPresetList(r), frame.kind);
    case FrameKind::RegistersAnswer: return Finish<Answer>(r, GetRegisterSnapshot(r), frame.kind);
    case FrameKind::WaveAnswer: return Finish<Answer>(r, GetWaveAnswer(r), frame.kind);
    // Events and errors are decoded like answers, so the caller has to look at which alternative
    // it got before taking it as the reply to a request.
    case FrameKind::MonitorEvent: return Finish<Answer>(r, GetMonitorEvent(r), frame.kind);
    case FrameKind::Error: return Finish<Answer>(r, GetErrorAnswer(r), frame.kind);
    default: break;
  }
  return ProtocolError{ErrorCode::Unexpected,
                       "frame kind " + std::to_string(static_cast<int>(frame.kind)) + " is not an answer"};
}

}  // namespace vantel::vcard::protocol
