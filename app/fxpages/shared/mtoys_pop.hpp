#pragma once

// MtoysPop, the pop-up menu of saved settings that the Pseudo-Echo page's
// cmbESaved and the Chords/Patterns page's CmbCSaved share. Each list is
// attached with its own SavedSettings; a right-click on a list opens the
// menu for it, and the items then act on the list that opened it.

#include <QAction>
#include <QMenu>

#include "app/controls/list_menu_targets.hpp"
#include "app/fxpages/shared/saved_settings.hpp"

namespace vantel::fxpages {

class TMtoysPop final : public QMenu {
  Q_OBJECT

 public:
  explicit TMtoysPop(QWidget* parent = nullptr);

  // The list opens this menu on a right-click, acting on `settings`, which
  // must outlive the list's use of the menu. Attaching a list again
  // replaces its settings.
  void Attach(QWidget* list, SavedSettings& settings);
  // Opens the menu for an attached list at a screen point, its items
  // enabled by the list's rules. False for a list never attached.
  bool PopupFor(QWidget* list, const QPoint& where);
  // The list that opened the menu last; null before the first opening.
  QWidget* Opener() const { return lists_.Opener(); }

  QAction* SaveNew;  // "Save new item with this values"
  QAction* Rename;   // "Rename item"
  QAction* Delete;   // "Delete item"
  QAction* Cancel;   // "Cancel"

 private:
  controls::ListMenuTargets<SavedSettings> lists_;
};

}  // namespace vantel::fxpages
