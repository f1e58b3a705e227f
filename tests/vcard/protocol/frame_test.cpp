// The frame decoder against truncated, oversized and garbage input, and the
// payload decoders against payloads that do not match their kind.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vcard/protocol/frame.hpp"
#include "vcard/protocol/messages.hpp"
#include "vcard/protocol/wire.hpp"

namespace vantel::vcard::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the 12 header bytes: four of magic, two each for version and kind, four for the length.
// The length is written as given, with no payload behind it, so a case can announce bytes that
// never come.
Bytes Header(std::uint16_t version, std::uint16_t kind, std::uint32_t length) {
  Bytes out = {'A', 'W', 'E', 'C'};
  ByteWriter w(out);
  w.U16(version);
  w.U16(kind);
  w.U32(length);
  return out;
}

// Takes the first part by value, so shared constants such as Status stay unchanged.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct FrameCase {
  // Becomes part of the test's name, so it must be unique within the suite and made of letters and
  // digits.
  const char* name;
  Bytes bytes;
  ParseStatus status;
  ErrorCode error = ErrorCode::Internal;  // when Invalid
};

class ParseFrameTest : public testing::TestWithParam<FrameCase> {};

// The error code is compared only for Invalid frames. For a Complete one the size may be smaller
// than the input, since another frame can follow: FrameAndMore has 14 bytes, of which the frame
// takes 12.
TEST_P(ParseFrameTest, JudgesTheBytes) {
  const FrameCase& c = GetParam();
  const ParsedFrame parsed = ParseFrame(c.bytes);
  EXPECT_EQ(parsed.status, c.status);
  if (c.status == ParseStatus::Invalid) {
    EXPECT_EQ(parsed.error.code, c.error) << parsed.error.message;
  }
  if (c.status == ParseStatus::Complete) {
    EXPECT_LE(parsed.size, c.bytes.size());
  }
}

const Bytes Status = Header(ProtocolVersion, 0x05, 0);

