#pragma once

// The program's own command-line options. Everything else on the command
// line is left to the window system's toolkit (e.g. "-platform offscreen").

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::lifecycle {

struct CommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  // --home DIR: the home folder for this run (a portable installation),
  // made absolute against the working folder.
  std::optional<std::string> home;
  // --screenshot FILE: save a picture of the main window once it is shown
  // and end (for the documentation), made absolute like the home.
  std::optional<std::string> screenshot;
  // --play FILE: run this PlayScript (.mps) once the window is shown (a
  // stage or kiosk set-up without clicking), made absolute like the home.
  std::optional<std::string> play;
  std::string error;  // for Action::Error: what is wrong, one line
  // The arguments not taken here, in order, for the toolkit.
  std::vector<std::string> remaining;
};

// `arguments` without the program name. Accepted: -h/--help, -v/--version,
// --home DIR, --home=DIR, --screenshot FILE, --screenshot=FILE, --play FILE and
// --play=FILE. A later --help or --version wins over running;
// an error wins over everything.
CommandLine ParseCommandLine(std::span<const std::string> arguments, std::string_view working_folder);

std::string HelpText(std::string_view program);
std::string VersionText();

}  // namespace vantel::lifecycle
