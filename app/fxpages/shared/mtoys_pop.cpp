/*
 * Builds the shared menu and routes its items to the settings of the list that opened it. Attach
 * ties a list to its settings, PopupFor sets the items' state and shows the menu, and a triggered
 * item then acts through `lists_`.
 */
#include "app/fxpages/shared/mtoys_pop.hpp"

#include "app/controls/widget_text.hpp"

namespace vantel::fxpages {

using controls::Named;

TMtoysPop::TMtoysPop(QWidget* parent) : QMenu(parent) {
  setObjectName(QStringLiteral("MtoysPop"));
  SaveNew = Named(addAction(tr("Save new item with this values")), "SaveNew");
  Rename = Named(addAction(tr("Rename item")), "Rename");
  addSeparator();
  Delete = Named(addAction(tr("Delete item")), "Delete");
  addSeparator();
  Cancel = Named(addAction(tr("Cancel")), "Cancel");
  // The settings object is looked up when the item is triggered, so one connection serves every
  // attached list. Cancel needs none: choosing it just closes the menu.
  connect(SaveNew, &QAction::triggered, this, [this] { lists_.Act(&SavedSettings::SaveNewClick); });
  connect(Rename, &QAction::triggered, this, [this] { lists_.Act(&SavedSettings::RenameClick); });
  connect(Delete, &QAction::triggered, this, [this] { lists_.Act(&SavedSettings::DeleteClick); });
}

void TMtoysPop::Attach(QWidget* list, SavedSettings& settings) {
  lists_.Attach(this, list, settings, [this](QWidget* opener, const QPoint& where) { PopupFor(opener, where); });
}

bool TMtoysPop::PopupFor(QWidget* list, const QPoint& where) {
  SavedSettings* settings = lists_.OpenFor(list);
  if (settings == nullptr) return false;
  // Asked at each opening, since the two lists may allow different items.
  const SavedMenuRules rules = settings->MtoysPopPopup();
  Rename->setEnabled(rules.rename);
  Delete->setEnabled(rules.remove);
  // popup returns at once, so true means the menu was opened, not that an item was chosen.
  popup(where);
  return true;
}

}  // namespace vantel::fxpages
