// vantel: the program.

#include "app/shell/program.hpp"

// The data folder is fixed at build time; RunVantel's result is the exit code.
int main(int argc, char** argv) {
  vantel::shell::ProgramOptions options;
  options.install_data_folder = VANTEL_INSTALL_DATADIR;
  return vantel::shell::RunVantel(argc, argv, options);
}
