/*
 * Builds the shared menu and sends its items to the right list's target. Attach ties a list to its
 * target; PopupFor looks the target up, lets it decide which items are enabled and opens the menu.
 * A chosen item then acts through lists_ on the target of the list that opened it.
 */
#include "app/effects/mixer/mixer_menu.hpp"

#include "app/controls/widget_text.hpp"

namespace vantel::mixer {

using controls::Named;

TMixerMenu::TMixerMenu(QWidget* parent) : QMenu(parent) {
  setObjectName(QStringLiteral("MixerMenu"));
  SaveNew = Named(addAction(tr("Save new item with this values")), "SaveNew");
  Rename = Named(addAction(tr("Rename item")), "Rename");
  Sysex = Named(addAction(tr("Save  this values to SysEx")), "Sysex");
  addSeparator();
  Delete = Named(addAction(tr("Delete item")), "Delete");
  addSeparator();
  // Close has no handler, since choosing an item already closes a QMenu.
  Close = Named(addAction(tr("Close")), "Close");
  connect(SaveNew, &QAction::triggered, this, [this] { lists_.Act(&PresetMenuTarget::SaveNewClick); });
  connect(Rename, &QAction::triggered, this, [this] { lists_.Act(&PresetMenuTarget::RenameClick); });
  connect(Sysex, &QAction::triggered, this, [this] { lists_.Act(&PresetMenuTarget::SysexClick); });
  connect(Delete, &QAction::triggered, this, [this] { lists_.Act(&PresetMenuTarget::DeleteClick); });
}

void TMixerMenu::Attach(QWidget* list, PresetMenuTarget& target) {
  lists_.Attach(this, list, target, [this](QWidget* opener, const QPoint& where) { PopupFor(opener, where); });
}

bool TMixerMenu::PopupFor(QWidget* list, const QPoint& where) {
  PresetMenuTarget* target = lists_.OpenFor(list);
  if (target == nullptr) return false;
  const PresetMenuRules rules = target->MixerMenuPopup();
  Sysex->setEnabled(rules.sysex);
  Rename->setEnabled(rules.rename);
  Delete->setEnabled(rules.remove);
  // popup returns at once, before an item is chosen, so the items find their target through lists_
  // and not through this call's local pointer.
  popup(where);
  return true;
}

}  // namespace vantel::mixer
