// Connections that say nothing: the card closes them after its idle limit,
// so forgotten ones cannot take every place, while KeepAlive keeps a quiet
// one open and a section in progress is never cut.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>

#include <thread>

#include "tests/vcard/daemon/daemon_test_support.hpp"
#include "tests/vcard/daemon/fake_card_service.hpp"

namespace vantel::vcard::test {
namespace {

using namespace std::chrono_literals;
using protocol::ErrorCode;
using protocol::PortOpKind;
using protocol::Role;
using ::testing::HasSubstr;

constexpr auto Pointer = FakeCardService::PointerPort;
constexpr auto Data = FakeCardService::DataPort;

// These names become part of the generated test names, which may hold only letters, digits and
// underscores.
std::string RoleName(Role role) {
  switch (role) {
    case Role::Control: return "Control";
    case Role::Midi: return "Midi";
    case Role::Monitor: return "Monitor";
  }
  return "?";
}

// A raw connection of `role` that has been greeted.
RawConnection Greeted(const ServedCard& served, Role role, protocol::HelloAnswer* greeting = nullptr) {
  RawConnection raw(served.Socket());
  raw.Send(HelloFrame(role));
  // Reading the greeting here means that the next frame a test reads is whatever the card sends
  // afterwards.
  const auto answer = raw.Next();
  if (!answer || !std::holds_alternative<protocol::HelloAnswer>(*answer)) throw std::runtime_error("no greeting");
  if (greeting != nullptr) *greeting = std::get<protocol::HelloAnswer>(*answer);
  return raw;
}

// Looks without waiting and consumes nothing. A closed connection counts as readable too, so true
// means either that data is waiting or that the card has hung up.
bool Readable(int fd) {
  pollfd wait{fd, POLLIN, 0};
  return ::poll(&wait, 1, 0) == 1;
}

// Each test of this suite runs once per role, because the idle limit has to hold for all three
// kinds of connection.
class ServerIdle : public testing::TestWithParam<Role> {};

TEST_P(ServerIdle, ASilentConnectionIsToldWhyAndClosed) {
  FakeCardService fake;
  ServedCard served(fake, {.idle_limit = 200ms});
  protocol::HelloAnswer greeting;
  RawConnection raw = Greeted(served, GetParam(), &greeting);
  EXPECT_EQ(greeting.idle_limit_ms, 200u);

  // Next() waits up to 5 s by default, well beyond the 200 ms after which the notice is due.
  const auto notice = raw.Next();
  ASSERT_TRUE(notice.has_value());
  const auto* error = std::get_if<protocol::ErrorAnswer>(&*notice);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, ErrorCode::Idle);
  // The message gives the limit in seconds, so 200 ms appears as 0.2 s.
  EXPECT_THAT(error->message, HasSubstr("0.2 s"));
  // This has to follow the reading of the notice: ClosedByCard looks for end of file, and unread
  // bytes would make it false.
  EXPECT_TRUE(raw.ClosedByCard());
}

TEST_P(ServerIdle, KeepAliveKeepsAQuietConnectionOpenAndWorking) {
  FakeCardService fake;
  ServedCard served(fake, {.idle_limit = 500ms});
  RawConnection raw = Greeted(served, GetParam());
  // Three idle limits of nothing but KeepAlive.
  for (int i = 0; i < 15; ++i) {
    raw.Send(protocol::EncodeRequest(protocol::KeepAlive{}));
    // Fifteen pauses of 100 ms make 1.5 s, three times the limit of 500 ms, while each single gap
    // is only a fifth of it. That margin keeps a late wake-up from looking like silence.
    std::this_thread::sleep_for(100ms);
  }
  // This checks two things at once, that KeepAlive draws no answer and that the connection is
  // still open, since a hang-up would be readable as well.
  EXPECT_FALSE(Readable(raw.fd())) << "the card said something to a connection that only kept alive";

  // Being open is not enough, so each role now does its own work. Control gets an answer to a
  // request, Midi gets none and is checked at the fake, and Monitor receives an event it did not
  // ask for.
  switch (GetParam()) {
    case Role::Control: {
      raw.Send(protocol::EncodeRequest(protocol::PresetsRequest{9}));
      const auto answer = raw.Next();
      ASSERT_TRUE(answer && std::holds_alternative<protocol::PresetList>(*answer));
      EXPECT_EQ(std::get<protocol::PresetList>(*answer).bank, 9);
      break;
    }
    case Role::Midi:
      raw.Send(protocol::EncodeRequest(protocol::ShortMidi{0x00403C90}));
      ASSERT_TRUE(fake.WaitForMidi(1));
      EXPECT_EQ(fake.Midi(), (std::vector<std::uint32_t>{0x00403C90}));
      break;
    case Role::Monitor: {
      // A monitor only listens, so the event is started from the server's side.
      served.Server().MidiFromPort(0x00403C90);
      const auto event = raw.Next();
      ASSERT_TRUE(event && std::holds_alternative<protocol::MonitorEvent>(*event));
      EXPECT_EQ(std::get<protocol::MonitorEvent>(*event).message, 0x00403C90u);
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRole, ServerIdle, testing::Values(Role::Control, Role::Midi, Role::Monitor),
                         [](const testing::TestParamInfo<Role>& param) { return RoleName(param.param); });

TEST(ServerIdleLimit, ForgottenConnectionsFreeTheirPlacesForNewClients) {
  FakeCardService fake;
  ServedCard served(fake, {.max_connections = 32, .idle_limit = 300ms});
  std::vector<protocol::CardConnection> forgotten;
  // The vector keeps all 32 connections open on the client side, so a place can come free only
  // when the server closes one. Filling the places and trying the 33rd has to fit within the idle
  // limit of 300 ms, which matters if that limit is lowered.
  for (int i = 0; i < 32; ++i) forgotten.push_back(served.Connect(i % 2 == 0 ? Role::Control : Role::Midi));
  try {
    // The refusal surfaces as an exception from Connect itself, before any request is made.
    served.Connect();
    FAIL() << "a 33rd connection was served";
  } catch (const protocol::CardError& error) {
    EXPECT_EQ(error.code(), ErrorCode::Busy);
  }

  // Once the forgotten ones have been silent for the limit, others get in.
  std::optional<protocol::CardConnection> newcomer;
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (!newcomer && std::chrono::steady_clock::now() < give_up) {
    try {
      // While the server is full each attempt throws, so the loop pauses 50 ms and tries again
      // until give_up.
      newcomer = served.Connect();
    } catch (const protocol::CardError&) {
      std::this_thread::sleep_for(50ms);
    }
  }
  ASSERT_TRUE(newcomer.has_value()) << "no place came free";
  // A request that is answered shows that the newcomer is really served and not merely let in.
  EXPECT_EQ(newcomer->CallFor<protocol::PresetList>(protocol::PresetsRequest{3}).bank, 3);
}

TEST(ServerIdleLimit, AConnectionInsideItsSectionIsNotClosedForSilence) {
  FakeCardService fake;
  ServedCard served(fake, {.section_hold_limit = 10s, .idle_limit = 200ms});
  protocol::CardConnection card = served.Connect();
  // The flags true, false open the section and leave it open; the false, true of the later batch
  // end it. The hold limit of 10 s is far above the pause between them, so only the idle limit
  // could interfere.
  card.CallFor<protocol::PortAnswer>(protocol::PortBatch{true, false, {{PortOpKind::Out16, Pointer, 5}}});
  std::this_thread::sleep_for(800ms);  // four idle limits, inside the section
  card.CallFor<protocol::PortAnswer>(protocol::PortBatch{false, true, {{PortOpKind::Out16, Data, 0x1234}}});
  // The pointer was set to 5 before the pause and the data written after it, so the value reaches
  // register 5 only if the section and its connection survived.
  EXPECT_EQ(fake.Register(5), 0x1234);

  // Out of its section, the same silence closes it.
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (!Readable(card.fd()) && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(20ms);
  // By now the notice or the hang-up has arrived, or 5 s have passed. The call must then fail with
  // an error that names silence as the cause, not just any lost connection.
  try {
    card.CallFor<protocol::PresetList>(protocol::PresetsRequest{1});
    FAIL() << "the connection was still served";
  } catch (const protocol::CardError& error) {
    EXPECT_TRUE(protocol::ClosedForSilence(error)) << error.what();
  }
}

// What a client learns when it speaks after the card closed it: the card's
// notice, whether its request met a closed socket or was sent and never
// read; and the card did not carry it out.
TEST(ServerIdleLimit, ARequestAfterTheNoticeIsNotCarriedOutAndTheClientLearnsWhy) {
  FakeCardService fake;
  ServedCard served(fake, {.idle_limit = 200ms});
  protocol::CardConnection card = served.Connect();
  // Waiting until something is readable makes sure the card has acted on the silence before the
  // request goes out; a request sent earlier could still be served.
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (!Readable(card.fd()) && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(20ms);

  protocol::ManagerRequest load;
  load.message = AWEMAN_LOAD_SBK;
  load.number1 = 1;
  load.text = protocol::ManagerTextIn{7, 0, 0, "/A.SF2"};
  try {
    card.CallFor<protocol::ManagerAnswer>(load);
    FAIL() << "the card answered a closed connection";
  } catch (const protocol::CardError& error) {
    EXPECT_TRUE(protocol::ClosedForSilence(error)) << error.what();
  }
  // A request on a new connection is carried out, the old one never was.
  protocol::CardConnection again = served.Connect();
  EXPECT_EQ(again.CallFor<protocol::ManagerAnswer>(load).result, AWEMAN_OK);
  // The fake logs every manager request that reaches it. The same load was sent on both
  // connections, so a count of one shows that the first was not carried out.
  EXPECT_EQ(fake.ManagerRequests().size(), 1u);
}

TEST(ServerIdleLimit, AMonitorSaysNothingButKeepAlive) {
  FakeCardService fake;
  ServedCard served(fake);
  RawConnection raw = Greeted(served, Role::Monitor);
  raw.Send(protocol::EncodeRequest(protocol::KeepAlive{}));
  raw.Send(protocol::EncodeRequest(protocol::StatusRequest{}));
  // KeepAlive draws no answer, so the first frame read here belongs to the status request.
  const auto answer = raw.Next();
  ASSERT_TRUE(answer && std::holds_alternative<protocol::ErrorAnswer>(*answer));
  EXPECT_EQ(std::get<protocol::ErrorAnswer>(*answer).code, ErrorCode::Unexpected);
  // The refusal also ends the connection: the error comes first, then end of file.
  EXPECT_TRUE(raw.ClosedByCard());
}

}  // namespace
}  // namespace vantel::vcard::test
