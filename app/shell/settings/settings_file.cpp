/*
 * Gives the program typed access to one settings file, handing reads and writes to the profile
 * object it holds. Reads go straight through, while each write first passes PrepareWrite, which
 * makes sure that the home folder exists if the file was opened as one of the program's or the
 * system's own. Positions are stored as a single "left,top" text.
 */
#include "app/shell/settings/settings_file.hpp"

#include "platform/fs/dos_path.hpp"

namespace vantel::settings {

SettingsFile SettingsFile::OpenProgramSettings() {
  return SettingsFile(fs::ToNative(fs::ProgramDir() + std::string(kProgramSettingsName)), true);
}

SettingsFile SettingsFile::OpenSystemSettings(std::string_view name) {
  return SettingsFile(fs::SettingsFilePath(name), true);
}

// A file named by its path is taken as lying outside the home folder, so writing to it never
// creates that folder.
SettingsFile::SettingsFile(std::filesystem::path native_file) : SettingsFile(std::move(native_file), false) {}

SettingsFile::SettingsFile(std::filesystem::path native_file, bool in_home_folder)
    : profile_(std::move(native_file)), in_home_folder_(in_home_folder) {}

// Must come before any change to the profile. The folder is created as late as the first write, so
// merely reading settings leaves the disk as it is.
void SettingsFile::PrepareWrite() {
  if (!in_home_folder_) return;
  try {
    fs::EnsureHomeFolder();
  } catch (const fs::PathError& error) {
    // Turned into the settings error type so that callers of a write need not know about path
    // errors. The flag stays set, so the next write tries again.
    throw SettingsError(file(), error.what());
  }
  in_home_folder_ = false;  // done once; the folders are not expected to vanish
}

std::string SettingsFile::ReadText(std::string_view section, std::string_view key,
                                   std::string_view default_value) const {
  return profile_.ReadText(section, key, default_value);
}

std::int32_t SettingsFile::ReadInteger(std::string_view section, std::string_view key,
                                       std::int32_t default_value) const {
  return profile_.ReadInteger(section, key, default_value);
}

bool SettingsFile::ReadBoolean(std::string_view section, std::string_view key, bool default_value) const {
  return profile_.ReadBoolean(section, key, default_value);
}

std::vector<std::string> SettingsFile::ListKeys(std::string_view section) const {
  return profile_.ListKeys(section);
}

FormPosition SettingsFile::ReadPosition(std::string_view section, std::string_view key,
                                        FormPosition current) const {
  // A missing or empty entry leaves the caller's position as it is.
  const auto value = profile_.Read(section, key);
  if (!value || value->empty()) return current;
  const std::string_view text(*value);
  const std::size_t comma = text.find(',');
  // Each half is judged by itself: with current 10,20 the text "100" gives 100,20 and ",50" gives
  // 10,50, provided that the empty half does not parse as a number.
  if (const auto left = profile::ParseInteger(text.substr(0, comma))) current.left = *left;
  if (comma != std::string_view::npos) {
    if (const auto top = profile::ParseInteger(text.substr(comma + 1))) current.top = *top;
  }
  return current;
}

void SettingsFile::WriteText(std::string_view section, std::string_view key, std::string_view value) {
  PrepareWrite();
  profile_.WriteText(section, key, value);
}

void SettingsFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  PrepareWrite();
  profile_.WriteInteger(section, key, value);
}

void SettingsFile::WriteBoolean(std::string_view section, std::string_view key, bool value) {
  PrepareWrite();
  profile_.WriteBoolean(section, key, value);
}

void SettingsFile::WritePosition(std::string_view section, std::string_view key, FormPosition position) {
  // Goes through WriteText, which already calls PrepareWrite; negative coordinates keep their
  // sign, as in "-8,30".
  WriteText(section, key, std::to_string(position.left) + "," + std::to_string(position.top));
}

void SettingsFile::EraseSection(std::string_view section) {
  // Erasing changes the file too, so it needs the same preparation as a write.
  PrepareWrite();
  profile_.EraseSection(section);
}

}  // namespace vantel::settings
