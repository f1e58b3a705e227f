// The card server in this process, in front of the fake card: each request
// kind through a real socket, malformed and out-of-turn frames, port
// sections between clients, the MIDI and monitor connections.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/vcard/daemon/daemon_test_support.hpp"
#include "tests/vcard/daemon/fake_card_service.hpp"
#include "vcard/protocol/wire.hpp"

namespace vantel::vcard::test {
namespace {

using namespace std::chrono_literals;
using protocol::ErrorCode;
using protocol::PortOp;
using protocol::PortOpKind;

constexpr auto Pointer = FakeCardService::PointerPort;
constexpr auto Data = FakeCardService::DataPort;

TEST(Server, GreetsEveryConnectionWithTheCardsBasePorts) {
  FakeCardService fake;
  // These addresses are set before the server starts and differ from the 0x220 and 0x620 that the
  // real card reports in the process test, so a fixed default would not pass.
  fake.SetPorts({0x240, 0x660});
  ServedCard served(fake);
  for (const protocol::Role role : {protocol::Role::Control, protocol::Role::Midi, protocol::Role::Monitor}) {
    const protocol::CardConnection card = served.Connect(role);
    EXPECT_EQ(card.Card().sb_port, 0x240) << static_cast<int>(role);
    EXPECT_EQ(card.Card().emu_base, 0x660) << static_cast<int>(role);
  }
}

TEST(Server, AnswersEveryControlRequestKind) {
  FakeCardService fake;
  ServedCard served(fake, {.card_name = "test card"});
  protocol::CardConnection card = served.Connect();
  EXPECT_EQ(card.Card().card, "test card");
  // The server runs inside the test, so the process id in its greeting is the test's own.
  EXPECT_EQ(card.Card().pid, static_cast<std::uint32_t>(getpid()));

  // The answer holds one value for each read and none for the writes, in order: 0xB488 from the
  // 16-bit read and 0x30 from the 8-bit one.
  const auto ports = card.CallFor<protocol::PortAnswer>(protocol::PortBatch{
      false, false, {{PortOpKind::Out16, Pointer, 0x43}, {PortOpKind::Out16, Data, 0xB488}, {PortOpKind::In16, Data, 0},
                     {PortOpKind::Out8, 0x224, 0x30}, {PortOpKind::In8, 0x224, 0}}});
  EXPECT_EQ(ports.values, (std::vector<std::uint16_t>{0xB488, 0x30}));

  protocol::ManagerAnswer canned;
  // A failure result with a text makes it plain that the server hands on what the card said,
  // without replacing either.
  canned.result = AWEMAN_ERR_FILE;
  canned.text = protocol::ManagerTextOut{0, "why"};
  fake.SetManagerAnswer(canned);
  protocol::ManagerRequest load;
  load.message = AWEMAN_LOAD_SBK;
  load.number1 = 3;
  // The size counts the closing zero: "B.SF2" has 5 characters and gives 6.
  load.text = protocol::ManagerTextIn{6, 0, 0, "B.SF2"};
  EXPECT_TRUE(card.CallFor<protocol::ManagerAnswer>(load) == canned);
  ASSERT_EQ(fake.ManagerRequests().size(), 1u);
  EXPECT_TRUE(fake.ManagerRequests()[0] == load);

  const auto status = card.CallFor<protocol::StatusSnapshot>(protocol::StatusRequest{});
  EXPECT_EQ(status.card, "test card");  // what the server knows itself...
  EXPECT_EQ(status.clients, 1);
  ASSERT_EQ(status.banks.size(), 1u);  // ...and what the card says
  EXPECT_EQ(status.banks[0].description, "Bank three");

  EXPECT_EQ(card.CallFor<protocol::PresetList>(protocol::PresetsRequest{7}).bank, 7);
  // The value is the one the port batch above wrote, so this check depends on that batch having
  // run first.
  EXPECT_EQ(card.CallFor<protocol::RegisterSnapshot>(protocol::RegistersRequest{}).reverb[0], 0xB488);
  EXPECT_TRUE(card.CallFor<protocol::WaveAnswer>(protocol::WaveRequest{protocol::WaveOp::Play, "D.WAV", 0}).playing);
  ASSERT_EQ(fake.WaveRequests().size(), 1u);
  EXPECT_EQ(fake.WaveRequests()[0].path, "D.WAV");
}

TEST(Server, ShortMidiArrivesFromTheMidiConnectionAndAsMessage401) {
  FakeCardService fake;
  ServedCard served(fake);
  protocol::CardConnection midi = served.Connect(protocol::Role::Midi);
  protocol::CardConnection control = served.Connect();
  EXPECT_TRUE(midi.SendShortMidi(0x00643C90));
  // Short MIDI gets no answer, so the test waits until the card has it. Without the wait, the
  // second message on the other connection could arrive first and break the order checked below.
  ASSERT_TRUE(fake.WaitForMidi(1));

  protocol::ManagerRequest send;
  send.message = AWEMAN_SEND_MIDI;
  // 0x80 is note off on channel 1, for key 0x3C = 60, with velocity 0.
  send.number1 = 0x00003C80;
  EXPECT_EQ(control.CallFor<protocol::ManagerAnswer>(send).result, AWEMAN_OK);
  EXPECT_EQ(fake.Midi(), (std::vector<std::uint32_t>{0x00643C90, 0x00003C80}));
  EXPECT_TRUE(fake.ManagerRequests().empty());  // 401 goes to the MIDI path, not the manager
}

TEST(Server, ManagerRequestsWithoutTheirRecordsNeverReachTheCard) {
  FakeCardService fake;
  ServedCard served(fake);
  protocol::CardConnection card = served.Connect();
  protocol::ManagerRequest bare;
  bare.message = AWEMAN_GET_EFFECTS;  // needs ManagerParams
  EXPECT_EQ(card.CallFor<protocol::ManagerAnswer>(bare).result, AWEMAN_ERR_BAD_PARAMETER);
  // An unknown number gets a result of its own, distinct from a known message that lacks its
  // record. The connection stays usable after both.
  bare.message = 777;
  EXPECT_EQ(card.CallFor<protocol::ManagerAnswer>(bare).result, AWEMAN_ERR_UNKNOWN_MESSAGE);
  EXPECT_TRUE(fake.ManagerRequests().empty());
}

// One case for MalformedInputTest. The name becomes part of the test's name, so it may contain
// letters and digits only.
struct BadInput {
  const char* name;
  std::vector<std::uint8_t> after_hello;  // empty hello: the bytes come first
  bool send_hello;
  ErrorCode expected;
};

// Builds a frame whose header is right for its payload, so a refusal must be about the payload
// itself.
std::vector<std::uint8_t> Frame(protocol::FrameKind kind, const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> frame;
  protocol::AppendHeader(frame, kind, payload.size());
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

// Builds a bare header with free choice of version, kind and length. No payload follows, whatever
// the length says.
std::vector<std::uint8_t> HeaderWith(std::uint16_t version, std::uint16_t kind, std::uint32_t length) {
  std::vector<std::uint8_t> out{'A', 'W', 'E', 'C'};
  protocol::ByteWriter w(out);
  w.U16(version);
  w.U16(kind);
  w.U32(length);
  return out;
}

class MalformedInputTest : public testing::TestWithParam<BadInput> {};

TEST_P(MalformedInputTest, GetsAnErrorAndTheConnectionClosesWhileOthersAreStillServed) {
  const BadInput& c = GetParam();
  FakeCardService fake;
  ServedCard served(fake);
  // Connected before the bad input arrives and used after it, so damage to other connections would
  // show. The new connection at the end shows that the server still accepts clients.
  protocol::CardConnection bystander = served.Connect();

  RawConnection raw(served.Socket());
  if (c.send_hello) {
    raw.Send(HelloFrame());
    const auto greeting = raw.Next();
    ASSERT_TRUE(greeting && std::holds_alternative<protocol::HelloAnswer>(*greeting));
  }
  raw.Send(c.after_hello);
  const auto answer = raw.Next();
  ASSERT_TRUE(answer.has_value());
  const auto* error = std::get_if<protocol::ErrorAnswer>(&*answer);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, c.expected) << error->message;
  EXPECT_TRUE(raw.ClosedByCard());

  EXPECT_EQ(bystander.CallFor<protocol::PresetList>(protocol::PresetsRequest{1}).bank, 1);
  EXPECT_NO_THROW(served.Connect());
}

// Each case breaks one rule and expects the error for it. "GarbageFirst" is only 6 bytes, fewer
// than the 12 of a header, so the server has to judge the magic without waiting for the rest.
// "Oversized" sends no payload either, so its length alone must be refused.
INSTANTIATE_TEST_SUITE_P(
    Inputs, MalformedInputTest,
    testing::Values(
        BadInput{"GarbageFirst", {'h', 'e', 'l', 'l', 'o', '\n'}, false, ErrorCode::BadMagic},
        BadInput{"RequestBeforeHello", protocol::EncodeRequest(protocol::StatusRequest{}), false,
                 ErrorCode::Unexpected},
        BadInput{"OtherVersion", HeaderWith(7, 0x05, 0), true, ErrorCode::BadVersion},
        BadInput{"UnknownKind", HeaderWith(protocol::ProtocolVersion, 0x33, 0), true, ErrorCode::UnknownKind},
        BadInput{"Oversized", HeaderWith(protocol::ProtocolVersion, 0x02, 0x7FFFFFFF), true,
                 ErrorCode::FrameTooLong},
        BadInput{"PayloadDoesNotFit", Frame(protocol::FrameKind::PortBatch, {0, 0, 200, 0, 3}), true,
                 ErrorCode::Malformed},
        BadInput{"AnswerKindFromClient", protocol::EncodeAnswer(protocol::PortAnswer{}), true,
                 ErrorCode::Unexpected},
        BadInput{"SecondHello", HelloFrame(), true, ErrorCode::Unexpected},
        BadInput{"ShortMidiOnControl", protocol::EncodeRequest(protocol::ShortMidi{0x90}), true,
                 ErrorCode::Unexpected},
        BadInput{"GarbageAfterHello", std::vector<std::uint8_t>(64, 0xFF), true, ErrorCode::BadMagic}),
    [](const testing::TestParamInfo<BadInput>& param) { return std::string(param.param.name); });

TEST(Server, AMidiConnectionTakesShortMidiOnly) {
  FakeCardService fake;
  ServedCard served(fake);
  RawConnection raw(served.Socket());
  raw.Send(HelloFrame(protocol::Role::Midi));
  ASSERT_TRUE(raw.Next());
  // The same request is answered on a control connection, so here it is the role given in the
  // hello that makes it wrong.
  raw.Send(protocol::EncodeRequest(protocol::StatusRequest{}));
  const auto answer = raw.Next();
  ASSERT_TRUE(answer && std::holds_alternative<protocol::ErrorAnswer>(*answer));
  EXPECT_TRUE(raw.ClosedByCard());
}

TEST(Server, ASectionKeepsOtherClientsBetweenItsBatchesOut) {
  FakeCardService fake;
  ServedCard served(fake);
  protocol::CardConnection first = served.Connect();
  protocol::CardConnection second = served.Connect();

  // The first client selects register 1 and leaves its section open...
  first.CallFor<protocol::PortAnswer>(protocol::PortBatch{true, false, {{PortOpKind::Out16, Pointer, 1}}});
  // Set only after the second client has its answer, so it stays false for as long as the server
  // makes that client wait.
  std::atomic<bool> second_done{false};
  std::thread other([&] {
    // ...so the second client's pointer write must wait for its end.
    second.CallFor<protocol::PortAnswer>(
        protocol::PortBatch{false, false, {{PortOpKind::Out16, Pointer, 2}, {PortOpKind::Out16, Data, 0xBBBB}}});
    second_done.store(true);
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(second_done.load());
  // The second flag ends the section. The register selected earlier must still be 1: had the other
  // client's pointer write slipped in between, 0xAAAA would land in register 2 and not in register
  // 1.
  first.CallFor<protocol::PortAnswer>(protocol::PortBatch{false, true, {{PortOpKind::Out16, Data, 0xAAAA}}});
  // The registers are compared only after the second client has finished its writes.
  other.join();
  EXPECT_EQ(fake.Register(1), 0xAAAA);
  EXPECT_EQ(fake.Register(2), 0xBBBB);
}

TEST(Server, ASectionLeftOpenStopsHoldingOthersUp) {
  FakeCardService fake;
  ServedCard served(fake, {.section_hold_limit = 100ms});
  RawConnection forgetful(served.Socket());
  forgetful.Send(HelloFrame());
  ASSERT_TRUE(forgetful.Next());
  // The hold limit counts from the end of the forgetful client's batch, so the
  // wait is measured from before it: a slow connect on a loaded machine must
  // not eat into the lower bound.
  const auto started = std::chrono::steady_clock::now();
  forgetful.Send(protocol::EncodeRequest(protocol::PortBatch{true, false, {{PortOpKind::Out16, Pointer, 1}}}));
  // The answer shows that the section is open before the other client tries its batch.
  ASSERT_TRUE(forgetful.Next());

  protocol::CardConnection other = served.Connect();
  other.CallFor<protocol::PortAnswer>(protocol::PortBatch{false, false, {{PortOpKind::Out16, Pointer, 2}}});
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 100ms);
  EXPECT_LT(waited, 2s);
}

TEST(Server, AClosedConnectionLetsGoOfItsSectionAtOnce) {
  FakeCardService fake;
  // The hold limit is far above the 2 s allowed below, so a quick answer must come from the closed
  // connection and not from the limit running out.
  ServedCard served(fake, {.section_hold_limit = 10s});
  {
    protocol::CardConnection gone = served.Connect();
    gone.CallFor<protocol::PortAnswer>(protocol::PortBatch{true, false, {{PortOpKind::Out16, Pointer, 1}}});
  }
  protocol::CardConnection other = served.Connect();
  const auto started = std::chrono::steady_clock::now();
  other.CallFor<protocol::PortAnswer>(protocol::PortBatch{false, false, {{PortOpKind::Out16, Pointer, 2}}});
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST(Server, MonitorsSeeMidiFromThePortAndFromSockets) {
  FakeCardService fake;
  ServedCard served(fake);
  protocol::CardConnection monitor = served.Connect(protocol::Role::Monitor);
  protocol::CardConnection midi = served.Connect(protocol::Role::Midi);
  // Hello is answered before the monitor's reader exists; give it a moment.
  std::this_thread::sleep_for(50ms);
  served.Server().MidiFromPort(0x00403C90);
  ASSERT_TRUE(midi.SendShortMidi(0x00003C80));

  std::vector<protocol::MonitorEvent> events;
  // Receive waits for the next answer, and anything that is not a monitor event is passed over.
  // The port message was handed over first, so it is expected first.
  while (events.size() < 2) {
    const protocol::Answer answer = monitor.Receive();
    if (const auto* event = std::get_if<protocol::MonitorEvent>(&answer)) events.push_back(*event);
  }
  EXPECT_EQ(events[0].source, protocol::MidiSource::Port);
  EXPECT_EQ(events[0].message, 0x00403C90u);
  EXPECT_EQ(events[1].source, protocol::MidiSource::Socket);
  EXPECT_EQ(events[1].message, 0x00003C80u);
  EXPECT_LE(events[0].time_ms, events[1].time_ms);
  // Showing messages to a monitor must not take them from the card: both have to arrive there as
  // well.
  EXPECT_TRUE(fake.WaitForMidi(2));
}

TEST(Server, RefusesConnectionsBeyondItsLimit) {
  FakeCardService fake;
  ServedCard served(fake, {.max_connections = 2});
  // Both connections stay in scope to the end, so the two places remain taken while the third
  // client tries.
  protocol::CardConnection a = served.Connect();
  protocol::CardConnection b = served.Connect();
  try {
    served.Connect();
    FAIL() << "a third connection was served";
  } catch (const protocol::CardError& error) {
    // The refusal comes as an error answer with a reason, not as a silent close, so a client can
    // tell a full server from a missing one.
    EXPECT_EQ(error.code(), ErrorCode::Busy);
  }
}

}  // namespace
}  // namespace vantel::vcard::test
