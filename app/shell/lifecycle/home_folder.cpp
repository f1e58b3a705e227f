/*
 * Lists the folders that may hold the delivered settings file and copies the first one found into
 * a new home. PrepareHomeFolder makes the home before it looks for the target, stops if one
 * exists, and otherwise tries the folders in order; a failed copy ends the search instead of
 * moving on.
 */
#include "app/shell/lifecycle/home_folder.hpp"

#include <unistd.h>

#include <system_error>

#include "platform/fs/dos_path.hpp"

namespace vantel::lifecycle {

std::vector<std::filesystem::path> DeliveredDataFolders(const std::filesystem::path& program_file,
                                                        const std::filesystem::path& install_data_folder) {
  std::vector<std::filesystem::path> folders;
  if (!program_file.empty()) {
    folders.push_back((program_file.parent_path() / ".." / "share" / "vantel").lexically_normal());
  }
  // Normalising turns "/usr/bin/../share/vantel" into "/usr/share/vantel", so an equal install
  // folder is recognised and not listed twice.
  if (!install_data_folder.empty() && (folders.empty() || folders.front() != install_data_folder)) {
    folders.push_back(install_data_folder);
  }
  return folders;
}

HomePreparation PrepareHomeFolder(std::span<const std::filesystem::path> data_folders) {
  HomePreparation result;
  std::filesystem::path target;
  try {
    fs::EnsureHomeFolder();
    target = fs::ToNative(fs::ProgramDir() + std::string(kDeliveredSettingsName));
  } catch (const fs::PathError& error) {
    result.outcome = HomePreparation::Outcome::Failed;
    result.error = error.what();
    return result;
  }
  std::error_code error;
  if (std::filesystem::exists(target, error)) return result;

  for (const std::filesystem::path& folder : data_folders) {
    const std::filesystem::path source = folder / kDeliveredSettingsName;
    if (!std::filesystem::is_regular_file(source, error)) continue;
    // Lies in the target's own folder because rename replaces a file in one step only within a
    // file system; the process number keeps two starts apart.
    const std::filesystem::path temporary =
        target.parent_path() / (".VANTEL.INI." + std::to_string(::getpid()) + ".tmp");
    if (std::filesystem::copy_file(source, temporary, std::filesystem::copy_options::overwrite_existing, error)) {
      std::filesystem::rename(temporary, target, error);
    }
    if (error) {
      // A separate code, so that the clean-up does not overwrite the error reported below.
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      result.outcome = HomePreparation::Outcome::Failed;
      result.error = "cannot copy \"" + source.string() + "\" to \"" + target.string() + "\": " + error.message();
      return result;
    }
    result.outcome = HomePreparation::Outcome::Copied;
    return result;
  }
  result.outcome = HomePreparation::Outcome::NothingDelivered;
  return result;
}

}  // namespace vantel::lifecycle
