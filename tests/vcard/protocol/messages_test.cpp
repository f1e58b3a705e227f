// Every request and answer kind survives encoding and decoding unchanged.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vcard/protocol/messages.hpp"
#include "vcard/protocol/wire.hpp"

namespace vantel::vcard::protocol {
namespace {

// Sample values are sent through the wire format and compared with what comes back. The two list
// builders feed the round-trip tests, which encode a value, split the bytes with ParseFrame(),
// decode the frame and compare with ==. A kind is covered only if a sample of it stands in one of
// the lists, so a new kind needs an entry there. The remaining tests compare the encoders that
// fill a caller's buffer with the general one, byte for byte, and check the length limit for
// texts.
ManagerParams SomeParams() {
  ManagerParams params{};
  params.word0 = 0xFFFF;
  params.bank = 128;
  params.program = 5;
  params.reverb_type = 4;
  params.chorus_type = 2;
  params.bass = 11;
  params.treble = 0;
  // The two bytes differ, so an encoder and a decoder that disagree about byte order cannot
  // produce the same value.
  params.word10 = 0x1234;
  return params;
}

std::vector<Request> SomeRequests() {
  ManagerRequest load;
  load.message = AWEMAN_LOAD_INSTRUMENT;
  load.params = SomeParams();
  // The path has 12 characters, 13 with a zero, so the 14 cannot be recomputed from the text and
  // must travel as a number of its own.
  load.text = ManagerTextIn{14, AWEMAN_SOURCE(3, 8), 0, "C:\\SBK\\A.SF2"};
  ManagerRequest clear;
  clear.message = AWEMAN_CLEAR_INSTRUMENT;
  clear.number1 = 0xFFFFFFFF;  // a sign-extended -1
  clear.number2 = 127;
  // The two port batches cover both ends: one with both flags set and an operation of each of four
  // kinds, and one with default flags and no operations. The two wave requests do the same for
  // texts, one with a path and one with an empty string.
  return {
      Hello{ProtocolVersion, Role::Monitor, "awe32ctl"},
      PortBatch{true, true, {{PortOpKind::Out16, 0xE22, 0x0043}, {PortOpKind::Out8, 0x224, 0x30},
                             {PortOpKind::In8, 0x225, 0}, {PortOpKind::In16, 0xA20, 0}}},
      PortBatch{},
      load,
      clear,
      ShortMidi{0x00643C90},
      StatusRequest{},
      PresetsRequest{128},
      RegistersRequest{},
      WaveRequest{WaveOp::Play, "C:\\WAVE\\DING.WAV", 0.0},
      WaveRequest{WaveOp::Seek, "", 1.25},
      KeepAlive{},
  };
}

std::vector<Answer> SomeAnswers() {
  // The manager answers differ in which optional parts they hold: a record alone, a text alone,
  // numbers with a reason, and finally a record, a text and a reason together. A decoder that
  // mixes up which parts are present fails on at least one of them.
  ManagerAnswer effects;
  effects.params = SomeParams();
  ManagerAnswer path;
  path.result = AWEMAN_OK;
  path.text = ManagerTextOut{1, "Z:\\usr\\share\\sounds\\sf2\\FluidR3_GS.sf2"};
  ManagerAnswer memory;
  memory.result = AWEMAN_ERR_NO_MEMORY;
  // This is a count of 16-bit words: 14680064 words are 29360128 bytes, the 28 MB that the reason
  // below mentions.
  memory.value1 = 14680064;
  // A negative number checks that the sign survives the wire.
  memory.value2 = -1;
  // The dash takes more than one byte in UTF-8, so the length on the wire has to count bytes, not
  // characters.
  memory.reason = "not enough sample memory: needs 141 MB, 28 MB free \u2014 start the card with --dram 256";
  ManagerAnswer refused_text;  // a reason beside a record and a text
  refused_text.result = AWEMAN_ERR_FILE;
  refused_text.params = SomeParams();
  // An empty text that is present must not come back as an absent one; the index 2 has to survive
  // with it.
  refused_text.text = ManagerTextOut{2, ""};
  refused_text.reason = "/dev/zero is a device, not a file the card can read";

  StatusSnapshot status;
  status.card = "awe32d 0.1.0";
  status.pid = 4242;
  status.audio = "jack 48000 Hz";
  status.midi_port = "AWE32 MIDI Synth";
  status.total_words = 14680064;
  status.free_words = 14000000;
  // The second entry has empty strings and cleared flags between filled neighbours, so a field
  // that is skipped when empty would shift whatever follows it.
  status.emulations = {{0, "GM", "Z:\\GM.SF2", true, true, "Fluid R3 GM"}, {3, "User", "", false, false, ""}};
  status.banks = {{1, "C:\\A.SF2", "A bank", 128, 123456}};
  status.instruments = {{128, 5, InstrumentKind::Single, "Piano", "C:\\P.SF2", 99},
                        {2, 7, InstrumentKind::Wave, "DING", "C:\\DING.WAV", 11025}};
  // The count is a separate field and not derived from the list when decoding; here the two agree.
  status.instrument_count = 2;
  status.channels = {{0, 0, ChannelSource::Emulation, "Yamaha Grand Piano"}, {128, 0, ChannelSource::None, ""}};
  status.active_voices = 32;
  status.midi_messages = 77;
  status.clients = 3;

  RegisterSnapshot registers;
  registers.initialising = true;
  // Two elements far apart are set and those between keep their defaults, so an array that is cut
  // short or shifted does not compare equal.
  registers.reverb[0] = 0xB488;
  registers.reverb[27] = 0x8528;
  registers.reverb_preset = 4;
  // Values such as 0.8 have no exact binary form, so equality after decoding requires that the
  // fields keep their full precision.
  registers.reverb_decoded = {0.8, 0.2, 0.5, 0.9, true, 0.25, 0.4, true};
  registers.chorus_words = {0xE610, 0x031A, 0xBC84};
  registers.chorus_doublewords = {0, 0x83, 0x8000, 0};
  // A negative preset number must stay negative; awe32ctl shows it as "custom".
  registers.chorus_preset = -1;
  registers.chorus_decoded = {3, 2.0, 0.3, 8.0, true, 0.1, 0.02, 0.3};
  registers.equalizer_words[11] = 0x8365;
  registers.bass = 11;
  registers.treble = 0;
  registers.bass_db = 12;
  registers.treble_db = -12;
  registers.mixer[0] = 0xF8;
  registers.levels[0] = {31, 30};
  registers.output_gain = {1, 8};
  registers.line_on = true;

  // Refusals stand beside successes: the preset list for bank 300 has an error result and no
  // entries, and the second wave answer carries a reason.
  return {
      HelloAnswer{ProtocolVersion, 99, "awe32d 0.1.0", 0x240, 0x660, 60000},
      PortAnswer{{0x43, 0xFFFF}},
      effects,
      path,
      memory,
      refused_text,
      status,
      PresetList{AWEMAN_OK, 0, {{0, "Yamaha Grand Piano"}, {127, "Gunshot"}}},
      PresetList{AWEMAN_ERR_BAD_PARAMETER, 300, {}},
      registers,
      WaveAnswer{AWEMAN_OK, true, 0.5, 2.0, ""},
      WaveAnswer{AWEMAN_ERR_FILE, false, 0.0, 0.0, "/tmp/fifo is a FIFO, not a file the card can read"},
      MonitorEvent{123456, MidiSource::Socket, 0x00643C90, 7},
      ErrorAnswer{ErrorCode::Malformed, "bad"},
  };
}

TEST(Messages, EveryRequestKindRoundTrips) {
  for (const Request& request : SomeRequests()) {
    const std::vector<std::uint8_t> frame = EncodeRequest(request);
    const ParsedFrame parsed = ParseFrame(frame);
    ASSERT_EQ(parsed.status, ParseStatus::Complete);
    // The parsed size must equal the whole buffer, so that no bytes are left to be taken for the
    // start of a next frame.
    EXPECT_EQ(parsed.size, frame.size());
    EXPECT_EQ(parsed.frame.kind, KindOf(request));
    const Decoded<Request> decoded = DecodeRequest(parsed.frame);
    // This must hold before std::get, which throws when the variant holds the other alternative, a
    // decoding error.
    ASSERT_TRUE(std::holds_alternative<Request>(decoded)) << "kind " << static_cast<int>(KindOf(request));
    EXPECT_TRUE(std::get<Request>(decoded) == request) << "kind " << static_cast<int>(KindOf(request));
  }
}

TEST(Messages, EveryAnswerKindRoundTrips) {
  for (const Answer& answer : SomeAnswers()) {
    const std::vector<std::uint8_t> frame = EncodeAnswer(answer);
    const ParsedFrame parsed = ParseFrame(frame);
    ASSERT_EQ(parsed.status, ParseStatus::Complete);
    EXPECT_EQ(parsed.frame.kind, KindOf(answer));
    const Decoded<Answer> decoded = DecodeAnswer(parsed.frame);
    ASSERT_TRUE(std::holds_alternative<Answer>(decoded)) << "kind " << static_cast<int>(KindOf(answer));
    EXPECT_TRUE(std::get<Answer>(decoded) == answer) << "kind " << static_cast<int>(KindOf(answer));
  }
}

TEST(Messages, ShortMidiFrameInTheCallersBufferMatchesTheGeneralEncoding) {
  std::uint8_t frame[ShortMidiFrameBytes];
  // The low byte is the status: 0xB3, then 0x4B and 0x7F, which is controller 75 on channel 4 with
  // value 127. Three different bytes reveal a swapped order.
  EncodeShortMidi(0x007F4BB3, frame);
  const std::vector<std::uint8_t> general = EncodeRequest(ShortMidi{0x007F4BB3});
  // The sizes must match before memcmp, which would otherwise read beyond the shorter buffer.
  ASSERT_EQ(general.size(), sizeof frame);
  EXPECT_EQ(std::memcmp(general.data(), frame, sizeof frame), 0);
}

TEST(Messages, KeepAliveFrameInTheCallersBufferMatchesTheGeneralEncoding) {
  // The array has exactly the size of the frame, so the constant is checked against the general
  // encoder along with the bytes.
  std::uint8_t frame[KeepAliveFrameBytes];
  EncodeKeepAlive(frame);
  const std::vector<std::uint8_t> general = EncodeRequest(KeepAlive{});
  ASSERT_EQ(general.size(), sizeof frame);
  EXPECT_EQ(std::memcmp(general.data(), frame, sizeof frame), 0);
}

TEST(Messages, TextsLongerThanTheLimitAreCutWhenWritten) {
  // Ten bytes too many are cut silently: the frame still decodes as a valid Hello, and its text
  // has exactly MaxTextBytes left.
  const Request request = Hello{ProtocolVersion, Role::Control, std::string(MaxTextBytes + 10, 'x')};
  const std::vector<std::uint8_t> frame = EncodeRequest(request);
  const Decoded<Request> decoded = DecodeRequest(ParseFrame(frame).frame);
  ASSERT_TRUE(std::holds_alternative<Request>(decoded));
  EXPECT_EQ(std::get<Hello>(std::get<Request>(decoded)).client.size(), MaxTextBytes);
}

}  // namespace
}  // namespace vantel::vcard::protocol
