// The program itself, run as users run it: its command line, one running
// copy, and the whole shutdown on a termination signal, also while a
// start-up message waits for an answer.

#include <signal.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "app/shell/lifecycle/base_addresses.hpp"
#include "tests/app/shell/shell_fixture.hpp"
#include "tests/vcard/daemon/card_cleanup.hpp"

namespace vantel::shell::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    // A private runtime folder (the single-instance lock and socket), the
    // card the program's manager talks to (started by it when none answers)
    // in there too, silent, and MIDI on loopback ports: nothing of the
    // user's. The manager is the one the program finds beside it, as users
    // run it.
    environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    environment_.insert(QStringLiteral("AWE32_SOCKET"), CardSocket());
    environment_.insert(QStringLiteral("AWE32_AUDIO"), QStringLiteral("null"));
    environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment_.insert(QStringLiteral("VANTEL_MIDI"), QStringLiteral("loopback"));
    environment_.remove(QStringLiteral("VANTEL_LIBRARY_PATH"));
    environment_.remove(QStringLiteral("VANTEL_HOME"));
    environment_.remove(QString::fromLatin1(lifecycle::kBlasterVariable));
    environment_.remove(QStringLiteral("VANTEL_PORTIO"));
  }
  ~ProgramTest() override {
    for (QProcess* process : {&first_, &second_}) {
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(3000);
      }
    }
  }

  void Launch(QProcess& process, const QStringList& arguments) {
    process.setProcessEnvironment(environment_);
    process.start(QStringLiteral(VANTEL_PROGRAM), arguments);
    ASSERT_TRUE(process.waitForStarted(5000));
  }
  // The running copy listens for later ones, has set up its home and, in
  // manager mode, has opened the manager (so the card answers).
  bool WaitForStart() {
    return WaitUntil([this] {
      const QDir folder(runtime_.path() + QStringLiteral("/vantel"));
      return !folder.entryList({QStringLiteral("*.sock")}, QDir::System).isEmpty() &&
             QFile::exists(home_.path() + QStringLiteral("/VANTEL.INI")) &&
             (!kManagerMode || QFile::exists(CardSocket()));
    }, 10000);
  }
  // SIGTERM; true once the program has ended by itself, with 0.
  ::testing::AssertionResult Terminate(QProcess& process) {
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(10000)) return ::testing::AssertionFailure() << "still running 10 s after SIGTERM";
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
      return ::testing::AssertionFailure() << "ended with " << process.exitCode() << ": "
                                           << process.readAllStandardError().toStdString();
    }
    return ::testing::AssertionSuccess();
  }
  QString CardSocket() const { return runtime_.path() + QStringLiteral("/awe32/card.sock"); }
  std::string Settings() const { return TempHome::Read(home_.path().toStdString() + "/VANTEL.INI"); }
  void SeedSettings(const std::string& text) const {
    TempHome::Write(home_.path().toStdString() + "/VANTEL.INI", text);
  }
  QStringList Home() const { return {QStringLiteral("--home"), home_.path()}; }

  // What the shutdown writes in either mode.
  static void ExpectShutdownSections(const std::string& written) {
    for (const char* section : {"[Form positions]", "[MIDI IN]", "[UpperKeyb]", "[LowerKeyb]", "[General]"}) {
      EXPECT_THAT(written, HasSubstr(section));
    }
  }

  // The build has the card, so the program finds its manager and starts in
  // manager mode, as installed.
  static constexpr bool kManagerMode = PROGRAM_HAS_CARD != 0;

  QTemporaryDir runtime_;
  // Whatever card the program started there goes with the test.
  vcard::test::CardCleanup cards_{runtime_.path().toStdString()};
  QTemporaryDir home_;
  QProcessEnvironment environment_ = QProcessEnvironment::systemEnvironment();
  QProcess first_;
  QProcess second_;
};

TEST_F(ProgramTest, VersionAndHelpNeedNoDisplay) {
  environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none-such"));
  Launch(first_, {QStringLiteral("--version")});
  ASSERT_TRUE(first_.waitForFinished(5000));
  EXPECT_EQ(first_.exitCode(), 0);
  EXPECT_EQ(first_.readAllStandardOutput().toStdString(), "Vantel 1.0 gamma 4\n");

  Launch(second_, {QStringLiteral("--home")});
  ASSERT_TRUE(second_.waitForFinished(5000));
  EXPECT_EQ(second_.exitCode(), 2);
  EXPECT_THAT(second_.readAllStandardError().toStdString(), HasSubstr("--home needs a folder"));
}

