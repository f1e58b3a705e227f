/*
 * Decides what the information window shows for a file and what its menu commands do, leaving
 * display, dialogs, preset loading and VSF editing to the four interfaces passed in. ShowFileInfo
 * clears the old state, then picks a Show method by extension; those for VSF and SoundFont files
 * fill items_ through SetItems. A list row is an index into items_, and clicks and commands look
 * it up with ItemAt. A VSF item leads on to its source line in vsf_lines_, while a SoundFont item
 * carries its preset header.
 */
#include "app/sounds/info/info_window_logic.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <span>
#include <system_error>

#include "app/sounds/info/info_text.hpp"
#include "bridge/vsf_line.hpp"
#include "platform/fs/dos_path.hpp"
#include "platform/text/cp1252.hpp"

namespace vantel::sounds::info {

namespace {

// A .VSF file is a list of short text lines; anything this large is not one.
constexpr std::uintmax_t kMaxVsfFileSize = 16u << 20;

// Keeps the busy cursor on for the object's lifetime, so that early returns and exceptions turn it
// off too. It does not count: the end of a nested one would turn the cursor off for the outer one
// as well.
class BusyCursor {
 public:
  explicit BusyCursor(InfoView& view) : view_(view) { view_.SetBusyCursor(true); }
  ~BusyCursor() { view_.SetBusyCursor(false); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

 private:
  InfoView& view_;
};

// Expects the result of UpperExtension: upper case, with the dot. A name without an extension
// gives an empty string and so Other.
ShownKind KindOf(std::string_view extension) {
  if (extension == ".WAV") return ShownKind::Wave;
  if (extension == ".VSF") return ShownKind::Vsf;
  if (extension == ".SBK" || extension == ".SF2") return ShownKind::SoundFont;
  return ShownKind::Other;
}

std::optional<std::uintmax_t> RegularFileSize(const std::string& native) {
  std::error_code error;
  // The error-code overloads report a missing or unreadable file without throwing; a folder gives
  // no size either.
  if (!std::filesystem::is_regular_file(native, error)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(native, error);
  if (error) return std::nullopt;
  return size;
}

std::optional<std::string> ReadSmallTextFile(const std::string& native) {
  const auto size = RegularFileSize(native);
  // The size is checked before reading, so an oversized file is turned away without being loaded;
  // exactly 16 MiB still passes.
  if (!size || *size > kMaxVsfFileSize) return std::nullopt;
  std::ifstream in(native, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return text;
}

// A view of the same bytes, not a copy: the text must outlive it.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// The four objects are held by reference and must outlive this one.
InfoWindowLogic::InfoWindowLogic(InfoView& view, InfoDialogs& dialogs, PresetTester& tester, VsfEditorLink& editor)
    : view_(view), dialogs_(dialogs), tester_(tester), editor_(editor) {}

void InfoWindowLogic::ShowFileInfo(std::string_view dos_path) {
  // Must come before kind_ is set below, since it puts kind_ back to None.
  Clear();
  path_ = std::string(dos_path);
  extension_ = UpperExtension(dos_path);
  kind_ = KindOf(extension_);
  view_.SetCaption(UpperFileName(dos_path) + (kind_ == ShownKind::Wave ? " info" : " presets"));

  std::string native;
  try {
    native = fs::ToNative(dos_path).string();
  } catch (const fs::PathError&) {
    native.clear();
  }
  // The window still opens for a file that cannot be read, with its caption and an empty list.
  // kind_ keeps its value, but with items_ empty the commands find no row to act on.
  if (native.empty() || !ShowSize(native)) {
    view_.ShowIfHidden();
    dialogs_.MessageBoxNoCapture(kCannotRead, dialogs::MessageKind::Error);
    return;
  }
  if (kind_ == ShownKind::Wave) {
    ShowWave(native);
    view_.ShowIfHidden();
    view_.SetLabel4("");
    return;
  }
  if (kind_ == ShownKind::Vsf) ShowVsf(native);
  if (kind_ == ShownKind::SoundFont) ShowSoundFont(native);
  view_.ShowIfHidden();
  // An empty list has no row 0 to select. LstInstrClick runs in both cases, so the path label is
  // filled for a VSF entry and emptied for anything else.
  if (!items_.empty()) view_.SelectOnly(0);
  LstInstrClick();
}

void InfoWindowLogic::Clear() {
  kind_ = ShownKind::None;
  vsf_lines_.clear();
  items_.clear();
  view_.SetListLines({});
  view_.SetLSize("");
  view_.SetLInstr("");
  view_.SetLabel4("");
}

bool InfoWindowLogic::ShowSize(const std::string& native) {
  const auto size = RegularFileSize(native);
  if (!size) return false;
  view_.SetLSize(FileSizeText(*size));
  return true;
}

void InfoWindowLogic::ShowWave(const std::string& native) {
  const auto format = ReadWaveFormat(native);
  view_.SetLInstr(format ? WaveFormatText(*format) : std::string(kIncorrectWave));
}

void InfoWindowLogic::ShowVsf(const std::string& native) {
  const auto text = ReadSmallTextFile(native);
  if (!text) {
    view_.ShowIfHidden();
    dialogs_.MessageBoxNoCapture(kCannotRead, dialogs::MessageKind::Error);
    // ShowFileInfo carries on after this with the empty list that Clear left.
    return;
  }
  vsf_lines_ = VsfEntryLines(*text);
  std::vector<Item> items;
  items.reserve(vsf_lines_.size());
  // Each item notes the number of its line, because SetItems sorts the items but leaves vsf_lines_
  // in file order.
  for (std::size_t i = 0; i < vsf_lines_.size(); ++i) items.push_back(Item{VsfListLine(vsf_lines_[i]), {}, i});
  SetItems(std::move(items));
  view_.SetLInstr(std::to_string(vsf_lines_.size()) + " presets");
}

void InfoWindowLogic::ShowSoundFont(const std::string& native) {
  BusyCursor busy(view_);
  const auto headers = ReadPresetHeaders(native);
  if (!headers) {
    view_.ShowIfHidden();
    dialogs_.MessageBoxNoCapture(kCannotRead, dialogs::MessageKind::Error);
    return;
  }
  // The last record only closes the list.
  const std::size_t presets = headers->size() - 1;
  std::vector<Item> items;
  items.reserve(presets);
  for (std::size_t i = 0; i < presets; ++i) items.push_back(Item{SoundFontListLine((*headers)[i]), (*headers)[i], 0});
  SetItems(std::move(items));
  view_.SetLInstr(std::to_string(presets) + " presets");
}

void InfoWindowLogic::SetItems(std::vector<Item> items) {
  // LstInstr is a sorted list box: case-insensitive order of the texts,
  // equal texts in the order they came.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    return text::ToUpper(a.text) < text::ToUpper(b.text);
  });
  // items_ keeps the same sorted order as the lines given to the view. If the view sorted them
  // again in another way, a row would lead to the wrong preset.
  items_ = std::move(items);
  std::vector<std::string> lines;
  lines.reserve(items_.size());
  for (const Item& item : items_) lines.push_back(item.text);
  view_.SetListLines(lines);
}

const InfoWindowLogic::Item* InfoWindowLogic::ItemAt(int row) const {
  // A negative row, as for no current row, and a row past the end give null, which callers must
  // test. The pointer holds only until items_ is next changed.
  if (row < 0 || std::size_t(row) >= items_.size()) return nullptr;
  return &items_[std::size_t(row)];
}

void InfoWindowLogic::LstInstrClick() {
  const Item* item = ItemAt(view_.CurrentRow());
  if (item == nullptr || kind_ != ShownKind::Vsf) {
    view_.SetLabel4("");
    return;
  }
  view_.SetLabel4(ShortenPath(VsfSoundFontPath(vsf_lines_[item->vsf_line]), kLabel4Width));
}

MenuState InfoWindowLogic::SFPopupPopup() const {
  const std::size_t selected = view_.SelectedRows().size();
  MenuState menu;
  // Two rows selected in a SoundFont allow both ways of adding but not loading for a keyboard; one
  // row of a VSF file allows loading and plain adding, but not adding with kept indexes.
  menu.add_to_virtual_bank = selected > 0;
  menu.add_keeping_indexes = selected > 0 && kind_ != ShownKind::Vsf;
  menu.load_for_keyboards = selected == 1;
  return menu;
}

void InfoWindowLogic::LoadForKeyboard(keyboard::KeyboardId k) {
  const int row = view_.CurrentRow();
  const Item* item = ItemAt(row);
  const auto selected = view_.SelectedRows();
  // A row can be current without being selected, so both are required before anything is loaded.
  if (item == nullptr || std::find(selected.begin(), selected.end(), row) == selected.end()) return;
  BusyCursor busy(view_);
  if (kind_ == ShownKind::Vsf) {
    const std::string& line = vsf_lines_[item->vsf_line];
    try {
      // The line comes from a file and may not parse; the resulting ConversionError is shown in a
      // dialog and nothing is loaded.
      const bridge::VsfEntry entry = bridge::ParseVsfEntry(Bytes(line));
      const std::string source(entry.file_name.begin(), entry.file_name.end());
      // A VSF entry passes its source bank and its own bank separately, and they may differ. A
      // SoundFont preset, below, passes its one bank for both.
      tester_.LoadPresetForKeyboard(k, source, entry.source_preset, entry.source_bank, entry.bank);
    } catch (const bridge::ConversionError& error) {
      dialogs_.MessageBoxNoCapture(error.what(), dialogs::MessageKind::Error);
    }
    return;
  }
  if (kind_ == ShownKind::SoundFont)
    tester_.LoadPresetForKeyboard(k, path_, item->preset.preset, item->preset.bank, item->preset.bank);
}

// Makes the part of a VSF line after "=": bank 0, preset 12, named "Piano" gives
// "000:012-C:\S\A.SF2/Piano". The "-" and "/" are the marks by which VsfSoundFontPath finds the
// path again.
std::string InfoWindowLogic::NewEntryTail(const Item& item) const {
  return ThreeDigits(item.preset.bank) + ":" + ThreeDigits(item.preset.preset) + "-" + path_ + "/" + item.preset.name;
}

void InfoWindowLogic::AddvbClick() {
  for (const int row : view_.SelectedRows()) {
    const Item* item = ItemAt(row);
    if (item == nullptr) continue;
    editor_.ShowVsfWindow();
    if (kind_ == ShownKind::Vsf) {
      // A VSF line is passed on whole, so it keeps the indexes it had in its own file.
      editor_.AppendVsfLine(vsf_lines_[item->vsf_line]);
      continue;
    }
    if (kind_ != ShownKind::SoundFont) continue;
    // Read again for each row, so that lines appended earlier in this loop count. With 12 lines in
    // the editor the new entry starts "000:012=".
    const std::size_t index = editor_.VsfLines().size();
    // Tested before the append: entries added earlier in the loop stay, and the remaining rows are
    // left out.
    if (index > kMaxVsfIndex) {
      dialogs_.MessageBoxNoCapture("The Virtual SoundFont holds " + std::to_string(index) +
                                       " lines; a new entry's index would not fit in three digits.",
                                   dialogs::MessageKind::Error);
      return;
    }
    editor_.AppendVsfLine("000:" + ThreeDigits(unsigned(index)) + "=" + NewEntryTail(*item));
  }
}

void InfoWindowLogic::AddvbidxClick() {
  // The same condition as in SFPopupPopup, which offers this command for SoundFonts but not for
  // VSF files.
  if (kind_ != ShownKind::SoundFont) return;
  for (const int row : view_.SelectedRows()) {
    const Item* item = ItemAt(row);
    if (item == nullptr) continue;
    editor_.ShowVsfWindow();
    // The preset's own bank and number stand on both sides of the "=": bank 8, preset 40 starts
    // "008:040=008:040-". No line count enters here, so the limit in AddvbClick does not apply.
    editor_.AppendVsfLine(ThreeDigits(item->preset.bank) + ":" + ThreeDigits(item->preset.preset) + "=" +
                          NewEntryTail(*item));
  }
}

settings::FormPosition InfoWindowLogic::RestorePosition(const settings::SettingsFile& file,
                                                        settings::FormPosition current) {
  // The section and key must match those in SavePosition, or a stored position is not found again.
  return file.ReadPosition(settings::form_positions::kSection, settings::form_positions::kSFInfo, current);
}

void InfoWindowLogic::SavePosition(settings::SettingsFile& file, settings::FormPosition position) {
  // A settings error ends here as a message, so the caller can carry on although the position was
  // not stored.
  try {
    file.WritePosition(settings::form_positions::kSection, settings::form_positions::kSFInfo, position);
  } catch (const settings::SettingsError& error) {
    dialogs_.MessageBoxNoCapture(error.what(), dialogs::MessageKind::Error);
  }
}

}  // namespace vantel::sounds::info
