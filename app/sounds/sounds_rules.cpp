/*
 * Turns banks, programs and DOS paths into the keys, labels and list lines shown to the user, and
 * a file selection into sets of enabled items. All path functions split at the place NameStart
 * finds, so folder and name put together give the path again. FileSelection::Of reduces a selected
 * path to a flag and an extension, from which MenuRulesFor and ButtonRulesFor decide. Nothing here
 * keeps state.
 */
#include "app/sounds/sounds_rules.hpp"

#include <array>

#include "platform/text/cp1252.hpp"

namespace vantel::sounds {
namespace {

constexpr std::string_view kSeparators = "\\/:";

// Pads but never shortens: 5 in width 2 gives "05", while 127 in width 2 stays "127".
std::string ZeroPadded(int value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// For "C:\SF\A.SF2" the last separator is at 5, so the name starts at 6; for "C:A.SF2" it starts
// at 2.
std::size_t NameStart(std::string_view path) {
  const std::size_t separator = path.find_last_of(kSeparators);
  return separator == std::string_view::npos ? 0 : separator + 1;
}

}  // namespace

std::string UserBankKey(int bank, bool new_drivers) {
  return new_drivers ? "B" + ZeroPadded(bank, 3) : "User" + ZeroPadded(bank, 2);
}

std::string_view EmulationPathKey(int emulation) {
  constexpr std::array<std::string_view, kEmulationCount> kKeys{"GM", "GS", "MT", "USER"};
  if (emulation < 0 || emulation >= kEmulationCount) return {};
  return kKeys[static_cast<std::size_t>(emulation)];
}

std::string_view FileMask(bool new_drivers) {
  return new_drivers ? "*.SBK;*.SF2;*.WAV;*.VSF" : "*.SBK;*.WAV;*.VSF";
}

std::string FileNameOf(std::string_view path) { return std::string(path.substr(NameStart(path))); }

std::string FolderOf(std::string_view path) { return std::string(path.substr(0, NameStart(path))); }

std::string UpperExtensionOf(std::string_view path) {
  const std::string_view name = path.substr(NameStart(path));
  // Looked for in the name alone, so the dot of a folder such as "C:\SB.16\BANK" is not taken for
  // an extension.
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : text::ToUpper(name.substr(dot));
}

FileKind KindOf(std::string_view path) {
  const std::string extension = UpperExtensionOf(path);
  if (extension == ".SBK" || extension == ".SF2") return FileKind::SoundFontBank;
  if (extension == ".WAV") return FileKind::Wave;
  if (extension == ".VSF") return FileKind::VirtualSoundFont;
  return FileKind::Other;
}

std::string PresetCountText(int count) {
  return count > 0 ? std::to_string(count) + " presets defined" : std::string();
}

std::string SynthFolderText(std::string_view path) { return "from " + FolderOf(path); }

std::string ProgramLine(int program, std::string_view name, bool marked) {
  std::string line = ZeroPadded(program, 3);
  // Both marks are two characters wide, so the names line up, and the mark falls where
  // IsUserLoadedLine looks for it.
  line += marked ? std::string_view("\xAB ") : std::string_view(": ");
  line += name;
  return line;
}

bool IsUserLoadedLine(std::string_view line) {
  return line.size() > kMarkPosition && line[kMarkPosition] == kUserLoadedMark;
}

FileSelection FileSelection::Of(std::string_view selected_path) {
  FileSelection selection;
  selection.selected = !selected_path.empty();
  selection.extension = UpperExtensionOf(selected_path);
  return selection;
}

MenuRules MenuRulesFor(const FileSelection& selection) {
  const bool wave = selection.extension == ".WAV";
  // Needs a selection as well: with no file the extension is empty, which is not ".WAV" either.
  const bool not_wave = selection.selected && !wave;
  MenuRules rules;
  rules.info_caption = wave ? "Wav info" : "&Presets..";
  rules.info = selection.selected;
  rules.load = selection.selected;
  rules.synth = not_wave && selection.extension != ".VSF";
  rules.sysex = not_wave;
  // A user-bank message for a wave file would have the driver load it as a
  // bank: "Send SysEx" goes with "Save SysEx file..".
  rules.send_sysex = not_wave;
  rules.edit = selection.selected;
  rules.wave = wave;
  rules.remove = selection.selected;
  return rules;
}

ButtonRules ButtonRulesFor(const FileSelection& selection) {
  const bool wave = selection.extension == ".WAV";
  ButtonRules rules;
  rules.info = selection.selected;
  rules.edit = selection.selected;
  rules.sysex = selection.selected && !wave;
  rules.play = wave;
  return rules;
}

}  // namespace vantel::sounds