TEST_F(ProgramTest, TerminationSignalRunsTheWholeShutdown) {
  // A home whose settings name the card's ports: the start asks nothing.
  SeedSettings("[General]\r\nSBPort=220\r\nEmuBase=620\r\n[Reverb parameters]\r\nDecay 6 right=5Bh@A22h\r\n");
  Launch(first_, Home());
  ASSERT_TRUE(WaitForStart());

  // A second start brings the first forward and ends.
  Launch(second_, Home());
  ASSERT_TRUE(second_.waitForFinished(10000));
  EXPECT_EQ(second_.exitCode(), 0);
  EXPECT_EQ(first_.state(), QProcess::Running);

  ASSERT_TRUE(Terminate(first_));
  const std::string written = Settings();
  ExpectShutdownSections(written);
  EXPECT_THAT(written, HasSubstr("Decay 6 right=")) << "the rest of the file is kept";
  EXPECT_THAT(first_.readAllStandardError().toStdString(), Not(HasSubstr("Assumed")));
}

// The first start of a new home in manager mode finds no port addresses and
// says so in two boxes, one after the other. A termination that comes while
// they wait ends the one shown, lets none follow it, and the shutdown runs.
TEST_F(ProgramTest, TerminationDuringTheStartUpBoxesEndsThemAllAndRunsTheShutdown) {
  if (!kManagerMode) GTEST_SKIP() << "the start-up boxes come in manager mode; this build has no card";
  // Nothing on this system knows the ports: no BLASTER, and no card to ask
  // through the port backend.
  environment_.insert(QStringLiteral("VANTEL_PORTIO"), QStringLiteral("none-such"));
  Launch(first_, Home());
  ASSERT_TRUE(WaitForStart());
  // The delivered settings file came with the first start.
  EXPECT_THAT(Settings(), HasSubstr("[Reverb parameters]"));

  ASSERT_TRUE(Terminate(first_));
  // The second box was due after the termination: it went to the log.
  EXPECT_THAT(first_.readAllStandardError().toStdString(),
              HasSubstr(std::string(lifecycle::kEmuBaseMissingMessage)));
  const std::string written = Settings();
  ExpectShutdownSections(written);
  EXPECT_THAT(written, HasSubstr("SBPort=220"));
  EXPECT_THAT(written, HasSubstr("EmuBase=620"));
  EXPECT_THAT(written, HasSubstr("Decay 6 right=")) << "the delivered labels are kept";
}

// A new user's first start asks the system before assuming anything: the
// card itself, or BLASTER before it. No box; the ports reach PORTULA.INI and
// stay the system's (VANTEL.INI keeps none).
TEST_F(ProgramTest, FirstStartTakesThePortsFromTheSystemWithoutABox) {
  if (!kManagerMode) GTEST_SKIP() << "the card is asked in manager mode; this build has no card";
  struct Case {
    const char* blaster;  // nullptr: not set
    const char* sb_port;
    const char* emu_base;
  };
  for (const Case& c : {Case{nullptr, "220", "620"}, Case{"A240 I5 D1 H5 P330 E660 T6", "240", "660"}}) {
    SCOPED_TRACE(c.blaster == nullptr ? "the card" : c.blaster);
    QTemporaryDir home;
    if (c.blaster != nullptr) {
      environment_.insert(QString::fromLatin1(lifecycle::kBlasterVariable), QString::fromLatin1(c.blaster));
    }
    Launch(first_, {QStringLiteral("--home"), home.path()});
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(home.path() + QStringLiteral("/WINDOWS/PORTULA.INI")); }, 10000));
    ASSERT_TRUE(Terminate(first_));
    const std::string portula = TempHome::Read(home.path().toStdString() + "/WINDOWS/PORTULA.INI");
    EXPECT_THAT(portula, HasSubstr(std::string("SBPort=") + c.sb_port));
    EXPECT_THAT(portula, HasSubstr(std::string("EmuBase=") + c.emu_base));
    EXPECT_THAT(first_.readAllStandardError().toStdString(), Not(HasSubstr("Assumed")));
    const std::string settings = TempHome::Read(home.path().toStdString() + "/VANTEL.INI");
    EXPECT_THAT(settings, Not(HasSubstr("SBPort=")));
    EXPECT_THAT(settings, Not(HasSubstr("EmuBase=")));
  }
}

}  // namespace
}  // namespace vantel::shell::testing
