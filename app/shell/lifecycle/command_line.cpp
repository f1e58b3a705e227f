/*
 * Splits the command line into the program's own options and the arguments left for the toolkit,
 * and holds the help and version texts. ParseCommandLine walks the arguments once; OptionValue
 * recognises one value option in either spelling and moves the index past a separate value.
 * Nothing is printed or run here: the result carries the action, the paths made absolute and any
 * error line.
 */
#include "app/shell/lifecycle/command_line.hpp"

#include <filesystem>

#include "app/shell/lifecycle/version.hpp"

namespace vantel::lifecycle {

namespace {

constexpr std::string_view kHomeOption = "--home";
constexpr std::string_view kScreenshotOption = "--screenshot";
constexpr std::string_view kPlayOption = "--play";

// "--option VALUE" or "--option=VALUE": the value, or nothing when `argument`
// is not this option. `missing` is set when the value is absent or empty.
std::optional<std::string> OptionValue(std::string_view option, std::span<const std::string> arguments,
                                       std::size_t& i, bool& missing) {
  const std::string& argument = arguments[i];
  std::string value;
  if (argument == option) {
    if (i + 1 >= arguments.size()) {
      missing = true;
      return std::string();
    }
    // The next argument is taken whatever it looks like, so "--home --help" names a folder called
    // "--help".
    value = arguments[++i];
  } else if (argument.size() > option.size() && argument.starts_with(option) && argument[option.size()] == '=') {
    // The '=' must follow the name directly: "--home=/x" gives "/x", while "--homes=/x" is not
    // this option. The length test comes first so that the index of the '=' stays inside the
    // argument.
    value = argument.substr(option.size() + 1);
  } else {
    return std::nullopt;
  }
  // Catches "--home=" as well as an empty separate argument.
  missing = value.empty();
  return value;
}

CommandLine Failure(std::string message) {
  CommandLine line;
  line.action = CommandLine::Action::Error;
  line.error = std::move(message);
  return line;
}

std::string Absolute(std::string_view folder, std::string_view working_folder) {
  std::filesystem::path path(folder);
  // An absolute path is kept; "pics/../a.png" under "/work" becomes "/work/a.png". The normalising
  // is purely textual, so the path need not exist and links are not resolved.
  if (path.is_relative()) path = std::filesystem::path(working_folder) / path;
  return path.lexically_normal().string();
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string> arguments, std::string_view working_folder) {
  CommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    bool missing = false;
    if (argument == "-h" || argument == "--help") {
      line.action = CommandLine::Action::Help;
    } else if (argument == "-v" || argument == "--version") {
      // Help outranks version in either order: "-h -v" and "-v -h" both give Help.
      if (line.action != CommandLine::Action::Help) line.action = CommandLine::Action::Version;
    } else if (auto home = OptionValue(kHomeOption, arguments, i, missing)) {
      // Returns a fresh result, so options and a Help action gathered before are dropped.
      if (missing) return Failure("--home needs a folder");
      // A repeated option overwrites the earlier value, so the last one counts.
      line.home = Absolute(*home, working_folder);
    } else if (auto picture = OptionValue(kScreenshotOption, arguments, i, missing)) {
      if (missing) return Failure("--screenshot needs a file name");
      line.screenshot = Absolute(*picture, working_folder);
    } else if (auto script = OptionValue(kPlayOption, arguments, i, missing)) {
      if (missing) return Failure("--play needs a PlayScript file (.mps)");
      line.play = Absolute(*script, working_folder);
    } else {
      line.remaining.push_back(argument);
    }
  }
  return line;
}

// The program argument fills only the usage line. Defaults and variable names are plain words
// here, so a change to them elsewhere must be repeated in this text.
std::string HelpText(std::string_view program) {
  std::string text;
  text += "Usage: " + std::string(program) + " [--home DIR] [--play FILE.MPS] [--screenshot FILE] [Qt options]\n";
  text += "Vantel, the control centre for the Sound Blaster AWE32's wavetable synthesizer.\n\n";
  text += "  --home DIR         keep settings and presets in DIR (a portable home folder);\n";
  text += "                     without it: $VANTEL_HOME, else $XDG_DATA_HOME/vantel,\n";
  text += "                     else ~/.local/share/vantel\n";
  text += "  --play FILE.MPS    run the PlayScript once the window is shown (its banks,\n";
  text += "                     effects, mixer and pieces, as the Sounds page's player\n";
  text += "                     runs it)\n";
  text += "  --screenshot FILE  save a picture (PNG) of the main window once it is shown,\n";
  text += "                     then end; messages go to standard error meanwhile\n";
  text += "  -h, --help         show this help and exit\n";
  text += "  -v, --version      show the version and exit\n\n";
  text += "Environment:\n";
  text += "  VANTEL_MIDI            MIDI system: alsa, jack, loopback or auto (the default)\n";
  text += "  VANTEL_LIBRARY_PATH    folders searched first for the card manager libaweman.so\n";
  text += "  VANTEL_DRIVES          more DOS drives, e.g. \"D=/media/cdrom;E=/mnt/usb\"\n";
  text += "  VANTEL_SYSTEM_VERSION  system version to report (default 3.10); another major\n";
  text += "                         version than 3 keeps C:\\WINDOWS\\SYSTEM.INI unwritten\n\n";
  text += "Without libaweman.so Vantel runs in reduced mode: the Keyboard and MIDI fx pages,\n";
  text += "playing an ordinary MIDI output device. Starting Vantel while it runs brings the\n";
  text += "running window to the front.\n";
  return text;
}

// Ends with a newline, as the help text does, so it can be written out as it stands.
std::string VersionText() { return std::string(kProgramName) + " " + std::string(kVersionLabel) + "\n"; }

}  // namespace vantel::lifecycle
