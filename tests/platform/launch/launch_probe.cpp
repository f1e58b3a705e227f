// Started by the launch tests. Writes to the file named by its first argument:
// its pid, then every further argument on a line of its own between brackets,
// then (after $VANTEL_PROBE_SLEEP_MS milliseconds) "done". Exits with
// $VANTEL_PROBE_EXIT. With $VANTEL_PROBE_CHECK_FD it first writes whether it
// inherited that file descriptor.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  const char* check_fd = std::getenv("VANTEL_PROBE_CHECK_FD");
  // Looked at before this program opens files of its own.
  const bool inherited = check_fd != nullptr && fcntl(std::atoi(check_fd), F_GETFD) != -1;
  std::ofstream out(argv[1]);
  out << getpid() << '\n';
  if (check_fd != nullptr) out << (inherited ? "fd inherited" : "fd closed") << '\n';
  for (int i = 2; i < argc; ++i) out << '[' << argv[i] << "]\n";
  out.flush();
  if (const char* sleep_ms = std::getenv("VANTEL_PROBE_SLEEP_MS"))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(sleep_ms)));
  out << "done\n";
  const char* exit_code = std::getenv("VANTEL_PROBE_EXIT");
  return exit_code != nullptr ? std::atoi(exit_code) : 0;
}
