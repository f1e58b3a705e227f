#pragma once

// RunAndWait for the program's windows: starts an external program (an
// editor) and keeps the program's own event loop running until it has
// ended, or until the program is told to end.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/launch/launch.hpp"

namespace vantel::shell {

// The program has been told to end (window closed, a termination signal,
// the session ending): a waiting RunAndWait returns.
void RequestTermination();
bool TerminationRequested();

// 32 (launch::kStarted) once the started program has ended or `terminate`
// said the program is to end; below 32 the error code when it cannot start.
int RunAndWait(std::string_view command_line, launch::ShowMode show,
               const std::vector<std::string>& extra_args = {},
               const std::function<bool()>& terminate = TerminationRequested);

// True while a RunAndWait is waiting (the main window then puts off closing
// until the wait has returned).
bool RunAndWaitActive();

}  // namespace vantel::shell
