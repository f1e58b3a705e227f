#include "vcard/protocol/daemon_launcher.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace vantel::vcard::protocol {

std::vector<std::filesystem::path> DaemonCandidates(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> candidates;
  if (!folder.empty()) {
    candidates.push_back((folder / ".." / "bin" / DaemonProgramName).lexically_normal());
    candidates.push_back(folder / DaemonProgramName);
  }
  if (const char* path = std::getenv("PATH"); path != nullptr) {
    std::string_view rest(path);
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      // An empty or relative entry would name the caller's current folder,
      // which is no place to take a program from.
      if (!entry.empty() && entry.front() == '/') candidates.push_back(std::filesystem::path(entry) / DaemonProgramName);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return candidates;
}

namespace {

// In the detached grandchild, before exec: only async-signal-safe calls.
[[noreturn]] void ExecDetached(const char* program, char* const argv[], int status_pipe) {
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    if (null > STDERR_FILENO) ::close(null);
  }
  // Nothing of the caller's stays open in the card (the status pipe closes
  // on exec by itself), and the card starts with default signal handling.
  ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    ::sigaction(signal_number, &default_action, nullptr);
  }
  if (::chdir("/") != 0) {
    // The card never depends on its working folder; carry on.
  }
  ::execv(program, argv);
  const int error = errno;
  [[maybe_unused]] const ssize_t written = ::write(status_pipe, &error, sizeof error);
  ::_exit(127);
}

// Starts one program detached; 0 when it was executed, else the errno of
// the failure.
int LaunchOne(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  // Everything the children need is made before fork: after it only
  // async-signal-safe calls are allowed in a threaded caller.
  std::vector<std::string> words;
  words.push_back(program.string());
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int status[2];
  if (::pipe2(status, O_CLOEXEC) != 0) return errno;
  const pid_t middle = ::fork();
  if (middle < 0) {
    const int error = errno;
    ::close(status[0]);
    ::close(status[1]);
    return error;
  }
  if (middle == 0) {
    // The middle child leaves at once, so the card is nobody's child and
    // the caller never has to reap it.
    ::close(status[0]);
    ::setsid();
    const pid_t card = ::fork();
    if (card == 0) ExecDetached(argv[0], argv.data(), status[1]);
    ::_exit(card < 0 ? 127 : 0);
  }
  ::close(status[1]);
  int ignored = 0;
  while (::waitpid(middle, &ignored, 0) < 0 && errno == EINTR) {
  }
  int exec_error = 0;
  ssize_t got;
  do {
    got = ::read(status[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  ::close(status[0]);
  // End of file without a word: the exec succeeded (the pipe closed with it).
  if (got == 0) return WIFEXITED(ignored) && WEXITSTATUS(ignored) == 0 ? 0 : ECHILD;
  return got == sizeof exec_error ? exec_error : EIO;
}

}  // namespace

std::optional<std::filesystem::path> LaunchDaemon(const std::vector<std::filesystem::path>& candidates,
                                                  const std::vector<std::string>& arguments, std::string& error) {
  error = "no card program (" + std::string(DaemonProgramName) + ") found";
  for (const std::filesystem::path& candidate : candidates) {
    if (::access(candidate.c_str(), X_OK) != 0) continue;
    const int failure = LaunchOne(candidate, arguments);
    if (failure == 0) return candidate;
    error = "cannot start " + candidate.string() + ": " + std::strerror(failure);
  }
  return std::nullopt;
}

CardConnection WaitForCard(const std::filesystem::path& socket, Role role, std::string_view client,
                           std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    try {
      return CardConnection::Open(socket, role, client, std::max(left, std::chrono::milliseconds(1)));
    } catch (const CardError& error) {
      if (error.reason() != CardError::Reason::NotRunning || std::chrono::steady_clock::now() >= deadline) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

CardConnection ConnectOrStartCard(const std::filesystem::path& socket, Role role, std::string_view client,
                                  const std::vector<std::filesystem::path>& candidates) {
  try {
    return CardConnection::Open(socket, role, client);
  } catch (const CardError& error) {
    if (error.reason() != CardError::Reason::NotRunning) throw;
  }
  std::string failure;
  const std::filesystem::path absolute = std::filesystem::absolute(socket);
  if (!LaunchDaemon(candidates, {"--socket", absolute.string()}, failure)) {
    throw CardError(CardError::Reason::NotRunning, "No card answers, and it could not be started: " + failure);
  }
  return WaitForCard(absolute, role, client, DaemonStartLimit);
}

}  // namespace vantel::vcard::protocol
