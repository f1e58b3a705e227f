#pragma once

// Program entry of Vantel: the command line, the home folder, one running
// copy, the splash, the manager test, the windows and the event loop.

#include <filesystem>

namespace vantel::shell {

struct ProgramOptions {
  // Where the delivered files (VANTEL.INI) were installed, for the first
  // start in a home folder.
  std::filesystem::path install_data_folder;
};

// What main() returns.
int RunVantel(int argc, char** argv, const ProgramOptions& options);

}  // namespace vantel::shell
