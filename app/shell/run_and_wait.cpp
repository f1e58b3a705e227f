/*
 * Wraps the launcher's wait so that Qt events are still handled meanwhile, and keeps the wait
 * count and termination flag that other parts of the program query.
 */
#include "app/shell/run_and_wait.hpp"

#include <QCoreApplication>

namespace vantel::shell {

namespace {

// Touched on the Qt thread only.
int active_waits = 0;
// Nothing here resets it: once set, it holds for later waits too.
bool termination_requested = false;

}  // namespace

int RunAndWait(std::string_view command_line, launch::ShowMode show, const std::vector<std::string>& extra_args,
               const std::function<bool()>& terminate) {
  launch::WaitOptions options;
  options.keep_loop_running = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); };
  options.terminate_requested = terminate;
  // The destructor lowers the count on an exception as well; a count, not a flag, allows for a
  // wait started from an event handled inside another.
  struct Waiting {
    Waiting() { ++active_waits; }
    ~Waiting() { --active_waits; }
  } waiting;
  return launch::RunAndWait(command_line, extra_args, show, options);
}

bool RunAndWaitActive() { return active_waits > 0; }

void RequestTermination() { termination_requested = true; }
bool TerminationRequested() { return termination_requested; }

}  // namespace vantel::shell