// A wrong magic is refused at the first byte that differs, without waiting for a whole header.
// Eleven of the 12 header bytes are still Incomplete. A length at the limit is accepted and its
// payload awaited, while one byte more is refused from the header alone, so no reader waits for it
// or makes room for it. The huge length also guards the size sum: 0xFFFFFFFF + 12 would wrap to 11
// in 32 bits and look like a short frame.
INSTANTIATE_TEST_SUITE_P(
    Frames, ParseFrameTest,
    testing::Values(
        FrameCase{"Empty", {}, ParseStatus::Incomplete},
        FrameCase{"PartOfTheMagic", {'A', 'W'}, ParseStatus::Incomplete},
        FrameCase{"WrongFirstByte", {'G'}, ParseStatus::Invalid, ErrorCode::BadMagic},
        FrameCase{"WrongMagicLater", {'A', 'W', 'E', 'X', 1, 0}, ParseStatus::Invalid, ErrorCode::BadMagic},
        FrameCase{"HttpRequest", {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P'}, ParseStatus::Invalid,
                  ErrorCode::BadMagic},
        FrameCase{"HeaderCut", Bytes(Status.begin(), Status.begin() + 11), ParseStatus::Incomplete},
        FrameCase{"WholeEmptyFrame", Status, ParseStatus::Complete},
        FrameCase{"EarlierVersion", Header(ProtocolVersion - 1, 0x05, 0), ParseStatus::Invalid,
                  ErrorCode::BadVersion},
        FrameCase{"LaterVersion", Header(ProtocolVersion + 1, 0x05, 0), ParseStatus::Invalid, ErrorCode::BadVersion},
        FrameCase{"VersionZero", Header(0, 0x05, 0), ParseStatus::Invalid, ErrorCode::BadVersion},
        FrameCase{"UnknownKind", Header(ProtocolVersion, 0x42, 0), ParseStatus::Invalid, ErrorCode::UnknownKind},
        FrameCase{"KindZero", Header(ProtocolVersion, 0, 0), ParseStatus::Invalid, ErrorCode::UnknownKind},
        FrameCase{"LengthAtLimit", Header(ProtocolVersion, 0x05, MaxPayloadBytes), ParseStatus::Incomplete},
        FrameCase{"LengthOverLimit", Header(ProtocolVersion, 0x05, MaxPayloadBytes + 1), ParseStatus::Invalid,
                  ErrorCode::FrameTooLong},
        FrameCase{"LengthHuge", Header(ProtocolVersion, 0x05, 0xFFFFFFFF), ParseStatus::Invalid,
                  ErrorCode::FrameTooLong},
        FrameCase{"PayloadCut", Concat(Header(ProtocolVersion, 0x06, 2), {0x01}), ParseStatus::Incomplete},
        FrameCase{"FrameAndMore", Concat(Status, {'A', 'W'}), ParseStatus::Complete}),
    [](const testing::TestParamInfo<FrameCase>& param) { return std::string(param.param.name); });

TEST(ParseFrame, FindsFramesOneAfterAnother) {
  Bytes stream = EncodeRequest(PresetsRequest{5});
  const Bytes second = EncodeRequest(StatusRequest{});
  stream.insert(stream.end(), second.begin(), second.end());

  const ParsedFrame first = ParseFrame(stream);
  ASSERT_EQ(first.status, ParseStatus::Complete);
  EXPECT_EQ(first.frame.kind, FrameKind::Presets);
  // The size of the first frame is the only guide to where the next one starts. The two sizes must
  // add up to the whole stream, or a reader would drift out of step.
  const ParsedFrame next = ParseFrame(std::span(stream).subspan(first.size));
  ASSERT_EQ(next.status, ParseStatus::Complete);
  EXPECT_EQ(next.frame.kind, FrameKind::Status);
  EXPECT_EQ(first.size + next.size, stream.size());
}

// Every proper prefix, the empty one included, must be Incomplete and never Invalid, because a
// stream may deliver a frame in pieces of any size.
TEST(ParseFrame, WaitsForEveryByteOfAFrameFedOneByOne) {
  const Bytes frame = EncodeRequest(Hello{ProtocolVersion, Role::Control, "vantel"});
  for (std::size_t n = 0; n < frame.size(); ++n) {
    EXPECT_EQ(ParseFrame(std::span(frame).first(n)).status, ParseStatus::Incomplete) << n << " bytes";
  }
  EXPECT_EQ(ParseFrame(frame).status, ParseStatus::Complete);
}

// --- Payloads ---------------------------------------------------------------

struct PayloadCase {
  const char* name;
  // Also decides which decoder gets the payload, the one for requests or the one for answers.
  FrameKind kind;
  Bytes payload;
};

class MalformedPayloadTest : public testing::TestWithParam<PayloadCase> {};

// Returns a copy of the error, as the decoded value passed in is a temporary that is gone after
// the call. An empty result means the payload was accepted.
template <typename T>
std::optional<ProtocolError> ErrorOf(const Decoded<T>& decoded) {
  if (const auto* error = std::get_if<ProtocolError>(&decoded)) return *error;
  return std::nullopt;
}

TEST_P(MalformedPayloadTest, IsRefusedAsMalformed) {
  const PayloadCase& c = GetParam();
  const FrameView frame{c.kind, c.payload};
  // The two decoders return different types; ErrorOf brings both to the same optional, so one test
  // serves requests and answers.
  const std::optional<ProtocolError> error =
      IsRequestKind(c.kind) ? ErrorOf(DecodeRequest(frame)) : ErrorOf(DecodeAnswer(frame));
  // Stops here if the payload was accepted, since the next line reads through the optional.
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->code, ErrorCode::Malformed) << error->message;
}

// Payload bytes of valid messages, to cut and spoil.
Bytes PayloadOf(const Bytes& frame) { return Bytes(frame.begin() + HeaderBytes, frame.end()); }
// The drop must not exceed the payload's size, or the unsigned subtraction wraps to a huge length.
Bytes Cut(Bytes payload, std::size_t drop) {
  payload.resize(payload.size() - drop);
  return payload;
}
// Replaces one byte in a copy and leaves the length alone. The index is not checked, so it must
// lie inside the payload.
Bytes With(Bytes payload, std::size_t at, std::uint8_t value) {
  payload[at] = value;
  return payload;
}

// The cases below rely on this layout: version in bytes 0 and 1, role in byte 2, the text's length
// from byte 3. Writing 200 there promises far more text than the single "x" that follows.
const Bytes HelloPayload = PayloadOf(EncodeRequest(Hello{ProtocolVersion, Role::Midi, "x"}));
// Two flags come first, then the count in bytes 2 and 3, then five bytes for each operation: kind,
// port, value. The second operation thus starts at byte 9 and its value at byte 12, where an input
// must carry zero.
const Bytes BatchPayload =
    PayloadOf(EncodeRequest(PortBatch{true, false, {{PortOpKind::Out16, 0xA22, 0x43}, {PortOpKind::In16, 0x620, 0}}}));
// Fills in both optional parts, parameters and text, so that the payload cases have each of them
// to spoil.
ManagerRequest LoadRequest() {
  ManagerRequest request;
  request.message = AWEMAN_LOAD_INSTRUMENT;
  request.params = ManagerParams{};
  request.text = ManagerTextIn{6, 0x10003, 0, "A.SF2"};
  return request;
}
const Bytes ManagerPayload = PayloadOf(EncodeRequest(LoadRequest()));
const Bytes StatusAnswerPayload = PayloadOf(EncodeAnswer(StatusSnapshot{}));

