#pragma once

// The first start in a home folder: the folder (C:\ and C:\WINDOWS\) is made
// and the VANTEL.INI delivered with the program (the one carrying the
// [Reverb parameters] labels) is copied there. A home that has a VANTEL.INI
// already is never touched.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::lifecycle {

inline constexpr std::string_view kDeliveredSettingsName = "VANTEL.INI";

// Where the delivered files may be, in the order they are tried: beside the
// program in ../share/vantel (the installed layout, and the build tree's),
// then the data folder the program was built for.
std::vector<std::filesystem::path> DeliveredDataFolders(const std::filesystem::path& program_file,
                                                        const std::filesystem::path& install_data_folder);

struct HomePreparation {
  enum class Outcome { AlreadySetUp, Copied, NothingDelivered, Failed };
  Outcome outcome = Outcome::AlreadySetUp;
  std::string error;  // for Failed: what went wrong, naming the file or folder (UTF-8)
};

// Makes the home folder and, when it holds no VANTEL.INI (in any case of the
// name), copies the first delivered one found. The copy appears whole or not
// at all (a temporary file renamed into place).
HomePreparation PrepareHomeFolder(std::span<const std::filesystem::path> data_folders);

}  // namespace vantel::lifecycle
