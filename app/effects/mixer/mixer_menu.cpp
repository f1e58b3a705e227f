#include "app/effects/mixer/mixer_menu.hpp"

namespace vantel::mixer {
namespace {

QAction* AddItem(QMenu* menu, const char* name, const QString& caption) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

}  // namespace

TMixerMenu::TMixerMenu(QWidget* parent) : QMenu(parent) {
  setObjectName(QStringLiteral("MixerMenu"));
  SaveNew = AddItem(this, "SaveNew", tr("Save new item with this values"));
  Rename = AddItem(this, "Rename", tr("Rename item"));
  Sysex = AddItem(this, "Sysex", tr("Save  this values to SysEx"));
  addSeparator();
  Delete = AddItem(this, "Delete", tr("Delete item"));
  addSeparator();
  Close = AddItem(this, "Close", tr("Close"));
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
  popup(where);
  return true;
}

}  // namespace vantel::mixer