// Each entry breaks one rule of an otherwise plausible payload: too short, bytes left over, a
// value outside its set, or a count or length larger than what follows. Decoders must therefore
// also check that nothing remains after the last field. The batch counts are 3 and 65535 for two
// operations, so a count cannot be believed before the operations have been read. If a message's
// layout changes, the offsets here must change with it, or a case may spoil a different field from
// the one it names.
INSTANTIATE_TEST_SUITE_P(
    Payloads, MalformedPayloadTest,
    testing::Values(
        PayloadCase{"HelloCut", FrameKind::Hello, Cut(HelloPayload, 1)},
        PayloadCase{"HelloTrailingByte", FrameKind::Hello, Concat(HelloPayload, {0})},
        PayloadCase{"HelloRoleZero", FrameKind::Hello, With(HelloPayload, 2, 0)},
        PayloadCase{"HelloRoleUnknown", FrameKind::Hello, With(HelloPayload, 2, 9)},
        PayloadCase{"HelloTextLongerThanPayload", FrameKind::Hello, With(HelloPayload, 3, 200)},
        PayloadCase{"BatchBoolNotBool", FrameKind::PortBatch, With(BatchPayload, 0, 2)},
        PayloadCase{"BatchCountBeyondOps", FrameKind::PortBatch, With(BatchPayload, 2, 3)},
        PayloadCase{"BatchCountHuge", FrameKind::PortBatch, With(With(BatchPayload, 2, 0xFF), 3, 0xFF)},
        PayloadCase{"BatchUnknownOp", FrameKind::PortBatch, With(BatchPayload, 4, 7)},
        PayloadCase{"BatchInWithValue", FrameKind::PortBatch, With(BatchPayload, 12, 1)},
        PayloadCase{"BatchCut", FrameKind::PortBatch, Cut(BatchPayload, 2)},
        PayloadCase{"ManagerUnknownFlags", FrameKind::Manager, With(ManagerPayload, 10, 0x04)},
        PayloadCase{"ManagerCutInText", FrameKind::Manager, Cut(ManagerPayload, 3)},
        PayloadCase{"ManagerTrailing", FrameKind::Manager, Concat(ManagerPayload, {1, 2})},
        PayloadCase{"ShortMidiCut", FrameKind::ShortMidi, Bytes{0x90, 0x3C, 0x64}},
        PayloadCase{"StatusRequestWithBytes", FrameKind::Status, Bytes{0}},
        PayloadCase{"PresetsEmpty", FrameKind::Presets, Bytes{}},
        PayloadCase{"WaveUnknownOp", FrameKind::Wave, Concat(Bytes{9, 0, 0}, Bytes(8, 0))},
        PayloadCase{"StatusAnswerCut", FrameKind::StatusAnswer, Cut(StatusAnswerPayload, 1)},
        PayloadCase{"ErrorUnknownCode", FrameKind::Error, Bytes{0x63, 0, 0, 0}},
        PayloadCase{"HelloAnswerEmpty", FrameKind::HelloAnswer, Bytes{}}),
    [](const testing::TestParamInfo<PayloadCase>& param) { return std::string(param.param.name); });

TEST(DecodeRequest, RefusesAnAnswerKindAsUnexpected) {
  const Bytes frame = EncodeAnswer(PortAnswer{{1}});
  // The payload is a valid one for its kind, with the header bytes taken off, so only the kind can
  // be at fault. That must give Unexpected and not Malformed.
  const auto decoded = DecodeRequest({FrameKind::PortAnswer, std::span(frame).subspan(HeaderBytes)});
  ASSERT_TRUE(std::holds_alternative<ProtocolError>(decoded));
  EXPECT_EQ(std::get<ProtocolError>(decoded).code, ErrorCode::Unexpected);
}

TEST(ByteReader, NeverReadsPastTheEnd) {
  const Bytes three = {1, 2, 3};
  ByteReader r(three);
  // The low byte comes first, so the bytes 1, 2 read as 0x0201.
  EXPECT_EQ(r.U16(), 0x0201);
  EXPECT_EQ(r.U32(), 0u);  // only one byte left: fails, gives zero
  EXPECT_TRUE(r.Failed());
  // The third byte was never consumed, yet it is not handed out: after one failure, reads give
  // zero.
  EXPECT_EQ(r.U8(), 0);  // and stays failed
  // A failed reader must not count as finished, or a cut payload could pass for one that was read
  // to its end.
  EXPECT_FALSE(r.Finished());
}

}  // namespace
}  // namespace vantel::vcard::protocol
