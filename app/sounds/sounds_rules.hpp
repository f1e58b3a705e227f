#pragma once

// The Sounds page's small decisions, as plain functions: the names it
// builds (user-bank keys, program list lines, labels), the parts of DOS
// paths it shows, and which menu items and buttons a file selection
// enables.

#include <cstddef>
#include <string>
#include <string_view>

namespace vantel::sounds {

inline constexpr int kFirstUserBank = 1;
inline constexpr int kLastUserBank = 127;
// Bank 128 holds the single instruments loaded for keyboards on bank 0.
inline constexpr int kSingleInstrumentBank = 128;
inline constexpr int kProgramCount = 128;
inline constexpr int kEmulationCount = 4;  // GM, GS, MT32, User
inline constexpr int kUserEmulation = 3;   // the emulation whose bank file the user chooses

// The fourth character of a program list line marks a program the user
// loaded (a left guillemet in Windows-1252).
inline constexpr char kUserLoadedMark = '\xAB';
inline constexpr std::size_t kMarkPosition = 3;

// ---- SBWIN.INI, the card driver's settings file ------------------------------

namespace driver_ini {
inline constexpr std::string_view kUserBankSection = "UserBank";
inline constexpr std::string_view kAwe32Section = "AWE32";
inline constexpr std::string_view kSynthesizer = "Synthesizer";
}  // namespace driver_ini

// The key of user bank n in [UserBank]: the decimal number padded with
// zeros to three digits and prefixed "B" with drivers 1.43 or later (B005,
// B127), else padded to two digits and prefixed "User" (User05, User127).
std::string UserBankKey(int bank, bool new_drivers);
// The [AWE32] key of an emulation's bank file: "GM", "GS", "MT", "USER";
// empty outside 0..3.
std::string_view EmulationPathKey(int emulation);

// ---- The file list ------------------------------------------------------------

// Older drivers cannot load SoundFont 2 files, so the list offers none.
std::string_view FileMask(bool new_drivers);

// Parts of a DOS path ("\", "/" and the drive's ":" separate): the file
// name without folder, the folder with its trailing separator, and the
// extension with its dot in upper case (".SF2"; empty for none).
std::string FileNameOf(std::string_view path);
std::string FolderOf(std::string_view path);
std::string UpperExtensionOf(std::string_view path);

enum class FileKind { SoundFontBank, Wave, VirtualSoundFont, Other };
// .SBK and .SF2 are banks, .WAV a wave, .VSF a virtual SoundFont (the
// extension in any case).
FileKind KindOf(std::string_view path);

// ---- Labels and lines -----------------------------------------------------------

// LNrInstr: "n presets defined", or empty for none.
std::string PresetCountText(int count);
// LSynth: "from " and the folder of the emulation's bank file.
std::string SynthFolderText(std::string_view path);

// One line of UInstr: the program number in three digits, then "\xAB " for
// a program the user loaded or ": " for any other, then the name.
std::string ProgramLine(int program, std::string_view name, bool marked);
// Whether a program list line marks a program the user loaded.
bool IsUserLoadedLine(std::string_view line);

// ---- Enabling ---------------------------------------------------------------

// What the file list's selection is: whether a file is selected, and its
// upper-case extension (empty without one).
struct FileSelection {
  bool selected = false;
  std::string extension;

  static FileSelection Of(std::string_view selected_path);
};

// SBKPopup's items as the selection leaves them when the menu opens.
struct MenuRules {
  std::string info_caption;  // sbkInfo: "Wav info" or "&Presets.."
  bool info = false;         // sbkInfo
  bool load = false;         // sbkLoad
  bool synth = false;        // sbkSynth (the "Load as Synth.." submenu)
  bool sysex = false;        // Sysx
  bool send_sysex = false;   // SyxSend
  bool edit = false;         // sbkEdit
  bool wave = false;         // sbkWav
  bool remove = false;       // sbkDel

  friend bool operator==(const MenuRules&, const MenuRules&) = default;
};
MenuRules MenuRulesFor(const FileSelection& selection);

// The speed buttons beside the file list, set on every click in it.
struct ButtonRules {
  bool info = false;  // sbInfo
  bool edit = false;  // sbEdit
  bool sysex = false; // sbSyx
  bool play = false;  // sbPlay

  friend bool operator==(const ButtonRules&, const ButtonRules&) = default;
};
ButtonRules ButtonRulesFor(const FileSelection& selection);

}  // namespace vantel::sounds
