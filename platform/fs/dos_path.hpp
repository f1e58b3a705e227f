#pragma once

// The DOS name space. Every path inside the system (settings values, preset
// files, scripts, SysEx messages) is a DOS path "X:\DIR\FILE.EXT" in
// Windows-1252 bytes. Drive letters map to native folders; a DOS path is
// turned into a native (UTF-8) path only when a file is opened, and native
// paths coming from the desktop are turned into DOS form at once.
//
//   C:  the Vantel home folder (see HomeFolder)
//   Z:  the native root "/"
//   more drives from $VANTEL_DRIVES, e.g. "D=/media/cdrom;E=/mnt/usb"
//
// A DOS path without a drive ("VANTEL.INI", "\SOUNDS\A.SF2") lies on C:,
// whose current folder is always its root. Both "\" and "/" separate
// components.

#include <array>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::fs {

// A DOS path that cannot name a file (unmapped drive, ".." above the root,
// forbidden character) or a native path that has no DOS form. what() is
// UTF-8 text.
class PathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// $VANTEL_HOME, else $XDG_DATA_HOME/vantel, else ~/.local/share/vantel.
// Read from the environment on every call; throws PathError when no home
// can be found at all.
std::filesystem::path HomeFolder();

class DriveMap {
 public:
  DriveMap() = default;  // no drive mapped

  // C: = HomeFolder(), Z: = "/", then the entries of $VANTEL_DRIVES
  // ("LETTER=ABSOLUTE-FOLDER", separated by ";"). C: cannot be remapped
  // there (set VANTEL_HOME instead); a malformed entry throws PathError.
  static DriveMap FromEnvironment();

  // Maps (or remaps) a drive letter, either case, to a native folder. The
  // folder need not exist (an empty CD drive).
  void Map(char letter, const std::filesystem::path& root);
  std::optional<std::filesystem::path> Root(char letter) const;
  // The mapped drive letters, upper case, in alphabetical order.
  std::vector<char> Letters() const;

  // Resolves a DOS path to the native path to open or to create. Every
  // component that exists is found regardless of case (an exact match
  // wins, else the first case-insensitive match in name order); from the
  // first component that does not exist on, the given spelling is kept, so
  // a file created under the result carries exactly the case asked for.
  // Throws PathError for an empty path, a network path, an unmapped drive,
  // ".." above the drive's root, and the characters < > : " | ? * or
  // control characters in a name.
  std::filesystem::path ToNative(std::string_view dos) const;

  // The DOS form of a native path (made absolute first) on the drive whose
  // root contains it most closely; the case of the native names is kept,
  // so ToNative(ToDos(p)) == p. Throws PathError for a name that has no
  // Windows-1252 form or holds a character that DOS names cannot hold.
  std::string ToDos(const std::filesystem::path& native) const;

 private:
  std::array<std::optional<std::filesystem::path>, 26> roots_;
};

// The process's drive map, built from the environment on first use. The
// reference stays valid until SetDrives, which is meant for start-up and
// tests, before other threads use the name space.
const DriveMap& Drives();
void SetDrives(DriveMap drives);

// Drives().ToNative / Drives().ToDos.
std::filesystem::path ToNative(std::string_view dos);
std::string ToDos(const std::filesystem::path& native);

// "C:\": the folder of everything the program owns (VANTEL.INI, the .DAT
// files, tmp.tmp).
std::string ProgramDir();
// "C:\WINDOWS\": where settings files of other software live.
std::string WindowsDir();

// Native path of a settings file: a bare name ("SBWIN.INI") lies in the
// Windows directory, a name with a drive or folder is taken as given.
std::filesystem::path SettingsFilePath(std::string_view name);

// Creates the home folder (C:\) and C:\WINDOWS\ when missing; throws
// PathError naming the folder that cannot be created.
void EnsureHomeFolder();

}  // namespace vantel::fs
