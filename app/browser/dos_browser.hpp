#pragma once
// The file browser's model, free of widgets: a drive, a folder on it and the
// files in that folder that match a mask, all in the DOS name space of
// platform/fs. Nothing here changes the process's working folder; every
// listing is read from the drive map's native folders when asked.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/dos_path.hpp"

namespace vantel::browser {

// Whether a file name matches a mask such as "*.SBK;*.SF2;*.WAV;*.VSF":
// masks separated by ";", each with "*" and "?" wildcards, compared without
// regard to case ("*.SF2" matches "piano.sf2"); "*.*" matches every name,
// also one without an extension.
bool MatchesMask(std::string_view file_name, std::string_view mask);

class DosBrowser {
 public:
  // Starts on C:\ with the mask "*.*". The drive map must outlive the
  // browser.
  explicit DosBrowser(const fs::DriveMap& drives = fs::Drives());

  // The mapped drive letters, upper case, in order.
  std::vector<char> Drives() const;
  char Drive() const { return folder_.front(); }
  // Goes to the root of a mapped drive; false (nothing changed) for an
  // unmapped one or one whose folder cannot be read.
  bool SetDrive(char letter);

  // The current folder as an absolute DOS path with its trailing
  // backslash: "C:\", "D:\SBK\PIANOS\".
  const std::string& Folder() const { return folder_; }
  // Goes to an absolute DOS folder (with or without the trailing
  // backslash); false, with nothing changed, when it does not exist.
  bool SetFolder(std::string_view dos_folder);
  // Goes into a subfolder of the current folder, or up with "..".
  bool Enter(std::string_view subfolder);

  // The subfolders of the current folder, sorted without regard to case
  // (names as they are on disk, in Windows-1252; names without a DOS form
  // are left out).
  std::vector<std::string> SubFolders() const;

  void SetMask(std::string mask) { mask_ = std::move(mask); }
  const std::string& Mask() const { return mask_; }
  // The files of the current folder that match the mask, sorted without
  // regard to case.
  std::vector<std::string> Files() const;

  // The absolute DOS path of a file of the current folder.
  std::string PathOf(std::string_view file_name) const { return folder_ + std::string(file_name); }

 private:
  std::optional<std::filesystem::path> NativeFolder() const;

  const fs::DriveMap& drives_;
  std::string folder_ = "C:\\";
  std::string mask_ = "*.*";
};

}  // namespace vantel::browser
