/*
 * Keeps a page's list of named settings in step with the records of one data file. List index and
 * record index are the same number, so each handler reads the selection from the view, acts on the
 * record at that index, and changes the list once the store has reported success. The payload
 * passes between record and page without being interpreted; just the name field is written here.
 * Fill has to run first, because the handlers take the existing names from the view and not from
 * the file.
 */
#include "app/fxpages/shared/saved_settings.hpp"

#include <optional>
#include <utility>

#include "app/effects/mixer/mixer_rules.hpp"

namespace vantel::fxpages {
namespace {

constexpr std::string_view kSettingPrompt = "Setting name:";
constexpr std::string_view kRenameCaption = "Rename saved setting";
constexpr std::string_view kRenamePrompt = "New name:";
constexpr std::string_view kDefaultName = "new";
constexpr int kNameLength = 20;
constexpr std::string_view kOverwriteQuestion = "This name already exists. Overwrite existing data?";
constexpr std::string_view kAlreadyExists = "This name already exists.";

// Gives nothing for -1, the view's value for no selection, and for an index past the end. With 3
// names, index 2 gives the last one and 3 gives nothing.
std::optional<std::string> NameAt(const std::vector<std::string>& names, int index) {
  if (index < 0 || index >= int(names.size())) return std::nullopt;
  return names[std::size_t(index)];
}

}  // namespace

// The class declares store_messages_ before store_, so the message outlet exists when the store is
// constructed with it and outlives it on destruction.
SavedSettings::SavedSettings(SavedSettingsKind kind, SavedSettingsView& view, SavedSettingsPage& page,
                             std::filesystem::path program_folder, effects::NameAsker& names, FxDialogs& dialogs)
    : kind_(kind),
      view_(view),
      page_(page),
      names_(names),
      dialogs_(dialogs),
      store_messages_(dialogs),
      store_(std::move(program_folder), store_messages_) {}

dialogs::Answer SavedSettings::StoreMessages::Show(const dialogs::Message& message) {
  return dialogs_.MessageBoxNoCapture(message.text, message.kind, message.buttons);
}

void SavedSettings::Fill() { view_.SetSavedNames(store_.ListRecordNames(kind_.file)); }

void SavedSettings::Choose() {
  const int index = view_.SavedIndex();
  if (!NameAt(view_.SavedNames(), index)) return;
  const std::optional<store::Record> record = store_.ReadRecord(kind_.file, index);
  // The bounds of the payload come from the file kind, not from the record read. A shorter record
  // would make subspan reach past its end, which is undefined behaviour.
  if (!record || record->size() != kind_.file.record_size) return;
  page_.ApplyPayload(std::span<const std::uint8_t>(*record).subspan(kind_.file.PayloadOffset(),
                                                                    kind_.file.PayloadSize()));
}

SavedMenuRules SavedSettings::MtoysPopPopup() const {
  const bool selected = NameAt(view_.SavedNames(), view_.SavedIndex()).has_value();
  return {.rename = selected, .remove = selected};
}

void SavedSettings::SaveNewClick() {
  const std::vector<std::string> names = view_.SavedNames();
  const std::string proposed = NameAt(names, view_.SavedIndex()).value_or(std::string(kDefaultName));
  const std::string name = names_.AskName(kind_.save_caption, kSettingPrompt, proposed, kNameLength);
  if (name.empty()) return;
  // A negative index means the name is new. It goes to WriteRecord as it is, and the list gets an
  // added item instead of a changed one.
  int index = mixer::FindStoredName(names, name);
  if (index >= 0 && dialogs_.MessageBoxNoCapture(kOverwriteQuestion, dialogs::MessageKind::Confirmation,
                                                 dialogs::Buttons::YesNo) != dialogs::Answer::Yes) {
    return;
  }
  // Starts zeroed, so bytes that neither the name nor the page fills are written as 0.
  store::Record record(kind_.file.record_size, 0);
  store::SetRecordName(record, kind_.file.name_capacity, name);
  page_.BuildPayload(std::span<std::uint8_t>(record).subspan(kind_.file.PayloadOffset(), kind_.file.PayloadSize()));
  if (!store_.WriteRecord(kind_.file, index, record)) return;
  // The list shows the name as typed until the next start, which lists
  // what the file keeps.
  if (index < 0) {
    view_.AddSaved(name);
    // The copy in names was taken before AddSaved, so its size is the index of the appended item:
    // with 3 names before, the new one is at 3.
    index = int(names.size());
  } else {
    view_.SetSavedText(index, name);
  }
  view_.SetSavedIndex(index);
}

void SavedSettings::RenameClick() {
  const std::vector<std::string> names = view_.SavedNames();
  const int index = view_.SavedIndex();
  const std::optional<std::string> current = NameAt(names, index);
  if (!current) return;
  const std::string name = names_.AskName(kRenameCaption, kRenamePrompt, *current, kNameLength);
  if (name.empty()) return;
  // The item itself is no other setting: a rename may change its case.
  if (mixer::FindStoredName(names, name, index) >= 0) {
    dialogs_.MessageBoxNoCapture(kAlreadyExists, dialogs::MessageKind::Error);
    return;
  }
  // On failure the list keeps the old name, which is still what the record holds.
  if (!store_.RenameRecord(kind_.file, index, name)) return;
  view_.SetSavedText(index, name);
  view_.SetSavedIndex(index);
}

void SavedSettings::DeleteClick() {
  const std::vector<std::string> names = view_.SavedNames();
  const int index = view_.SavedIndex();
  const std::optional<std::string> current = NameAt(names, index);
  if (!current) return;
  const std::string question = "\"" + *current + "\" settings will be lost. Are you sure ?";
  if (dialogs_.MessageBoxNoCapture(question, dialogs::MessageKind::Confirmation, dialogs::Buttons::YesNo) !=
      dialogs::Answer::Yes) {
    return;
  }
  // The record goes before the list item. If the item went first and the delete failed, later
  // indexes would point at the wrong records.
  if (!store_.DeleteRecord(kind_.file, index)) return;
  view_.RemoveSaved(index);
  // The next item was never chosen: showing it selected would claim so.
  view_.SetSavedIndex(-1);
}

}  // namespace vantel::fxpages
