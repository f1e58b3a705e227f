/*
 * Tests port access from the register files up to the choice of a backend. The register files
 * model the card's pointer, data and mixer ports; RecordingPortIo puts them behind port numbers
 * and logs each access with its value and whether it was masked. InterruptsDisabled sections hold
 * a process-wide mask, which keeps a pointer write and its data access together across threads.
 * The registry tests change process-wide state, namely the backend list and VANTEL_PORTIO, and
 * their fixture undoes that after each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/io/hardware_port_io.hpp"
#include "platform/io/port_io.hpp"
#include "platform/io/recording_port_io.hpp"
#include "platform/io/register_files.hpp"

namespace vantel::io {
namespace {

// These four build the log entries a test expects. For the In helpers the value is the one the
// read returned.
PortAccess Out16(std::uint16_t port, std::uint16_t value) { return {AccessKind::Out16, port, value}; }
PortAccess In16(std::uint16_t port, std::uint16_t value) { return {AccessKind::In16, port, value}; }
PortAccess Out8(std::uint16_t port, std::uint8_t value) { return {AccessKind::Out8, port, value}; }
PortAccess In8(std::uint16_t port, std::uint8_t value) { return {AccessKind::In8, port, value}; }

// --- Register files ----------------------------------------------------------

TEST(Emu8000Registers, DataAccessGoesToTheRegisterOfTheLastPointerWrite) {
  Emu8000Registers emu;
  emu.Write(EmuPort::Pointer, 0x43);
  emu.Write(EmuPort::Data1, 0xB488);
  emu.Write(EmuPort::Data2, 0x1234);  // same pointer, other port: another cell
  emu.Write(EmuPort::Pointer, 0x29);
  emu.Write(EmuPort::Data1, 0x0083);
  emu.Write(EmuPort::Data2, 0x0006);

  EXPECT_EQ(emu.Cell(0x43, EmuPort::Data1), 0xB488);
  EXPECT_EQ(emu.Cell(0x43, EmuPort::Data2), 0x1234);
  // Reads follow the last pointer write, 0x29, while Cell looks at a register without moving the
  // pointer.
  EXPECT_EQ(emu.Read(EmuPort::Data1), 0x0083);
  EXPECT_EQ(emu.Read(EmuPort::Pointer), 0x29);
  // A 32-bit register on data port 1 takes its high word at data port 2.
  EXPECT_EQ(emu.Cell32(0x29, EmuPort::Data1), 0x00060083u);

  // Only the pointer's low 8 bits select.
  emu.Write(EmuPort::Pointer, 0x0143);
  // 0x0143 & 0xFF is 0x43, so the value written there at the start shows again.
  EXPECT_EQ(emu.Selected(), 0x43);
  EXPECT_EQ(emu.Read(EmuPort::Data1), 0xB488);
}

TEST(Emu8000Registers, PortsDecodeRelativeToTheBase) {
  struct Case {
    std::uint16_t port;
    std::uint16_t base;
    std::optional<EmuPort> expected;
  };
  // The six ports lie at the base plus 0, 2, 0x400, 0x402, 0x800 and 0x802; for base 0x640 the
  // pointer is thus 0xE42. 0xA22 belongs to a card at 0x620 and must not decode for 0x640, and
  // 0x220 lies below the base.
  const Case cases[] = {
      {0x620, 0x620, EmuPort::Data0}, {0x622, 0x620, EmuPort::Data0High}, {0xA20, 0x620, EmuPort::Data1},
      {0xA22, 0x620, EmuPort::Data2}, {0xE20, 0x620, EmuPort::Data3},     {0xE22, 0x620, EmuPort::Pointer},
      {0xA42, 0x640, EmuPort::Data2}, {0xE42, 0x640, EmuPort::Pointer},   {0xA22, 0x640, std::nullopt},
      {0x624, 0x620, std::nullopt},   {0x220, 0x620, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeEmuPort(c.port, c.base), c.expected) << std::hex << c.port << " at base " << c.base;
  }
}

// --- Recording backend -------------------------------------------------------

TEST(RecordingPortIo, KeepsEveryAccessInOrderBehindTheRegisterFiles) {
  // The first base is the synthesizer's, the second the mixer's, whose index and data ports are
  // 0x244 and 0x245.
  RecordingPortIo ports(0x640, 0x240);
  ports.Out16(0xE42, 0x45);    // pointer
  ports.Out16(0xA40, 0xA470);  // data 1
  // This would be data port 1 of a card at 0x620. Were it decoded here, it would overwrite the
  // 0xA470 that is read back below.
  ports.Out16(0xA20, 0x1111);  // not the card at 0x640: logged only
  ports.Out8(0x244, 0x30);     // mixer index
  ports.Out8(0x245, 0xF8);     // mixer data
  const std::uint8_t master = ports.In8(0x245);
  const std::uint16_t word = ports.In16(0xA40);
  // Ports with nothing behind them read as all ones, and these reads are logged like the others.
  const std::uint16_t nothing = ports.In16(0x300);
  const std::uint8_t nothing8 = ports.In8(0x388);

  EXPECT_EQ(master, 0xF8);
  EXPECT_EQ(word, 0xA470);
  EXPECT_EQ(nothing, 0xFFFF);
  EXPECT_EQ(nothing8, 0xFF);
  EXPECT_EQ(ports.Emu().Cell(0x45, EmuPort::Data1), 0xA470);
  EXPECT_EQ(ports.Mixer().Register(0x30), 0xF8);
  const std::vector<PortAccess> expected{
      Out16(0xE42, 0x45), Out16(0xA40, 0xA470), Out16(0xA20, 0x1111), Out8(0x244, 0x30), Out8(0x245, 0xF8),
      In8(0x245, 0xF8),   In16(0xA40, 0xA470),  In16(0x300, 0xFFFF),  In8(0x388, 0xFF),
  };
  EXPECT_EQ(ports.Log(), expected);
  ports.ClearLog();
  EXPECT_TRUE(ports.Log().empty());
}

TEST(RecordingPortIo, SampleCounterMovesByItsStepPerReadAndWraps) {
  RecordingPortIo ports;
  ports.SetSampleCounter(0xFFF0);
  // A read returns the counter first and then adds the step in 16 bits: 0xFFF0 + 0x10 wraps to
  // 0x0000. Three reads therefore return 0xFFF0, 0x0000 and 0x0010 and leave 0x0020.
  ports.SetSampleCounterStep(0x10);
  ports.Out16(0xE22, EmuSampleCounterPointer);
  EXPECT_EQ(ports.In16(0xA22), 0xFFF0);
  EXPECT_EQ(ports.In16(0xA22), 0x0000);
  EXPECT_EQ(ports.In16(0xA22), 0x0010);
  // The same register on data port 1 is an ordinary cell.
  EXPECT_EQ(ports.In16(0xA20), 0x0000);
  // Still 0x0020, so the read of data port 1 did not move the counter.
  EXPECT_EQ(ports.SampleCounter(), 0x0020);
}

TEST(RecordingPortIo, MarksAccessesMadeInsideTheMaskedSection) {
  RecordingPortIo ports;
  ports.Out16(0xE22, 1);
  // Held in an optional so that the section can end in the middle of the test, before the other
  // thread is joined.
  std::optional<InterruptsDisabled> outer;
  outer.emplace(ports);
  {
    const InterruptsDisabled inner(ports);  // nests
    ports.Out16(0xE22, 2);
  }
  // The inner section has ended, but the outer one still holds the mask, so this write counts as
  // masked.
  ports.Out16(0xE22, 3);
  // Another thread's access, even outside any section, is held off until the
  // section ends, and is not counted as masked.
  std::thread other([&ports] { ports.Out16(0xE22, 5); });
  // The result does not hang on this delay: a thread that starts late still logs its 5 after the
  // 4. The delay only makes it likely that the thread really waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it reach the mask
  ports.Out16(0xE22, 4);
  // Must come before the join, because the other thread cannot finish its write while this one
  // holds the mask.
  outer.reset();
  other.join();

  std::vector<std::pair<std::uint16_t, bool>> seen;
  for (const PortAccess& access : ports.Log()) seen.emplace_back(access.value, access.interrupts_disabled);
  const std::vector<std::pair<std::uint16_t, bool>> expected{{1, false}, {2, true}, {3, true}, {4, true}, {5, false}};
  EXPECT_EQ(seen, expected);
}

// A backend learns where the outermost section begins and ends (to keep its
// accesses together on the far side), not about nested ones.
TEST(PortIo, ReportsOnlyTheOutermostSection) {
  class SectionCounting final : public PortIo {
   public:
    std::vector<std::string> events;

   protected:
    std::uint8_t Read8(std::uint16_t) override { return 0; }
    std::uint16_t Read16(std::uint16_t) override { return 0; }
    void Write8(std::uint16_t, std::uint8_t) override {}
    void Write16(std::uint16_t, std::uint16_t) override { events.push_back("write"); }
    // The two hooks and Write16 share one list, so the test sees the order of section borders and
    // writes and not just their number.
    void SectionBegins() override { events.push_back("begin"); }
    void SectionEnds() override { events.push_back("end"); }
  };
  SectionCounting ports;
  {
    const InterruptsDisabled outer(ports);
    ports.Out16(0xE22, 0);
    {
      const InterruptsDisabled inner(ports);
      ports.Out16(0xA20, 0);
    }
    ports.Out16(0xA20, 0);
  }
  EXPECT_FALSE(InterruptsDisabledOnThisThread());
  const std::vector<std::string> expected{"begin", "write", "write", "write", "end"};
  EXPECT_EQ(ports.events, expected);
}

// A backend that fails to begin a section (its card gone) must not leave the
// process-wide mask held, or every other thread's port access waits forever.
TEST(PortIo, ASectionThatCannotBeginLeavesTheMaskFree) {
  class Refusing final : public PortIo {
   public:
    bool refuse = true;
    int begun = 0;

   protected:
    std::uint8_t Read8(std::uint16_t) override { return 0; }
    std::uint16_t Read16(std::uint16_t) override { return 0; }
    void Write8(std::uint16_t, std::uint8_t) override {}
    void Write16(std::uint16_t, std::uint16_t) override {}
    void SectionBegins() override {
      if (refuse) throw PortIoError("the card is gone");
      ++begun;
    }
  };
  Refusing ports;
  // When a constructor throws, its destructor does not run. The constructor itself therefore has
  // to give back the mask and its nesting count when SectionBegins fails.
  EXPECT_THROW({ const InterruptsDisabled masked(ports); }, PortIoError);
  EXPECT_FALSE(InterruptsDisabledOnThisThread());

  bool taken = false;
  // Tried from another thread because a recursive mutex would let its owner take it again, and a
  // plain one must not be locked twice by its owner.
  std::thread other([&taken] {
    if (InterruptMask().try_lock()) {
      taken = true;
      InterruptMask().unlock();
    }
  });
  other.join();
  EXPECT_TRUE(taken) << "the mask stayed held after the failed section";

  ports.refuse = false;
  { const InterruptsDisabled masked(ports); }
  // A nesting count left at 1 by the failed section would make this one look nested, and
  // SectionBegins would not be called.
  EXPECT_EQ(ports.begun, 1) << "the next section was not reported as beginning";
}

// Pointer/data pairs from several threads never interleave inside the
// section: the property the card code relies on.
TEST(InterruptsDisabled, KeepsPointerAndDataTogetherAcrossThreads) {
  RecordingPortIo ports;
  constexpr int kThreads = 4;
  constexpr int kPairs = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&ports, t] {
      for (int i = 0; i < kPairs; ++i) {
        const InterruptsDisabled masked(ports);
        ports.Out16(0xE22, static_cast<std::uint16_t>(t));
        // Invites a switch to another thread between pointer and data, the very spot where an
        // unprotected pair would be split.
        std::this_thread::yield();
        ports.Out16(0xA20, static_cast<std::uint16_t>(t));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::vector<PortAccess> log = ports.Log();
  // 2 accesses * 4 threads * 500 pairs = 4000. It is an ASSERT because the loop below reads
  // entries in twos and relies on an even, complete log.
  ASSERT_EQ(log.size(), 2u * kThreads * kPairs);
  for (std::size_t i = 0; i < log.size(); i += 2) {
    ASSERT_EQ(log[i].port, 0xE22);
    ASSERT_EQ(log[i + 1].port, 0xA20);
    // Each thread writes its own number to both ports, so unequal values mean that the data of one
    // thread followed the pointer of another.
    ASSERT_EQ(log[i].value, log[i + 1].value) << "pair " << i / 2 << " was split by another thread";
  }
}

// --- Choosing a backend ------------------------------------------------------

class PortIoRegistry : public ::testing::Test {
 protected:
  // Registering nullptr removes a backend and does no harm where a test registered none. Without
  // this, a factory would outlive its test, including the one that refers to that test's local
  // counter.
  void TearDown() override {
    RegisterPortIoBackend("test-recording", nullptr);
    RegisterPortIoBackend("test-refusing", nullptr);
    unsetenv("VANTEL_PORTIO");
  }
};

TEST_F(PortIoRegistry, OpensARegisteredBackendByNameOrFromTheSetting) {
  int made = 0;
  RegisterPortIoBackend("test-recording", [&made] {
    ++made;
    return std::make_unique<RecordingPortIo>();
  });
  // The temporary owner lives until the end of the statement, so the cast pointer is still valid
  // when it is compared.
  EXPECT_NE(dynamic_cast<RecordingPortIo*>(OpenPortIo("test-recording").get()), nullptr);

  setenv("VANTEL_PORTIO", "test-recording", 1);
  EXPECT_EQ(PortIoSetting(), "test-recording");
  EXPECT_NE(dynamic_cast<RecordingPortIo*>(OpenPortIo().get()), nullptr);
  // Two opens called the factory twice: each open gets a backend of its own, not a shared one.
  EXPECT_EQ(made, 2);

  const std::vector<std::string> names = PortIoBackendNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "hardware"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "test-recording"), names.end());
}

TEST_F(PortIoRegistry, TheVirtualCardIsTheDefault) {
  unsetenv("VANTEL_PORTIO");
  EXPECT_EQ(PortIoSetting(), "card");
  // An empty variable counts as unset and does not name a backend with an empty name.
  setenv("VANTEL_PORTIO", "", 1);
  EXPECT_EQ(PortIoSetting(), "card");
}

TEST_F(PortIoRegistry, UnknownOrRefusingBackendsGiveAClearError) {
  try {
    OpenPortIo("no-such-backend");
    FAIL() << "opened an unknown backend";
  } catch (const PortIoError& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find("\"no-such-backend\""), std::string::npos) << text;
    EXPECT_NE(text.find("VANTEL_PORTIO"), std::string::npos) << text;
    EXPECT_NE(text.find("hardware"), std::string::npos) << text;  // lists what there is
  }

  // The factory's own PortIoError has to reach the caller of OpenPortIo. After the removal below,
  // the same name fails as an unknown one instead.
  RegisterPortIoBackend("test-refusing", []() -> std::unique_ptr<PortIo> { throw PortIoError("card not found"); });
  EXPECT_THROW(OpenPortIo("test-refusing"), PortIoError);

  RegisterPortIoBackend("test-refusing", nullptr);  // removed again
  EXPECT_THROW(OpenPortIo("test-refusing"), PortIoError);
}

// Real ports are never touched here: only the permission request is made,
// in a child process that has given up root.
TEST(HardwarePortIo, IsRefusedWithoutRootRights) {
  // The exit code tells the outcomes apart: 0 for the expected refusal, 2 when root could not be
  // given up, 3 when the ports were opened after all. All three user ids are changed, so the child
  // cannot return to root, and the test process keeps its own rights.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) std::_Exit(2);
        try {
          auto ports = OpenHardwarePortIo();
          std::_Exit(3);
        } catch (const PortIoError& error) {
          std::cerr << error.what() << std::endl;
          std::_Exit(0);
        }
      },
      ::testing::ExitedWithCode(0), "needs root rights");
}

}  // namespace
}  // namespace vantel::io
