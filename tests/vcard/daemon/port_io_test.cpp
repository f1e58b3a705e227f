// The "card" port-I/O backend against a card server in this process.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "platform/io/port_io.hpp"
#include "tests/vcard/daemon/daemon_test_support.hpp"
#include "tests/vcard/daemon/fake_card_service.hpp"
#include "vcard/portio/virtual_card_port_io.hpp"

namespace vantel::vcard::test {
namespace {

using namespace std::chrono_literals;
using protocol::PortOpKind;

// Runs the backend that turns port reads and writes into messages to a card server, with a fake
// card serving a socket in the same process. A register takes two steps, its number to Pointer and
// then the value through Data, so accesses mixed between two clients would land in the wrong
// register. The tests look at the result through the fake itself or through a second connection.
// They cover plain accesses, sections that keep accesses together, connections closed for silence,
// and a card that has gone.
constexpr auto Pointer = FakeCardService::PointerPort;
constexpr auto Data = FakeCardService::DataPort;

// Selects and reads in one batch. Only reads add to the answer's values, so the result is at index
// 0.
std::uint16_t ReadRegister(protocol::CardConnection& card, std::uint16_t pointer) {
  return card
      .CallFor<protocol::PortAnswer>(
          protocol::PortBatch{false, false, {{PortOpKind::Out16, Pointer, pointer}, {PortOpKind::In16, Data, 0}}})
      .values.at(0);
}

TEST(VirtualCardPortIo, ReportsTheBasePortsTheCardGreetedItWith) {
  FakeCardService fake;
  // Set before the backend connects, since the ports arrive with the greeting. They differ from
  // the 0x220 and 0x620 the fake reports otherwise.
  fake.SetPorts({0x260, 0x680});
  ServedCard served(fake);
  std::unique_ptr<io::PortIo> ports = std::make_unique<VirtualCardPortIo>(served.Socket());
  EXPECT_EQ(ports->CardAddresses(), std::optional(io::ReportedAddresses{0x260, 0x680}));
}

TEST(VirtualCardPortIo, KeepsReportingTheBasePortsAfterTheCardHasGone) {
  FakeCardService fake;
  auto served = std::make_unique<ServedCard>(fake);
  VirtualCardPortIo ports(served->Socket());
  served.reset();
  // The failed read shows that the card is really gone, so the addresses below can only be
  // remembered ones.
  EXPECT_THROW(ports.In16(Data), io::PortIoError);
  EXPECT_EQ(ports.CardAddresses(), std::optional(io::ReportedAddresses{0x220, 0x620}));
}

TEST(VirtualCardPortIo, WritesReachTheCardAndReadsComeBack) {
  FakeCardService fake;
  ServedCard served(fake);
  VirtualCardPortIo ports(served.Socket());
  ports.Out16(Pointer, 0x43);
  ports.Out16(Data, 0xB488);
  EXPECT_EQ(ports.In16(Data), 0xB488);
  ports.Out8(0x224, 0x30);
  EXPECT_EQ(ports.In8(0x224), 0x30);
  EXPECT_EQ(fake.Register(0x43), 0xB488);
}

TEST(VirtualCardPortIo, WritesInASectionReachTheCardTogetherAtItsEnd) {
  FakeCardService fake;
  ServedCard served(fake);
  VirtualCardPortIo ports(served.Socket());
  // A second connection sees what the card holds, independent of what the backend still keeps
  // back.
  protocol::CardConnection observer = served.Connect();
  {
    const io::InterruptsDisabled section(ports);
    ports.Out16(Pointer, 5);
    ports.Out16(Data, 0x1234);
    // Nothing has left this process yet, so the card still holds the old value.
    EXPECT_EQ(ReadRegister(observer, 5), 0xFFFF);
  }
  // The section ended with the block above, and its writes were sent before that returned.
  EXPECT_EQ(ReadRegister(observer, 5), 0x1234);
}

// Writes can wait for the end of a section, but a read needs its answer at once. From then on the
// card itself has to keep other clients out until the section ends.
TEST(VirtualCardPortIo, ASectionWithAReadStaysTogetherAgainstOtherClients) {
  FakeCardService fake;
  ServedCard served(fake);
  VirtualCardPortIo ports(served.Socket());
  protocol::CardConnection other = served.Connect();
  std::atomic<bool> other_done{false};
  std::thread intruder;
  {
    const io::InterruptsDisabled section(ports);
    ports.Out16(Pointer, 1);
    ports.In16(Data);  // the card now holds the section for us
    intruder = std::thread([&] {
      other.CallFor<protocol::PortAnswer>(
          protocol::PortBatch{false, false, {{PortOpKind::Out16, Pointer, 2}, {PortOpKind::Out16, Data, 0xBBBB}}});
      other_done.store(true);
    });
    // Gives the other client time to reach the card and be held there.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(other_done.load());
    // Had the other batch slipped in, the pointer would be 2 and this value would overwrite
    // register 2.
    ports.Out16(Data, 0xAAAA);  // still register 1
  }
  // Joined only after the section has ended; inside it, the wait would never finish, because the
  // other client is waiting for that end.
  intruder.join();
  EXPECT_EQ(fake.Register(1), 0xAAAA);
  EXPECT_EQ(fake.Register(2), 0xBBBB);
}

// Waits until the card serves `count` connections.
bool WaitForConnections(ServedCard& served, std::size_t count) {
  // Gives up after five seconds, so a connection that never closes fails the test instead of
  // hanging it.
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (served.Server().ConnectionCount() != count) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A program may leave the card's ports alone for hours: the card closes
// the quiet connection, and the next access, plain or in a section, goes
// out on a new one as if nothing had happened.
TEST(VirtualCardPortIo, AConnectionTheCardClosedForSilenceIsReplacedByTheNextAccess) {
  FakeCardService fake;
  ServedCard served(fake, {.idle_limit = 200ms});
  VirtualCardPortIo ports(served.Socket());
  ports.Out16(Pointer, 0x21);
  ports.Out16(Data, 0x5555);
  ASSERT_TRUE(WaitForConnections(served, 0)) << "the card did not close the quiet connection";

  // The card keeps the pointer, not the connection, so register 0x21 is still selected on the new
  // one.
  EXPECT_EQ(ports.In16(Data), 0x5555);
  EXPECT_EQ(served.Server().ConnectionCount(), 1u);

  // Waits for silence again, so that the section also starts without a connection.
  ASSERT_TRUE(WaitForConnections(served, 0));
  {
    const io::InterruptsDisabled section(ports);
    ports.Out16(Pointer, 0x22);
    EXPECT_EQ(ports.In16(Data), 0xFFFF);  // never written
    ports.Out16(Data, 0x6666);
  }
  EXPECT_EQ(fake.Register(0x22), 0x6666);
  EXPECT_EQ(fake.Register(0x21), 0x5555) << "each access was carried out once";
}

TEST(VirtualCardPortIo, ALostCardIsReportedByTheNextAccess) {
  FakeCardService fake;
  auto served = std::make_unique<ServedCard>(fake);
  VirtualCardPortIo ports(served->Socket());
  ports.Out16(Pointer, 1);
  served.reset();
  {
    // The end of a section may not throw; its failure waits for the next access.
    const io::InterruptsDisabled section(ports);
    // Only queued here; sending it fails when the section ends.
    ports.Out16(Data, 1);
  }
  EXPECT_THROW(ports.Out16(Data, 2), io::PortIoError);
  EXPECT_THROW(ports.In16(Data), io::PortIoError);
}

TEST(VirtualCardPortIo, TheRegisteredBackendFindsTheCardAtItsSocketOrSaysWhy) {
  FakeCardService fake;
  ServedCard served(fake);
  // Makes the name "card" known to OpenPortIo, so it has to come first.
  RegisterVirtualCardPortIo();
  setenv("AWE32_SOCKET", served.Socket().c_str(), 1);
  std::unique_ptr<io::PortIo> ports = io::OpenPortIo("card");
  ports->Out16(Pointer, 9);
  ports->Out16(Data, 0x0909);
  EXPECT_EQ(fake.Register(9), 0x0909);

  // The folder exists but nothing listens under this name. The variable is read again at each
  // open, so the second call no longer finds the first card.
  setenv("AWE32_SOCKET", (served.Socket().parent_path() / "nobody.sock").c_str(), 1);
  try {
    io::OpenPortIo("card");
    FAIL() << "a backend without a card was opened";
  } catch (const io::PortIoError& error) {
    EXPECT_NE(std::string(error.what()).find("cannot be reached"), std::string::npos) << error.what();
  }
  unsetenv("AWE32_SOCKET");
}

}  // namespace
}  // namespace vantel::vcard::test
