/*
 * Shows saved names in a combo box, converting between the program's Windows-1252 strings and Qt's
 * text. The box is held by a QPointer, which turns null when the box is destroyed; from then on
 * reads give an empty list or -1 and changes do nothing.
 */
#include "app/fxpages/shared/saved_list.hpp"

#include <QSignalBlocker>

#include "app/controls/widget_text.hpp"

namespace vantel::fxpages {

using controls::FromCp1252;
using controls::ToCp1252;

std::vector<std::string> ComboSavedList::SavedNames() const {
  std::vector<std::string> names;
  if (list_ == nullptr) return names;
  names.reserve(std::size_t(list_->count()));
  for (int i = 0; i < list_->count(); ++i) names.push_back(ToCp1252(list_->itemText(i)));
  return names;
}

void ComboSavedList::SetSavedNames(const std::vector<std::string>& names) {
  if (list_ == nullptr) return;
  // Clearing and filling move the current index, which would otherwise emit change signals.
  const QSignalBlocker quiet(list_);
  list_->clear();
  for (const std::string& name : names) list_->addItem(FromCp1252(name));
  // Adding to an empty combo box can select its first item, so the selection is cleared last.
  list_->setCurrentIndex(-1);
}

int ComboSavedList::SavedIndex() const { return list_ == nullptr ? -1 : list_->currentIndex(); }

void ComboSavedList::SetSavedIndex(int index) {
  if (list_ == nullptr) return;
  const QSignalBlocker quiet(list_);
  // An index outside the list clears the selection.
  list_->setCurrentIndex(index >= 0 && index < list_->count() ? index : -1);
}

void ComboSavedList::AddSaved(std::string_view name) {
  if (list_ == nullptr) return;
  const QSignalBlocker quiet(list_);
  list_->addItem(FromCp1252(name));
}

void ComboSavedList::SetSavedText(int index, std::string_view name) {
  if (list_ == nullptr || index < 0 || index >= list_->count()) return;
  list_->setItemText(index, FromCp1252(name));
}

void ComboSavedList::RemoveSaved(int index) {
  if (list_ == nullptr || index < 0 || index >= list_->count()) return;
  // Removing an item can shift the current index, so signals are held back here too.
  const QSignalBlocker quiet(list_);
  list_->removeItem(index);
}

}  // namespace vantel::fxpages
