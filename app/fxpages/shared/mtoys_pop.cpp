#include "app/fxpages/shared/mtoys_pop.hpp"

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
  const SavedMenuRules rules = settings->MtoysPopPopup();
  Rename->setEnabled(rules.rename);
  Delete->setEnabled(rules.remove);
  popup(where);
  return true;
}

}  // namespace vantel::fxpages
