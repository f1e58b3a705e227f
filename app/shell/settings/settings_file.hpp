#pragma once

// The settings-file object: VANTEL.INI, and the settings files of the
// system and the card driver (SYSTEM.INI, SBWIN.INI, PORTULA.INI), with the
// value types every window uses. Strings are Windows-1252 bytes.
//
// Reads never fail: a missing or unreadable file, section or key gives the
// default. Every write goes to the file at once; a write that cannot be
// done throws SettingsError naming the file and leaves the file as it was.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/settings/settings_keys.hpp"
#include "platform/profile/profile_file.hpp"

namespace vantel::settings {

using SettingsError = profile::ProfileError;

// A window's place, in pixels.
struct FormPosition {
  std::int32_t left = 0;
  std::int32_t top = 0;
  friend bool operator==(const FormPosition&, const FormPosition&) = default;
};

class SettingsFile {
 public:
  // VANTEL.INI in the program's folder (ProgramDir + "VANTEL.INI"); an
  // existing file is found whatever the case of its name. Throws
  // fs::PathError when the drive map cannot be set up (no home folder, a
  // malformed VANTEL_DRIVES).
  static SettingsFile OpenProgramSettings();
  // A settings file of other software by bare name ("SBWIN.INI"), found
  // in the Windows directory. Throws fs::PathError as above and for a name
  // no file can have.
  static SettingsFile OpenSystemSettings(std::string_view name);

  // Any native file; the home folder is not involved.
  explicit SettingsFile(std::filesystem::path native_file);

  const std::filesystem::path& file() const noexcept { return profile_.path(); }

  std::string ReadText(std::string_view section, std::string_view key,
                       std::string_view default_value = {}) const;
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t default_value) const;
  bool ReadBoolean(std::string_view section, std::string_view key, bool default_value) const;
  std::vector<std::string> ListKeys(std::string_view section) const;  // in file order

  // The same reads for the keys of settings_keys.hpp, with their defaults.
  std::string Read(std::string_view section, TextKey key) const { return ReadText(section, key.name); }
  std::int32_t Read(std::string_view section, IntegerKey key) const {
    return ReadInteger(section, key.name, key.default_value);
  }
  bool Read(std::string_view section, BooleanKey key) const {
    return ReadBoolean(section, key.name, key.default_value);
  }

  // The value "left,top" read into `current`: an empty or absent value
  // changes nothing; the text before the first "," becomes the left when
  // it is an integer, the text after it the top when that is an integer.
  FormPosition ReadPosition(std::string_view section, std::string_view key, FormPosition current) const;

  void WriteText(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
  void WriteBoolean(std::string_view section, std::string_view key, bool value);
  void WritePosition(std::string_view section, std::string_view key, FormPosition position);
  void EraseSection(std::string_view section);

 private:
  SettingsFile(std::filesystem::path native_file, bool in_home_folder);
  // The home folder and C:\WINDOWS\ are created on the first write to a
  // file that lies there, so that merely reading settings creates nothing.
  void PrepareWrite();

  profile::ProfileFile profile_;
  bool in_home_folder_ = false;
};

}  // namespace vantel::settings
