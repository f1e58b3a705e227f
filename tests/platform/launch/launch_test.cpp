/*
 * Splits command lines into words, and starts real child processes to check how a program is run,
 * waited for and reaped. A run test copies the probe into a folder of its own, steers it through
 * environment variables set before RunAndWait, and afterwards reads the report the probe wrote.
 * The return code tells only whether the program started; what it received and how far it got
 * comes from the report. Leftover children are looked for with waitpid and /proc, so the test
 * process must have no other children.
 */
#include "platform/launch/launch.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace vantel::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SplitCommandLine, QuotesGroupAndBackslashesStayLiteral) {
  const struct {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"edit", {"edit"}},
      {"  a \t b  ", {"a", "b"}},
      {R"("C:\Program Files\ED.EXE" /x)", {R"(C:\Program Files\ED.EXE)", "/x"}},
      {R"(C:\SFED\SFED.EXE\ -o)", {R"(C:\SFED\SFED.EXE\)", "-o"}},
      {R"(a"b c"d)", {"ab cd"}},
      {R"(a "" b)", {"a", "", "b"}},
      {R"(ed "unclosed arg)", {"ed", "unclosed arg"}},
      {R"(say \"hi\")", {"say", "\\hi\\"}},
      {"", {}},
      {"   ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

class RunAndWaitTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(testing::TempDir()) /
              ("vantel-launch-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    // An earlier run that broke off may have left its copy of the probe, and copy_file fails when
    // the target exists.
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "dir with space");
    probe_ = folder_ / "dir with space" / "probe prog";
    fs::copy_file(LAUNCH_PROBE, probe_);
    report_ = folder_ / "report.txt";
  }
  void TearDown() override {
    // The environment belongs to the whole test process, so a value left here would slow down or
    // fail the probe of a later test.
    unsetenv("VANTEL_PROBE_SLEEP_MS");
    unsetenv("VANTEL_PROBE_EXIT");
    fs::remove_all(folder_);
  }
  // The probe, quoted because of the spaces, writing its report.
  std::string ProbeCommand() const { return "\"" + probe_.string() + "\" \"" + report_.string() + "\""; }
  std::vector<std::string> ReportLines() const {
    // A report that does not exist yet gives an empty list, which the terminate test uses to see
    // whether the probe has started.
    std::ifstream in(report_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // A running child would make waitpid return 0 and a zombie its pid; ECHILD means there is
  // neither.
  static bool NoChildLeft() { return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD; }

  fs::path folder_;
  fs::path probe_;
  fs::path report_;
};

// The file name is full of shell syntax; if a shell ever saw it, the marker
// file would appear. It must arrive as one argument, byte for byte.
TEST_F(RunAndWaitTest, FileNameIsOneArgumentAndNoShellRuns) {
  const fs::path marker = folder_ / "marker";
  const std::string file = "my song; touch " + marker.string() + " $(touch " + marker.string() + ") `touch " +
                           marker.string() + "` | & > *.wav \"q\" 'x' \\";
  setenv("VANTEL_PROBE_EXIT", "3", 1);  // a failing program still counts as started

  EXPECT_EQ(RunAndWait(ProbeCommand() + " -e", {file, ""}), kStarted);
  EXPECT_FALSE(fs::exists(marker));
  const std::vector<std::string> lines = ReportLines();
  // The pid, three bracketed arguments and "done". The report path is the probe's first argument
  // and is not listed.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "[-e]");
  EXPECT_EQ(lines[2], "[" + file + "]");
  EXPECT_EQ(lines[3], "[]");
  EXPECT_EQ(lines[4], "done");
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(RunAndWaitTest, TheProgramInheritsNoOpenFilesButTheStandardStreams) {
  const int fd = open(report_.c_str(), O_WRONLY | O_CREAT, 0644);  // deliberately without O_CLOEXEC
  ASSERT_GE(fd, 0);
  setenv("VANTEL_PROBE_CHECK_FD", std::to_string(fd).c_str(), 1);
  EXPECT_EQ(RunAndWait(ProbeCommand()), kStarted);
  unsetenv("VANTEL_PROBE_CHECK_FD");
  close(fd);
  const std::vector<std::string> lines = ReportLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "fd closed");
}

TEST_F(RunAndWaitTest, ProgramsThatCannotStartGiveTheLoadersCodes) {
  const fs::path not_executable = folder_ / "data.txt";
  std::ofstream(not_executable) << "text";
  // A missing folder counts as a missing file; path not found is expected where a plain file
  // stands in the place of a folder, as in data.txt/prog.
  const struct {
    std::string command;
    int code;
  } cases[] = {
      {"vantel-no-such-program-anywhere", kFileNotFound},
      {(folder_ / "missing" / "prog").string(), kFileNotFound},
      {"", kFileNotFound},
      {"\"\" arg", kFileNotFound},
      {(not_executable / "prog").string(), kPathNotFound},
      {not_executable.string(), kAccessDenied},
  };
  for (const auto& c : cases) EXPECT_EQ(RunAndWait(c.command, {"x"}), c.code) << c.command;
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(RunAndWaitTest, WaitsForTheEndWhileKeepingTheLoopRunning) {
  setenv("VANTEL_PROBE_SLEEP_MS", "300", 1);
  int loop_turns = 0;
  WaitOptions options;
  options.keep_loop_running = [&] { ++loop_turns; };
  options.terminate_requested = [] { return false; };

  EXPECT_EQ(RunAndWait(ProbeCommand(), {}, ShowMode::Normal, options), kStarted);
  EXPECT_EQ(ReportLines().back(), "done") << "returned before the program ended";
  EXPECT_GT(loop_turns, 1);
  EXPECT_TRUE(NoChildLeft());
}

// Told to terminate, the wait ends at once; the editor keeps running and is
// reaped when it ends, not left as a zombie.
TEST_F(RunAndWaitTest, TerminateRequestEndsTheWaitAndTheChildIsReapedLater) {
  // Far longer than the test takes, so "done" in the report would mean that the wait ran to the
  // program's end.
  setenv("VANTEL_PROBE_SLEEP_MS", "20000", 1);
  WaitOptions options;
  // Once the program has reported its pid it is surely running.
  options.terminate_requested = [&] { return !ReportLines().empty(); };

  EXPECT_EQ(RunAndWait(ProbeCommand(), {}, ShowMode::Normal, options), kStarted);
  const std::vector<std::string> lines = ReportLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back(), "done");
  const pid_t child = std::stoi(lines.front());
  ASSERT_EQ(kill(child, 0), 0) << "the program should still run";

  kill(child, SIGTERM);
  // A zombie keeps its /proc entry until it is reaped. The loop allows 500 times 10 ms, about 5
  // seconds, and must not call waitpid itself, as that would do the reaping under test.
  const fs::path proc = "/proc/" + std::to_string(child);
  for (int i = 0; i < 500 && fs::exists(proc); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(fs::exists(proc)) << "the ended program was not reaped";
}

}  // namespace
}  // namespace vantel::launch
