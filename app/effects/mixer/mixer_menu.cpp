#include "app/effects/mixer/mixer_menu.hpp"

#include <algorithm>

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
  connect(SaveNew, &QAction::triggered, this, [this] { Act(&PresetMenuTarget::SaveNewClick); });
  connect(Rename, &QAction::triggered, this, [this] { Act(&PresetMenuTarget::RenameClick); });
  connect(Sysex, &QAction::triggered, this, [this] { Act(&PresetMenuTarget::SysexClick); });
  connect(Delete, &QAction::triggered, this, [this] { Act(&PresetMenuTarget::DeleteClick); });
}

void TMixerMenu::Attach(QWidget* list, PresetMenuTarget& target) {
  std::erase_if(targets_, [list](const auto& entry) { return entry.first == nullptr || entry.first == list; });
  targets_.emplace_back(list, &target);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list, &QWidget::customContextMenuRequested, this,
          [this, list](const QPoint& at) { PopupFor(list, list->mapToGlobal(at)); });
}

PresetMenuTarget* TMixerMenu::TargetOf(const QWidget* list) const {
  for (const auto& [attached, target] : targets_) {
    if (attached != nullptr && attached == list) return target;
  }
  return nullptr;
}

bool TMixerMenu::PopupFor(QWidget* list, const QPoint& where) {
  PresetMenuTarget* target = TargetOf(list);
  if (target == nullptr) return false;
  opener_ = list;
  const PresetMenuRules rules = target->MixerMenuPopup();
  Sysex->setEnabled(rules.sysex);
  Rename->setEnabled(rules.rename);
  Delete->setEnabled(rules.remove);
  popup(where);
  return true;
}

void TMixerMenu::Act(void (PresetMenuTarget::*handler)()) {
  if (PresetMenuTarget* target = TargetOf(opener_)) (target->*handler)();
}

}  // namespace vantel::mixer
