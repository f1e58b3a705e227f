#include "app/fxpages/shared/mtoys_pop.hpp"

#include <algorithm>

namespace vantel::fxpages {
namespace {

QAction* AddItem(QMenu* menu, const char* name, const QString& caption) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(QString::fromLatin1(name));
  return action;
}

}  // namespace

TMtoysPop::TMtoysPop(QWidget* parent) : QMenu(parent) {
  setObjectName(QStringLiteral("MtoysPop"));
  SaveNew = AddItem(this, "SaveNew", tr("Save new item with this values"));
  Rename = AddItem(this, "Rename", tr("Rename item"));
  addSeparator();
  Delete = AddItem(this, "Delete", tr("Delete item"));
  addSeparator();
  Cancel = AddItem(this, "Cancel", tr("Cancel"));
  connect(SaveNew, &QAction::triggered, this, [this] { Act(&SavedSettings::SaveNewClick); });
  connect(Rename, &QAction::triggered, this, [this] { Act(&SavedSettings::RenameClick); });
  connect(Delete, &QAction::triggered, this, [this] { Act(&SavedSettings::DeleteClick); });
}

void TMtoysPop::Attach(QWidget* list, SavedSettings& settings) {
  std::erase_if(lists_, [list](const auto& entry) { return entry.first == nullptr || entry.first == list; });
  lists_.emplace_back(list, &settings);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  // Attached again: one opening per right-click still.
  disconnect(list, &QWidget::customContextMenuRequested, this, nullptr);
  connect(list, &QWidget::customContextMenuRequested, this,
          [this, list](const QPoint& at) { PopupFor(list, list->mapToGlobal(at)); });
}

SavedSettings* TMtoysPop::SettingsOf(const QWidget* list) const {
  for (const auto& [attached, settings] : lists_) {
    if (attached != nullptr && attached == list) return settings;
  }
  return nullptr;
}

bool TMtoysPop::PopupFor(QWidget* list, const QPoint& where) {
  SavedSettings* settings = SettingsOf(list);
  if (settings == nullptr) return false;
  opener_ = list;
  const SavedMenuRules rules = settings->MtoysPopPopup();
  Rename->setEnabled(rules.rename);
  Delete->setEnabled(rules.remove);
  popup(where);
  return true;
}

void TMtoysPop::Act(void (SavedSettings::*handler)()) {
  if (SavedSettings* settings = SettingsOf(opener_)) (settings->*handler)();
}

}  // namespace vantel::fxpages
